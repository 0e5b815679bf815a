#include "firmware/guid_text.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "uefi/guids.h"

namespace kiv::efi {
bool operator<(const Guid& a, const Guid& b) {
    return std::memcmp(&a, &b, 16) < 0;
}
}  // namespace kiv::efi

namespace sim {

std::string GuidText(const efi::Guid& g) {
    return fmt::format("{:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}",
                       g.data1, g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3],
                       g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
}

efi::Guid ParseGuid(const std::string& text) {
    efi::Guid g{};
    unsigned d[11];
    if (text.size() != 36 ||
        std::sscanf(text.c_str(), "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &d[0], &d[1], &d[2],
                    &d[3], &d[4], &d[5], &d[6], &d[7], &d[8], &d[9], &d[10]) != 11) {
        throw std::invalid_argument("not a GUID: \"" + text + "\"");
    }
    g.data1 = d[0];
    g.data2 = static_cast<uint16_t>(d[1]);
    g.data3 = static_cast<uint16_t>(d[2]);
    for (int i = 0; i < 8; ++i)
        g.data4[i] = static_cast<uint8_t>(d[3 + i]);
    return g;
}

std::string GuidName(const efi::Guid& g) {
    struct Known {
        const efi::Guid* guid;
        const char* name;
    };
    static const Known kKnown[] = {
        {&efi::kKivInitProtocolGuid, "KivInitProtocol"},
        {&efi::kKivEnvDoneProtocolGuid, "KivEnvDoneProtocol"},
        {&efi::kKivMmioBaseProtocolGuid, "KivMmioBaseProtocol"},
        {&efi::kPciIoProtocolGuid, "EFI_PCI_IO_PROTOCOL"},
        {&efi::kReadyToBootEventGroupGuid, "ReadyToBoot"},
        {&efi::kS3SaveStateProtocolGuid, "EFI_S3_SAVE_STATE_PROTOCOL"},
        {&efi::kPcdProtocolGuid, "PcdProtocol"},
        {&efi::kSetupVariableGuid, "SetupVariableGuid"},
        {&efi::kPlatformHookProtocolGuid, "PlatformHookProtocol"},
        {&efi::kDebugPrintProtocolGuid, "DebugPrintProtocol"},
        {&efi::kKivResetDataHobGuid, "KivResetDataHob"},
        {&efi::kKivMmioBaseHobGuid, "KivMmioBaseHob"},
        {&efi::kHeapHandOverHobGuid, "HeapHob"},
        {&efi::kHeapListProtocolGuid, "HeapListProtocol"},
        {&efi::kHobListGuid, "HobList"},
    };
    for (const Known& k : kKnown) {
        if (efi::GuidEqual(*k.guid, g)) return k.name;
    }
    return GuidText(g);
}

}  // namespace sim
