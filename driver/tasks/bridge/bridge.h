// Access to the internal bridge's register space behind the I/O
// index/data pair 0xCD8/0xCDC. A typed address (type in bits 31..29) reaches
// type 0 registers through bridge indexes 0x30/0x34, type 2 through
// 0x40000038/0x4000003C, and any other type directly.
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
