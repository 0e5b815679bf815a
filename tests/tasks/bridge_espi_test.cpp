#include <gtest/gtest.h>

#include "support/task_fixture.h"
#include "tasks/bridge/bridge.h"
#include "tasks/tasks.h"

namespace kivtest {
namespace {

using Space = sim::InternalBridge::Space;

class BridgeTest : public TaskTest {
  protected:
    sim::InternalBridge& bridge() { return sim.platform.bridge; }
    // The index is the full 32-bit value that BridgeRmw takes, type bits included: 0xC0000180 has
    // 6 in its top three bits, which is the Direct space here.
    uint32_t Reg(uint32_t index) { return bridge().Register(Space::Direct, index); }
};

TEST_F(BridgeTest, TypeSixRmwIsSixPortAccessesInOrder) {
    bridge().SetRegister(Space::Direct, 0xC0000180, 0x0000F00F);
    // The second argument is the mask of bits to keep and the third is ORed in: 0xF00F &
    // 0xFFFF0FFF = 0x000F, then | 0x0500 = 0x050F.
    Run([] { kiv::BridgeRmw(0xC0000180, 0xFFFF0FFF, 0x00000500); });
    // The index port goes back to 0 after the read as well as after the write, so the index has to
    // be written a second time before the data can be stored.
    EXPECT_EQ(Accesses(), (std::vector<Access>{IoW(0xCD8, 4, 0xC0000180), IoR(0xCDC, 4, 0xF00F),
                                               IoW(0xCD8, 4, 0), IoW(0xCD8, 4, 0xC0000180),
                                               IoW(0xCDC, 4, 0x050F), IoW(0xCD8, 4, 0)}));
    EXPECT_EQ(Reg(0xC0000180), 0x050Fu);
}

TEST_F(BridgeTest, IndirectTypesPassTwentyFourBitsFromTablesAndTwentyNineFromRmw) {
    // Register 0x01000010 uses bit 24: the table reaches register 0x10.
    uint8_t table[27] = {0,    0x10, 0x00, 0x00, 0x01, 0, 0, 0, 0,    0xAA, 0, 0, 0,   2,
                         0x20, 0x00, 0x00, 0x1F, 0,    0, 0, 0, 0xBB, 0,    0, 0, 0xFF};
    Run([&] { kiv::BridgeTableProgram(table); });
    EXPECT_EQ(bridge().Register(Space::Indirect0, 0x10), 0xAAu);
    EXPECT_EQ(bridge().Register(Space::Indirect2, 0x20), 0xBBu);
    EXPECT_EQ(bridge().Index(), 0u);
    Run([] {
        // The type comes from the top three bits: 0x5F000020 >> 29 = 2, which leaves register
        // 0x1F000020. The same number in a table entry would reach register 0x20.
        kiv::BridgeRmw(0x01000010, 0, 0xCC);  // type 0, bits 0-28
        kiv::BridgeRmw(0x5F000020, 0, 0xDD);  // type 2
    });
    EXPECT_EQ(bridge().Register(Space::Indirect0, 0x01000010), 0xCCu);
    EXPECT_EQ(bridge().Register(Space::Indirect2, 0x1F000020), 0xDDu);
    // The table's value is still there, so the two writes really went to different registers.
    EXPECT_EQ(bridge().Register(Space::Indirect0, 0x10), 0xAAu);
}

TEST_F(BridgeTest, BuiltInTableAndFieldSteps) {
    // Starting from all ones shows which bits the table clears; from a zero register a missing
    // clear would go unnoticed.
    bridge().SetRegister(Space::Direct, 0xC0010060, 0xFFFFFFFF);
    bridge().SetRegister(Space::Direct, 0xC0010054, 0xFFFFFFFF);
    Run(kiv::KivInitEnvBridge);
    EXPECT_EQ(Reg(0xC0000080) & 0x00060001, 0x00060001u);
    EXPECT_EQ(Reg(0xC0000094), 0x00100FEEu);
    EXPECT_EQ(Reg(0xC0010060), 0x06000000u);  // bit 26 kept, bit 25 set
    EXPECT_EQ(Reg(0xC0000000) & 0xFF, 0xFFu);
    EXPECT_EQ(Reg(0xC0010054) & 0xFFFFFF, 0x1007FFu);  // table, then bits 16-23 = 0x10
    EXPECT_EQ(bridge().Index(), 0u);
    EXPECT_EQ(PostCodes(), (std::vector<uint32_t>{0xB000AF51}));
}

// Bridge54Bit2Select picks which of bits 0 and 2 of 0xC0000054 is set.
TEST_F(BridgeTest, Bit2SelectChoosesBitTwoOverBitZero) {
    for (uint8_t select : {0, 1}) {
        SCOPED_TRACE(int(select));
        // The seed holds the bit that must go away, so the code has to clear one bit and set the
        // other. With select 1 the register goes from 0x1 to 0x4, with select 0 from 0x4 to 0x1.
        // Bridge54Enable is 0, so the choice does not depend on it.
        bridge().SetRegister(Space::Direct, 0xC0000054, select ? 0x1 : 0x4);
        block->Bridge54Enable = 0;
        block->Bridge54Bit2Select = select;
        Run(kiv::KivInitEnvBridge);
        EXPECT_EQ(Reg(0xC0000054) & 0x5, select ? 0x4u : 0x1u);
    }
}

TEST_F(BridgeTest, Field180Bits8To12) {
    block->Bridge180Field8 = 31;
    Run(kiv::KivInitEnvBridge);
    EXPECT_EQ(Reg(0xC0000180) & 0xFF00, 0x1F00u);
    // The field is shifted left by 8 without being cut to five bits: 0xE5 << 8 = 0xE500.
    block->Bridge180Field8 = 0xE5;  // above 31: bits 13-15 are set too
    Run(kiv::KivInitEnvBridge);
    EXPECT_EQ(Reg(0xC0000180) & 0xFF00, 0xE500u);
}

TEST_F(BridgeTest, Bridge54DisabledLeavesBits16To23) {
    block->Bridge54Enable = 0;
    // 0xAB in bits 16-23 is a marker that must survive, while bits 4 and 24 are set so that their
    // clearing can be seen.
    bridge().SetRegister(Space::Direct, 0xC0000054, 0x00AB0000 | 0x01000010);
    Run(kiv::KivInitEnvBridge);
    EXPECT_EQ(Reg(0xC0000054) & 0x00FF0000, 0x00AB0000u);
    EXPECT_EQ(Reg(0xC0000054) & 0x01000010, 0u);
    EXPECT_EQ(Reg(0xC0010054) & 0x00FF0000, 0x00000000u);  // as the table left it
    block->Bridge54Enable = 1;
    Run(kiv::KivInitEnvBridge);
    // Once enabled, bits 16-23 become 0x10 and bits 4 and 24 are set, which gives 0x01100010 under
    // this mask.
    EXPECT_EQ(Reg(0xC0000054) & 0x01FF0010, 0x01100010u);
    EXPECT_EQ(Reg(0xC0010054) & 0x03FF0000, 0x03100000u);
}

TEST_F(BridgeTest, AcpiMmioBytesGoWithTheirBridgeBits) {
    Poke(0xFED80306, 1, 0xFF);
    Poke(0xFED80E2E, 1, 0xFF);
    block->MiscE2EBit0 = 0;
    block->MiscE2EBit1 = 0;
    block->Bridge58Enable = 0;
    block->Bridge208Bits7And9 = 0;
    Run(kiv::KivInitEnvBridge);
    // One bit falls here, 0xFF to 0xFE, and two in the next byte, 0xFF to 0xFC. Bits 1 and 2 of
    // 0xFED80E68 go the other way: set while the bridge fields are 0, clear once they are 1.
    EXPECT_EQ(Peek(0xFED80306), 0xFEu);
    EXPECT_EQ(Peek(0xFED80E2E), 0xFCu);
    EXPECT_EQ(Peek(0xFED80E68) & 0x06, 0x06u);
    block->MiscE2EBit1 = 1;
    // Both bridge fields change in the same run, so a failure below does not tell which of them a
    // byte follows.
    block->Bridge58Enable = 1;
    block->Bridge208Bits7And9 = 1;
    Run(kiv::KivInitEnvBridge);
    EXPECT_EQ(Peek(0xFED80306), 0xFFu);
    EXPECT_EQ(Peek(0xFED80E68) & 0x06, 0x00u);
    EXPECT_EQ(Reg(0xC0000058) & 0xA0000000, 0xA0000000u);
    EXPECT_EQ(Reg(0xC0000208) & 0x280, 0x280u);
}

// Bridge58Enable sets bits 29 and 31 of bridge register 0xC0000058 and bit 4
// of 0xC00000BC, and clears bit 2 of 0xFED80E68; zero clears both bridge
// registers' bits and sets the byte's bit. Every other bit keeps its value.
TEST_F(BridgeTest, Bridge58EnableSetsAndClearsBothOfItsBits) {
    const struct {
        uint8_t enable;
        uint32_t reg58_before, reg58_after, regbc_before, regbc_after;
        uint8_t e68_before, e68_after;
    } cases[] = {
        {0, 0xFFFFFFFF, 0x5FFFFFFF, 0xFFFFFFFF, 0xFFFFFFEF, 0x00, 0x04},
        {1, 0x00000000, 0xA0000000, 0x00000000, 0x00000010, 0xFF, 0xFB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.enable));
        block->Bridge58Enable = c.enable;
        bridge().SetRegister(Space::Direct, 0xC0000058, c.reg58_before);
        bridge().SetRegister(Space::Direct, 0xC00000BC, c.regbc_before);
        Poke(0xFED80E68, 1, c.e68_before);
        Run(kiv::KivInitEnvBridge);
        EXPECT_EQ(Reg(0xC0000058), c.reg58_after);
        EXPECT_EQ(Reg(0xC00000BC), c.regbc_after);
        EXPECT_EQ(Peek(0xFED80E68) & 0x04, c.e68_after & 0x04u);
    }
}

// --- eSPI ------------------------------------------------------------------------------

class EspiTest : public TaskTest {
  protected:
    // Unlike the helper of the same name in BridgeTest, this one takes a memory address and reads
    // four bytes there.
    uint32_t Reg(uint32_t address) { return static_cast<uint32_t>(Peek(address, 4)); }
};

TEST_F(EspiTest, ProfileZeroOnlyReportsItsPostCode) {
    block->EspiProfile = 0;
    // Saved before the run, because the check is that the mask stays as it was, whatever the
    // default block holds.
    const uint32_t mask = block->PeripheralEnableMask;
    Run(kiv::KivInitEnvEspi);
    EXPECT_EQ(Accesses(), (std::vector<Access>{IoW(0x80, 4, 0xB000AF56)}));
    EXPECT_EQ(block->PeripheralEnableMask, mask);
}

TEST_F(EspiTest, ProfilesBeyondTheTableCountAsZero) {
    // 12 is the first value past profile 11, which a later test uses. The single access expected
    // is the post code write.
    for (uint8_t profile : {12, 200, 255}) {
        block->EspiProfile = profile;
        Run(kiv::KivInitEnvEspi);
        EXPECT_EQ(Accesses().size(), 1u) << int(profile);
    }
}

TEST_F(EspiTest, DefaultImageAppliesProfileOne) {
    Poke(0xFEDD58A4, 4, 0xFFFFFFFF);
    Run(kiv::KivInitEnvEspi);
    EXPECT_EQ(Peek(0xFED803E8) & 0x10, 0x10u);
    // Worked out: 0x3FFFFFFF & 0xFFFF00FF = 0x3FFF00FF; without bits 19, 20, 22 and 28 it is
    // 0x2FA700FF; with byte 0x3F in bits 8-15 it is 0x2FA73FFF.
    EXPECT_EQ(Reg(0xFEDD58A4),
              (0x3FFFFFFFu & 0xFFFF00FF & ~(1u << 19 | 1u << 20 | 1u << 22 | 1u << 28)) | 0x3F00);
    EXPECT_EQ(Reg(0xFEDD58A8) & 0xC000, 0x4000u);
    EXPECT_EQ(block->PeripheralEnableMask & (1u << 28 | 1u << 18), 1u << 28 | 1u << 18);
}

TEST_F(EspiTest, ProfileFiveForcesBit18AndElevenFollowsTheField) {
    block->EspiProfile = 5;
    block->EspiPeripheral18Enable = 0;
    // An empty mask makes the comparison exact: bit 18 can come from nowhere but the profile,
    // since its field is 0.
    block->PeripheralEnableMask = 0;
    Run(kiv::KivInitEnvEspi);
    EXPECT_EQ(block->PeripheralEnableMask, 1u << 28 | 1u << 18);
    EXPECT_EQ(Reg(0xFEDD58A8) & 7, 7u);
    EXPECT_EQ(Reg(0xFEDD58B0) >> 24, 0x02u);

    block->EspiProfile = 11;
    // Bit 18 now starts out set while its field is still 0, so profile 11 has to clear it.
    block->PeripheralEnableMask = 1u << 18;
    Poke(0xFEDD58A4, 4, 0);
    // All ones lets the two-bit field at 0xFEDD5916 be seen dropping from 3 to 2, and lets a write
    // that strays into the two lower bytes be noticed.
    Poke(0xFEDD5914, 4, 0xFFFFFFFF);
    Run(kiv::KivInitEnvEspi);
    EXPECT_EQ(block->PeripheralEnableMask, 1u << 28);
    EXPECT_EQ((Reg(0xFEDD58A4) >> 8) & 0xFF, 0x96u);
    EXPECT_EQ(Reg(0xFEDD58A4) >> 30, 1u);
    // The 32-bit access at 0xFEDD5916: bits 5:4 become 2.
    EXPECT_EQ((Peek(0xFEDD5916, 4) >> 4) & 3, 2u);
    EXPECT_EQ(Peek(0xFEDD5914, 2), 0xFFFFu);  // the bytes below it are untouched
    EXPECT_EQ((Reg(0xFEDD58D0) >> 26) & 3, 3u);
    // Bits 6-7 of the byte at 0xFEDD58FB are bits 30-31 of the 32-bit register at 0xFEDD58F8.
    EXPECT_EQ((Peek(0xFEDD58FB, 1) >> 6) & 3, 1u);
    EXPECT_EQ((Peek(0xFEDD58FF, 1) >> 6) & 3, 1u);
}

// Outside profiles 1 to 5, bit 18 of the peripheral mask follows its field
// both ways.
TEST_F(EspiTest, Bit18FollowsItsFieldFromProfileSixOn) {
    for (uint8_t enable : {1, 0}) {
        SCOPED_TRACE(int(enable));
        block->EspiProfile = 6;
        block->EspiPeripheral18Enable = enable;
        // The mask starts with the opposite of the wanted bit, so both the set and the clear must
        // really happen.
        block->PeripheralEnableMask = enable ? 0 : 1u << 18;
        Run(kiv::KivInitEnvEspi);
        EXPECT_EQ(block->PeripheralEnableMask, 1u << 28 | (enable ? 1u << 18 : 0));
    }
}

TEST_F(EspiTest, TakingTheLpcPinsSetsFifteenBytesAndNoOther) {
    // 0x33 marks untouched bytes; a pin byte that is taken over becomes 1.
    for (uint64_t a = 0xFED80D00; a < 0xFED80D80; ++a)
        Poke(a, 1, 0x33);
    Poke(0xF80A3044, 4, 0xFFFFFFFF);
    Poke(0xF80A3048, 4, 0xFFFFFFFF);
    block->EspiTakeLpcPins = 1;
    Run(kiv::KivInitEnvEspi);
    // Listed in the order in which they are written, not sorted, because the list is also compared
    // with the write log below. Keep that order when changing it.
    const std::vector<uint64_t> pins = {0x15, 0x16, 0x20, 0x44, 0x46, 0x68, 0x69, 0x6A,
                                        0x6B, 0x4A, 0x58, 0x4B, 0x57, 0x6D, 0x1F};
    for (uint64_t n = 0; n < 0x80; ++n) {
        const bool pin = std::find(pins.begin(), pins.end(), n) != pins.end();
        EXPECT_EQ(Peek(0xFED80D00 + n), pin ? 1u : 0x33u) << std::hex << n;
    }
    std::vector<uint64_t> order;
    for (const Access& a : Writes()) {
        if (a.address >= 0xFED80D00 && a.address < 0xFED80D80) {
            EXPECT_EQ(a.size, 1u);
            order.push_back(a.address - 0xFED80D00);
        }
    }
    EXPECT_EQ(order, pins);
    EXPECT_EQ(Peek(0xF80A3044, 4), 0u);
    EXPECT_EQ(Peek(0xF80A3048, 4), 0u);
}

TEST_F(EspiTest, KeepFieldsLeaveTheirBits) {
    block->EspiKeepA4Bit19 = block->EspiKeepA4Bit20 = block->EspiKeepA4Bit22 =
        block->EspiKeepA4Bit28 = 1;
    block->EspiAuxMaskBit28 = 1;
    // 0x10580000 is bits 28, 22, 20 and 19, the four that the default image clears.
    Poke(0xFEDD58A4, 4, 0x10580000);
    Run(kiv::KivInitEnvEspi);
    EXPECT_EQ(Reg(0xFEDD58A4) & 0x10580000, 0x10580000u);
    EXPECT_EQ(block->PeripheralAuxMask & (1u << 28), 1u << 28);
}

}  // namespace
}  // namespace kivtest
