/*
 * Sends a tagged progress code in one write: 0xAF14 becomes 0xB000AF14.
 */
#include "hw/post_code.h"

#include "hw/access.h"
#include "hw/processor.h"

namespace kiv {

void PostCode(uint16_t code) {
    const uint32_t value = kPostCodeTag | code;
    IoWrite(kWidth32, kPortPostCode, &value);
}

}  // namespace kiv
