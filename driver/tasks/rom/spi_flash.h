// The SPI flash command layer: commands through the SPI controller
// (kiv/regs/spi.h), the status polls, the part's identification, the table of
// known parts and the preparation a part needs for a faster read mode.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kiv/data_block.h"
#include "kiv/flash_parts.h"

namespace kiv {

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
