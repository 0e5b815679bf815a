#include <gtest/gtest.h>

#include <cstring>

#include "support/task_fixture.h"
#include "tasks/rom/rom.h"
#include "tasks/rom/spi_flash.h"
#include "tasks/tasks.h"

namespace kivtest {
namespace {

using sim::AccessKind;

sim::PlatformConfig Board(std::array<uint8_t, 3> id, uint32_t size,
                          std::vector<sim::RomPatch> rom = {}) {
    sim::PlatformConfig c;
    // The bytes are in the order in which the part sends them, so {0xEF, 0x40, 0x17} reads back as
    // 0x001740EF, lowest byte first.
    c.flash.jedec_id = id;
    c.flash.size = size;
    c.rom = std::move(rom);
    return c;
}

class FlashTest : public TaskTest {
  protected:
    explicit FlashTest(const sim::PlatformConfig& config = {}) : TaskTest(config) {}
    const std::vector<sim::SpiCommandRecord>& Log() const { return sim.platform.spi.Log(); }
    // Commands other than status reads, as (opcode, transmitted bytes).
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> Commands(size_t from = 0) const {
        // The argument is an index into the unfiltered log. Take it from Log().size() before a Run
        // to see that Run's commands alone.
        std::vector<std::pair<uint8_t, std::vector<uint8_t>>> out;
        for (size_t i = from; i < Log().size(); ++i) {
            // Status reads are dropped because they poll the part, and their number is not what
            // these tests compare.
            if (Log()[i].opcode != 0x05) out.push_back({Log()[i].opcode, Log()[i].transmit});
        }
        return out;
    }
    std::vector<std::pair<uint64_t, uint64_t>> ExtendedWrites() const {
        std::vector<std::pair<uint64_t, uint64_t>> out;
        const auto writes = Writes();
        // Written as i + 1 < size so that an empty list does not wrap around in unsigned
        // arithmetic.
        for (size_t i = 0; i + 1 < writes.size(); ++i) {
            // An extended register is set by two writes in a row, its index to 0x1E and its value
            // to 0x1F. Pairs with another write between them are not collected.
            if (writes[i].address == 0xFEC1001E && writes[i + 1].address == 0xFEC1001F) {
                out.push_back({writes[i].value, writes[i + 1].value});
            }
        }
        return out;
    }
};

TEST(FlashPartTable, RowZeroBytesAndTheEndRow) {
    const uint8_t expected[25] = {0xC2, 0x24, 0x15, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00,
                                  0x10, 0x00, 0x00, 0x21, 0x00, 0x6C, 0x00, 0x96, 0x00,
                                  0x2C, 0x01, 0x05, 0x01, 0x01, 0x40, 0x00};
    // Compares raw bytes, so the row must have no padding: a changed member type or order fails
    // here even if the values are right.
    EXPECT_EQ(0, std::memcmp(&kiv::FlashPartTable[0], expected, 25));
    EXPECT_EQ(kiv::FlashPartTable[0].JedecId, 0x001524C2u);
    EXPECT_EQ(kiv::FlashPartTable[16].JedecId, 0x001840EFu);
    EXPECT_EQ(kiv::FlashPartTable[23].StatusByteCount, 3);
    EXPECT_EQ(kiv::FlashPartTable[29].JedecId, 0x0018BB20u);
    EXPECT_EQ(kiv::FlashPartTable[30].JedecId, 0u);
    for (size_t i = 0; i < 30; ++i)
        EXPECT_NE(kiv::FlashPartTable[i].JedecId, 0u) << i;
    // A search for 0 must stop at the end row without returning it, or an unread identity would
    // pass for a known part.
    EXPECT_EQ(kiv::FlashPartFind(0), nullptr);  // the end row is never a match
}

TEST_F(FlashTest, ReadsProgramReceiveCountsOneAboveWhatTheyKeep) {
    uint32_t id = 0;
    Run([&] { id = kiv::SpiJedecIdRead(); });
    EXPECT_EQ(id, 0x001740EFu);
    // Index 5 is the transmit count and 6 the receive count: the three identity bytes need a count
    // of 4, the single status byte below a count of 2.
    EXPECT_EQ(ExtendedWrites(), (std::vector<std::pair<uint64_t, uint64_t>>{{5, 0}, {6, 4}}));
    uint8_t status = 0;
    Run([&] {
        kiv::SpiCommandRun(0, 0x35, &status, 0, 0, kiv::SpiDirection::Read, false, true, false);
    });
    EXPECT_EQ(status, 0x02);
    EXPECT_EQ(ExtendedWrites(), (std::vector<std::pair<uint64_t, uint64_t>>{{5, 0}, {6, 2}}));
}

TEST_F(FlashTest, ProgramOfSixtyFourBytesTransmits0x43) {
    uint8_t data[64];
    for (int i = 0; i < 64; ++i)
        data[i] = static_cast<uint8_t>(0xC0 + (i & 0x3F));
    Run([&] {
        // The length argument is one less than the number of bytes: 63 sends 64, and the 0 in the
        // status read above fetches one.
        kiv::SpiCommandRun(0x06, 0x02, data, 0x123440, 63, kiv::SpiDirection::Write, true, true,
                           true);
    });
    const auto ext = ExtendedWrites();
    ASSERT_GE(ext.size(), 4u);
    EXPECT_EQ(ext[0], std::make_pair(uint64_t{5}, uint64_t{0}));  // the write-enable prefix
    bool found = false;
    for (size_t i = 0; i + 1 < ext.size(); ++i) {
        // 0x43 is 67: three address bytes and 64 data bytes. The pair is searched for because the
        // status reads around the program set the counts too.
        found |= ext[i] == std::make_pair(uint64_t{5}, uint64_t{0x43}) &&
                 ext[i + 1] == std::make_pair(uint64_t{6}, uint64_t{0});
    }
    EXPECT_TRUE(found);
    const auto commands = Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].first, 0x06);
    EXPECT_EQ(commands[1].first, 0x02);
    EXPECT_EQ(std::vector<uint8_t>(commands[1].second.begin(), commands[1].second.begin() + 3),
              (std::vector<uint8_t>{0x12, 0x34, 0x40}));  // address, most significant first
    EXPECT_EQ(sim.platform.flash.ByteAt(0x123440), 0xC0);
    // The last byte, 0xC0 + 63 = 0xFF, lands at 0x123440 + 63 = 0x12347F.
    EXPECT_EQ(sim.platform.flash.ByteAt(0x12347F), 0xFF);
    EXPECT_EQ(sim.platform.flash.Programs(), 1u);
}

