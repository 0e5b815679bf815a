/*
 * Checks the setup of the SD controller, the 10-gigabit Ethernet ports and the SMN subsystem
 * identity, and ends with a full boot that compares the order of post codes. Tests write fields of
 * the data block or build a raw port record, run a task or one helper, and read the result from
 * PCI configuration space, SMN registers or ACPI MMIO bytes. Registers are seeded with marker
 * values where it matters that neighbouring bits or bytes survive. The full boot stands apart: it
 * uses its own platform with the default image and no fixture.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "support/task_fixture.h"
#include "tasks/controllers/controllers.h"
#include "tasks/tasks.h"

namespace kivtest {
namespace {

// --- SD ------------------------------------------------------------------------------

class SdTest : public TaskTest {
  protected:
    uint32_t Config(uint32_t reg) { return static_cast<uint32_t>(Peek(0xF80A6000 + reg, 4)); }
    // Looks for reads as well as writes in the 4 KB of configuration space that belong to this
    // function, so a mere probe of the controller counts as touching it.
    bool TouchedFunction6() const {
        for (const Access& a : Accesses()) {
            if (a.address >= 0xF80A6000 && a.address < 0xF80A7000) return true;
        }
        return false;
    }
};

TEST_F(SdTest, ModeSixChangesNothing) {
    block->SdMode = 6;
    Run(kiv::KivInitEnvSd);
    // The whole access log is compared, so even a read of a controller register would fail here.
    EXPECT_EQ(Accesses(), (std::vector<Access>{IoW(0x80, 4, 0xB000AF55)}));
}

TEST_F(SdTest, ModeZeroSwitchesTheControllerOff) {
    Poke(0xFED803D3, 1, 0xFF);
    Poke(0xFED803E8, 1, 0xFF);
    Poke(0xFED81E72, 1, 0xFF);
    block->SdMode = 0;
    Run(kiv::KivInitEnvSd);
    // One bit is cleared in each byte: bit 6 gives 0xBF, bit 0 gives 0xFE and bit 3 gives 0xF7.
    EXPECT_EQ(Peek(0xFED803D3), 0xBFu);
    EXPECT_EQ(Peek(0xFED803E8), 0xFEu);
    EXPECT_EQ(Peek(0xFED81E72), 0xF7u);
    EXPECT_FALSE(TouchedFunction6());
}

TEST_F(SdTest, OtherModesSwitchItOnWithTheSlotType) {
    Poke(0xF80A602C, 4, 0x12345678);
    Poke(0xF80A60A4, 4, 0x00FFFFFF);
    block->SdMode = 2;
    // An identity of 0 means that register 0x2C is left as it is; the marker 0x12345678 has to
    // survive.
    block->SdSubsystemId = 0;
    block->SdSlotType = 2;
    Run(kiv::KivInitEnvSd);
    EXPECT_EQ(Peek(0xFED803D3) & 0x40, 0x40u);
    EXPECT_EQ(Peek(0xFED803E8) & 0x01, 0x01u);
    EXPECT_EQ(Config(0x2C), 0x12345678u);
    // Slot type 2 goes to bits 30-31: 2 << 30 = 0x80000000, over the seeded 0x00FFFFFF.
    EXPECT_EQ(Config(0xA4), 0x80FFFFFFu);
    // Registers 0xA8 and 0xB0 are not even read in mode 2; mode 1 changes them in the next test.
    EXPECT_TRUE(At(0xF80A60A8, 4).empty());
    EXPECT_TRUE(At(0xF80A60B0, 4).empty());
    // 7 << 30 keeps just its two lowest bits in 32 bits, so the slot type reads back as 3.
    block->SdSlotType = 7;  // bits above bit 1 fall outside the register
    block->SdSubsystemId = 0xCAFE1022;
    Run(kiv::KivInitEnvSd);
    EXPECT_EQ(Config(0xA4) >> 30, 3u);
    EXPECT_EQ(Config(0x2C), 0xCAFE1022u);
}

TEST_F(SdTest, ModeOneReducesTheCapabilities) {
    Poke(0xF80A60A4, 4, 0xFFFFFFFF);
    Poke(0xF80A60A8, 4, 0xFFFFFFFF);
    block->SdMode = 1;
    block->SdSlotType = 0;
    block->SdD0Bit17 = 1;
    Run(kiv::KivInitEnvSd);
    // Mode 1 replaces bits 8-15 with 0x32 and clears bits 0-2 of register 0xA8, both seeded with
    // ones.
    EXPECT_EQ((Config(0xA4) >> 8) & 0xFF, 0x32u);
    EXPECT_EQ(Config(0xA8) & 7, 0u);
    EXPECT_EQ(Config(0xB0) >> 24, 0x01u);
    EXPECT_EQ(Config(0xD0) & (1u << 17), 1u << 17);
}

TEST_F(SdTest, DmaLimits) {
    const struct {
        uint8_t limit;
        uint32_t cleared;
    } cases[] = {{1, 1u << 19 | 1u << 20}, {2, 1u << 19 | 1u << 20 | 1u << 22}, {3, 0}};
    for (const auto& c : cases) {
        // Seeded again for each limit, since bits cleared by the previous case would stay cleared.
        // Bits 30-31 start at 0 to agree with slot type 0, so the expected value differs by the
        // limit's bits alone: limit 1 gives 0x3FE7FFFF, limit 2 gives 0x3FA7FFFF.
        Poke(0xF80A60A4, 4, 0x3FFFFFFF);
        block->SdMode = 2;
        block->SdSlotType = 0;
        block->SdDmaLimit = c.limit;
        Run(kiv::KivInitEnvSd);
        EXPECT_EQ(Config(0xA4), 0x3FFFFFFFu & ~c.cleared) << int(c.limit);
    }
}

// --- 10-gigabit Ethernet ------------------------------------------------------------------

class XgbeTest : public TaskTest {
  protected:
    // Static because the constructor calls it to build the argument of the base class, before this
    // object's own part exists.
    static sim::PlatformConfig Config(uint8_t present) {
        sim::PlatformConfig c;
        c.xgbe_ports_present = present;
        return c;
    }
    // The argument is a bit mask of ports: 0x05 makes ports 0 and 2 present, 1 and 3 absent.
    explicit XgbeTest(uint8_t present = 0x05) : TaskTest(Config(present)) {}
    uint32_t Smn(uint32_t address) { return sim.platform.pci.Smn(0, address); }
    void SetSmn(uint32_t address, uint32_t value) { sim.platform.pci.SetSmn(0, address, value); }
    // Points into the data block itself, so writing a byte through it changes what the task will
    // read.
    uint8_t* Record(uint32_t port) { return block->XgbePortSettings[port]; }
    size_t SmnWrites() const {
        size_t n = 0;
        for (const Access& a : Writes())
            n += a.address == 0xF80000BC;
        return n;
    }
};

TEST_F(XgbeTest, PresentPortsAreNumberedAndAbsentOnesDisabled) {
    Record(0)[0] = 1;
    Record(2)[0] = 1;
    block->XgbeNextPortNumber = 0;
    Run(kiv::KivInitEnvXgbe);
    EXPECT_EQ(Smn(0x1631F800) & 0xFF, 0u);
    // Port registers lie 0x20 apart from 0x1631F800, so port 2 is at 0x1631F840. It is the second
    // present port and gets number 1.
    EXPECT_EQ(Smn(0x1631F840) & 0xFF, 1u);
    // The disable registers lie 4 apart from 0x1631F030: 0x34 is port 1 and 0x3C is port 3.
    EXPECT_EQ(Smn(0x1631F034), 1u);
    EXPECT_EQ(Smn(0x1631F03C), 1u);
    EXPECT_EQ(Smn(0x1631F030), 0u);
    EXPECT_EQ(block->XgbeNextPortNumber, 2u);
    EXPECT_EQ(PostCodes(), (std::vector<uint32_t>{0xB000AF49}));
}

TEST_F(XgbeTest, ADisabledRecordStillTakesItsNumber) {
    Record(0)[0] = 0;
    Record(2)[0] = 1;
    // A start other than 0 shows that numbering continues from the field: port 0 uses up 7 though
    // its record is disabled, port 2 gets 8, and 9 is left for the next.
    block->XgbeNextPortNumber = 7;
    Run(kiv::KivInitEnvXgbe);
    EXPECT_EQ(Smn(0x1631F800), 0u);         // port 0 left alone
    EXPECT_EQ(Smn(0x1631F840) & 0xFF, 8u);  // port 2 is the second present port
    EXPECT_EQ(block->XgbeNextPortNumber, 9u);
}

TEST_F(XgbeTest, MacOfPortOne) {
    // The two 0xEE bytes lie past the six address bytes and must not reach a register.
    const uint8_t mac[8] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0xEE, 0xEE};
    Run([&] { kiv::XgbePortMacSet(0, 1, mac); });
    EXPECT_EQ(Smn(0x1631F888), 0x33221100u);
    // Bytes 4 and 5 with the lowest first give 0x5544; bit 31 is set on top of them.
    EXPECT_EQ(Smn(0x1631F88C), 0x80005544u);
}

TEST_F(XgbeTest, TypeOneOnPortThree) {
    uint8_t r[28] = {};
    r[0] = 1;
    r[1] = 0x5;
    r[3] = 1;
    r[8] = 0x1;
    r[13] = 0xF;
    r[14] = 0xFF;
    r[15] = 0x3;
    r[26] = 0xA;
    SetSmn(0x1631F000, 0xFFFFFFFF);
    SetSmn(0x1631F86C, 0x00000800);
    Run([&] { kiv::XgbePortConfigure(0, 3, 4, r); });
    EXPECT_EQ(Smn(0x1631F000), 0xFAFFFFFFu);  // bits 27:24; bits 31:28 untouched
    // The port number 4 is in the low byte and record byte 1, here 5, starts at bit 8.
    EXPECT_EQ(Smn(0x1631F860), 0x10000504u);
    EXPECT_EQ(Smn(0x1631F86C), 0xF0000900u);  // bit 11 kept, byte 8 ORed in
    // Byte 14 is split: the low three bits of 0xFF stay at bits 0-2 and the other five move up to
    // bits 8-12, with byte 15 at bits 4-5. The sum is 0x1F37.
    EXPECT_EQ(Smn(0x1631F870), (7u | 0x3u << 4 | 0xF8u << 5));
}

TEST_F(XgbeTest, TypeTwoVariantTwoOnPortTwo) {
    // Byte 0 stays 0, yet the registers are written: XgbePortConfigure does not look at the enable
    // byte, so its caller has to.
    uint8_t r[28] = {};
    r[3] = 2;
    r[4] = 0x6;
    r[5] = 2;
    r[6] = 0x3;
    r[24] = 0x9;
    r[25] = 0xC;
    SetSmn(0x1631F004, 0);
    SetSmn(0x1631F000, 0);
    Run([&] { kiv::XgbePortConfigure(0, 2, 0, r); });
    EXPECT_EQ(Smn(0x1631F004), 0x00090000u);  // bits 19:16
    EXPECT_EQ(Smn(0x1631F000), 0x00C00000u);  // bits 23:20
    // Variant 2 puts byte 6 at bits 4-7, 3 << 4 = 0x30, with the variant number itself in bits
    // 0-1.
    EXPECT_EQ(Smn(0x1631F84C), 0x32u);
    EXPECT_EQ((Smn(0x1631F840) >> 16) & 0xF, 6u);
}

TEST_F(XgbeTest, TypeTwoVariantOneOnPortOne) {
    uint8_t r[28] = {};
    r[3] = 2;
    r[4] = 0x5;
    r[5] = 1;
    r[6] = 0xA;
    r[7] = 0x3;
    r[25] = 0x6;
    r[26] = 0x9;
    SetSmn(0x1631F82C, 0);
    SetSmn(0x1631F000, 0);
    SetSmn(0x1631F004, 0);
    Run([&] { kiv::XgbePortConfigure(0, 1, 0, r); });
    EXPECT_EQ(Smn(0x1631F82C), 0xA301u);      // bytes 6, 7 and the variant at 15:12, 11:8, 1:0
    EXPECT_EQ(Smn(0x1631F000), 0x00006900u);  // bytes 26 and 25 at bits 11:8 and 15:12
    EXPECT_EQ(Smn(0x1631F004), 0u);           // byte 24 belongs to variant 2
    EXPECT_EQ((Smn(0x1631F820) >> 16) & 0xF, 5u);
}

TEST_F(XgbeTest, UpperHalfOfWordSixteenFromBytesTwentyOn) {
    uint8_t r[28] = {};
    r[3] = 5;  // neither type
    r[16] = 1;
    SetSmn(0x1631F810, 0x1234ABCD);
    Run([&] { kiv::XgbePortConfigure(0, 0, 0, r); });
    // Byte 16 shows up as bit 31. The old upper half 0x1234 is replaced, not merged, while the
    // lower half 0xABCD is kept.
    EXPECT_EQ(Smn(0x1631F810), 0x8000ABCDu);
}

TEST_F(XgbeTest, PinSelectsZeroAndTwo) {
    // The range reaches 0x9F because two of the selected bytes, 0x93 and 0x94, lie beyond the
    // first 0x80.
    for (uint64_t a = 0xFED80D00; a < 0xFED80DA0; ++a)
        Poke(a, 1, 0x77);
    block->XgbePinSelect0 = 1;
    block->XgbePinSelect1 = 0;
    block->XgbePinSelect2 = 1;
    Run([&] { kiv::XgbePinSetup(block); });
    for (uint64_t a = 0xFED80D00; a < 0xFED80DA0; ++a) {
        const uint64_t expected = a == 0xFED80D0A                      ? 3
                                  : a == 0xFED80D28                    ? 2
                                  : a == 0xFED80D93 || a == 0xFED80D94 ? 1
                                                                       : 0x77;
        EXPECT_EQ(Peek(a), expected) << std::hex << a;
    }
}

TEST_F(XgbeTest, PinSelectOneAlone) {
    for (uint64_t a = 0xFED80D00; a < 0xFED80DA0; ++a)
        Poke(a, 1, 0x77);
    block->XgbePinSelect0 = 0;
    block->XgbePinSelect1 = 1;
    block->XgbePinSelect2 = 0;
    Run([&] { kiv::XgbePinSetup(block); });
    for (uint64_t a = 0xFED80D00; a < 0xFED80DA0; ++a) {
        const bool selected = a == 0xFED80D09 || a == 0xFED80D17;
        EXPECT_EQ(Peek(a), selected ? 2u : 0x77u) << std::hex << a;
    }
}

// --- SMN subsystem identity ----------------------------------------------------------------

using SubsystemIdTest = TaskTest;

TEST_F(SubsystemIdTest, ZeroIdentityStillSetsBit4OfRegister4C) {
    block->Smn10143SubsystemId = 0;
    Poke(0xF800004C, 1, 0x01);
    Run(kiv::KivInitEnvSubsystemId);
    EXPECT_EQ(Peek(0xF800004C), 0x11u);
    // This task writes no post code, so it is also missing from the boot sequence checked below.
    for (const Access& a : Accesses())
        EXPECT_NE(a.address, 0x80u);
    EXPECT_EQ(Accesses().size(), 2u);  // the read-modify-write of register 0x4C only
    block->Smn10143SubsystemId = 0xFEEDF00D;
    Run(kiv::KivInitEnvSubsystemId);
    EXPECT_EQ(sim.platform.pci.Smn(0, 0x1014304C), 0xFEEDF00Du);
}

TEST(DefaultBoard, RunsEveryEnvironmentTaskInTableOrder) {
    sim::SimPlatform p;
    const sim::BootResult result = sim::Boot(p);
    EXPECT_EQ(result.outcome.kind, sim::OutcomeKind::Returned);
    std::vector<uint32_t> codes;
    for (const auto& pc : p.platform.diag.PostCodes())
        codes.push_back(pc.value);
    // The sequence is compared as a whole, so adding, dropping or moving a task that posts a code
    // means editing this list. It runs on past the environment tasks: 0xB000AF73 comes from the
    // late ROM task.
    EXPECT_EQ(codes, (std::vector<uint32_t>{
                         0xB000AF14, 0xB000AF06, 0xB000AF5F, 0xB000AF50, 0xB000AF53, 0xB000AF52,
                         0xB000AF55, 0xB000AF57, 0xB000AF49, 0xB000AF56, 0xB000AF51, 0xB000AF15,
                         0xB000AF07, 0xB000AF08, 0xB000AF73, 0xB000AF77, 0xB000AF70}));
    EXPECT_TRUE(p.machine.Strays().empty());
}

}  // namespace
}  // namespace kivtest
