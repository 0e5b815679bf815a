/*
 * Converts GUIDs to registry text and back, orders them for use as map keys, and gives known ones
 * a readable name. GuidText and ParseGuid are inverses, apart from letter case, since output is
 * upper case and input may be either. GuidName falls back on GuidText, so its result can be parsed
 * only when the GUID isn't in its table.
 */
#include "firmware/guid_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "kiv/guids.h"

namespace kiv::efi {
// Compares the bytes as they lie in memory, which is not the order of the text. On a little-endian
// host, data1 = 0x100 starts with byte 00 and sorts before data1 = 1, which starts with 01.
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
    // The registry form exactly: 8-4-4-4-12 hex digits, nothing else (no
    // sign, no short group, no braces or white space).
    static constexpr size_t kDashes[] = {8, 13, 18, 23};
    bool ok = text.size() == 36;
    for (size_t i = 0; ok && i < text.size(); ++i) {
        const bool dash = std::find(std::begin(kDashes), std::end(kDashes), i) != std::end(kDashes);
        // The cast matters because isxdigit is undefined for negative char values.
        ok = dash ? text[i] == '-' : std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
    }
    if (!ok) {
        throw std::invalid_argument("not a GUID: \"" + text +
                                    "\" (expected 8-4-4-4-12 hex digits)");
    }
    // Relies on the check above, as stoull by itself would also take a sign, leading white space
    // or a 0x prefix.
    auto hex = [&](size_t at, size_t digits) {
        return std::stoull(text.substr(at, digits), nullptr, 16);
    };
    efi::Guid g{};
    g.data1 = static_cast<uint32_t>(hex(0, 8));
    g.data2 = static_cast<uint16_t>(hex(9, 4));
    g.data3 = static_cast<uint16_t>(hex(14, 4));
    g.data4[0] = static_cast<uint8_t>(hex(19, 2));
    g.data4[1] = static_cast<uint8_t>(hex(21, 2));
    // The last group starts at character 24, so i = 5 reads characters 34 and 35, the end of the
    // text.
    for (int i = 0; i < 6; ++i)
        g.data4[2 + i] = static_cast<uint8_t>(hex(24 + 2 * i, 2));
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
