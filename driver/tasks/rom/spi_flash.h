// The SPI flash command layer: commands through the SPI controller
// (kiv/regs/spi.h), the status polls, the part's identification, the table of
// known parts and the preparation a part needs for a faster read mode.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "config/data_block.h"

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

enum class SpiDirection : uint8_t { Write, Read };

// Bounds of the waits. A command completes within microseconds; a status
// read takes several microseconds of controller accesses on hardware, so
// the status bound is at least half a second, longer than the worst
// 4-KB sector erase (about 400 ms) of the listed parts.
inline constexpr uint32_t kSpiCompletePolls = 10000;
inline constexpr uint32_t kSpiStatusPolls = 100000;
inline constexpr uint32_t kSpiCommandTries = 3;

// Sends one command: an optional prefix opcode (0: none), the opcode, an
// optional 24-bit address and up to 64 data bytes (lengthMinusOne + 1),
// written from or read into the buffer; with `check` the write-enable
// latch is awaited after the prefix and the end of the write after the
// command. A poll that runs out repeats that part of the command, up to
// three times in all; after the third it gives up. Returns false when it
// gave up (the part never latched or never finished).
bool SpiCommandRun(uint8_t prefix, uint8_t opcode, void* buffer, uint32_t address,
                   uint8_t lengthMinusOne, SpiDirection direction, bool hasAddress, bool hasData,
                   bool check);
bool SpiWaitWriteEnable();
bool SpiWaitReady();
uint32_t SpiJedecIdRead();

const FlashPartRow* FlashPartFind(uint32_t jedecId);
bool FlashPartLookup(KivDataBlock* block);
bool FlashEnableBitTest(const FlashPartRow* row);
void FlashEnableBitWrite(const FlashPartRow* row);
bool FlashEnableBitEnsure(uint32_t jedecId);
bool FlashDummyCyclesSet(uint8_t manufacturer, uint8_t mode);
bool FlashReadModePrepare(KivDataBlock* block);

inline constexpr uint8_t kSpiOpWriteEnable = 0x06;
inline constexpr uint8_t kSpiOpSectorErase = 0x20;
inline constexpr uint8_t kSpiOpPageProgram = 0x02;

}  // namespace kiv
