// Writing a post code to the diagnostic port.
#pragma once

#include <stdint.h>

#include "kiv/post_code.h"

namespace kiv {

// Writes kPostCodeTag | code to port 0x80 (32 bits).
void PostCode(uint16_t code);

}  // namespace kiv
