// How a board's platform is run: with the trace kept, streamed to a sink or
// off, and reset between boots. Whichever way, the driver's accesses and
// what the reports read of them stay the same.
#include <gtest/gtest.h>

#include <vector>

#include "board/board.h"

namespace kivtest {
namespace {

bool SameEntry(const sim::TraceEntry& a, const sim::TraceEntry& b) {
    return a.time_ns == b.time_ns && a.kind == b.kind && a.size == b.size && a.stray == b.stray &&
           a.context == b.context && a.address == b.address && a.value == b.value &&
           a.extra == b.extra;
}

TEST(PlatformRun, TheTraceIsOffUnlessAskedForAndTheRunIsTheSame) {
    sim::BoardPlatform off(sim::DefaultBoard());
    ASSERT_EQ(off.Boot().outcome.kind, sim::OutcomeKind::Returned);
    const uint64_t accesses = off.sim->machine.AccessCount();
    const uint64_t now = off.sim->machine.NowNs();
    const size_t calls = off.sim->machine.ServiceCalls().size();
    EXPECT_TRUE(off.sim->machine.Trace().empty());

    sim::BoardPlatform on(sim::DefaultBoard(), {.trace = true});
    ASSERT_EQ(on.Boot().outcome.kind, sim::OutcomeKind::Returned);
    size_t hardware = 0;
    for (const auto& e : on.sim->machine.Trace())
        hardware += e.kind != sim::AccessKind::Service;
    EXPECT_EQ(hardware, on.sim->machine.AccessCount());
    EXPECT_EQ(on.sim->machine.AccessCount(), accesses);
    EXPECT_EQ(on.sim->machine.NowNs(), now);
    EXPECT_EQ(on.sim->machine.ServiceCalls().size(), calls);
}

// One platform after the other, so that both get the same pool addresses.
TEST(PlatformRun, ASinkSeesEveryEntryTheTraceHolds) {
    std::vector<sim::TraceEntry> trace;
    std::vector<std::string> expected;
    {
        sim::BoardPlatform traced(sim::DefaultBoard(), {.trace = true});
        traced.Boot();
        trace = traced.sim->machine.Trace();
        for (const auto& c : traced.sim->machine.ServiceCalls())
            expected.push_back(c.name);
    }
    std::vector<sim::TraceEntry> streamed;
    std::vector<std::string> services;
    sim::PlatformOptions options;
    options.sink = [&](const sim::Machine& m, const sim::TraceEntry& e) {
        streamed.push_back(e);
        if (e.kind == sim::AccessKind::Service) services.push_back(m.ServiceCalls()[e.extra].name);
    };
    sim::BoardPlatform sunk(sim::DefaultBoard(), options);
    sunk.Boot();
    EXPECT_TRUE(sunk.sim->machine.Trace().empty());
    ASSERT_EQ(streamed.size(), trace.size());
    size_t mismatches = 0;
    for (size_t i = 0; i < trace.size(); ++i)
        mismatches += !SameEntry(streamed[i], trace[i]);
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(services, expected);
}

TEST(PlatformRun, ASinkOfSomeKindsSeesOnlyThose) {
    size_t seen = 0, others = 0;
    sim::PlatformOptions options;
    options.sink = [&](const sim::Machine&, const sim::TraceEntry& e) {
        ++seen;
        others += e.kind != sim::AccessKind::IoWrite;
    };
    options.sink_kinds = sim::KindBit(sim::AccessKind::IoWrite);
    sim::BoardPlatform p(sim::DefaultBoard(), options);
    p.Boot();
    EXPECT_GT(seen, 0u);
    EXPECT_EQ(others, 0u);
}

// A reset platform boots as a new one does: the same accesses at the same
// simulated times, the same pool addresses, nothing left of the last boot.
TEST(PlatformRun, AResetPlatformBootsAsANewOne) {
    sim::Board board = sim::DefaultBoard();
    board.platform.rom = {sim::RomSettingsBlock(0xFFE20000, 0, 1)};  // a boot that writes flash
    sim::BoardPlatform reused(board, {.trace = true});
    reused.Boot();
    reused.Reset();
    EXPECT_EQ(reused.sim->machine.AccessCount(), 0u);
    EXPECT_EQ(reused.sim->machine.NowNs(), 0u);
    EXPECT_TRUE(reused.sim->platform.flash.Operations().empty());
    reused.Boot();
    const std::vector<sim::TraceEntry> again = reused.sim->machine.Trace();
    reused.hook.reset();  // the hook first: it is served by the firmware
    reused.sim.reset();

    sim::BoardPlatform fresh(board, {.trace = true});
    fresh.Boot();
    const std::vector<sim::TraceEntry>& first = fresh.sim->machine.Trace();
    ASSERT_EQ(again.size(), first.size());
    size_t mismatches = 0;
    for (size_t i = 0; i < first.size(); ++i)
        mismatches += !SameEntry(again[i], first[i]);
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(fresh.sim->platform.flash.Erases(), 1u);
}

}  // namespace
}  // namespace kivtest
