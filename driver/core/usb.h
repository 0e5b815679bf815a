// Steps of the USB port services, and the PCI identity probes the SATA
// tasks use too.
#pragma once

#include <stdint.h>

namespace kiv {

// Bus of die `die` (bus 0, device 0x18 + die, function 0), or 0xFFFFFFFF
// when that function does not read vendor 0x1022.
uint32_t DieBusNumber(uint8_t die);
// True when bus 0 device 0 function 0 identifies as 0x14501022.
bool HostBridgeMatches();
// Adds disable bits to a controller's port-disable register.
bool PortDisableApply(uint32_t bus, uint32_t high, uint32_t low);
// Routes an over-current pin to a controller's local port.
bool OverCurrentApply(uint32_t bus, uint32_t port, uint32_t pin);

}  // namespace kiv
