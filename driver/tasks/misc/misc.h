// What the miscellaneous environment task publishes to later software.
#pragma once

#include <stdint.h>

namespace kiv {

// Bytes 0xFED80608 to 0xFED8060B hold the low 32 bits of the data block's
// physical address, written a byte at a time: how software that cannot look
// up KivInitProtocol finds the configuration record.
inline constexpr uint32_t kDataBlockAddressRegister = 0xFED80608;

}  // namespace kiv
