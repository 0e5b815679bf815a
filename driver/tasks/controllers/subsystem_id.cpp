// SMN subsystem identity task: the platform's subsystem identity in SMN on
// bus 0, and bit 4 of the host bridge's register 0x4C. It is
// the one environment task without a post code.
#include "hw/access.h"
#include "kiv/regs/pci_config.h"
#include "kiv/regs/smn.h"
#include "tasks/controllers/controllers.h"
#include "tasks/tasks.h"

namespace kiv {

void SubsystemIdWrite(uint32_t bus, uint32_t value) {
    SmnRmw(bus, KIV_SMN_SUBSYSTEM_ID, 0, value);
}

void HostBridgeReg4CBit4Set(uint32_t bus, bool on) {
    PciWindowRmw8(PciWindowOffset(bus, 0, 0, KIV_HOST_BRIDGE_4C),
                  static_cast<uint8_t>(~KIV_HOST_BRIDGE_4C_BIT4), on ? KIV_HOST_BRIDGE_4C_BIT4 : 0);
}

void KivInitEnvSubsystemId(KivDataBlock* block) {
    if (block->Smn10143SubsystemId != 0) SubsystemIdWrite(0, block->Smn10143SubsystemId);
    HostBridgeReg4CBit4Set(0, true);
}

}  // namespace kiv
