// Access to the hand-off block (HOB) list of the earlier boot phase, in the
// formats of UEFI Platform Initialization 1.8, volume 3, chapter 5 (HOB code definitions).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "uefi/base.h"

namespace kiv {

struct HobHeader {
    uint16_t type;
    uint16_t length;  // of the whole HOB, in bytes
    uint32_t reserved;
};
static_assert(sizeof(HobHeader) == 8);

struct GuidHob {
    HobHeader header;
    efi::Guid name;
    // data follows at byte 24
};
static_assert(offsetof(GuidHob, name) == 8);
static_assert(sizeof(GuidHob) == 24);

inline constexpr uint16_t kHobTypeHandoff = 0x0001;
inline constexpr uint16_t kHobTypeGuidExtension = 0x0004;
inline constexpr uint16_t kHobTypeEnd = 0xFFFF;

// The HOB list from the configuration table, cached once found; null when
// the table has no HOB-list entry (then the next call searches again).
void* HobListGet();
// First GUID-extension HOB with the GUID at or after `hob`, or null.
GuidHob* GuidHobNext(const efi::Guid* guid, void* hob);
// First GUID-extension HOB with the GUID in the list; null also without a list.
GuidHob* GuidHobFirst(const efi::Guid* guid);

inline uint8_t* GuidHobData(GuidHob* hob) {
    return reinterpret_cast<uint8_t*>(hob) + 24;
}

}  // namespace kiv
