#include <gtest/gtest.h>

#include "kiv/regs/smn.h"
#include "support/task_fixture.h"
#include "tasks/sata/sata.h"
#include "tasks/tasks.h"

namespace kivtest {
namespace {

using sim::AccessKind;

// The device ID goes in the low half of this register and the upper half is preserved; bit 28 is
// the one a disabled controller gets cleared.
constexpr uint32_t kIdentity = 0x10234400;
constexpr uint32_t kClassCode = 0x10234434;
constexpr uint32_t kSubsystem = 0x1024204C;
// AHCI CAP: bits 0-4 hold the number of ports minus one, so 0 means one port and 7 means eight. It
// has to agree with the port bits in PI.
constexpr uint32_t kCap = 0x03101000;
constexpr uint32_t kPi = 0x0310100C;
// Bit 0 is the write unlock, and bits 16-23 each disable one port, with port 0 at bit 16.
constexpr uint32_t kControl = 0x03101800;

class SataTest : public TaskTest {
  protected:
    explicit SataTest(const sim::PlatformConfig& config = {}) : TaskTest(config) {}
    // Goes straight to the simulated PCI device instead of through the index and data registers
    // that the tasks use.
    uint32_t Smn(uint32_t address) { return sim.platform.pci.Smn(0, address); }
    void SetSmn(uint32_t address, uint32_t value) { sim.platform.pci.SetSmn(0, address, value); }
    // SMN registers written by the last run, in order (the index in force
    // at each data write).
    std::vector<uint32_t> SmnWrites() const {
        // SMN access is indirect: the address is written to 0xF80000B8 and the data to the window
        // at 0xF80000BC. The index must be remembered across iterations, because a data write does
        // not carry its own SMN address. The four-byte range also catches narrower writes inside
        // the window, which are reported under the same index.
        std::vector<uint32_t> out;
        uint32_t index = 0;
        for (const Access& a : Accesses()) {
            if (a.kind != AccessKind::MemWrite) continue;
            if (a.address == 0xF80000B8) index = static_cast<uint32_t>(a.value);
            if (a.address >= 0xF80000BC && a.address < 0xF80000C0) out.push_back(index);
        }
        return out;
    }
    // True even if the write left the value unchanged, so a false result is stronger evidence than
    // comparing the register before and after.
    bool Wrote(uint32_t address) const {
        for (uint32_t a : SmnWrites()) {
            if (a == address) return true;
        }
        return false;
    }
    // Interrupt routing is another index and data pair: 0xC00 selects the entry and 0xC01 carries
    // its value. Both are kept, so a test can check the selection as well as the data.
    std::vector<Access> RouteWrites() const {
        std::vector<Access> out;
        for (const Access& a : Writes()) {
            if (a.address == 0xC00 || a.address == 0xC01) out.push_back(a);
        }
        return out;
    }
};

// The write unlock, bit 0 of 0x03101800, is set by a task's first SMN write
// and cleared by its last, and stays set for every controller register
// write between them, in both tasks and for every class.
TEST_F(SataTest, WriteUnlockBracketsEveryControllerWriteOfATask) {
    // Unlike SmnWrites, this keeps the value too, since the test must see the state of bit 0 in
    // each write to the control register. Only writes starting at 0xF80000BC count here.
    auto writes = [&] {
        std::vector<std::pair<uint32_t, uint32_t>> out;  // (SMN address, value)
        uint32_t index = 0;
        for (const Access& a : Accesses()) {
            if (a.kind != AccessKind::MemWrite) continue;
            if (a.address == 0xF80000B8) index = static_cast<uint32_t>(a.value);
            if (a.address == 0xF80000BC) out.push_back({index, static_cast<uint32_t>(a.value)});
        }
        return out;
    };
    for (uint32_t sata_class : {1u, 2u, 3u, 5u}) {
        block->SataClass = sata_class;
        // These options are switched on so that the optional port, enclosure and bit copy writes
        // also have to fall inside the bracket.
        block->SataDisableEmptyPorts = 1;
        block->SataEnclosureMessage = 1;
        block->Sata440CBit18 = 1;
        for (void (*task)(kiv::KivDataBlock*) : {kiv::KivInitEnvSata, kiv::KivInitLateSata}) {
            SCOPED_TRACE(::testing::Message() << "class " << sata_class
                                              << (task == kiv::KivInitEnvSata ? " env" : " late"));
            Run(task);
            const auto w = writes();
            ASSERT_GE(w.size(), 2u);
            EXPECT_EQ(w.front().first, kControl);
            EXPECT_EQ(w.front().second & 1, 1u);
            EXPECT_EQ(w.back().first, kControl);
            EXPECT_EQ(w.back().second & 1, 0u);
            // The first and last writes were checked above, so this covers what lies between.
            // Other fields of the control register, such as the port disables, may be written
            // here, but no such write may drop the unlock bit early.
            for (size_t i = 1; i + 1 < w.size(); ++i) {
                if (w[i].first == kControl) {
                    EXPECT_EQ(w[i].second & 1, 1u) << i;
                }
            }
        }
    }
}

// The environment task must return before it packs the per-port arrays, which is why the seeded
// mask 0xAA has to survive. The late task is held to its single port 0x80 write, without even a
// register read.
TEST_F(SataTest, DisabledControllerOnlyClearsBit28) {
    block->SataEnable = 0;
    block->SataKeepPortMask = 0xAA;
    SetSmn(kIdentity, 0xFFFFFFFF);
    Run(kiv::KivInitEnvSata);
    EXPECT_EQ(SmnWrites(), (std::vector<uint32_t>{kIdentity}));
    EXPECT_EQ(Smn(kIdentity), 0xEFFFFFFFu);
    EXPECT_EQ(block->SataKeepPortMask, 0xAA);  // not packed
    Run(kiv::KivInitLateSata);
    EXPECT_EQ(Accesses(), (std::vector<Access>{IoW(0x80, 4, 0xB000AF77)}));
}

class ForeignHostBridge : public SataTest {
  protected:
    // Static because it is evaluated for the base class constructor, before this object's own
    // members exist. The other fixtures here follow the same pattern.
    static sim::PlatformConfig Config() {
        sim::PlatformConfig c;
        c.host_bridge_id = 0x15D01022;
        return c;
    }
    ForeignHostBridge() : SataTest(Config()) {}
};

// Compares Writes and not Accesses, so the tasks may read what they need to identify the host
// bridge, but may write only their port 0x80 value.
TEST_F(ForeignHostBridge, WritesNothing) {
    Run(kiv::KivInitEnvSata);
    EXPECT_EQ(Writes(), (std::vector<Access>{IoW(0x80, 4, 0xB000AF57)}));
    Run(kiv::KivInitLateSata);
    EXPECT_EQ(Writes(), (std::vector<Access>{IoW(0x80, 4, 0xB000AF77)}));
}

TEST_F(SataTest, ClassesWithoutIdentityAndTheRoutingNibble) {
    for (uint32_t c : {0u, 3u, 4u, 6u}) {
        SCOPED_TRACE(c);
        block->SataClass = c;
        // Only the upper nibble is replaced: 0xA7 becomes 0x57 for class 3 and 0xF7 for the
        // others, with the low 7 kept.
        sim.platform.irq_route.SetRegister(0x08, 0xA7);
        Run(kiv::KivInitEnvSata);
        EXPECT_FALSE(Wrote(kClassCode));
        EXPECT_FALSE(Wrote(kIdentity));
        EXPECT_FALSE(Wrote(kSubsystem));
        EXPECT_EQ(sim.platform.irq_route.Register(0x08), c == 3 ? 0x57 : 0xF7);
        const auto route = RouteWrites();
        ASSERT_EQ(route.size(), 2u);  // the index once, then the entry
        EXPECT_EQ(route[0], IoW(0xC00, 1, 0x08));
    }
}

TEST_F(SataTest, AhciAndRaidIdentities) {
    struct Case {
        uint32_t klass;
        uint32_t class_code, device;
    } cases[] = {{2, 0x010601, 0x7901}, {5, 0x010601, 0x7904}, {1, 0x010400, 0x7916}};
    // The upper half is seeded with 0xABCD to show that it survives: class 2 gives 0xABCD7901.
    // Classes 2 and 5 share a class code and the AHCI subsystem ID but differ in device ID; class
    // 1 takes the RAID values.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.klass);
        SetSmn(kIdentity, 0xABCD0000);
        block->SataClass = c.klass;
        block->SataAhciSubsystemId = 0x11112222;
        block->SataRaidSubsystemId = 0x33334444;
        Run(kiv::KivInitEnvSata);
        EXPECT_EQ(Smn(kClassCode), c.class_code);
        EXPECT_EQ(Smn(kIdentity), 0xABCD0000u | c.device);
        EXPECT_EQ(Smn(kSubsystem), c.klass == 1 ? 0x33334444u : 0x11112222u);
    }
    // A subsystem ID of zero means leave the register as it is, so the seeded pattern must remain.
    block->SataAhciSubsystemId = 0;
    SetSmn(kSubsystem, 0x5A5A5A5A);
    block->SataClass = 2;
    Run(kiv::KivInitEnvSata);
    EXPECT_EQ(Smn(kSubsystem), 0x5A5A5A5Au);
}

class RaidPackage : public SataTest {
  protected:
    static sim::PlatformConfig Config(uint32_t package, uint8_t present) {
        sim::PlatformConfig c;
        c.package_type = package;
        c.sata.ports_present = present;
        return c;
    }
    // The block belongs to the base fixture, so these settings can be made only once its
    // constructor has run. Dropping empty ports is enabled so that the presence mask affects the
    // result.
    RaidPackage(uint32_t package, uint8_t present) : SataTest(Config(package, present)) {
        block->SataClass = 1;
        block->SataDisableEmptyPorts = 1;
    }
};

struct RaidPackage2 : RaidPackage {
    RaidPackage2() : RaidPackage(2, 0x00) {}
};

TEST_F(RaidPackage2, OnlyPortsTwoAndThreeCanStayImplemented) {
    Run(kiv::KivInitEnvSata);
    EXPECT_EQ(Smn(kPi) & 0xFF, 0x01u);  // both dropped: port 0 alone
    EXPECT_EQ(Smn(kCap) & 0x1F, 0u);
    sim.platform.sata.SetPortsPresent(0x08);
    // The first run left only port 0 in PI, so it is refilled before the new presence mask is
    // tried.
    SetSmn(kPi, 0xFF);
    Run(kiv::KivInitEnvSata);
    EXPECT_EQ(Smn(kPi) & 0xFF, 0x08u);  // 0x0C, then port 2 without a device dropped
}

struct RaidPackage7 : RaidPackage {
    RaidPackage7() : RaidPackage(7, 0xFF) {}
};

// Package type 7 gets 0x7917 where the default platform gets 0x7916. With all eight ports
// populated nothing is dropped, so the CAP count is 8 - 1 = 7.
TEST_F(RaidPackage7, UsesTheSecondRaidDeviceId) {
    Run(kiv::KivInitEnvSata);
    EXPECT_EQ(Smn(kIdentity) & 0xFFFF, 0x7917u);
    EXPECT_EQ(Smn(kPi) & 0xFF, 0xFFu);
    EXPECT_EQ(Smn(kCap) & 0x1F, 7u);
}

class NoDevices : public SataTest {
  protected:
    static sim::PlatformConfig Config() {
        sim::PlatformConfig c;
        c.sata.ports_present = 0;
        return c;
    }
    NoDevices() : SataTest(Config()) {}
};

TEST_F(NoDevices, PresenceUpdateKeepsPortZeroAndTheUpperBitsOfPi) {
    SetSmn(kPi, 0xAB0000FF);
    SetSmn(kCap, 0xC0000007);
    block->SataDisableEmptyPorts = 1;
    // The mask is set directly because the helper is called without the environment task, which
    // would otherwise pack it from the per-port array.
    block->SataKeepPortMask = 0;
    // As the tasks run it: between the write unlock and the lock.
    Run([&] {
        kiv::SataRegisterUnlock();
        kiv::SataPortPresenceUpdate(block);
        kiv::SataRegisterLock();
    });
    EXPECT_EQ(Smn(kPi), 0xAB000001u);
    EXPECT_EQ(Smn(kCap), 0xC0000000u);
    // PI falls back to port 0 so that it is never left empty, yet port 0 has no device and is
    // still disabled in the control register.
    EXPECT_EQ(Smn(kControl) & 0x00FF0000, 0x00FF0000u);  // every port disabled
    // A kept port stays implemented.
    SetSmn(kPi, 0xFF);
    SetSmn(kControl, 0);
    // Mask 0x04 keeps port 2, so PI is not empty and the fallback to port 0 does not apply. The
    // disable field is the complement, 0xFF & ~0x04 = 0xFB.
    block->SataKeepPortMask = 0x04;
    Run([&] {
        kiv::SataRegisterUnlock();
        kiv::SataPortPresenceUpdate(block);
        kiv::SataRegisterLock();
    });
    EXPECT_EQ(Smn(kPi), 0x04u);
    EXPECT_EQ(Smn(kControl) & 0x00FF0000, 0x00FB0000u);
}

TEST_F(SataTest, PackedMasksAndSpeedLimits) {
    const uint8_t keep[8] = {0, 1, 0, 0, 1, 0, 0, 0};
    const uint8_t speed[8] = {1, 2, 3, 0, 0, 0, 0, 2};
    const uint8_t disable[8] = {0, 0, 0, 0, 0, 0, 1, 1};
    std::memcpy(block->SataKeepPort, keep, 8);
    std::memcpy(block->SataPortSpeed, speed, 8);
    std::memcpy(block->SataPortDisable, disable, 8);
    block->SataPortExtra[5] = 1;
    for (uint32_t p = 0; p < 8; ++p)
        SetSmn(KIV_SATA_PORT(p, KIV_AHCI_PX_SCTL), 0x300);
    Run(kiv::KivInitEnvSata);
    EXPECT_EQ(block->SataKeepPortMask, 0x12);
    EXPECT_EQ(block->SataPortDisableMask, 0xC0);
    EXPECT_EQ(block->SataPortSpeedMap, 0x8000 | 0x30 | 0x08 | 0x01);
    EXPECT_EQ(block->SataPortExtraMask, 0x20);
    EXPECT_EQ(Smn(KIV_SATA_PORT(0, KIV_AHCI_PX_SCTL)), 0x310u);
    EXPECT_EQ(Smn(KIV_SATA_PORT(1, KIV_AHCI_PX_SCTL)), 0x320u);
    EXPECT_EQ(Smn(KIV_SATA_PORT(2, KIV_AHCI_PX_SCTL)), 0x300u);  // speed 3: unchanged
    EXPECT_EQ(Smn(KIV_SATA_PORT(7, KIV_AHCI_PX_SCTL)), 0x320u);
    EXPECT_EQ(Smn(kControl) & 0x00FF0001, 0x00C00000u);  // disabled ports; locked again
    // Ports 6 and 7 are disabled: no reset pulse, so six port stalls and the speed stall.
    EXPECT_EQ(sim.platform.pm_timer.Stalls().size(), 7u);
}

// Bits 8-15 survive in both runs. With an empty keep mask the low byte and everything from bit 16
// up are cleared. Keeping port 3 clears bit 3 and sets bit 16 + 3, so 0x000000FF becomes
// 0x000800F7; bit 20 of 0x031010FC is set only in this second case.
TEST_F(SataTest, KeepPortBits) {
    SetSmn(0x031010F8, 0xFFFFFFFF);
    SetSmn(0x031010FC, 0);
    block->SataFCBit10 = 0;
    Run(kiv::KivInitEnvSata);  // empty keep mask
    EXPECT_EQ(Smn(0x031010F8), 0x0000FF00u);
    EXPECT_EQ(Smn(0x031010FC) & (1u << 20), 0u);
    SetSmn(0x031010F8, 0x000000FF);
    block->SataKeepPort[3] = 1;
    Run(kiv::KivInitEnvSata);
    EXPECT_EQ(Smn(0x031010F8), 0x000800F7u);
    EXPECT_EQ(Smn(0x031010FC) & (1u << 20), 1u << 20);
    EXPECT_EQ(Smn(0x03101810) & (1u << 29), 1u << 29);
}

TEST_F(SataTest, PinsOffClearTheInUseBit) {
    SetSmn(0x031010F4, 0xFFFFFFFF);
    block->SataPin0Enable = 0;
    block->SataPin1Enable = 0;
    block->SataPin0Port = 2;
    block->SataPin1Port = 5;
    Run(kiv::KivInitEnvSata);
    // Each pin's port is marked by 0x100 shifted left by the port number: 0x400 for port 2 and
    // 0x2000 for port 5. With bit 4 also cleared, the expected value is 0xFFFFDBEF.
    EXPECT_EQ(Smn(0x031010F4), 0xFFFFFFFFu & ~0x10u & ~(0x100u << 2) & ~(0x100u << 5));
    EXPECT_EQ(Peek(0xFED80D05), 0u);
    block->SataPin0Enable = 1;
    SetSmn(0x031010F4, 0);
    Run(kiv::KivInitEnvSata);
    // With pin 0 on and pin 1 still off, bit 4 and the bit for port 2 are set, 0x10 | 0x400, and
    // nothing appears for port 5.
    EXPECT_EQ(Smn(0x031010F4), 0x410u);
    EXPECT_EQ(Peek(0xFED80D05), 1u);
    EXPECT_EQ(Peek(0xFED81514, 4) & 0x00F00000, 0x00800000u);
    EXPECT_EQ((Smn(0x0310188C) >> 12) & 7, 2u);
}

// Bit 12 behaves as a mask, not as a setting: the keep option preserves a bit that is already set,
// and without it the bit is cleared. The third run starts from zero to show that keeping does not
// turn the bit on.
TEST_F(SataTest, FcOptionBitsAndBit12) {
    SetSmn(0x031010FC, 0xFFFFFFFF);
    block->SataFCBit1 = 0;
    block->SataFCBit26 = 0;
    block->SataFCBit12Keep = 1;
    Run(kiv::KivInitEnvSata);
    EXPECT_EQ(Smn(0x031010FC) & (1u << 1 | 1u << 26 | 1u << 12), 1u << 12);
    block->SataFCBit12Keep = 0;
    Run(kiv::KivInitEnvSata);
    EXPECT_EQ(Smn(0x031010FC) & (1u << 12), 0u);
    SetSmn(0x031010FC, 0);
    block->SataFCBit12Keep = 1;
    Run(kiv::KivInitEnvSata);
    EXPECT_EQ(Smn(0x031010FC) & (1u << 12), 0u);  // never set
}

// Runs with the fixture's default options and also checks the register's final state, so the lock
// must have taken effect and not merely been written.
TEST_F(SataTest, RegistersAreUnlockedFirstAndLockedLast) {
    Run(kiv::KivInitEnvSata);
    const auto writes = SmnWrites();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.front(), kControl);
    EXPECT_EQ(writes.back(), kControl);
    EXPECT_EQ(Smn(kControl) & 1, 0u);
}

