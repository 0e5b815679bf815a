// The image's entry point, as the firmware calls it once the image is
// loaded (UEFI 2.10, 4.1).
#pragma once

#include "kiv/base.h"

#ifdef __cplusplus

namespace kiv::efi {
struct SystemTable;
}  // namespace kiv::efi

extern "C" EFIAPI kiv::efi::Status KivImageEntry(kiv::efi::Handle imageHandle,
                                                 kiv::efi::SystemTable* systemTable);

#endif
