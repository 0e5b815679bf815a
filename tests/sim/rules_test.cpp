// The hardware's ordering rules as the simulated platform records them:
// each rule broken once by accesses a faulty driver would make, and kept
// by the order the hardware asks for.
#include <gtest/gtest.h>

#include <vector>

#include "hw/access.h"
#include "support/machine_fixture.h"
#include "tasks/rom/spi_flash.h"
#include "tasks/sata/sata.h"

namespace kivtest {
namespace {

using sim::Rule;

class RulesTest : public MachineTest {
  protected:
    // The rules broken so far, in order; forgets them, so that the fixture
    // only fails on rules a test did not expect.
    std::vector<Rule> Broken() {
        std::vector<Rule> out;
        for (const sim::Violation& v : machine.Violations())
            out.push_back(v.rule);
        machine.ClearViolations();
        return out;
    }
    using Rules = std::vector<Rule>;
    static constexpr uint32_t kSataControl = 0x03101800;
};

TEST_F(RulesTest, EveryRuleHasANameAndAText) {
    for (unsigned i = 0; i < sim::kRuleCount; ++i) {
        const auto rule = static_cast<Rule>(i);
        EXPECT_NE(sim::RuleName(rule), "?") << i;
        EXPECT_FALSE(sim::RuleText(rule).empty()) << i;
    }
}

TEST_F(RulesTest, SataControllerWritesNeedTheWriteUnlock) {
    const uint32_t value = 0x12;
    // The controller's option registers and its AHCI set, while locked.
    kiv::SmnWrite(0, 0x03100000, &value);
    kiv::SmnWrite(0, 0x0310112C, &value);
    kiv::SmnRmw(0, kSataControl, 0xFF00FFFF, 0x00010000);  // port 0 off, no unlock
    EXPECT_EQ(Broken(),
              (Rules{Rule::SataWriteLocked, Rule::SataWriteLocked, Rule::SataWriteLocked}));

    // Registers beyond the controller (identity, PHY tuning) are not held.
    kiv::SmnWrite(0, 0x10234400, &value);
    kiv::SmnWrite(0, 0x1240B5C8, &value);
    EXPECT_EQ(Broken(), Rules{});

    // Unlock, program, lock: in order.
    kiv::SataRegisterUnlock();
    kiv::SmnWrite(0, 0x03100000, &value);
    kiv::SmnRmw(0, kSataControl, 0xFF00FFFF, 0x00010000);
    kiv::SataRegisterLock();
    platform.TaskEnded();
    EXPECT_EQ(Broken(), Rules{});
    EXPECT_EQ(platform.pci.Smn(0, kSataControl), 0x00010000u);
}

TEST_F(RulesTest, ATaskMustLockWhatItUnlocked) {
    kiv::SataRegisterUnlock();
    platform.TaskEnded();
    ASSERT_EQ(machine.Violations().size(), 1u);
    EXPECT_EQ(machine.Violations()[0].address, kSataControl);
    EXPECT_EQ(Broken(), Rules{Rule::SataUnlockLeftSet});
    // Reported once: the next task boundary finds nothing new.
    platform.TaskEnded();
    EXPECT_EQ(Broken(), Rules{});
    // An unlock the driver never set (power-on contents) is not its to clear.
    platform.pci.SetSmn(0, kSataControl, 1);
    platform.TaskEnded();
    EXPECT_EQ(Broken(), Rules{});
}

TEST_F(RulesTest, FlashWritesNeedTheWriteEnableLatch) {
    uint8_t byte = 0x00;
    // Program and erase without the write-enable prefix.
    kiv::SpiCommandRun(0, 0x02, &byte, 0x1000, 0, kiv::SpiDirection::Write, true, true, false);
    kiv::SpiCommandRun(0, 0x20, nullptr, 0x1000, 0, kiv::SpiDirection::Write, true, false, false);
    kiv::SpiCommandRun(0, 0x01, &byte, 0, 0, kiv::SpiDirection::Write, false, true, false);
    EXPECT_EQ(Broken(), (Rules{Rule::FlashWriteWithoutLatch, Rule::FlashWriteWithoutLatch,
                               Rule::FlashWriteWithoutLatch}));
    EXPECT_TRUE(platform.flash.Operations().empty());  // the part ignored them
    // With the prefix the part takes the program.
    kiv::SpiCommandRun(0x06, 0x02, &byte, 0x1000, 0, kiv::SpiDirection::Write, true, true, true);
    EXPECT_EQ(Broken(), Rules{});
    EXPECT_EQ(platform.flash.Programs(), 1u);
}

TEST_F(RulesTest, SpiExtendedDataNeedsItsOwnIndexWrite) {
    machine.MemWrite(0xFEC1001E, 1, 5);
    machine.MemWrite(0xFEC1001F, 1, 3);
    EXPECT_EQ(Broken(), Rules{});
    machine.MemWrite(0xFEC1001F, 1, 4);  // the index was used up by the write before
    EXPECT_EQ(Broken(), Rules{Rule::SpiExtendedWithoutIndex});
}

TEST_F(RulesTest, SpiFifoNeedsItsPointerResetAfterEveryCommand) {
    machine.MemWrite(0xFEC10080, 1, 0xAA);  // never reset
    EXPECT_EQ(Broken(), Rules{Rule::SpiFifoWithoutReset});
    machine.MemWrite(0xFEC10000, 4, 1u << 20);
    machine.MemWrite(0xFEC10080, 1, 0xAA);
    machine.MemRead(0xFEC10081, 1);
    EXPECT_EQ(Broken(), Rules{});
    machine.MemWrite(0xFEC10000, 4, 1u << 16 | 0x05);  // a command runs
    machine.MemRead(0xFEC10080, 1);                    // received bytes read without a reset
    EXPECT_EQ(Broken(), Rules{Rule::SpiFifoWithoutReset});
}

TEST_F(RulesTest, SpiReadModeChangesOnlyWithItsGateSet) {
    kiv::MmioRmw(0xFEC10000, kiv::kWidth32, 0x9FFBFFFF, 0x40040000);
    EXPECT_EQ(Broken(), Rules{Rule::SpiReadModeUngated});
    kiv::MmioRmw(0xFEC10000, kiv::kWidth32, 0xFFFFFFFF, 0x00100000);  // mode bits kept
    EXPECT_EQ(Broken(), Rules{});
    kiv::MmioRmw(0xFED80169, kiv::kWidth8, 0xF7, 0x08);
    kiv::MmioRmw(0xFEC10000, kiv::kWidth32, 0x9FFBFFFF, 0x60040000);
    EXPECT_EQ(Broken(), Rules{});
}

TEST_F(RulesTest, BridgeDataNeedsAnIndexAndIndirectDataItsRegisterNumber) {
    machine.IoRead(0xCDC, 4);  // index as it powers on
    EXPECT_EQ(Broken(), Rules{Rule::BridgeDataWithoutIndex});
    machine.IoWrite(0xCD8, 4, 0xC0000080);
    machine.IoRead(0xCDC, 4);
    machine.IoWrite(0xCD8, 4, 0);
    machine.IoWrite(0xCDC, 4, 1);  // parked: the access has no index of its own
    EXPECT_EQ(Broken(), Rules{Rule::BridgeDataWithoutIndex});
    machine.IoWrite(0xCD8, 4, 0x34);  // type 0 data before its register number
    machine.IoRead(0xCDC, 4);
    machine.IoWrite(0xCD8, 4, 0x4000003C);
    machine.IoRead(0xCDC, 4);
    EXPECT_EQ(Broken(),
              (Rules{Rule::BridgeIndirectWithoutRegister, Rule::BridgeIndirectWithoutRegister}));
    machine.IoWrite(0xCD8, 4, 0x30);
    machine.IoWrite(0xCDC, 4, 0x1234);
    machine.IoWrite(0xCD8, 4, 0x34);
    machine.IoRead(0xCDC, 4);
    EXPECT_EQ(Broken(), Rules{});
}

TEST_F(RulesTest, SmnDataNeedsItsIndex) {
    machine.MemRead(0xF80000BC, 4);
    EXPECT_EQ(Broken(), Rules{Rule::SmnDataWithoutIndex});
    uint32_t value = 0;
    kiv::SmnRead(0, 0x10234400, &value);
    machine.MemRead(0xF80000BC, 4);  // the index stays; the register it selects is known
    EXPECT_EQ(Broken(), Rules{});
}

TEST_F(RulesTest, PciConfigDataNeedsAnEnabledAddress) {
    machine.IoRead(0xCFC, 4);
    machine.IoWrite(0xCF8, 4, 0x0000C45C);  // enable bit clear
    machine.IoWrite(0xCFC, 4, 0);
    EXPECT_EQ(Broken(),
              (Rules{Rule::PciConfigDataWithoutAddress, Rule::PciConfigDataWithoutAddress}));
    machine.IoWrite(0xCF8, 4, 0x80000000);
    machine.IoRead(0xCFC, 4);
    EXPECT_EQ(Broken(), Rules{});
}

TEST_F(RulesTest, IndexedPairsNeedTheirIndex) {
    machine.IoRead(0xCD7, 1);
    machine.IoWrite(0xC01, 1, 0x50);
    EXPECT_EQ(Broken(), (Rules{Rule::IndexedDataWithoutIndex, Rule::IndexedDataWithoutIndex}));
    machine.IoWrite(0xC00, 1, 0x08);
    machine.IoRead(0xC01, 1);
    machine.IoWrite(0xC01, 1, 0xF0);  // the index holds for the write back
    EXPECT_EQ(Broken(), Rules{});
}

TEST_F(RulesTest, InspectionBreaksNoRule) {
    machine.PeekPort(0xCDC, 4);
    machine.PokePort(0xCD7, 1, 1);
    machine.Peek(0xFEC10080, 1);
    machine.Poke(0xFEC1001F, 1, 1);
    EXPECT_EQ(machine.ViolationCount(), 0u);
}

TEST_F(RulesTest, ViolationsCarryTimeContextAndAreCountedBeyondThoseKept) {
    machine.SetContext("env/sata");
    machine.Advance(1234);
    const uint32_t value = 7;
    kiv::SmnWrite(0, 0x03101024, &value);
    ASSERT_EQ(machine.Violations().size(), 1u);
    const sim::Violation& v = machine.Violations()[0];
    EXPECT_EQ(machine.ContextNames()[v.context], "env/sata");
    EXPECT_GE(v.time_ns, 1234u);
    EXPECT_EQ(v.address, 0x03101024u);
    EXPECT_EQ(v.value, 7u);
    machine.ClearViolations();
    machine.SetTracing(false);
    for (size_t i = 0; i < sim::Machine::kViolationsKept + 3; ++i)
        machine.IoRead(0xCDC, 4);
    EXPECT_EQ(machine.Violations().size(), sim::Machine::kViolationsKept);
    EXPECT_EQ(machine.ViolationCount(), sim::Machine::kViolationsKept + 3);
    machine.ClearViolations();
}

}  // namespace
}  // namespace kivtest
