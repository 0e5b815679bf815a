// The table of SPI flash parts the driver knows: identification, sizes,
// read rates and the status bits that enable the fast read modes. A row is
// copied whole into the record at SpiFlashJedecId.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kiv/data_block.h"

// Tables of constexpr rows, for C++ consumers.
#ifdef __cplusplus

namespace kiv {

struct __attribute__((packed)) FlashPartRow {
    uint32_t JedecId;  // manufacturer in bits 7:0, type 15:8, capacity 23:16; 0 ends the table
    uint32_t Size;
    uint32_t SectorSize;
    uint16_t NormalReadRate;
    uint16_t FastReadRate;
    uint16_t DualReadRate;
    uint16_t QuadReadRate;
    uint8_t EnableReadOpcode;
    uint8_t StatusWriteOpcode;
    uint8_t StatusByteCount;
    uint16_t EnableMask;  // bits 7:0 for status byte 1, 15:8 for status byte 2
};
static_assert(sizeof(FlashPartRow) == 25);
static_assert(offsetof(FlashPartRow, JedecId) == 0);
static_assert(offsetof(FlashPartRow, Size) == 4);
static_assert(offsetof(FlashPartRow, SectorSize) == 8);
static_assert(offsetof(FlashPartRow, NormalReadRate) == 12);
static_assert(offsetof(FlashPartRow, FastReadRate) == 14);
static_assert(offsetof(FlashPartRow, DualReadRate) == 16);
static_assert(offsetof(FlashPartRow, QuadReadRate) == 18);
static_assert(offsetof(FlashPartRow, EnableReadOpcode) == 20);
static_assert(offsetof(FlashPartRow, StatusWriteOpcode) == 21);
static_assert(offsetof(FlashPartRow, StatusByteCount) == 22);
static_assert(offsetof(FlashPartRow, EnableMask) == 23);
static_assert(offsetof(KivDataBlock, SpiFlashEnableMask) - offsetof(KivDataBlock, SpiFlashJedecId) +
                  2 ==
              sizeof(FlashPartRow));

inline constexpr size_t kFlashPartCount = 30;
extern const FlashPartRow FlashPartTable[kFlashPartCount + 1];

}  // namespace kiv

#endif
