#include "hw/processor.h"

#include "hw/access.h"
#include "hw/cpu.h"
#include "kiv/regs/io_ports.h"
#include "kiv/regs/pci_config.h"
#include "uefi/globals.h"

namespace kiv {
namespace {

// Last non-zero result of TscFrequency, in Hz.
KIV_GLOBAL uint64_t gTscFrequencyCache = 0;

constexpr uint32_t kCpuidSignatureLeaf = 0x80000001;
constexpr uint32_t kSignatureMask = 0x0FFF0F00;
constexpr uint32_t kSignatureFamilyA = 0x00660F00;
constexpr uint32_t kMsrNbConfig = 0xC001001F;
constexpr uint64_t kNbConfigExtendedConfig = uint64_t{1} << 46;
constexpr uint32_t kMsrPstateCurrentLimit = 0xC0010063;
constexpr uint32_t kMsrPstate0 = 0xC0010064;
constexpr uint32_t kPstateCount = 8;
constexpr uint64_t kPstateEnabled = uint64_t{1} << 63;
// Die 0's boost configuration through CONFIG_ADDRESS/CONFIG_DATA, with the
// extended register number in bits 27..24.
constexpr uint32_t kBoostConfigAddress =
    KIV_CONFIG_ADDRESS(0u, KIV_PCI_DIE0 >> 19 & 0x1Fu, 4u, KIV_DIE_BOOST_CONFIG);
static_assert(kBoostConfigAddress == 0x8100C45C);
constexpr uint64_t kNoPstateAnswer = 256;
constexpr uint64_t kStopDisplayMicroseconds = 2500000;

uint64_t FrequencyMhzFamilyA() {
    const uint64_t saved = cpu::Rdmsr(kMsrNbConfig);
    if ((saved & kNbConfigExtendedConfig) == 0)
        cpu::Wrmsr(kMsrNbConfig, saved | kNbConfigExtendedConfig);
    const uint32_t address = kBoostConfigAddress;
    IoWrite(kWidth32, KIV_PORT_CONFIG_ADDRESS, &address);
    uint32_t boostConfig = 0;
    IoRead(kWidth32, KIV_PORT_CONFIG_DATA, &boostConfig);
    cpu::Wrmsr(kMsrNbConfig, saved);

    const uint32_t boost = (boostConfig >> 2) & 7;
    const uint32_t index = static_cast<uint32_t>(cpu::Rdmsr(kMsrPstateCurrentLimit) & 7) + boost;
    const uint64_t pstate = cpu::Rdmsr(kMsrPstate0 + index);
    return ((pstate & 0x3F) + 16) * 100 / (uint64_t{1} << ((pstate >> 6) & 7));
}

}  // namespace

void CpuidRead(uint32_t leaf, uint32_t* eax, uint32_t* ebx, uint32_t* ecx, uint32_t* edx) {
    uint32_t regs[4];
    // The leaf number is also passed as the subleaf.
    cpu::Cpuid(leaf, leaf, regs);
    if (ecx != nullptr) *ecx = regs[2];
    if (eax != nullptr) *eax = regs[0];
    if (ebx != nullptr) *ebx = regs[1];
    if (edx != nullptr) *edx = regs[3];
}

ProcessorIdentity ProcessorIdentify() {
    ProcessorIdentity identity = {};
    CpuidRead(kCpuidSignatureLeaf, &identity.signature, &identity.packageType, nullptr, nullptr);
    identity.packageType >>= 28;
    return identity;
}

uint32_t ProcessorPackageType() {
    return ProcessorIdentify().packageType;
}

uint64_t TscRead() {
    return cpu::Rdtsc();
}

void SpinPause() {
    cpu::Pause();
}

uint64_t TscFrequency() {
    if (gTscFrequencyCache != 0) return gTscFrequencyCache;

    uint64_t mhz = 0;
    if ((ProcessorIdentify().signature & kSignatureMask) == kSignatureFamilyA) {
        mhz = FrequencyMhzFamilyA();
    } else {
        uint64_t pstate = 0;
        bool found = false;
        // Stops at the first enabled P-state, leaving its register value in pstate for the
        // decoding below.
        for (uint32_t i = 0; i < kPstateCount && !found; ++i) {
            pstate = cpu::Rdmsr(kMsrPstate0 + i);
            found = (pstate & kPstateEnabled) != 0;
        }
        if (!found) {
            gTscFrequencyCache = kNoPstateAnswer;
            return kNoPstateAnswer;
        }
        const uint32_t fid = static_cast<uint32_t>(pstate & 0xFF);
        const uint32_t div = static_cast<uint32_t>((pstate >> 8) & 0x3F);
        if (div == 0) {
            mhz = 0;
        } else if (div >= 8 && div <= 60) {
            // For example, fid 136 with div 8 gives 136 * 200 / 8 = 3400 MHz.
            mhz = fid * 200 / div;
        } else {
            // Other non-zero divisors count as 8, since 200 / 8 = 25.
            mhz = fid * 25;
        }
    }
    const uint64_t hz = mhz * 1000000;
    if (hz != 0) gTscFrequencyCache = hz;
    return hz;
}

void MemZero(void* buffer, uint64_t length) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    const uint64_t zero = 0;
    // Whole 8-byte words first, then the tail: length 20 takes two words and four single bytes.
    for (uint64_t i = 0; i < length / 8; ++i) {
        __builtin_memcpy(bytes, &zero, 8);
        bytes += 8;
    }
    for (uint64_t i = 0; i < length % 8; ++i)
        *bytes++ = 0;
}

