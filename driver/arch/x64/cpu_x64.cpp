// The seam on real hardware: each function is one instruction (plus the
// register set-up the instruction needs). Compiled into kiv.efi only.
#include "hw/cpu.h"

namespace kiv::cpu {

// Gives the driver direct access to ports, memory-mapped registers, CPUID, the time-stamp counter,
// MSRs, debug registers and CR4. The functions keep no state and check nothing, so the caller must
// pass a valid port, address or register number and run at a privilege level that permits the
// instruction. The asm statements are volatile, so the compiler neither drops nor merges them.
// Those with a memory clobber also stop it from moving ordinary memory accesses across them, which
// matters when a port write starts work on data just stored.
uint8_t In8(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

uint16_t In16(uint16_t port) {
    uint16_t value;
    asm volatile("inw %w1, %w0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

uint32_t In32(uint16_t port) {
    uint32_t value;
    asm volatile("inl %w1, %0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

void Out8(uint16_t port, uint8_t value) {
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

void Out16(uint16_t port, uint16_t value) {
    asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

void Out32(uint16_t port, uint32_t value) {
    asm volatile("outl %0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

// The volatile access keeps the load at exactly this width and stops it being cached or removed.
// The address is used as it stands, so it must be mapped.
uint8_t Load8(uint64_t address) {
    return *reinterpret_cast<volatile uint8_t*>(address);
}
uint16_t Load16(uint64_t address) {
    return *reinterpret_cast<volatile uint16_t*>(address);
}
uint32_t Load32(uint64_t address) {
    return *reinterpret_cast<volatile uint32_t*>(address);
}
uint64_t Load64(uint64_t address) {
    return *reinterpret_cast<volatile uint64_t*>(address);
}

void Store8(uint64_t address, uint8_t value) {
    *reinterpret_cast<volatile uint8_t*>(address) = value;
}
void Store16(uint64_t address, uint16_t value) {
    *reinterpret_cast<volatile uint16_t*>(address) = value;
}
void Store32(uint64_t address, uint32_t value) {
    *reinterpret_cast<volatile uint32_t*>(address) = value;
}
void Store64(uint64_t address, uint64_t value) {
    *reinterpret_cast<volatile uint64_t*>(address) = value;
}

// ECX is loaded even for leaves without subleaves, so the result never depends on what it held
// before. The results go out in the order EAX, EBX, ECX, EDX.
void Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
    uint32_t a, b, c, d;
    asm volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(leaf), "c"(subleaf));
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
}

uint64_t Rdtsc() {
    uint32_t low, high;
    asm volatile("rdtsc" : "=a"(low), "=d"(high));
    // The high half is widened before the shift; a 32-bit shift by 32 would be undefined. High 1
    // and low 5 give 0x100000005.
    return uint64_t{high} << 32 | low;
}

void Pause() {
    asm volatile("pause" : : : "memory");
}

uint64_t Rdmsr(uint32_t msr) {
    uint32_t low, high;
    asm volatile("rdmsr" : "=a"(low), "=d"(high) : "c"(msr));
    return uint64_t{high} << 32 | low;
}

// WRMSR takes the value in two halves: 0x100000002 goes out as EDX 1 and EAX 2.
void Wrmsr(uint32_t msr, uint64_t value) {
    asm volatile("wrmsr"
                 :
                 : "c"(msr), "a"(static_cast<uint32_t>(value)),
                   "d"(static_cast<uint32_t>(value >> 32))
                 : "memory");
}

uint64_t ReadDr2() {
    uint64_t value;
    asm volatile("mov %%dr2, %0" : "=r"(value));
    return value;
}
uint64_t ReadDr3() {
    uint64_t value;
    asm volatile("mov %%dr3, %0" : "=r"(value));
    return value;
}
uint64_t ReadDr7() {
    uint64_t value;
    asm volatile("mov %%dr7, %0" : "=r"(value));
    return value;
}
void WriteDr2(uint64_t value) {
    asm volatile("mov %0, %%dr2" : : "r"(value));
}
void WriteDr3(uint64_t value) {
    asm volatile("mov %0, %%dr3" : : "r"(value));
}
void WriteDr7(uint64_t value) {
    asm volatile("mov %0, %%dr7" : : "r"(value));
}

uint64_t ReadCr4() {
    uint64_t value;
    asm volatile("mov %%cr4, %0" : "=r"(value));
    return value;
}
// The memory clobber is there because CR4 bits can change how memory accesses are translated and
// checked.
void WriteCr4(uint64_t value) {
    asm volatile("mov %0, %%cr4" : : "r"(value) : "memory");
}

// OUT takes its port from DX alone, so the upper 16 bits of portWord do not affect the port. They
// stay in EDX, and the tag in EBX, while the instruction executes.
void Out32Tagged(uint32_t portWord, uint32_t value, uint32_t tag) {
    // RBX is named as an input, so the compiler preserves it for the caller.
    asm volatile("outl %%eax, %%dx" : : "a"(value), "d"(portWord), "b"(tag) : "memory");
}

// The answer comes back in ESI, which CPUID normally leaves alone. ESI is cleared first, so a
// processor that does not touch it yields 0 and not a stale value. The flags are saved around the
// sequence because the XOR changes them.
uint16_t StopBypassQuery() {
    uint32_t eax = 0xBACCD00B;
    uint32_t ebx = 2;
    uint32_t answer;
    asm volatile(
        "pushfq\n\t"
        "xorl %%esi, %%esi\n\t"
        "cpuid\n\t"
        "movl %%esi, %2\n\t"
        "popfq"
        : "+a"(eax), "+b"(ebx), "=r"(answer)
        :
        : "rcx", "rdx", "rsi", "memory");
    return static_cast<uint16_t>(answer);
}

}  // namespace kiv::cpu
