// SMN subsystem identity task: the platform's subsystem identity in SMN
// 0x1014304C of bus 0, and bit 4 of the host bridge's register 0x4C. It is
// the one environment task without a post code.
#include "hw/access.h"
#include "tasks/controllers/controllers.h"
#include "tasks/tasks.h"

namespace kiv {

void SubsystemIdWrite(uint32_t bus, uint32_t value) {
    SmnRmw(bus, 0x1014304C, 0, value);
}

void HostBridgeReg4CBit4Set(uint32_t bus, bool on) {
    PciWindowRmw8((uint64_t{bus} << 20) + 0x4C, 0xEF, on ? 0x10 : 0x00);
}

void KivInitEnvSubsystemId(KivDataBlock* block) {
    if (block->Smn10143SubsystemId != 0) SubsystemIdWrite(0, block->Smn10143SubsystemId);
    HostBridgeReg4CBit4Set(0, true);
}

}  // namespace kiv