void IoWrite32Tagged(uint32_t portWord, uint32_t value, uint32_t tag) {
    cpu::Out32Tagged(portWord, value, tag);
}

uint64_t MsrRead(uint32_t msr) {
    return cpu::Rdmsr(msr);
}

uint64_t MsrOr(uint32_t msr, uint64_t bits) {
    const uint64_t value = cpu::Rdmsr(msr) | bits;
    cpu::Wrmsr(msr, value);
    return value;
}

uint64_t Dr2Read() {
    return cpu::ReadDr2();
}
uint64_t Dr2Write(uint64_t value) {
    cpu::WriteDr2(value);
    return value;
}
uint64_t Dr3Read() {
    return cpu::ReadDr3();
}
uint64_t Dr7Read() {
    return cpu::ReadDr7();
}
uint64_t Dr7Write(uint64_t value) {
    cpu::WriteDr7(value);
    return value;
}
uint64_t Cr4Read() {
    return cpu::ReadCr4();
}
uint64_t Cr4Write(uint64_t value) {
    cpu::WriteCr4(value);
    return value;
}

uint16_t FatalStopBypassQuery() {
    return cpu::StopBypassQuery();
}

void FatalStop(uint32_t code) {
    const uint16_t marker = kStopMarker;
    IoWrite(kWidth16, kPortStopMarker, &marker);
    IoWrite(kWidth32, kPortPostCode, &code);
    // The code has been shown once by now; with a bypass, execution continues in the caller.
    if (FatalStopBypassQuery() != 0) return;

    // Code 0x10142 makes 0xDEAD000101420000. The six byte rotations show 0x420000DE first,
    // 0xDEAD0001 fourth and 0x00010142 last.
    uint64_t display = uint64_t{kStopMarker} << 48 | uint64_t{code} << 16;
    for (;;) {
        for (int step = 0; step < 6; ++step) {
            display = display << 8 | display >> 56;
            const uint32_t shown = static_cast<uint32_t>(display);
            IoWrite(kWidth32, kPortPostCode, &shown);
            const uint64_t start = TscRead();
            // Each value stays for 2.5 seconds' worth of ticks; a frequency of 0 makes end equal
            // start, so the wait ends as soon as the counter advances.
            const uint64_t end = start + TscFrequency() * kStopDisplayMicroseconds / 1000000;
            while (TscRead() <= end)
                SpinPause();
        }
        // Six steps of 8 bits plus these 16 make a full 64-bit turn, so each round starts from the
        // same value.
        display = display << 16 | display >> 48;
    }
}

}  // namespace kiv