TEST_F(SataTest, TuningVariantFollowsTheProcessorModel) {
    SetSmn(0x1240B5CC, 0x11000000);
    Run(kiv::KivInitEnvSata);
    // The top byte 0x11 is preserved for the default processor. The run for model 0x08 starts from
    // this result and also replaces the top byte, giving 0xB7, and sets bit 1.
    EXPECT_EQ(Smn(0x1240B5CC), 0x11212600u);
    sim.machine.SetCpuid(0x80000001, {0x00800F82, 0, 0, 0});  // family 0x17 model 0x08
    Run(kiv::KivInitEnvSata);
    EXPECT_EQ(Smn(0x1240B5CC), 0xB7212602u);
    EXPECT_EQ(Smn(0x1240B5C8), 0x00182600u);
}

TEST_F(SataTest, StallsLastWhatTheTimerFormulaGives) {
    Run(kiv::KivInitEnvSata);
    const auto& stalls = sim.platform.pm_timer.Stalls();
    ASSERT_EQ(stalls.size(), 9u);  // eight port resets and the speed step
    for (const auto& s : stalls) {
        // The first read with elapsed * 28 / 100 above 1000: 3575 ticks. A
        // port read takes 1 us, 3.58 ticks: the 999th read is the first past
        // them, 3575.96 ticks after the first, so the count shows 3575 or 3576.
        EXPECT_GE(s.last_count - s.first_count, 3575u);
        EXPECT_LE(s.last_count - s.first_count, 3576u);
    }
    // 3575 ticks at 3579545 Hz is about 998.7 microseconds, slightly under the 1000 asked for. The
    // 300 ns tolerance on the average is about one timer tick.
    EXPECT_NEAR(sim.platform.pm_timer.StallNs() / 9.0, 3575e9 / 3579545, 300.0);
}

