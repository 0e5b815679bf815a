/*
 * Writes platform tokens through a PCD protocol pointer that the setters share and that is looked
 * up on first use.
 */
#include "lib/tokens.h"

#include "kiv/guids.h"
#include "uefi/globals.h"

namespace kiv {
namespace {

KIV_GLOBAL efi::PcdProtocol* gPcdProtocol = nullptr;

}  // namespace

efi::PcdProtocol* PcdProtocolGet() {
    if (gPcdProtocol != nullptr) return gPcdProtocol;
    void* found = nullptr;
    // A failed lookup leaves the cache null, so a protocol installed later is still found.
    if (efi::IsError(gBootServices->locateProtocol(&efi::kPcdProtocolGuid, nullptr, &found))) {
        return nullptr;
    }
    gPcdProtocol = static_cast<efi::PcdProtocol*>(found);
    return gPcdProtocol;
}

uint8_t TokenSet8(uint64_t token, uint8_t value) {
    if (efi::PcdProtocol* pcd = PcdProtocolGet()) pcd->set8(token, value);
    // Returned even when nothing was written, so the result does not prove that the token changed.
    return value;
}

uint8_t TokenSetBool(uint64_t token, uint8_t value) {
    if (efi::PcdProtocol* pcd = PcdProtocolGet()) pcd->setBool(token, value);
    return value;
}

}  // namespace kiv
