// The hardware seam: the only way the driver reaches the processor and the
// physical address space. On the EFI image every function below is a single
// instruction (arch/x64/cpu_x64.cpp); on the host the simulated platform
// implements them against the current machine.
#pragma once

#include <stdint.h>

namespace kiv::cpu {

// I/O port space.
uint8_t In8(uint16_t port);
uint16_t In16(uint16_t port);
uint32_t In32(uint16_t port);
void Out8(uint16_t port, uint8_t value);
void Out16(uint16_t port, uint16_t value);
void Out32(uint16_t port, uint32_t value);

// Physical memory, identity mapped.
uint8_t Load8(uint64_t address);
uint16_t Load16(uint64_t address);
uint32_t Load32(uint64_t address);
uint64_t Load64(uint64_t address);
void Store8(uint64_t address, uint8_t value);
void Store16(uint64_t address, uint16_t value);
void Store32(uint64_t address, uint32_t value);
void Store64(uint64_t address, uint64_t value);

// CPUID with EAX = leaf and ECX = subleaf; regs receives EAX, EBX, ECX, EDX.
void Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);

uint64_t Rdtsc();
void Pause();
uint64_t Rdmsr(uint32_t msr);
void Wrmsr(uint32_t msr, uint64_t value);

uint64_t ReadDr2();
uint64_t ReadDr3();
uint64_t ReadDr7();
void WriteDr2(uint64_t value);
void WriteDr3(uint64_t value);
void WriteDr7(uint64_t value);
uint64_t ReadCr4();
void WriteCr4(uint64_t value);

// A 32-bit OUT of value to the port in the low 16 bits of portWord, with EDX
// holding the whole port word and EBX the tag while the OUT executes, so that
// an observer of the write (a hardware debugger) sees both.
void Out32Tagged(uint32_t portWord, uint32_t value, uint32_t tag);

// CPUID leaf 0xBACCD00B with EBX = 2 and SI cleared; returns SI afterwards.
// Flags and RBX, RCX, RDX, RSI are preserved around the query.
uint16_t StopBypassQuery();

}  // namespace kiv::cpu
