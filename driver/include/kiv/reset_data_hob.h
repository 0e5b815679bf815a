// What the data-block build takes from the reset-data HOB: single bytes into
// fields, a 252-byte run into ResetDataCopy, the address of one of its bytes,
// and the 64-bit word of the copy that goes back into token 740. Offsets
// count from the HOB's first byte (its 8-byte header and 16-byte GUID come
// before the data, at byte 24).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kiv/data_block.h"
#include "kiv/token_table.h"

#ifdef __cplusplus
namespace kiv {
#endif

// HOB bytes 145 onwards fill ResetDataCopy.
KIV_CONSTANT uint16_t kResetDataHobCopyStart = 145;
// ResetDataPointer holds the address of this byte of the HOB.
KIV_CONSTANT uint16_t kResetDataHobPointerByte = 20;

// The table of single bytes, for C++ consumers.
#ifdef __cplusplus

// HOB byte -> data-block offset for the single bytes of the reset-data HOB.
struct HobByte {
    uint16_t hobByte;
    uint16_t offset;
};
inline constexpr HobByte kResetDataHobBytes[] = {
    {.hobByte = 29, .offset = offsetof(KivDataBlock, SataEnable)},
    {.hobByte = 32, .offset = offsetof(KivDataBlock, ResetDataByte32)},
    {.hobByte = 33, .offset = offsetof(KivDataBlock, ResetDataByte33)},
    {.hobByte = 34, .offset = offsetof(KivDataBlock, SpiFastReadSpeed)},
    {.hobByte = 35, .offset = offsetof(KivDataBlock, ResetDataByte35)},
    {.hobByte = 36, .offset = offsetof(KivDataBlock, SpiReadMode)},
    {.hobByte = 37, .offset = offsetof(KivDataBlock, ResetDataByte37)},
    {.hobByte = 38, .offset = offsetof(KivDataBlock, ResetDataByte38)},
    {.hobByte = 39, .offset = offsetof(KivDataBlock, ResetDataByte39)},
    {.hobByte = 40, .offset = offsetof(KivDataBlock, ResetDataByte40)},
    {.hobByte = 43, .offset = offsetof(KivDataBlock, Sata0000Bit2)},
    {.hobByte = 44, .offset = offsetof(KivDataBlock, ResetDataByte44)},
    {.hobByte = 45, .offset = offsetof(KivDataBlock, ResetDataByte45)},
    {.hobByte = 46, .offset = offsetof(KivDataBlock, ResetDataByte46)},
    {.hobByte = 47, .offset = offsetof(KivDataBlock, ResetDataByte47)},
};
inline constexpr uint16_t kResetDataHobCopyEnd = kResetDataHobCopyStart + kResetDataSize;
// The 64-bit word of the copy at this data-block offset is written to token
// 740 (kTokenResetDataWord) with Set64.
inline constexpr size_t kResetDataWordOffset = kResetDataOffset + 41;
#endif

#ifdef __cplusplus
}  // namespace kiv
#endif
