#include "machine/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// A stall is a run of reads of the PM timer with no other access between
// them, whether the reads are recorded or not (unrecorded ones are answered
// by the machine itself): r a 32-bit read of the counter, n an 8-bit one,
// p a read of another port, w a port write, m a register read, a time
// passing with no access, s the stalls read in the middle. A second access
// to a register block or port takes the machine's short path.
TEST_F(MachineTest, AStallIsARunOfTimerReadsTracedOrNot) {
    struct Case {
        const char* steps;
        std::vector<uint32_t> reads;       // of each stall
        std::vector<uint64_t> lasting_ns;  // from its first read to its last
    };
    const Case cases[] = {
        {"r", {1}, {0}},
        {"rrrr", {4}, {3000}},
        {"rrwrr", {2, 2}, {1000, 1000}},
        {"mrrmrrr", {2, 3}, {1000, 2000}},
        {"prrprr", {2, 2}, {1000, 1000}},
        {"rrarrr", {5}, {4500}},
        {"rrsrrs", {4}, {3000}},
        {"rrnrr", {5}, {4000}},
    };
    for (const Case& c : cases) {
        std::vector<sim::TimerStall> seen[2];
        for (const bool tracing : {true, false}) {
            SCOPED_TRACE(std::string(c.steps) + (tracing ? " traced" : " untraced"));
            sim::Machine m;
            sim::Platform p(m);
            sim::MachineScope in(m);
            m.SetTracing(tracing);
            const size_t before = p.pm_timer.Stalls().size();
            for (const char* step = c.steps; *step != 0; ++step) {
                switch (*step) {
                    case 'r':
                        kiv::cpu::In32(0x808);
                        break;
                    case 'n':
                        kiv::cpu::In8(0x808);
                        break;
                    case 'p':
                        kiv::cpu::In8(0x61);
                        break;
                    case 'w':
                        kiv::cpu::Out8(0x80, 1);
                        break;
                    case 'm':
                        kiv::cpu::Load32(0xFED80300);
                        break;
                    case 'a':
                        m.Advance(500);
                        break;
                    case 's':
                        p.pm_timer.Stalls();
                        break;
                }
            }
            const auto& stalls = p.pm_timer.Stalls();
            ASSERT_EQ(stalls.size() - before, c.reads.size());
            for (size_t i = 0; i < c.reads.size(); ++i) {
                const sim::TimerStall& st = stalls[before + i];
                EXPECT_EQ(st.reads, c.reads[i]) << i;
                EXPECT_EQ(st.end_ns - st.start_ns, c.lasting_ns[i]) << i;
                EXPECT_EQ(st.first_count, p.pm_timer.CountAt(st.start_ns)) << i;
                EXPECT_EQ(st.last_count, p.pm_timer.CountAt(st.end_ns)) << i;
            }
            seen[tracing].assign(stalls.begin() + static_cast<long>(before), stalls.end());
        }
        for (size_t i = 0; i < seen[0].size() && i < seen[1].size(); ++i) {
            EXPECT_EQ(seen[0][i].start_ns, seen[1][i].start_ns) << c.steps << i;
            EXPECT_EQ(seen[0][i].end_ns, seen[1][i].end_ns) << c.steps << i;
        }
    }
}

// The access budget cuts a stall at the read it allows last.
TEST_F(MachineTest, TheAccessBudgetEndsAnUntracedStallAtItsLastRead) {
    machine.SetTracing(false);
    kiv::cpu::Out8(0x80, 1);
    machine.SetAccessBudget(machine.AccessCount() + 10);
    const sim::Outcome outcome = Run([] {
        for (;;)
            kiv::cpu::In32(0x808);
    });
    EXPECT_EQ(outcome.kind, sim::OutcomeKind::Hung);
    ASSERT_FALSE(platform.pm_timer.Stalls().empty());
    EXPECT_EQ(platform.pm_timer.Stalls().back().reads, 10u);
    EXPECT_EQ(platform.pm_timer.Stalls().back().end_ns - platform.pm_timer.Stalls().back().start_ns,
              9000u);
}

// A restored machine numbers its contexts as a new one would, whatever the
// run it undid named.
TEST_F(MachineTest, ARestoredMachineNumbersContextsAfresh) {
    const auto saved = machine.Save();
    struct Run {
        std::vector<std::string> names;
        std::vector<uint32_t> numbers;
    };
    const Run runs[] = {
        {{"env/acpi", "env/sata"}, {1, 2}},
        {{"env/acpi", "env/sata", "env/acpi"}, {1, 2, 1}},
        {{"env/sata", "late"}, {1, 2}},
        {{"late", "env/sata", "env/acpi"}, {1, 2, 3}},
        {{"late"}, {1}},
    };
    for (const Run& run : runs) {
        machine.Restore(*saved);
        std::vector<uint32_t> numbers;
        for (const std::string& name : run.names)
            numbers.push_back(machine.SetContext(name));
        EXPECT_EQ(numbers, run.numbers) << run.names.front();
        std::vector<std::string> distinct = {"start-up"};
        for (const std::string& name : run.names) {
            if (std::find(distinct.begin(), distinct.end(), name) == distinct.end())
                distinct.push_back(name);
        }
        const auto names = machine.ContextNames();
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), distinct);
    }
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
