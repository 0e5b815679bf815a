// SATA late task, at ReadyToBoot: the port-presence update for the AHCI
// classes and the copy of bits 17-19 of KIV_SATA_20A0 into bits 24-26 of
// KIV_SATA_OPTIONS_0008.
#include "hw/access.h"
#include "hw/host_bridge.h"
#include "hw/post_code.h"
#include "tasks/sata/sata.h"
#include "tasks/tasks.h"

namespace kiv {

void KivInitLateSata(KivDataBlock* block) {
    PostCode(kPostLateSata);
    if (block->SataEnable == 0) return;
    if (!HostBridgeMatches()) return;
    SataRegisterUnlock();
    if (block->SataClass == 2 || block->SataClass == 5) SataPortPresenceUpdate(block);
    if (block->Sata440CBit18 != 0) {
        uint32_t value = 0;
        SmnRead(0, KIV_SATA_20A0, &value);
        SmnRmw(0, KIV_SATA_OPTIONS_0008, 0xF8FFFFFF, (value & 0x000E0000) << 7);
    }
    SataRegisterLock();
}

}  // namespace kiv
