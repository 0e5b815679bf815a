// The driver's entry, its firmware globals and its start-up sequence.
#pragma once

#include "config/data_block.h"
#include "uefi/system_table.h"

namespace kiv {

// Firmware tables and handles stored by the image entry point.
extern efi::Handle gImageHandle;
extern efi::SystemTable* gSystemTable;
extern efi::BootServices* gBootServices;
extern efi::RuntimeServices* gRuntimeServices;
// 32 bytes of runtime-services data for the report records of the debug
// back-ends; null when the allocation failed.
extern void* gReportBuffer;
// EFI_S3_SAVE_STATE_PROTOCOL, or null when the platform has none.
extern void* gS3SaveState;

efi::Status KivDriverMain(efi::Handle imageHandle, efi::SystemTable* systemTable);
efi::Status ReadyToBootEventCreate(efi::EventNotify notify, void* context, efi::Event* event);
EFIAPI void KivMidNotify(efi::Event event, void* context);
EFIAPI void KivLateNotify(efi::Event event, void* context);

inline constexpr uint32_t kKivInitPrivateSize = 80;

}  // namespace kiv

extern "C" EFIAPI kiv::efi::Status KivImageEntry(kiv::efi::Handle imageHandle,
                                                 kiv::efi::SystemTable* systemTable);
