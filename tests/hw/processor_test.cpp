/*
 * Checks the processor helpers against a simulated machine whose MSRs, CPUID leaves, PCI registers
 * and ports the tests fill in, reading the accesses made back from a trace. The frequency tests
 * program P-state registers and compare the Hz returned, including what stays cached between
 * calls. The fatal-stop tests follow the words shown on port 0x80, whose display time comes from
 * that same frequency. The cache lives in driver globals, so a fresh computation after a non-zero
 * result needs them reset first.
 */
#include "hw/processor.h"

#include <gtest/gtest.h>

#include "chip/diag_ports.h"
#include "hw/access.h"
#include "support/machine_fixture.h"

namespace kivtest {
namespace {

using sim::AccessKind;

class ProcessorTest : public MachineTest {
  protected:
    // Writes all eight P-state registers, 0xC0010064 to 0xC001006B. Those not listed become 0,
    // hence disabled, so nothing from an earlier call survives. The list may hold at most eight
    // values.
    void SetPstates(std::initializer_list<uint64_t> values) {
        uint32_t i = 0;
        for (uint64_t v : values)
            machine.SetMsr(0xC0010064 + i++, v);
        for (; i < 8; ++i)
            machine.SetMsr(0xC0010064 + i, 0);
    }
    // Bit 63 enables the state and the divisor starts at bit 8: Pstate(0x10, 8) is
    // 0x8000000000000810. Nothing is masked, so a fid above 0xFF would run into the divisor.
    static uint64_t Pstate(uint32_t fid, uint32_t div) {
        return uint64_t{1} << 63 | uint64_t{div} << 8 | fid;
    }
};

TEST_F(ProcessorTest, CpuidReadStoresOnlyRequestedRegistersAndPassesLeafAsSubleaf) {
    machine.SetCpuid(0x80000001, {0x11, 0x22, 0x33, 0x44});
    uint32_t eax = 0, edx = 0;
    kiv::CpuidRead(0x80000001, &eax, nullptr, nullptr, &edx);
    EXPECT_EQ(eax, 0x11u);
    EXPECT_EQ(edx, 0x44u);
    ASSERT_EQ(machine.Trace().size(), 1u);
    EXPECT_EQ(machine.Trace()[0].extra >> 32, 0x80000001u);  // ECX held the leaf
}

TEST_F(ProcessorTest, TscFrequencyFromTheFirstEnabledPstate) {
    // For fid 0x10 = 16, divisors 4 and 61 must give 16 * 25 = 400 MHz, where dividing would give
    // 800 and 52. For 0x64 = 100, 20000 / 60 is cut to 333 before scaling to Hz.
    struct Case {
        uint64_t p0, p1;
        uint64_t hz;
    } cases[] = {
        {Pstate(0x10, 8), 0, 400000000},   // fid * 200 / div
        {Pstate(0x10, 4), 0, 400000000},   // div below 8: fid * 25
        {Pstate(0x10, 61), 0, 400000000},  // div above 60: fid * 25
        {Pstate(0x50, 8), 0, 2000000000},
        {Pstate(0x64, 60), 0, 333000000},                               // integer division
        {Pstate(0x10, 8) & ~(1ull << 63), Pstate(0x20, 8), 800000000},  // P0 disabled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.p0);
        // A non-zero result is cached; without this reset the later cases would get the first
        // one's 400 MHz.
        sim::ResetDriverGlobals();
        SetPstates({c.p0, c.p1});
        EXPECT_EQ(kiv::TscFrequency(), c.hz);
    }
}

TEST_F(ProcessorTest, TscFrequencyIsCachedAfterTheFirstNonZeroResult) {
    SetPstates({Pstate(0x10, 8)});
    EXPECT_EQ(kiv::TscFrequency(), 400000000u);
    const size_t mark = TraceMark();
    // The register would now give 32 * 200 / 8 = 800 MHz, so the old answer can only come from the
    // cache.
    SetPstates({Pstate(0x20, 8)});
    EXPECT_EQ(kiv::TscFrequency(), 400000000u);
    EXPECT_TRUE(Accesses(mark).empty());
}

TEST_F(ProcessorTest, ZeroDivisorGivesZeroAndIsComputedAgain) {
    // Divisor 0 gives 0, not the 16 * 25 of other divisors below 8, and 0 does not count as
    // cached.
    SetPstates({Pstate(0x10, 0)});
    EXPECT_EQ(kiv::TscFrequency(), 0u);
    SetPstates({Pstate(0x10, 8)});
    EXPECT_EQ(kiv::TscFrequency(), 400000000u);
}

TEST_F(ProcessorTest, NoEnabledPstateAnswers256AndCachesIt) {
    SetPstates({});
    EXPECT_EQ(kiv::TscFrequency(), 256u);
    // One read per P-state, all eight, before the fallback is taken.
    EXPECT_EQ(Accesses(AccessKind::Rdmsr).size(), 8u);
    const size_t mark = TraceMark();
    EXPECT_EQ(kiv::TscFrequency(), 256u);
    EXPECT_TRUE(Accesses(mark).empty());
}

TEST_F(ProcessorTest, FamilyABranchReadsBoostThroughExtendedConfigAndRestoresTheMsr) {
    machine.SetCpuid(0x80000001, {0x00660F12, 0, 0, 0});  // matches 0x00660F00 under the mask
    platform.pci.AddFunction(0, 0x18, 4);
    // Boost field (bits 4..2) = 2 in register 0x15C, reachable only with the
    // extended register number.
    platform.pci.ConfigWrite(0, 0x18, 4, 0x15C, 4, 2 << 2);
    // A decoy: if 0x15C lost its upper digit, the read would land here and give boost 7.
    platform.pci.ConfigWrite(0, 0x18, 4, 0x05C, 4, 7 << 2);
    const uint64_t nbConfig = 0x0000000012345678;
    machine.SetMsr(0xC001001F, nbConfig);
    machine.SetMsr(0xC0010063, 1);  // current limit P1, plus boost 2: P3
    // P3: core frequency ID 0x24 -> (0x24 + 16) * 100 = 5200, divisor ID 1 -> 2600 MHz.
    SetPstates({0, 0, 0, 1ull << 63 | 1 << 6 | 0x24});
    EXPECT_EQ(kiv::TscFrequency(), 2600000000u);
    EXPECT_EQ(Accesses(AccessKind::Wrmsr),
              (std::vector<Access>{{AccessKind::Wrmsr, 0xC001001F, 8, nbConfig | 1ull << 46},
                                   {AccessKind::Wrmsr, 0xC001001F, 8, nbConfig}}));
    // Enable bit 31, extended register digit 1 in bits 27..24, device 0x18 << 11 = 0xC000,
    // function 4 << 8 = 0x400, register 0x5C.
    EXPECT_EQ(PortWrites(0xCF8), (std::vector<uint64_t>{0x8100C45C}));
    EXPECT_EQ(machine.Msr(0xC001001F), nbConfig);
}

// Register 0x15C's boost field is bits 4..2, all three: every count from 0
// to 7 moves the P-state read, and the bits around the field do not.
TEST_F(ProcessorTest, FamilyABoostCountIsDecodedOverItsFullField) {
    machine.SetCpuid(0x80000001, {0x00660F00, 0, 0, 0});
    platform.pci.AddFunction(0, 0x18, 4);
    // P-state i: frequency ID i, divisor ID 0 -> (i + 16) * 100 MHz.
    for (uint32_t i = 0; i < 8; ++i)
        machine.SetMsr(0xC0010064 + i, 1ull << 63 | i);
    for (uint32_t boost = 0; boost < 8; ++boost) {
        SCOPED_TRACE(::testing::Message() << "boost " << boost);
        sim::ResetDriverGlobals();
        // Boost 5 makes this 0xFFFFFFF7, and P-state 5 gives (5 + 16) * 100 = 2100 MHz.
        platform.pci.ConfigWrite(0, 0x18, 4, 0x15C, 4, ~(7u << 2) | boost << 2);
        EXPECT_EQ(kiv::TscFrequency(), (boost + 16) * 100000000ull);
    }
}

TEST_F(ProcessorTest, FamilyABranchWritesTheMsrBackEvenWhenBit46WasSet) {
    machine.SetCpuid(0x80000001, {0x00660F00, 0, 0, 0});
    machine.SetMsr(0xC001001F, 1ull << 46);
    platform.pci.AddFunction(0, 0x18, 4);  // boost 0
    SetPstates({1ull << 63 | 0x10});
    EXPECT_EQ(kiv::TscFrequency(), 3200000000u);
    // With bit 46 already on, the enabling write is skipped; the one write left is the restore.
    EXPECT_EQ(Accesses(AccessKind::Wrmsr),
              (std::vector<Access>{{AccessKind::Wrmsr, 0xC001001F, 8, 1ull << 46}}));
}

TEST_F(ProcessorTest, MemZeroClearsExactlyTheLength) {
    uint8_t buffer[24];
    for (auto& b : buffer)
        b = 0xEE;
    // 13 is no multiple of a word size, so clearing in whole words would spill into byte 14.
    kiv::MemZero(buffer + 1, 13);
    EXPECT_EQ(buffer[0], 0xEE);
    for (int i = 1; i <= 13; ++i)
        EXPECT_EQ(buffer[i], 0) << i;
    EXPECT_EQ(buffer[14], 0xEE);
}

TEST_F(ProcessorTest, TaggedWriteCarriesThePortWordAndTag) {
    kiv::IoWrite32Tagged(0x12340402, 0xCAFE, 0xBEEF);
    ASSERT_EQ(machine.Trace().size(), 1u);
    const auto& e = machine.Trace()[0];
    EXPECT_EQ(e.kind, AccessKind::IoWrite);
    // Only the low 16 bits of the port word choose the port; the whole word still travels in the
    // upper half of extra.
    EXPECT_EQ(e.address, 0x402u);
    EXPECT_EQ(e.value, 0xCAFEu);
    EXPECT_EQ(e.extra, 0x12340402'0000BEEFull);
}

TEST_F(ProcessorTest, BypassQueryAsksLeafBaccd00bWithEbx2) {
    machine.SetStopBypass(0x1234);
    EXPECT_EQ(kiv::FatalStopBypassQuery(), 0x1234);
    ASSERT_EQ(machine.Trace().size(), 1u);
    EXPECT_EQ(machine.Trace()[0].address, 0xBACCD00Bu);
    EXPECT_EQ(machine.Trace()[0].extra, 2u);
}

TEST_F(ProcessorTest, FatalStopWithBypassShowsTheCodeAndReturns) {
    machine.SetStopBypass(1);
    const sim::Outcome outcome = Run([] { kiv::FatalStop(0x10142); });
    EXPECT_EQ(outcome.kind, sim::OutcomeKind::Returned);
    // The code is shown once before the bypass is asked for, and a non-zero answer ends the stop
    // there.
    EXPECT_EQ(Accesses(), (std::vector<Access>{IoW(0xE0, 2, 0xDEAD),
                                               IoW(0x80, 4, 0x10142),
                                               {AccessKind::Cpuid, 0xBACCD00B, 0, 1}}));
}

TEST_F(ProcessorTest, FatalStopCyclesTheCodeThroughPort80) {
    const sim::Outcome outcome = Run([] { kiv::FatalStop(0x12345678); });
    ASSERT_EQ(outcome.kind, sim::OutcomeKind::Halted);
    EXPECT_EQ(outcome.code, 0x12345678u);
    // The words are four-byte windows on the ring 12 34 56 78 00 00 DE AD: starting at 78 gives
    // 0x780000DE, one byte further 0x0000DEAD, and so on back to the code.
    EXPECT_EQ(PortWrites(0x80),
              (std::vector<uint64_t>{0x12345678, 0x780000DE, 0x0000DEAD, 0x00DEAD12, 0xDEAD1234,
                                     0xAD123456, 0x12345678}));
    EXPECT_EQ(PortWrites(0xE0), (std::vector<uint64_t>{0xDEAD}));
    // Each word stays for 2.5 s of the counter at the computed frequency
    // (2 GHz on this board); the busy-wait may overshoot by its last pause.
    const auto& codes = platform.diag.PostCodes();
    ASSERT_EQ(codes.size(), 7u);
    // The gap between the first two words is not checked. In the others, 2.5 s at 2 GHz is
    // 5,000,000,000 ticks, more than 32 bits hold.
    for (size_t i = 2; i < codes.size(); ++i) {
        const uint64_t step = codes[i].time_ns - codes[i - 1].time_ns;
        EXPECT_GE(step, 2500000000u);
        EXPECT_LT(step, 2500000000u + 2000000u);
    }
}

TEST_F(ProcessorTest, FallbackFrequencyMakesEachDisplayStep640Ticks) {
    // With no P-state enabled the frequency is 256, and 2.5 * 256 = 640 ticks.
    SetPstates({});
    Run([] { kiv::FatalStop(0xB3050106); });
    // After each displayed word the driver reads the counter once for the
    // start, then polls until a read exceeds start + 640.
    std::vector<std::vector<uint64_t>> steps;
    for (const auto& e : machine.Trace()) {
        if (e.kind == AccessKind::IoWrite && e.address == 0x80) {
            steps.emplace_back();
        } else if (e.kind == AccessKind::Rdtsc && !steps.empty()) {
            steps.back().push_back(e.value);
        }
    }
    ASSERT_EQ(steps.size(), 7u);
    steps.pop_back();  // the run ended on the seventh word
    // steps[0] follows the code itself; steps[1] also computes the frequency.
    for (size_t i = 2; i < steps.size(); ++i) {
        const auto& reads = steps[i];
        // The start, at least one poll within the limit, and the one that passes it. From a start
        // of 1000, a read of 1640 still waits and 1641 ends the step.
        ASSERT_GE(reads.size(), 3u);
        const uint64_t end = reads.front() + 640;
        EXPECT_GT(reads.back(), end);
        EXPECT_LE(reads[reads.size() - 2], end);
    }
}

TEST(StopDisplay, SixRotationsReturnToTheCode) {
    EXPECT_EQ(sim::DiagPorts::StopDisplay(0x12345678),
              (std::vector<uint32_t>{0x780000DE, 0x0000DEAD, 0x00DEAD12, 0xDEAD1234, 0xAD123456,
                                     0x12345678}));
}

}  // namespace
}  // namespace kivtest
