/*
 * Passes an event to the platform's hook protocol, and does nothing when there is none.
 */
#include "lib/platform_hook.h"

#include "kiv/guids.h"
#include "uefi/globals.h"
#include "uefi/platform_hook.h"

namespace kiv {

void PlatformHookCall(uint32_t hookId, uint64_t argument, void* data) {
    void* found = nullptr;
    if (efi::IsError(
            gBootServices->locateProtocol(&efi::kPlatformHookProtocolGuid, nullptr, &found)) ||
        found == nullptr) {
        return;
    }
    // The record lives on this stack frame, so its address is valid only during the call.
    efi::PlatformHookRecord record = {argument, data};
    static_cast<efi::PlatformHookProtocol*>(found)->call(gBootServices, &record, hookId);
}

}  // namespace kiv
