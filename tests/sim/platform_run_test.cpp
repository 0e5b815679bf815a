// How a board's platform is run: with the trace kept, streamed to a sink or
// off, and reset between boots. Whichever way, the driver's accesses and
// what the reports read of them stay the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../../bench/boards.h"

#include "board/board.h"
#include "board/board_json.h"
#include "firmware/guid_text.h"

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

// What a boot leaves that a user or another driver can see, in named parts,
// so that a difference names the part it lies in: the result, the trace and
// every record, the register values, the flash, the S3 script, the pool's
// contents (the data block among them) and the board's calls.
using Observed = std::vector<std::pair<std::string, std::string>>;

template <typename T>
std::string Bytes(const T& block, uint64_t size) {
    std::string out;
    for (uint64_t i = 0; i < size; ++i)
        out += static_cast<char>(block.Byte(i));
    return out;
}

Observed Observe(sim::BoardPlatform& p, const sim::BootResult& r) {
    sim::SimPlatform& s = *p.sim;
    const sim::Machine& m = s.machine;
    sim::Platform& c = s.platform;
    Observed o;
    {
        const char* name = "result";
        std::ostringstream t;
        t << static_cast<int>(r.outcome.kind) << ' ' << r.outcome.status << ' ' << r.outcome.code
          << ' ' << r.outcome.port << ' ' << r.outcome.value << ' ' << r.outcome.reason << ' '
          << r.entry_returned << ' ' << r.entry_status << ' ' << r.stage << ' ' << m.AccessCount()
          << ' ' << m.NowNs();
        o.emplace_back(name, t.str());
    }
    {
        const char* name = "trace";
        std::ostringstream t;
        for (const auto& e : m.Trace()) {
            t << e.time_ns << ' ' << static_cast<int>(e.kind) << ' ' << int{e.size} << ' '
              << e.stray << ' ' << e.context << ' ' << e.address << ' ' << e.value << ' ' << e.extra
              << '\n';
        }
        o.emplace_back(name, t.str());
    }
    {
        const char* name = "service calls";
        std::ostringstream t;
        for (const auto& call : m.ServiceCalls())
            t << call.name << '(' << call.arguments << ") " << call.status << call.has_status
              << '\n';
        o.emplace_back(name, t.str());
    }
    {
        const char* name = "strays, rules, notes, contexts";
        std::ostringstream t;
        for (const auto& e : m.Strays())
            t << e.time_ns << ' ' << e.address << ' ' << static_cast<int>(e.kind) << '\n';
        for (const auto& v : m.Violations())
            t << v.time_ns << ' ' << v.context << ' ' << static_cast<int>(v.rule) << ' '
              << v.address << ' ' << v.value << '\n';
        t << m.ViolationCount() << '\n';
        for (const auto& n : m.Notes())
            t << n << '\n';
        for (const auto& n : m.ContextNames())
            t << n << '\n';
        o.emplace_back(name, t.str());
    }
    {
        const char* name = "post codes and stalls";
        std::ostringstream t;
        for (const auto& pc : c.diag.PostCodes())
            t << pc.time_ns << ' ' << pc.value << ' ' << int{pc.size} << ' ' << pc.context << '\n';
        t << c.diag.LastPostCode() << ' ' << c.diag.LastMarker() << '\n';
        for (const auto& st : c.pm_timer.Stalls()) {
            t << st.start_ns << ' ' << st.end_ns << ' ' << st.first_count << ' ' << st.last_count
              << ' ' << st.reads << '\n';
        }
        o.emplace_back(name, t.str());
    }
    {
        const char* name = "register blocks";
        std::ostringstream t;
        t << Bytes(c.acpi_mmio, c.acpi_mmio.Size()) << Bytes(c.peripheral_mmio, 0x1000)
          << Bytes(c.peripheral_blocks, 0x7000) << Bytes(c.espi, 0x200) << Bytes(c.debugger_port, 4)
          << Bytes(c.debugger_append_port, 2) << Bytes(c.smi_command, 2);
        for (unsigned i = 0; i < 256; ++i) {
            t << static_cast<char>(c.pm_index.Register(static_cast<uint8_t>(i)))
              << static_cast<char>(c.irq_route.Register(static_cast<uint8_t>(i)));
        }
        for (auto space :
             {sim::InternalBridge::Space::Direct, sim::InternalBridge::Space::Indirect0,
              sim::InternalBridge::Space::Indirect2}) {
            for (const auto& [reg, value] : c.bridge.Registers(space))
                t << reg << '=' << value << ' ';
        }
        t << c.bridge.Index() << ' ' << c.legacy_config.Address() << ' ' << c.spi.Control() << ' '
          << c.sata.EnclosureTimedOut();
        for (unsigned i = 0; i < 256; ++i)
            t << static_cast<char>(c.spi.Extended(static_cast<uint8_t>(i)));
        for (uint8_t b : c.serial.Sent())
            t << static_cast<char>(b);
        o.emplace_back(name, t.str());
    }
    {
        // Every function of bus 0 and of the dies' buses, its configuration
        // space as a reader of the window sees it (the SMN pair left out:
        // reading it reaches the SMN).
        const char* name = "PCI configuration";
        std::ostringstream t;
        const sim::Machine::Inspection inspecting(s.machine);
        std::vector<uint32_t> buses = {0};
        for (const auto& die : p.board.platform.dies)
            buses.push_back(die.bus);
        for (uint32_t bus : buses) {
            for (uint32_t dev = 0; dev < 32; ++dev) {
                for (uint32_t fn = 0; fn < 8; ++fn) {
                    if (!c.pci.HasFunction(bus, dev, fn)) continue;
                    t << bus << ':' << dev << '.' << fn << ' ';
                    for (uint32_t reg = 0; reg < 0x1000; reg += 4) {
                        if (reg == sim::PciSpace::kSmnIndex || reg == sim::PciSpace::kSmnData)
                            continue;
                        t << c.pci.ConfigRead(bus, dev, fn, reg, 4) << ',';
                    }
                }
            }
        }
        o.emplace_back(name, t.str());
    }
    {
        const char* name = "flash";
        std::ostringstream t;
        const std::vector<uint8_t>& contents = c.flash.Contents();
        t.write(reinterpret_cast<const char*>(contents.data()),
                static_cast<std::streamsize>(contents.size()));
        t << '\n';
        for (const auto& op : c.flash.Operations())
            t << op.kind << ' ' << op.time_ns << ' ' << op.address << ' ' << op.length << '\n';
        for (unsigned n = 1; n <= 3; ++n)
            t << int{c.flash.Status(n)} << ' ';
        t << int{c.flash.ConfigByte()} << ' ' << c.flash.IgnoredEnables() << ' '
          << c.flash.BusyReads() << '\n';
        for (const auto& cmd : c.spi.Log()) {
            t << cmd.time_ns << ' ' << int{cmd.opcode} << ' '
              << std::string(cmd.transmit.begin(), cmd.transmit.end()) << ' ' << cmd.receive << ' '
              << std::string(cmd.received.begin(), cmd.received.end()) << '\n';
        }
        o.emplace_back(name, t.str());
    }
    {
        const char* name = "S3 script";
        std::ostringstream t;
        for (const auto& e : s.s3.Entries()) {
            t << e.opcode << ' ' << e.width << ' ' << e.address << ' ' << e.count << ' '
              << std::string(e.data.begin(), e.data.end()) << ' ' << e.mask << '\n';
        }
        o.emplace_back(name, t.str());
    }
    {
        const char* name = "debug messages, tokens";
        std::ostringstream t;
        for (const auto& msg : s.debug_print.Messages()) {
            t << msg.level << ' ' << msg.format << ' ' << msg.text << ' ' << msg.time_ns << ' '
              << msg.context << '\n';
        }
        for (uint64_t token : s.pcd.Reads())
            t << token << ' ';
        for (const auto& [token, value] : s.pcd.Writes())
            t << token << '=' << value << ' ';
        o.emplace_back(name, t.str());
    }
    {
        // The pool: every allocation's bytes (the data block among them),
        // the protocols, events and variables.
        const char* name = "pool, protocols, events, variables";
        std::ostringstream t;
        for (const auto& a : s.firmware.Allocations()) {
            t << a.address << ' ' << a.size << ' ' << a.type << ' ' << a.freed << ' ';
            // A host pointer the driver keeps (a handle, an event) is written
            // as the trace writes it: the host's addresses change from run to run.
            const auto* bytes = reinterpret_cast<const uint8_t*>(a.address);
            for (uint64_t k = 0; k < a.size; ++k) {
                uint64_t word = 0;
                if (k % 8 == 0 && k + 8 <= a.size) std::memcpy(&word, bytes + k, 8);
                if (word >= uint64_t{1} << 32 && word < uint64_t{1} << 47) {
                    t << '[' << s.firmware.PointerText(reinterpret_cast<const void*>(word)) << ']';
                    k += 7;
                } else {
                    t << static_cast<char>(bytes[k]);
                }
            }
            t << '\n';
        }
        for (const auto& i : s.firmware.Installations())
            t << s.firmware.PointerText(i.handle) << ' ' << sim::GuidText(i.protocol) << ' '
              << s.firmware.PointerText(i.interface) << ' ' << i.removed << '\n';
        for (const auto& e : s.firmware.Events()) {
            t << e->type << ' ' << e->notify_tpl << ' ' << e->closed << ' ' << e->pending << ' '
              << e->fired << ' ' << e->created_at_ns << '\n';
        }
        for (const auto& [key, v] : s.firmware.Variables())
            t << v.attributes << ' ' << std::string(v.data.begin(), v.data.end()) << '\n';
        t << s.firmware.VariableReads().size() << ' ' << s.firmware.RefusedInstalls().size() << ' '
          << s.firmware.AllocationCalls() << ' ' << s.firmware.CurrentTpl() << '\n';
        if (p.hook) t << p.hook->Calls().size();
        o.emplace_back(name, t.str());
    }
    {
        const char* name = "calls";
        std::ostringstream t;
        for (const auto& call : p.calls) {
            t << call.context << ' ' << call.made << ' ' << call.why << ' ' << call.status << ' '
              << call.base.value_or(0) << '\n';
        }
        o.emplace_back(name, t.str());
    }
    return o;
}

