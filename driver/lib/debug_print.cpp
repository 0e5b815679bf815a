/*
 * Forwards a formatted message to the platform's print protocol.
 */
#include "lib/debug_print.h"

#include "kiv/guids.h"
#include "uefi/debug_print.h"
#include "uefi/globals.h"

namespace kiv {

EFIAPI void KivDebugPrint(uint64_t level, const char* format, ...) {
    void* found = nullptr;
    if (efi::IsError(
            gBootServices->locateProtocol(&efi::kDebugPrintProtocolGuid, nullptr, &found)) ||
        found == nullptr) {
        return;
    }
    // The argument list is opened only once a protocol is found, and is closed right after the
    // call.
    VaList arguments;
    KIV_VA_START(arguments, format);
    static_cast<efi::DebugPrintProtocol*>(found)->print(level, format, arguments);
    KIV_VA_END(arguments);
}

}  // namespace kiv