// Across the counter's wrap the elapsed time is now + (0xFFFFFFFF - start):
// the stall ends at the first read for which that, times 28 / 100, is
// above the time asked for.
TEST_F(SataTest, StallAcrossTheTimerWrap) {
    // 1024 ticks before the 32-bit counter wraps.
    sim.machine.Advance(static_cast<uint64_t>(0xFFFFFC00ull * 1000000000ull / 3579545 + 1));
    // Marks where this run begins in the trace, so that the first timer read collected below is
    // the stall's own start value.
    const size_t from = sim.machine.Trace().size();
    Run([] { kiv::PmTimerStall(1000); });
    std::vector<uint32_t> counts;
    for (size_t i = from; i < sim.machine.Trace().size(); ++i) {
        const auto& e = sim.machine.Trace()[i];
        if (e.kind == AccessKind::IoRead && e.address == 0x808)
            counts.push_back(static_cast<uint32_t>(e.value));
    }
    // Three reads are needed for the start, the last read still within the time and the read that
    // ended the stall to be distinct.
    ASSERT_GE(counts.size(), 3u);
    const uint32_t start = counts.front();
    auto elapsed = [start](uint32_t now) {
        return now >= start ? now - start : now + (0xFFFFFFFF - start);
    };
    EXPECT_GT(start, 0xFFFFF000u);
    EXPECT_LT(counts.back(), start);  // it did wrap
    // Together these two checks fix the exact read at which the stall stops. From a start of
    // 0xFFFFFC00, a count of 2552 gives 2552 + 1023 = 3575 ticks, which scales to 1001 and ends
    // it.
    EXPECT_GT(elapsed(counts.back()) * 28 / 100, 1000u);
    EXPECT_LE(elapsed(counts[counts.size() - 2]) * 28 / 100, 1000u);
}

