// Boots on hardware that is dead or reads back garbage, and the fixes for
// what the fuzz targets found: every boot ends, in bounded simulated time,
// without a stray access, and the report says which waits ran out.
#include <gtest/gtest.h>

#include <cstring>

#include "board/board.h"
#include "hw/access.h"
#include "kiv/guids.h"
#include "support/task_fixture.h"
#include "tasks/rom/rom.h"
#include "tasks/sata/sata.h"
#include "tasks/tasks.h"

namespace kivtest {
namespace {

struct DeadCase {
    const char* name;
    void (*change)(sim::Board&);
    const char* note;  // a note the run must leave, or null
};

const DeadCase kDeadCases[] = {
    {"every register reads 0x00", [](sim::Board& b) { b.platform.power_on_pattern = {0x00}; },
     nullptr},
    {"every register reads 0xFF", [](sim::Board& b) { b.platform.power_on_pattern = {0xFF}; },
     nullptr},
    {"flash never latches",
     [](sim::Board& b) {
         b.platform.flash.never_latches = true;
         b.platform.flash.status2 = 0;  // the enable bit must be written
         b.platform.rom = {sim::RomSettingsBlock(0xFFE20000, 0, 1)};
     },
     "never latched"},
    {"flash never finishes",
     [](sim::Board& b) {
         b.platform.flash.never_ready = true;
         b.platform.rom = {sim::RomSettingsBlock(0xFFE20000, 0, 1)};
     },
     "never finished"},
    {"dead PM timer", [](sim::Board& b) { b.platform.pm_timer_dead = true; },
     "the timer never advanced"},
    {"EM_CTL never clears",
     [](sim::Board& b) {
         b.platform.sata.enclosure_never_sends = true;
         b.tokens[742] = sim::BoardToken{sim::TokenType::U8, 1, {}};
     },
     "enclosure message still waiting"},
};

TEST(DeadHardware, EveryBootReturnsInBoundedTimeAndNamesTheWaitsThatRanOut) {
    for (const DeadCase& c : kDeadCases) {
        SCOPED_TRACE(c.name);
        sim::Board b = sim::DefaultBoard();
        c.change(b);
        sim::BoardPlatform p(b);
        p.sim->machine.SetTracing(false);
        const sim::BootResult r = p.Boot();
        EXPECT_EQ(r.outcome.kind, sim::OutcomeKind::Returned) << r.outcome.reason;
        EXPECT_EQ(r.entry_status, kiv::efi::kSuccess);
        EXPECT_EQ(r.stage, "done");
        EXPECT_TRUE(p.sim->machine.Strays().empty());
        EXPECT_LT(p.sim->machine.NowNs(), 5ull * 1000000000ull);  // well under 5 s
        if (c.note != nullptr) {
            bool noted = false;
            for (const std::string& n : p.sim->machine.Notes()) {
                noted |= n.find(c.note) != std::string::npos;
            }
            EXPECT_TRUE(noted);
        }
    }
}

// --- regressions of the fuzz targets' findings --------------------------------------------------

using Regression = TaskTest;

TEST_F(Regression, AnUnterminatedPlatformTableIsAppliedUpToItsBound) {
    std::vector<uint8_t> table = {0x00, 0x00, 0xB0, 0xAC};
    for (int i = 0; i < 400; ++i)
        table.insert(table.end(), {0x02, 0x40, 0xFF, 0x00});
    Run([&] { kiv::AcpiMmioTableProgram(table.data()); });
    EXPECT_EQ(Writes().size(), kiv::kAcpiMmioTableMaxEntries);
}

TEST_F(Regression, ASataPinPortAboveSevenStaysInItsThreeBits) {
    block->SataPin0Enable = 1;
    block->SataPin0Port = 0xF9;  // taken as port 1
    sim.platform.pci.SetSmn(0, 0x031010F4, 0);
    Run(kiv::KivInitEnvSata);
    EXPECT_EQ(sim.platform.pci.Smn(0, 0x031010F4), 0x210u);
    EXPECT_EQ((sim.platform.pci.Smn(0, 0x0310188C) >> 12) & 7, 1u);
}

class NeverReadyFlash : public TaskTest {
  protected:
    static sim::PlatformConfig Config() {
        sim::PlatformConfig c;
        c.flash.never_ready = true;
        c.rom = {sim::RomSettingsBlock(0xFFE20000, 0, 1)};
        return c;
    }
    NeverReadyFlash() : TaskTest(Config()) {}
};

TEST_F(NeverReadyFlash, TheRewriteStopsWhenThePartStopsAnswering) {
    sim.machine.SetTracing(false);
    Run(kiv::KivInitEnvRom);
    // The erase started and never finished; no program followed it.
    EXPECT_EQ(sim.platform.flash.Erases(), 1u);
    EXPECT_EQ(sim.platform.flash.Programs(), 0u);
    EXPECT_LT(sim.machine.AccessCount(), 6000000u);
}

}  // namespace
}  // namespace kivtest
