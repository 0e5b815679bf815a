// ACPI hardware and power-management helpers shared by the ACPI tasks.
#pragma once

#include <stdint.h>

#include "hw/access.h"

namespace kiv {

// Address of the first RSDT-listed table whose first four bytes equal the
// signature, or 0.
uint64_t AcpiTableFind(uint32_t signature);
// Turns peripheral n on through its device-state byte, KIV_DEVICE_STATE(n).
void PeripheralPowerOn(uint8_t peripheral);

// The PM index space behind KIV_PORT_PM_INDEX and KIV_PORT_PM_DATA: a
// multi-byte register occupies consecutive indexes, lowest byte first; the
// 8-bit index wraps.
void PmIndexRead(uint8_t index, AccessWidth width, void* buffer);
void PmIndexWrite(uint8_t index, AccessWidth width, const void* buffer);
void PmIndexRmw(uint8_t index, AccessWidth width, uint32_t andMask, uint32_t orMask);

bool ProcessorIsModel01Stepping2();

inline constexpr uint32_t kHpetSignature = 0x54455048;        // "HPET"
inline constexpr uint32_t kHiddenHpetSignature = 0x48504554;  // "TEPH"

}  // namespace kiv