// The eight groups are 32 bytes apart. Bits 0 and 8 are seeded to show that setting bits 4-6 keeps
// its neighbours: 0x101 | 0x70 = 0x171. With the option off, the seeded value stays as it was.
TEST_F(SataTest, SlotBitsSetBitsFourToSixOfEveryPortGroup) {
    for (uint8_t slot : {0, 1}) {
        SCOPED_TRACE(int(slot));
        for (uint32_t i = 0; i < 8; ++i)
            SetSmn(0x03101888 + 32 * i, 0x00000101);
        block->SataSlotBits456 = slot;
        Run(kiv::KivInitEnvSata);
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(Smn(0x03101888 + 32 * i), slot ? 0x00000171u : 0x00000101u) << i;
    }
}

class DeadTimer : public SataTest {
  protected:
    static sim::PlatformConfig Config() {
        sim::PlatformConfig c;
        c.pm_timer_dead = true;
        return c;
    }
    DeadTimer() : SataTest(Config()) {}
};

// A timer that does not advance can never satisfy the elapsed time check, so the loop needs a
// limit on reads. For 1000 microseconds that is one starting read plus 16000 + 1024 polls, 17025
// in all, after which the task carries on and returns.
TEST_F(DeadTimer, StallsEndAfterTheirBound) {
    EXPECT_EQ(Run(kiv::KivInitEnvSata).kind, sim::OutcomeKind::Returned);
    const auto& stalls = sim.platform.pm_timer.Stalls();
    ASSERT_EQ(stalls.size(), 9u);
    for (const auto& s : stalls)
        EXPECT_EQ(s.reads, 1 + 1000 * 16 + 1024u);
}

