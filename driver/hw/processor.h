// Processor-level services: CPUID, the time-stamp counter and its frequency,
// busy-wait pause, zero fill, the tagged port write and the fatal stop.
#pragma once

#include <stdint.h>

#include "kiv/regs/io_ports.h"

namespace kiv {

// Stores each register whose pointer is not null (ECX, EAX, EBX, EDX in that order).
void CpuidRead(uint32_t leaf, uint32_t* eax, uint32_t* ebx, uint32_t* ecx, uint32_t* edx);
// CPUID Fn8000_0001: EAX is the processor signature (stepping in bits 3..0,
// base model 7..4, base family 11..8, extended model 19..16, extended
// family 27..20); EBX bits 31..28 are the package type.
struct ProcessorIdentity {
    uint32_t signature;
    uint32_t packageType;

    constexpr uint32_t Stepping() const { return signature & 0xF; }
    constexpr uint32_t BaseModel() const { return (signature >> 4) & 0xF; }
    constexpr uint32_t BaseFamily() const { return (signature >> 8) & 0xF; }
    constexpr uint32_t ExtendedModel() const { return (signature >> 16) & 0xF; }
    constexpr uint32_t ExtendedFamily() const { return (signature >> 20) & 0xFF; }
};
// One CPUID query of leaf 0x80000001, decoded.
ProcessorIdentity ProcessorIdentify();
uint32_t ProcessorPackageType();

uint64_t TscRead();
void SpinPause();

// Time-stamp counter frequency in Hz from the processor's P-state registers,
// cached after the first non-zero result. Without an enabled P-state the
// answer is 256 (unscaled); a zero divisor gives 0, which is not cached.
uint64_t TscFrequency();

void MemZero(void* buffer, uint64_t length);

// 32-bit OUT of value to the low 16 bits of portWord with EDX = portWord and EBX = tag.
void IoWrite32Tagged(uint32_t portWord, uint32_t value, uint32_t tag);

// The platform's answer to the stop-bypass query; non-zero lets FatalStop return.
uint16_t FatalStopBypassQuery();

// Shows the stop code on the diagnostic ports (0xDEAD on port 0xE0, the code
// on port 0x80), then cycles it through port 0x80 forever unless the
// platform answers the bypass query.
void FatalStop(uint32_t code);

// Processor register accessors; a write returns the value written.
uint64_t MsrRead(uint32_t msr);
uint64_t MsrOr(uint32_t msr, uint64_t bits);  // returns the new value
uint64_t Dr2Read();
uint64_t Dr2Write(uint64_t value);
uint64_t Dr3Read();
uint64_t Dr7Read();
uint64_t Dr7Write(uint64_t value);
uint64_t Cr4Read();
uint64_t Cr4Write(uint64_t value);

inline constexpr uint16_t kPortPostCode = KIV_PORT_POST_CODE;
inline constexpr uint16_t kPortStopMarker = KIV_PORT_STOP_MARKER;
inline constexpr uint16_t kStopMarker = 0xDEAD;

}  // namespace kiv
