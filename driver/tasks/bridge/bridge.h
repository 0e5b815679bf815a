// Access to the internal bridge's register space behind the I/O
// index/data pair (kiv/regs/bridge.h). A typed address (type in bits 31..29)
// reaches type 0 registers through the type-0 select/data pair, type 2
// through the type-2 pair, and any other type directly.
#pragma once

#include <stdint.h>

namespace kiv {

uint32_t BridgeRead(uint32_t index);
void BridgeWrite(uint32_t index, uint32_t value);
void BridgeRmw(uint32_t address, uint32_t andMask, uint32_t orMask);
// Packed 13-byte entries (type, register, clear mask, set mask) up to the
// first entry of type 0xFF.
void BridgeTableProgram(const uint8_t* table);

}  // namespace kiv
