// The driver's entry and its start-up sequence.
#pragma once

#include "kiv/data_block.h"
#include "kiv/image_entry.h"
#include "uefi/globals.h"

namespace kiv {

efi::Status KivDriverMain(efi::Handle imageHandle, efi::SystemTable* systemTable);
// A system table older than 2.0 gets kUnsupported, and the caller's event is left unwritten.
efi::Status ReadyToBootEventCreate(efi::EventNotify notify, void* context, efi::Event* event);
EFIAPI void KivMidNotify(efi::Event event, void* context);
EFIAPI void KivLateNotify(efi::Event event, void* context);

// Matches sizeof(KivInitPrivate), which init_protocol.h asserts; KivDriverMain allocates by this
// number, so both change together.
inline constexpr uint32_t kKivInitPrivateSize = 80;

}  // namespace kiv