// Boots the board on a platform of its own, destroyed before it returns so
// that the next platform gets the same pool arena.
Observed BootNew(const sim::Board& board) {
    sim::BoardPlatform fresh(board, {.trace = true});
    const sim::BootResult r = fresh.Boot();
    Observed o = Observe(fresh, r);
    fresh.hook.reset();  // the hook first: it is served by the firmware
    fresh.sim.reset();
    return o;
}

void ExpectSame(const Observed& reset, const Observed& fresh) {
    ASSERT_EQ(reset.size(), fresh.size());
    for (size_t i = 0; i < fresh.size(); ++i)
        EXPECT_TRUE(reset[i].second == fresh[i].second) << "differs: " << fresh[i].first;
}

struct ResetCase {
    std::string name;
    sim::Board board;
};

std::vector<ResetCase> ResetCases() {
    std::vector<ResetCase> cases;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(KIV_BOARDS)) {
        if (entry.path().extension() == ".json") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    for (const std::string& f : files)
        cases.push_back({std::filesystem::path(f).stem().string(), sim::LoadBoardFile(f)});
    cases.push_back({"heavy", kivbench::HeavyBoard()});
    // Boots that stop early: an allocation refused, a protocol not there.
    sim::Board refused = sim::DefaultBoard();
    refused.faults.fail_allocation = 2;
    cases.push_back({"allocation-refused", refused});
    sim::Board no_pcd = sim::DefaultBoard();
    no_pcd.protocols.pcd = false;
    cases.push_back({"no-pcd", no_pcd});
    // Waits that end by their bound, which the models note.
    sim::Board dead_timer = sim::DefaultBoard();
    dead_timer.platform.pm_timer_dead = true;
    cases.push_back({"dead-timer", dead_timer});
    sim::Board stuck = kivbench::HeavyBoard();
    stuck.platform.flash.never_ready = true;
    stuck.platform.sata.enclosure_never_sends = true;
    cases.push_back({"flash-never-ready", stuck});
    return cases;
}