TEST_F(FlashTest, EnableBitWritesOfRows23And0) {
    // Row 23 has three status bytes and its enable bit is bit 1 of the second, so three bytes are
    // sent. Row 0 has one status byte and uses bit 6, which gives the single byte 0x40.
    Run([] { kiv::FlashEnableBitWrite(&kiv::FlashPartTable[23]); });
    EXPECT_EQ(Commands(), (std::vector<std::pair<uint8_t, std::vector<uint8_t>>>{
                              {0x06, {}}, {0x01, {0x00, 0x02, 0x00}}}));
    const size_t from = Log().size();
    Run([] { kiv::FlashEnableBitWrite(&kiv::FlashPartTable[0]); });
    EXPECT_EQ(Commands(from),
              (std::vector<std::pair<uint8_t, std::vector<uint8_t>>>{{0x06, {}}, {0x01, {0x40}}}));
}

class Manufacturer20 : public FlashTest {
  protected:
    Manufacturer20() : FlashTest(Board({0x20, 0xBA, 0x17}, 0x00800000)) {}
};

TEST_F(Manufacturer20, DummyCyclesForModeFiveAndOthers) {
    bool ok = false;
    // Mode 5: 10 cycles wanted; the byte 0xFB has 15: it becomes 0xAB.
    Run([&] { ok = kiv::FlashDummyCyclesSet(0x20, 5); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(sim.platform.flash.ConfigByte(), 0xAB);
    // Mode 6 wants 15 cycles and 7 in bits 11:9 (the word reads 0xFFFF).
    Run([&] { ok = kiv::FlashDummyCyclesSet(0x20, 6); });
    EXPECT_EQ(sim.platform.flash.ConfigByte(), 0xFB);
    const size_t from = Log().size();
    Run([&] { ok = kiv::FlashDummyCyclesSet(0x20, 6); });
    EXPECT_EQ(Commands(from), (std::vector<std::pair<uint8_t, std::vector<uint8_t>>>{
                                  {0xB5, {}}, {0x85, {}}}));  // already right: nothing written
    Run([&] { ok = kiv::FlashDummyCyclesSet(0xEF, 5); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Accesses().empty());
}

// A byte that is right but a word that is not: the byte is written again,
// with the value it has; both right: nothing is written.
TEST_F(Manufacturer20, ByteRightButWordNotWritesTheByteAgain) {
    Run([&] { kiv::FlashDummyCyclesSet(0x20, 5); });  // 0xFB becomes 0xAB
    ASSERT_EQ(sim.platform.flash.ConfigByte(), 0xAB);
    size_t from = Log().size();
    Run([&] { kiv::FlashDummyCyclesSet(0x20, 5); });  // the word's bits 11:9 read 7, not 4
    EXPECT_EQ(Commands(from), (std::vector<std::pair<uint8_t, std::vector<uint8_t>>>{
                                  {0xB5, {}}, {0x85, {}}, {0x85, {}}, {0x06, {}}, {0x81, {0xAB}}}));
}

class UnlistedManufacturer20 : public FlashTest {
  protected:
    UnlistedManufacturer20() : FlashTest(Board({0x20, 0xBA, 0x21}, 0x00800000)) {}
};

TEST_F(UnlistedManufacturer20, IsReadyForTheModeButNotInTheTable) {
    bool prepared = false, listed = true;
    const kiv::KivDataBlock before = *block;
    Run([&] {
        listed = kiv::FlashPartLookup(block);
        prepared = kiv::FlashReadModePrepare(block);
    });
    EXPECT_FALSE(listed);
    EXPECT_TRUE(prepared);
    EXPECT_EQ(0, std::memcmp(&before.SpiReadMode, &block->SpiReadMode, 1));
    EXPECT_EQ(block->SpiFlashJedecId, 0u);
}

TEST(FlashPartLookup, ModeSpeedAndTheRowCopy) {
    const struct {
        std::array<uint8_t, 3> id;
        size_t row;
        uint8_t speed;
    } cases[] = {
        {{0xEF, 0x40, 0x18}, 16, 2}, {{0xC2, 0x24, 0x15}, 0, 1}, {{0xC2, 0x20, 0x18}, 6, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // Each case needs a different flash part, so it builds its own platform and data block and
        // uses no fixture.
        sim::SimPlatform p(kiv::efi::kRevision2_70, Board(c.id, 0x01000000));
        kiv::KivDataBlock b = kiv::kKivDataBlockDefault;
        sim::BootResult r;
        sim::RunStage(p, r, "lookup", [&] { EXPECT_TRUE(kiv::FlashPartLookup(&b)); });
        EXPECT_EQ(b.SpiReadMode, 5);
        EXPECT_EQ(b.SpiFastReadSpeed, c.speed);
        // The row is copied as 25 bytes starting at SpiFlashJedecId, so the block's fields from
        // there on must have the same layout as a table row.
        EXPECT_EQ(0, std::memcmp(&b.SpiFlashJedecId, &kiv::FlashPartTable[c.row], 25));
    }
}

// The enable-bit test reads as many status bytes as the part has, and no
// more: one, two or three status-read opcodes.
TEST_F(FlashTest, EnableBitTestReadsThePartsStatusBytes) {
    const struct {
        size_t row;
        std::vector<uint8_t> opcodes;
    } cases[] = {{0, {0x05}}, {9, {0x05, 0x35}}, {23, {0x05, 0x35, 0x33}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << c.row);
        const size_t from = Log().size();
        Run([&] { kiv::FlashEnableBitTest(&kiv::FlashPartTable[c.row]); });
        std::vector<uint8_t> opcodes;
        // Reads the raw log, since Commands() would drop the very 0x05 opcodes counted here.
        for (size_t i = from; i < Log().size(); ++i)
            opcodes.push_back(Log()[i].opcode);
        EXPECT_EQ(opcodes, c.opcodes);
    }
}

TEST_F(FlashTest, EnableBitEnsureWritesAtMostOnce) {
    bool ok = false;
    Run([&] { ok = kiv::FlashEnableBitEnsure(0x001740EF); });  // row 11; QE already set
    EXPECT_TRUE(ok);
    EXPECT_EQ(sim.platform.flash.Operations().size(), 0u);
    sim::PlatformConfig cleared;
    // With the enable bit clear, the test of the bit fails and the code has to try the write.
    cleared.flash.status2 = 0;
    cleared.flash.never_latches = true;  // the write will not take
    sim::SimPlatform p(kiv::efi::kRevision2_70, cleared);
    p.machine.SetTracing(false);
    sim::BootResult r;
    sim::RunStage(p, r, "ensure", [&] { ok = kiv::FlashEnableBitEnsure(0x001740EF); });
    EXPECT_FALSE(ok);
    unsigned enables = 0, writes = 0;
    for (const auto& c : p.platform.spi.Log()) {
        enables += c.opcode == 0x06;
        writes += c.opcode == 0x01;
    }
    EXPECT_EQ(enables, 3u);  // the prefix tried three times, then the command gave up
    // The status write is not sent when the part does not accept the write enable, so a part that
    // never latches is left unchanged.
    EXPECT_EQ(writes, 0u);
}

// --- the ROM task ------------------------------------------------------------------------

constexpr uint32_t kBlock = 0xFFE20000;
// 0xFFE20000 lies 0xE20000 above the ROM base 0xFF000000; an 8-MB part ignores the bit worth
// 0x800000, which leaves 0x620000.
constexpr uint32_t kSector = 0x620000;  // for an 8-MB part

class RomTest : public FlashTest {
  protected:
    explicit RomTest(const sim::PlatformConfig& config = Board({0xEF, 0x40, 0x17}, 0x00800000))
        : FlashTest(config) {}
    void Block(uint32_t address, uint8_t mode, uint8_t speed) {
        const sim::RomPatch patch = sim::RomSettingsBlock(address, mode, speed);
        for (size_t i = 0; i < patch.bytes.size(); ++i) {
            // Writes straight into the flash contents, so the setup does not appear among the
            // operations. The mask wraps the address as the part does and needs a size that is a
            // power of two.
            Flash()[(address - 0xFF000000 + i) & (sim.platform.flash.Size() - 1)] = patch.bytes[i];
        }
    }
    std::vector<uint8_t>& Flash() { return sim.platform.flash.Contents(); }
    const std::vector<sim::FlashOperation>& Operations() { return sim.platform.flash.Operations(); }
};

TEST_F(RomTest, BlockAlreadyMatchingChangesNothing) {
    // The block holds the speed less one: speed 1 from the part table matches the stored 0x00.
    // With the mode equal as well, neither the flash nor the controller speed is touched.
    Block(kBlock, 0x05, 0x00);
    Run(kiv::KivInitEnvRom);
    EXPECT_EQ(block->SpiReadMode, 5);
    EXPECT_EQ(block->SpiFastReadSpeed, 1);
    EXPECT_TRUE(Operations().empty());
    EXPECT_TRUE(At(0xFEC10022, 2).empty());
    EXPECT_TRUE(At(0xFED80169).empty());
    // The manufacturer byte is recorded even when the block needs no change.
    EXPECT_EQ(Peek(0xFED8060C), 0xEFu);
    EXPECT_EQ(PostCodes(), (std::vector<uint32_t>{0xB000AF53, 0xB000AF52}));
}

TEST_F(RomTest, ManufacturerByteAlreadyHeldIsNotWritten) {
    Block(kBlock, 0x05, 0x00);
    Poke(0xFED8060C, 1, 0xEF);
    Run(kiv::KivInitEnvRom);
    for (const Access& a : At(0xFED8060C))
        EXPECT_EQ(a.kind, AccessKind::MemRead);
    // One read finds the value already there, and no write follows.
    EXPECT_EQ(At(0xFED8060C).size(), 1u);
}

TEST_F(RomTest, MismatchRewritesTheSectorKeepingItsOtherBytes) {
    // A varied pattern makes a byte that was lost while the sector was rewritten stand out.
    for (uint32_t i = 0; i < 0x1000; ++i)
        Flash()[kSector + i] = static_cast<uint8_t>(i * 13);
    // Mode 0x00 cannot become 0x05 by programming alone, because programming flash turns ones into
    // zeros and not back. That forces the erase.
    Block(kBlock, 0x00, 0x01);
    for (uint32_t i = 0x100; i < 0x140; ++i)
        Flash()[kSector + i] = 0xFF;  // an erased chunk
    // Taken after the block and the erased chunk are in place, since it is the reference for the
    // bytes that must come back.
    const std::vector<uint8_t> before(Flash().begin() + kSector,
                                      Flash().begin() + kSector + 0x1000);
    // Seeds the speed bits with ones so that the later check for 0 proves a write.
    Poke(0xFEC10022, 2, 0x0F00);
    Run(kiv::KivInitEnvRom);

    ASSERT_FALSE(Operations().empty());
    EXPECT_EQ(Operations()[0].kind, sim::FlashOperation::Erase);
    EXPECT_EQ(Operations()[0].address, kSector);
    EXPECT_EQ(sim.platform.flash.Erases(), 1u);
    // 64 chunks; skipped: the block's erased bytes 0x80-0xFF and the chunk at 0x100.
    EXPECT_EQ(sim.platform.flash.Programs(), 61u);
    for (const auto& op : Operations()) {
        if (op.kind == sim::FlashOperation::Program) {
            EXPECT_EQ(op.length, 64u);
        }
    }
    for (uint32_t i = 0; i < 0x1000; ++i) {
        // Two bytes of the sector may change: the mode at offset 0x43 and the speed at 0x44.
        const uint8_t expected = i == 0x43 ? 0x05 : i == 0x44 ? 0x00 : before[i];
        ASSERT_EQ(Flash()[kSector + i], expected) << std::hex << i;
    }
    // The controller: bits 18 and 30 set, bit 29 clear; speed code 0.
    EXPECT_EQ(sim.platform.spi.Control() & 0x60040000, 0x40040000u);
    EXPECT_EQ(sim.platform.spi.Register16(0x22) & 0x0F00, 0u);
    EXPECT_EQ(Peek(0xFED80169) & 0x08, 0x08u);
}

TEST_F(RomTest, ErasedSettingBytesAreProgrammedWithoutAnErase) {
    // From 0xFF any value can be reached by clearing bits, so two one-byte programs are enough and
    // the sector is not erased.
    Block(kBlock, 0xFF, 0xFF);
    Run(kiv::KivInitEnvRom);
    EXPECT_EQ(sim.platform.flash.Erases(), 0u);
    ASSERT_EQ(Operations().size(), 2u);
    EXPECT_EQ(Operations()[0].address, kSector + 0x43);
    EXPECT_EQ(Operations()[1].address, kSector + 0x44);
    EXPECT_EQ(Flash()[kSector + 0x43], 0x05);
    EXPECT_EQ(Flash()[kSector + 0x44], 0x00);
}

TEST_F(RomTest, ModeFromTheEarlierPhaseSkipsThePartTable) {
    Block(kBlock, 0x03, 0xFF);  // held speed 0xFF never equals 0 - 1
    // A mode already in the data block makes the task skip the lookup, so the identity stays 0.
    block->SpiReadMode = 3;
    block->SpiFastReadSpeed = 0;
    Run(kiv::KivInitEnvRom);
    EXPECT_EQ(block->SpiFlashJedecId, 0u);  // the part table was not consulted
    // ROM base 0xFF000000: F = 0xE20000, which the 8-MB part takes as 0x620000.
    ASSERT_FALSE(Operations().empty());
    EXPECT_EQ(Flash()[kSector + 0x43], 0x03);
    // A speed of 0 less one is -1 as an int, which the held byte 255 cannot equal. The block
    // counts as different, and 0 is written as the speed.
    EXPECT_EQ(Flash()[kSector + 0x44], 0x00);  // speed code 0
}

// The fast-read speed code (SpiFastReadSpeed minus one) goes to bits 11:8
// of 0xFEC10022 and to byte 0x44 of the settings block; the register's other
// bits keep their values.
TEST_F(RomTest, SpeedCodeLandsInBits8To11) {
    Block(kBlock, 0x00, 0x00);
    block->SpiReadMode = 3;  // chosen by the earlier phase: the part table is not consulted
    for (uint8_t speed : {2, 4, 16}) {
        SCOPED_TRACE(int(speed));
        block->SpiFastReadSpeed = speed;
        Poke(0xFEC10022, 2, 0xF0FF);
        Run(kiv::KivInitEnvRom);
        EXPECT_EQ(sim.platform.spi.Register16(0x22), 0xF0FF | (speed - 1) << 8);
        EXPECT_EQ(Flash()[kSector + 0x44], speed - 1);
    }
}

class SixteenMegabyteRom : public RomTest {
  protected:
    // At 16 MB the offset is used whole. On an 8-MB part 0xFF020000 and 0xFF820000 would both fall
    // on 0x020000 and could not be told apart.
    SixteenMegabyteRom() : RomTest(Board({0xEF, 0x40, 0x18}, 0x01000000)) {}
};

TEST_F(SixteenMegabyteRom, TheFirstBlockFoundIsUsed) {
    Block(0xFF020000, 0x00, 0x00);
    Block(0xFFE20000, 0x00, 0x00);
    uint32_t found = 0;
    Run([&] { found = kiv::RomSettingsBlockFind(); });
    EXPECT_EQ(found, 0xFF020000u);
    Run(kiv::KivInitEnvRom);
    EXPECT_EQ(Flash()[0x020043], 0x05);
    // The second block still holds its old mode, so the search ends at the first match and later
    // blocks are not updated.
    EXPECT_EQ(Flash()[0xE20043], 0x00);
}

// Each of the five places, the last one included, is searched: a 16-MB
// part keeps the five apart, so a block at one place shows at no other.
class RomBlockPlace : public RomTest, public ::testing::WithParamInterface<uint32_t> {
  protected:
    // GoogleTest sets the parameter before it creates the fixture, so GetParam() can already be
    // used here to place the block.
    RomBlockPlace()
        : RomTest(Board({0xEF, 0x40, 0x18}, 0x01000000,
                        {sim::RomSettingsBlock(GetParam(), 0x00, 0x00)})) {}
};

TEST_P(RomBlockPlace, IsFoundAndRewritten) {
    uint32_t found = 0;
    Run([&] { found = kiv::RomSettingsBlockFind(); });
    EXPECT_EQ(found, GetParam());
    Run(kiv::KivInitEnvRom);
    EXPECT_EQ(Flash()[GetParam() - 0xFF000000 + 0x43], 0x05);
}

// These are the places the search covers; a place added to the search needs an entry here to be
// tested.
INSTANTIATE_TEST_SUITE_P(EveryPlace, RomBlockPlace,
                         ::testing::Values(0xFF020000u, 0xFF820000u, 0xFFC20000u, 0xFFE20000u,
                                           0xFFF20000u));

class Manufacturer20Rom : public RomTest {
  protected:
    Manufacturer20Rom() : RomTest(Board({0x20, 0xBA, 0x17}, 0x00800000)) {}
};

TEST_F(Manufacturer20Rom, ModeFiveRecordsTheDummyCycles) {
    Block(kBlock, 0x00, 0x00);
    Run(kiv::KivInitEnvRom);
    EXPECT_EQ(Flash()[kSector + 0x45], 0x0A);
    EXPECT_EQ(sim.platform.spi.Register16(0x32) & 0x0F00, 0x0A00u);
    EXPECT_EQ(sim.platform.flash.ConfigByte() >> 4, 10);
}

TEST_F(Manufacturer20Rom, OtherModesStopAfterSettingTheDummyCycles) {
    Block(kBlock, 0x00, 0x00);
    block->SpiReadMode = 2;
    block->SpiFastReadSpeed = 1;
    Run(kiv::KivInitEnvRom);
    EXPECT_EQ(sim.platform.flash.ConfigByte() >> 4, 8);
    EXPECT_EQ(sim.platform.flash.Erases() + sim.platform.flash.Programs(), 0u);
}

TEST_F(RomTest, ReadModeBitsOfTheControlWord) {
    Run([] { kiv::SpiReadModeApply(7); });
    // Mode 7 sets bits 18, 29 and 30; mode 5, checked above, leaves bit 29 clear.
    EXPECT_EQ(sim.platform.spi.Control() & 0x60040000, 0x60040000u);
    Run([] { kiv::SpiReadModeApply(7); });
    EXPECT_TRUE(At(0xFEC10000, 4).size() == 1);  // read, no write
    Run([] { kiv::SpiReadModeApply(0); });
    EXPECT_EQ(sim.platform.spi.Control() & 0x60040000, 0u);
}

TEST_F(RomTest, LpcBridgeTableAndOptionalRegisters) {
    // Ones in the seed let the clearing of bits 0 and 1 be seen. The value at 0x2C is a marker
    // that stays until an identity is set.
    Poke(0xF80A3078, 4, 0xFFFFFFFF);
    Poke(0xF80A302C, 4, 0x11111111);
    Run([&] { kiv::LpcBridgeInit(block); });
    EXPECT_EQ(Peek(0xF80A3078) & 0x03, 0u);
    EXPECT_EQ(Peek(0xF80A3048), 0x07u);
    EXPECT_EQ(Peek(0xF80A3040) & 0x04, 0x04u);
    EXPECT_EQ(Peek(0xF80A30BB) & 0x0C, 0x0Cu);
    EXPECT_EQ(Peek(0xF80A302C, 4), 0x11111111u);
    block->LpcSubsystemId = 0xABCD1022;
    block->LpcReg78Bit1 = 1;
    Run([&] { kiv::LpcBridgeInit(block); });
    EXPECT_EQ(Peek(0xF80A302C, 4), 0xABCD1022u);
    // Bit 1 follows its field, while bit 0 is cleared in either case.
    EXPECT_EQ(Peek(0xF80A3078) & 0x03, 0x02u);
}

TEST_F(RomTest, WithoutASettingsBlockTheRomIsLeftAlone) {
    // No block was placed, so the search finds nothing and the task stops short of the flash and
    // the controller speed, but after the lookup and the manufacturer byte.
    Run(kiv::KivInitEnvRom);
    EXPECT_TRUE(Operations().empty());
    EXPECT_EQ(block->SpiReadMode, 5);  // the lookup still ran
    EXPECT_EQ(Peek(0xFED8060C), 0xEFu);
    EXPECT_TRUE(At(0xFEC10022, 2).empty());
}

TEST_F(RomTest, LateTaskOnlyShowsItsPostCode) {
    Run(kiv::KivInitLateRom);
    EXPECT_EQ(PostCodes(), (std::vector<uint32_t>{0xB000AF73}));
    EXPECT_EQ(Accesses().size(), 1u);
}

TEST(RomBoot, APartThatNeverLatchesEndsTheTask) {
    sim::PlatformConfig c =
        Board({0xEF, 0x40, 0x17}, 0x00800000, {sim::RomSettingsBlock(kBlock, 0x00, 0x01)});
    c.flash.status2 = 0x00;  // the enable bit must be written first
    c.flash.never_latches = true;
    sim::SimPlatform p(kiv::efi::kRevision2_70, c);
    p.machine.SetTracing(false);
    const sim::BootResult result = sim::Boot(p);
    EXPECT_EQ(result.outcome.kind, sim::OutcomeKind::Returned);
    // A flash that cannot be written ends the ROM task but not the boot: the entry point still
    // reports success.
    EXPECT_EQ(result.entry_status, kiv::efi::kSuccess);
    EXPECT_EQ(p.platform.flash.Operations().size(), 0u);
}

TEST(RomBoot, ASecondBootOnTheSameFlashWritesNothing) {
    sim::PlatformConfig c =
        Board({0xEF, 0x40, 0x17}, 0x00800000, {sim::RomSettingsBlock(kBlock, 0x00, 0x01)});
    sim::SimPlatform first(kiv::efi::kRevision2_70, c);
    sim::Boot(first);
    EXPECT_EQ(first.platform.flash.Erases(), 1u);

    // The patch has to go, or it would put the old block back over the contents saved from the
    // first boot.
    c.rom.clear();
    c.flash.contents = first.platform.flash.Contents();
    sim::SimPlatform second(kiv::efi::kRevision2_70, c);
    sim::Boot(second);
    // The first boot stored values that now match, so neither an erase nor a program is repeated.
    // Without this the flash would wear with each start.
    EXPECT_TRUE(second.platform.flash.Operations().empty());
}

}  // namespace
}  // namespace kivtest