TEST_F(SataTest, NoTimerPortCountsPort80Reads) {
    Poke(0xFED80364, 2, 0);
    // With the timer port word zeroed, the delay is made of port 0x80 reads, one for every two
    // microseconds. The odd argument shows the rounding: 1001 / 2 gives 500 reads, plus one other
    // access.
    Run([] { kiv::PmTimerStall(1001); });
    EXPECT_EQ(Accesses().size(), 1u + 500u);
    EXPECT_EQ(Accesses().back().kind, AccessKind::IoRead);
    EXPECT_EQ(Accesses().back().address, 0x80u);
}

TEST_F(SataTest, EnclosureMessageIsSentAndAwaited) {
    block->SataEnclosureMessage = 1;
    Run(kiv::KivInitEnvSata);
    EXPECT_EQ(Peek(0xFED80D09), 1u);
    EXPECT_EQ(Peek(0xFED80D0A), 2u);
    EXPECT_EQ(Smn(0x03101508) & 0xFF, 1u);
    EXPECT_EQ(Smn(0x0310150C) & (1u << 23), 1u << 23);
    // The message registers alone would not show that the task waited for completion, so the
    // simulated controller and its notes are checked for a timeout as well.
    EXPECT_FALSE(sim.platform.sata.EnclosureTimedOut());
    EXPECT_TRUE(sim.machine.Notes().empty());
}

