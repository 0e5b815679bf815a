// Identity probes of the host bridge and of the processor dies, read through
// PCI configuration space.
#pragma once

#include <stdint.h>

#include "kiv/regs/pci_config.h"

namespace kiv {

// Returned by DieBusNumber for a die that is not there.
inline constexpr uint32_t kNoBus = 0xFFFFFFFF;
// Vendor and device of the host bridge (bus 0, device 0, function 0) the
// SATA tasks are made for.
inline constexpr uint32_t kHostBridgeIdentity = KIV_HOST_BRIDGE_IDENTITY;

// Bus of die `die` (bus 0, device 0x18 + die, function 0), or kNoBus when
// that function does not read the host bridge's vendor number.
uint32_t DieBusNumber(uint8_t die);
// True when bus 0 device 0 function 0 identifies as kHostBridgeIdentity.
bool HostBridgeMatches();

}  // namespace kiv
