// The MMIO-base protocol's service and its installation.
#pragma once

#include <stdint.h>

#include "kiv/mmio_base.h"
#include "uefi/base.h"

namespace kiv {

EFIAPI efi::Status GetMmioBase(KivMmioBaseProtocol* self, uint8_t block, uint64_t* base);

// Installs the protocol on the image handle.
efi::Status KivMmioBaseInstall(efi::Handle imageHandle);

}  // namespace kiv
