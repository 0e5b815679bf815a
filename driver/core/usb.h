// The USB port services of KivInitProtocol, and their steps.
#pragma once

#include <stdint.h>

#include "kiv/init_protocol.h"
#include "uefi/base.h"

namespace kiv {

// USB port services of the interface.
EFIAPI efi::Status UsbOverCurrentMap(KivInitProtocol* self, uint8_t socket, uint8_t port,
                                     uint8_t pin);
EFIAPI efi::Status UsbPortDisable(KivInitProtocol* self, uint8_t socket, uint32_t firstMap,
                                  uint32_t secondMap);

// Adds disable bits to a controller's port-disable register.
bool PortDisableApply(uint32_t bus, uint32_t high, uint32_t low);
// Routes an over-current pin to a controller's local port.
bool OverCurrentApply(uint32_t bus, uint32_t port, uint32_t pin);

}  // namespace kiv
