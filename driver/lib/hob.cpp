/*
 * Finds the HOB list through the system's configuration table and walks it for GUID-extension
 * HOBs. GuidHobFirst starts GuidHobNext at the list HobListGet returns, and a null list ends the
 * walk at once.
 */
#include "lib/hob.h"

#include "kiv/guids.h"
#include "uefi/globals.h"

namespace kiv {
namespace {

KIV_GLOBAL void* gHobList = nullptr;

// Compares the 16 bytes as two 64-bit halves; copying them out avoids any alignment demand on the
// GUIDs.
bool SameGuid(const efi::Guid& a, const efi::Guid& b) {
    uint64_t a0, a1, b0, b1;
    __builtin_memcpy(&a0, &a, 8);
    __builtin_memcpy(&a1, reinterpret_cast<const uint8_t*>(&a) + 8, 8);
    __builtin_memcpy(&b0, &b, 8);
    __builtin_memcpy(&b1, reinterpret_cast<const uint8_t*>(&b) + 8, 8);
    return a0 == b0 && a1 == b1;
}

}  // namespace

void* HobListGet() {
    if (gHobList != nullptr) return gHobList;
    if (gSystemTable == nullptr) return nullptr;
    const efi::ConfigurationTable* table = gSystemTable->configurationTable;
    for (uint64_t i = 0; table != nullptr && i < gSystemTable->numberOfTableEntries; ++i) {
        if (SameGuid(table[i].vendorGuid, efi::kHobListGuid)) {
            gHobList = table[i].vendorTable;
            return gHobList;
        }
    }
    return nullptr;
}

GuidHob* GuidHobNext(const efi::Guid* guid, void* hob) {
    auto* at = static_cast<uint8_t*>(hob);
    while (at != nullptr) {
        auto* header = reinterpret_cast<HobHeader*>(at);
        // The end marker is tested before anything else, because nothing after it belongs to the
        // list.
        if (header->type == kHobTypeEnd) return nullptr;
        if (header->type == kHobTypeGuidExtension) {
            auto* guidHob = reinterpret_cast<GuidHob*>(at);
            // The starting HOB can match too, so a caller that wants the following one must step
            // past it first.
            if (SameGuid(guidHob->name, *guid)) return guidHob;
        }
        // A zero length would never move on: the list is malformed, end the walk.
        if (header->length == 0) return nullptr;
        at += header->length;
    }
    return nullptr;
}

GuidHob* GuidHobFirst(const efi::Guid* guid) {
    return GuidHobNext(guid, HobListGet());
}

}  // namespace kiv