class SilentEnclosure : public SataTest {
  protected:
    static sim::PlatformConfig Config() {
        sim::PlatformConfig c;
        c.sata.enclosure_never_sends = true;
        return c;
    }
    SilentEnclosure() : SataTest(Config()) {}
};

TEST_F(SilentEnclosure, TheWaitIsBoundedAndRecorded) {
    block->SataEnclosureMessage = 1;
    // Keeps the long polling wait out of the access trace, so the checks below rely on device
    // state and notes.
    sim.machine.SetTracing(false);
    EXPECT_EQ(Run(kiv::KivInitEnvSata).kind, sim::OutcomeKind::Returned);
    EXPECT_TRUE(sim.platform.sata.EnclosureTimedOut());
    ASSERT_EQ(sim.machine.Notes().size(), 1u);
    EXPECT_EQ(Smn(kControl) & 1, 0u);  // locked all the same
}

TEST_F(SataTest, LateTaskPresenceUpdateAndBitCopy) {
    block->SataClass = 2;
    block->SataDisableEmptyPorts = 0;
    SetSmn(kPi, 0x00);
    SetSmn(kCap, 0xFFFFFFFF);
    block->Sata440CBit18 = 1;
    // The late task copies the field at bit 17 of this register to bits 24-26 of 0x03100008. The
    // target is seeded with all ones so that the zero in 5 (binary 101) shows up as bit 25
    // cleared.
    SetSmn(0x102420A0, 5u << 17);
    SetSmn(0x03100008, 0xFFFFFFFF);
    Run(kiv::KivInitLateSata);
    EXPECT_EQ(Smn(kPi), 0x01u);  // forced to port 0 although nothing was dropped
    EXPECT_EQ(Smn(kCap) & 0x1F, 0u);
    EXPECT_EQ(Smn(0x03100008), 0xFDFFFFFFu);  // bits 24-26 = 5
    block->Sata440CBit18 = 0;
    Run(kiv::KivInitLateSata);
    EXPECT_FALSE(Wrote(0x03100008));
    block->SataClass = 1;
    SetSmn(kPi, 0x00);
    Run(kiv::KivInitLateSata);
    EXPECT_EQ(Smn(kPi), 0x00u);  // RAID: the update ran in the environment phase
}

}  // namespace
}  // namespace kivtest
