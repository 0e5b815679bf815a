// The driver's messages to the platform's print service.
#pragma once

#include <stdint.h>

#include "uefi/base.h"

namespace kiv {

// Level of the driver's messages to the platform's print service.
inline constexpr uint64_t kDebugLevelInfo = 0x10000000000;

// Prints through DebugPrintProtocol, looked up on every call; silent when
// the platform has no such protocol.
EFIAPI void KivDebugPrint(uint64_t level, const char* format, ...);

}  // namespace kiv
