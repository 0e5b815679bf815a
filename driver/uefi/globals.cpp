/*
 * Defines the driver's shared firmware pointers, all null until set.
 */
#include "uefi/globals.h"

namespace kiv {

KIV_GLOBAL efi::Handle gImageHandle = nullptr;
KIV_GLOBAL efi::SystemTable* gSystemTable = nullptr;
KIV_GLOBAL efi::BootServices* gBootServices = nullptr;
KIV_GLOBAL efi::RuntimeServices* gRuntimeServices = nullptr;
KIV_GLOBAL void* gReportBuffer = nullptr;
KIV_GLOBAL void* gS3SaveState = nullptr;

void FirmwareGlobalsSet(efi::Handle imageHandle, efi::SystemTable* systemTable) {
    gImageHandle = imageHandle;
    gSystemTable = systemTable;
    // Reads through systemTable unchecked, so it must not be null; gReportBuffer and gS3SaveState
    // keep their values here.
    gBootServices = systemTable->bootServices;
    gRuntimeServices = systemTable->runtimeServices;
}

}  // namespace kiv
