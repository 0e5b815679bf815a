// Access to the platform tokens through the PCD protocol.
#pragma once

#include <stdint.h>

#include "uefi/pcd.h"

namespace kiv {

// The PCD protocol, located on first use and cached; null when the platform
// has none (then the next call looks again).
efi::PcdProtocol* PcdProtocolGet();
// Writes the token when the protocol exists; returns the value either way.
uint8_t TokenSet8(uint64_t token, uint8_t value);
uint8_t TokenSetBool(uint64_t token, uint8_t value);

}  // namespace kiv
