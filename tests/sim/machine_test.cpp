/*
 * Drives the simulated machine through the same kiv::cpu functions that the driver uses, then
 * checks what the machine recorded. Memory, port and MSR accesses that nothing answers get a fixed
 * result and are listed as strays. Time is simulated too, so the counter moves with the machine's
 * clock and long waits finish quickly. The fixture supplies the machine, and Run reports how a
 * piece of code ended.
 */
#include "machine/machine.h"

#include <gtest/gtest.h>

#include "hw/cpu.h"
#include "support/machine_fixture.h"

namespace kivtest {
namespace {

using sim::AccessKind;

TEST_F(MachineTest, OpenBusReadsAllOnesDropsWritesAndRecordsStrays) {
    EXPECT_EQ(kiv::cpu::Load32(0x40000000), 0xFFFFFFFFu);
    kiv::cpu::Store8(0x40000000, 0x12);
    EXPECT_EQ(kiv::cpu::In16(0x1234), 0xFFFF);
    kiv::cpu::Out8(0x1234, 1);
    // One stray for each access so far, in order: load, store, port read, port write.
    ASSERT_EQ(machine.Strays().size(), 4u);
    EXPECT_EQ(machine.Strays()[1].kind, AccessKind::MemWrite);
    EXPECT_EQ(machine.Strays()[3].address, 0x1234u);
    EXPECT_EQ(kiv::cpu::Load8(0x40000000), 0xFF);
}

TEST_F(MachineTest, RegistersAndPciWindowAreNotStray) {
    kiv::cpu::Store8(0xFED80300, 0x40);
    EXPECT_EQ(kiv::cpu::Load8(0xFED80300), 0x40);
    // An absent PCI function reads all ones, as enumeration expects.
    EXPECT_EQ(kiv::cpu::Load32(0xF8000000 + (0x1F << 15)), 0xFFFFFFFFu);
    EXPECT_TRUE(machine.Strays().empty());
}

TEST_F(MachineTest, MissingMsrIsStrayAndReadsZero) {
    EXPECT_EQ(kiv::cpu::Rdmsr(0xC0011234), 0u);
    kiv::cpu::Wrmsr(0xC0011234, 5);
    // The write is dropped and does not create the register.
    EXPECT_FALSE(machine.HasMsr(0xC0011234));
    EXPECT_EQ(machine.Strays().size(), 2u);
}

TEST_F(MachineTest, TscFollowsTheSimulatedClock) {
    machine.Advance(1000);  // 1 us at 2 GHz
    const uint64_t t = kiv::cpu::Rdtsc();
    EXPECT_EQ(t, machine.TscAt(machine.NowNs()));
    EXPECT_GE(t, 2000u);
}

TEST_F(MachineTest, BusyWaitOnTheCounterEndsInFewStepsAndOvershootsLittle) {
    const uint64_t target = kiv::cpu::Rdtsc() + 2000000000;  // one second
    uint64_t steps = 0;
    while (kiv::cpu::Rdtsc() <= target) {
        kiv::cpu::Pause();
        ++steps;
    }
    // Two billion ticks in under 2000 steps means more than a million ticks a step on average, so
    // the clock must leap ahead while code spins. The next check bounds how far a leap may pass
    // the target: 4,000,000 ticks, 2 ms at 2 GHz.
    EXPECT_LT(steps, 2000u);
    EXPECT_LT(machine.TscAt(machine.NowNs()) - target, 2000000u * 2);  // under 2 ms
}

TEST_F(MachineTest, ARunawayLoopEndsAsHung) {
    // The loop never ends by itself; using up the budget of accesses is what stops it.
    machine.SetAccessBudget(1000);
    const sim::Outcome outcome = Run([] {
        for (;;)
            kiv::cpu::In8(0x61);
    });
    EXPECT_EQ(outcome.kind, sim::OutcomeKind::Hung);
}

TEST_F(MachineTest, DebugAndControlRegistersHoldWhatIsWritten) {
    kiv::cpu::WriteDr7(0x400);
    kiv::cpu::WriteDr2(0x80);
    kiv::cpu::WriteCr4(0x20);
    EXPECT_EQ(kiv::cpu::ReadDr7(), 0x400u);
    EXPECT_EQ(kiv::cpu::ReadDr2(), 0x80u);
    EXPECT_EQ(kiv::cpu::ReadDr3(), 0u);
    EXPECT_EQ(kiv::cpu::ReadCr4(), 0x20u);
}

TEST_F(MachineTest, TracingOffStillCountsAndCatchesStrays) {
    machine.SetTracing(false);
    kiv::cpu::Load8(0x40000000);
    // Only the trace is switched off; the stray list and the access count do not depend on it.
    EXPECT_TRUE(machine.Trace().empty());
    EXPECT_EQ(machine.Strays().size(), 1u);
    EXPECT_EQ(machine.AccessCount(), 1u);
}

}  // namespace
}  // namespace kivtest
