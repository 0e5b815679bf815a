// Steps of the USB port services.
#pragma once

#include <stdint.h>

namespace kiv {

// Adds disable bits to a controller's port-disable register.
bool PortDisableApply(uint32_t bus, uint32_t high, uint32_t low);
// Routes an over-current pin to a controller's local port.
bool OverCurrentApply(uint32_t bus, uint32_t port, uint32_t pin);

}  // namespace kiv
