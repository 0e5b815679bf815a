// KivDataBlock: the driver's configuration record, shared with other
// firmware drivers through KivInitProtocol.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace kiv {

inline constexpr size_t kKivDataBlockSize = 1377;
// The 252 bytes copied from the reset-data HOB start here.
inline constexpr size_t kResetDataOffset = 1117;
inline constexpr size_t kResetDataSize = 252;

struct KivDataBlock {
    uint8_t bytes[kKivDataBlockSize];
};
static_assert(sizeof(KivDataBlock) == kKivDataBlockSize);

// Fills the record: default image, reset-data HOB, platform hook, tokens.
void KivDataBlockBuild(KivDataBlock* block);

}  // namespace kiv