// The cases in kResetSlices slices (case i in slice i % kResetSlices) that
// run side by side: all of them in one go took most of a minute under the
// sanitizers.
constexpr int kResetSlices = 3;

class PlatformRunBySlice : public ::testing::TestWithParam<int> {};

// A reset platform boots as a new one does, for every board: after a whole
// boot of another board on the same bare platform (as explain boots its
// alternatives: the platform is kept and put back), after a boot of its own
// that ran out of its access budget, and after a board on another bare
// platform (a new platform is built).
TEST_P(PlatformRunBySlice, AResetPlatformBootsAsANewOne) {
    const std::vector<ResetCase> cases = ResetCases();
    ASSERT_GE(cases.size(), 10u);
    for (size_t i = static_cast<size_t>(GetParam()); i < cases.size(); i += kResetSlices) {
        const ResetCase& now = cases[i];
        const ResetCase& other = cases[(i + 1) % cases.size()];
        SCOPED_TRACE(now.name + " after " + other.name);
        const Observed fresh = BootNew(now.board);

        sim::Board before = other.board;
        before.platform = now.board.platform;
        before.system_table_revision = now.board.system_table_revision;
        sim::BoardPlatform reused(before, {.trace = true});
        reused.Boot();
        const sim::SimPlatform* kept = reused.sim.get();
        reused.board = now.board;
        reused.Reset();
        EXPECT_EQ(reused.sim.get(), kept);
        EXPECT_EQ(reused.sim->machine.AccessCount(), 0u);
        EXPECT_EQ(reused.sim->machine.NowNs(), 0u);
        EXPECT_TRUE(reused.sim->platform.flash.Operations().empty());
        ExpectSame(Observe(reused, reused.Boot()), fresh);

        // Stopped partway, by the access budget.
        reused.Reset();
        reused.sim->machine.SetAccessBudget(3000);
        const sim::BootResult stopped = reused.Boot();
        EXPECT_TRUE(stopped.outcome.kind == sim::OutcomeKind::Hung ||
                    reused.sim->machine.AccessCount() < 3000);
        reused.Reset();
        ExpectSame(Observe(reused, reused.Boot()), fresh);

        // The other board on its own bare platform, then this one again.
        reused.board = other.board;
        reused.Reset();
        reused.Boot();
        reused.board = now.board;
        reused.Reset();
        ExpectSame(Observe(reused, reused.Boot()), fresh);
    }
}

INSTANTIATE_TEST_SUITE_P(PlatformRun, PlatformRunBySlice, ::testing::Range(0, kResetSlices));

}  // namespace
}  // namespace kivtest
