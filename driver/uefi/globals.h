// The driver's firmware globals, and the storage class of every mutable
// driver global.
#pragma once

#include "uefi/system_table.h"

// Every writable object with static storage in the driver is declared with
// KIV_GLOBAL. On the host they are gathered in one section so that the
// simulated platform can restore the load-time image of the driver's data
// before each simulated boot, as a real load would.
#if defined(KIV_HOST)
#define KIV_GLOBAL __attribute__((section("kiv_globals")))
#else
#define KIV_GLOBAL
#endif

namespace kiv {

// The image handle and the firmware's tables, as the image entry point
// received them.
extern efi::Handle gImageHandle;
extern efi::SystemTable* gSystemTable;
extern efi::BootServices* gBootServices;
extern efi::RuntimeServices* gRuntimeServices;
// 32 bytes of runtime-services data for the report records of the debug
// back-ends; null when the allocation failed.
extern void* gReportBuffer;
// EFI_S3_SAVE_STATE_PROTOCOL, or null when the platform has none.
extern void* gS3SaveState;

// Stores the image handle, the system table and the two service tables it
// points to. The image entry point calls it first; so does every harness
// that runs driver code outside a whole boot.
void FirmwareGlobalsSet(efi::Handle imageHandle, efi::SystemTable* systemTable);

}  // namespace kiv
