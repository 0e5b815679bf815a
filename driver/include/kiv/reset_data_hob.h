// What the data-block build takes from the reset-data HOB: single bytes into
// fields, a 252-byte run into ResetDataCopy, the address of one of its bytes,
// and the 64-bit word of the copy that goes back into token 740. Offsets
// count from the HOB's first byte (its 8-byte header and 16-byte GUID come
// before the data, at byte 24).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kiv/data_block.h"

#ifdef __cplusplus
namespace kiv {
#endif

// HOB bytes 145 onwards fill ResetDataCopy.
KIV_CONSTANT uint16_t kResetDataHobCopyStart = 145;
// ResetDataPointer holds the address of this byte of the HOB.
KIV_CONSTANT uint16_t kResetDataHobPointerByte = 20;
// The 64-bit word of the copy at this data-block offset is written to token
// 740 with Set64.
KIV_CONSTANT uint16_t kTokenResetDataWord = 740;
KIV_CONSTANT size_t kResetDataWordOffset = 1158;

// The table of single bytes, for C++ consumers.
#ifdef __cplusplus

// HOB byte -> data-block offset for the single bytes of the reset-data HOB.
struct HobByte {
    uint16_t hobByte;
    uint16_t offset;
};
inline constexpr HobByte kResetDataHobBytes[] = {
    {29, 239}, {32, 171}, {33, 172}, {34, 377}, {35, 378}, {36, 379}, {37, 380}, {38, 381},
    {39, 240}, {40, 924}, {43, 241}, {44, 243}, {45, 238}, {46, 292}, {47, 376},
};
inline constexpr uint16_t kResetDataHobCopyEnd = kResetDataHobCopyStart + kResetDataSize;
#endif

#ifdef __cplusplus
}  // namespace kiv
#endif
