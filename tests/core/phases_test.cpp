#include "core/phases.h"

#include <gtest/gtest.h>

#include "kiv/guids.h"
#include "support/boot_fixture.h"

namespace kivtest {
namespace {

namespace efi = kiv::efi;

constexpr uint64_t kLevel = 0x10000000000;

using PhasesTest = BootTest;

TEST_F(PhasesTest, MessagesOfEachPhaseExactlyAndInOrder) {
    Boot(true, true);
    std::vector<std::string> formats, texts;
    for (const auto& m : sim.debug_print.Messages()) {
        EXPECT_EQ(m.level, kLevel);
        formats.push_back(m.format);
        texts.push_back(m.text);
    }
    EXPECT_EQ(formats, (std::vector<std::string>{
                           "  KivInitEnv Exit... Status = [0x%x]\n",
                           "  KivInitMid Enter... \n",
                           "  KivInitMid Exit... Status = [0x%x]\n",
                           "  KivInitLate Enter... \n",
                           "  KivInitLate Exit... Status = [0x%x]\n",
                       }));
    EXPECT_EQ(texts[0], "  KivInitEnv Exit... Status = [0x0]\n");
    EXPECT_EQ(sim.debug_print.Messages()[0].arguments, (std::vector<uint64_t>{0}));
}

TEST_F(PhasesTest, MiddlePhaseWritesItsPostCodeAndTouchesNothingElse) {
    Boot();
    // Boot() without flags leaves the middle phase pending. Both counts are taken before the PciIo
    // installation sets it off, which keeps start-up's own accesses and messages out of the
    // comparison.
    const size_t from = sim.machine.Trace().size();
    const size_t messages = sim.debug_print.Messages().size();
    uint64_t dummy = 0;
    efi::Handle handle = nullptr;
    Later([&] { sim.firmware.Install(&handle, efi::kPciIoProtocolGuid, &dummy); });
    std::vector<sim::TraceEntry> hardware;
    for (size_t i = from; i < sim.machine.Trace().size(); ++i) {
        // Firmware service calls share the trace with hardware accesses; dropping them leaves just
        // the post code write.
        if (sim.machine.Trace()[i].kind != sim::AccessKind::Service) {
            hardware.push_back(sim.machine.Trace()[i]);
        }
    }
    ASSERT_EQ(hardware.size(), 1u);
    EXPECT_EQ(hardware[0].kind, sim::AccessKind::IoWrite);
    EXPECT_EQ(hardware[0].address, 0x80u);
    EXPECT_EQ(hardware[0].value, 0xB000AF07u);
    ASSERT_EQ(sim.debug_print.Messages().size(), messages + 2);
    EXPECT_EQ(sim.debug_print.Messages()[messages].text, "  KivInitMid Enter... \n");
    EXPECT_EQ(sim.debug_print.Messages()[messages + 1].text,
              "  KivInitMid Exit... Status = [0x0]\n");
}

TEST_F(PhasesTest, WithoutThePrintServiceThePhasesRunUnchangedAndLookItUpEachTime) {
    sim.debug_print.Uninstall();
    Boot(true, true);
    EXPECT_EQ(PhaseCodes(),
              (std::vector<uint32_t>{0xB000AF14, 0xB000AF06, 0xB000AF15, 0xB000AF07, 0xB000AF08}));
    EXPECT_TRUE(sim.debug_print.Messages().empty());
    size_t lookups = 0;
    for (const auto& c : sim.machine.ServiceCalls()) {
        lookups += c.name == "LocateProtocol" && c.arguments == "DebugPrintProtocol";
    }
    EXPECT_EQ(lookups, 5u);  // one per message
}

// Tasks receive only the data block, so they record through this pointer. It refers to a local
// vector of the test and must be set before the launcher runs.
std::vector<int>* gCalls = nullptr;
void TaskA(kiv::KivDataBlock* b) {
    gCalls->push_back(b != nullptr ? 1 : -1);
}
void TaskB(kiv::KivDataBlock*) {
    gCalls->push_back(2);
}

TEST_F(PhasesTest, LauncherWritesThePhaseCodeThenRunsTheTableInOrder) {
    std::vector<int> calls;
    gCalls = &calls;
    kiv::KivDataBlock block{};
    const kiv::KivTask table[] = {TaskA, TaskB, TaskA, nullptr};
    // The null first entry ends this table at once: TaskB must not add a 2, yet the phase code is
    // still written and the result is success.
    const kiv::KivTask empty[] = {nullptr, TaskB};
    Later([&] {
        EXPECT_EQ(kiv::KivTaskLauncher(table, &block, 0xAF06), efi::kSuccess);
        EXPECT_EQ(kiv::KivTaskLauncher(empty, &block, 0xAF07), efi::kSuccess);
    });
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(PhaseCodes(), (std::vector<uint32_t>{0xB000AF06, 0xB000AF07}));
}

}  // namespace
}  // namespace kivtest
