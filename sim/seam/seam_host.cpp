// The host backend of the hardware seam: every instruction the driver would
// execute is sent to the current simulated machine.
#include <cstdio>
#include <cstdlib>

#include "hw/cpu.h"
#include "machine/machine.h"

namespace kiv::cpu {
namespace {

// Asks for the current machine on each call and keeps no copy, so an access follows whichever
// machine is in scope at that moment. The reference is meant for the one access that asked for it.
sim::Machine& M() {
    sim::Machine* machine = sim::Machine::Current();
    // The accessors below return plain values or nothing and so cannot report an error. A missing
    // machine therefore ends the process here, before the null pointer is dereferenced.
    if (machine == nullptr) {
        std::fputs("kiv: hardware access with no simulated machine in scope\n", stderr);
        std::abort();
    }
    return *machine;
}

}  // namespace

uint8_t In8(uint16_t port) {
    return static_cast<uint8_t>(M().IoRead(port, 1));
}
uint16_t In16(uint16_t port) {
    return static_cast<uint16_t>(M().IoRead(port, 2));
}
uint32_t In32(uint16_t port) {
    return M().IoRead32(port);
}
void Out8(uint16_t port, uint8_t value) {
    M().IoWrite(port, 1, value);
}
void Out16(uint16_t port, uint16_t value) {
    M().IoWrite(port, 2, value);
}
void Out32(uint16_t port, uint32_t value) {
    M().IoWrite(port, 4, value);
}

uint8_t Load8(uint64_t address) {
    return static_cast<uint8_t>(M().MemRead(address, 1));
}
uint16_t Load16(uint64_t address) {
    return static_cast<uint16_t>(M().MemRead(address, 2));
}
uint32_t Load32(uint64_t address) {
    return static_cast<uint32_t>(M().MemRead(address, 4));
}
uint64_t Load64(uint64_t address) {
    return M().MemRead(address, 8);
}
void Store8(uint64_t address, uint8_t value) {
    M().MemWrite(address, 1, value);
}
void Store16(uint64_t address, uint16_t value) {
    M().MemWrite(address, 2, value);
}
void Store32(uint64_t address, uint32_t value) {
    M().MemWrite(address, 4, value);
}
void Store64(uint64_t address, uint64_t value) {
    M().MemWrite(address, 8, value);
}

void Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
    const auto answer = M().Cpuid(leaf, subleaf);
    // The caller's array must have room for four words; they keep the order in which the machine's
    // answer holds them.
    for (int i = 0; i < 4; ++i)
        regs[i] = answer[i];
}

uint64_t Rdtsc() {
    return M().Rdtsc();
}
void Pause() {
    M().Pause();
}
uint64_t Rdmsr(uint32_t msr) {
    return M().Rdmsr(msr);
}
void Wrmsr(uint32_t msr, uint64_t value) {
    M().Wrmsr(msr, value);
}

uint64_t ReadDr2() {
    return M().ReadDr(2);
}
uint64_t ReadDr3() {
    return M().ReadDr(3);
}
uint64_t ReadDr7() {
    return M().ReadDr(7);
}
void WriteDr2(uint64_t value) {
    M().WriteDr(2, value);
}
void WriteDr3(uint64_t value) {
    M().WriteDr(3, value);
}
void WriteDr7(uint64_t value) {
    M().WriteDr(7, value);
}
uint64_t ReadCr4() {
    return M().ReadCr4();
}
void WriteCr4(uint64_t value) {
    M().WriteCr4(value);
}

// The port is the low 16 bits of portWord, but the machine also gets the whole word in the upper
// half of a fourth argument, with the tag in the lower half. With portWord 0x00010CF8 and tag 5,
// the port is 0x0CF8 and that argument is 0x00010CF800000005.
void Out32Tagged(uint32_t portWord, uint32_t value, uint32_t tag) {
    M().IoWrite(static_cast<uint16_t>(portWord), 4, value, uint64_t{portWord} << 32 | tag);
}

uint16_t StopBypassQuery() {
    return M().StopBypassQuery();
}

}  // namespace kiv::cpu
