/*
 * Runs the miscellaneous and ACPI environment tasks, the ACPI late task and a few library
 * functions against a simulated machine, and checks the registers they leave and the accesses they
 * made. A test seeds registers with Poke, sets fields of the data block, calls Run, then reads
 * final values with Peek and the ordered accesses with At or Writes. Those accesses cover the last
 * Run only, whereas registers and block fields carry over to the next Run of the same test. Many
 * second runs depend on what the first one left, so their order matters. The table search builds a
 * separate platform for each of its layouts instead.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "support/task_fixture.h"
#include "tasks/acpi/acpi.h"
#include "tasks/tasks.h"

namespace kivtest {
namespace {

using sim::AccessKind;

// --- miscellaneous environment task ---------------------------------------------

using MiscTest = TaskTest;

TEST_F(MiscTest, PublishesTheBlocksAddressLittleEndian) {
    Run(kiv::KivInitEnvMisc);
    // The cast to 32 bits loses nothing because the fixture takes the block from memory below 4
    // GiB. The byte reads at +0 and +3 then pin the byte order: lowest byte first, highest last.
    const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block));
    EXPECT_EQ(Peek(0xFED80608, 4), address);
    EXPECT_EQ(Peek(0xFED80608, 1), address & 0xFF);
    EXPECT_EQ(Peek(0xFED8060B, 1), address >> 24);
    EXPECT_EQ(PostCodes().front(), 0xB000AF5Fu);
}

TEST_F(MiscTest, AppliesItsTableAndTheE00BlockInOrder) {
    // All ones beforehand make every cleared bit visible. In 0xFED80208, for example, 0xFF becomes
    // 0xE7, so bits 3 and 4 were cleared and the rest kept.
    for (uint64_t a = 0xFED80E00; a < 0xFED80E44; a += 4)
        Poke(a, 4, 0xFFFFFFFF);
    Poke(0xFED80208, 1, 0xFF);
    Poke(0xFED803CC, 1, 0xFF);
    block->MiscE08Bit0 = 0;
    Run(kiv::KivInitEnvMisc);
    EXPECT_EQ(Peek(0xFED80374), 0x17u);
    EXPECT_EQ(Peek(0xFED80279), 0x0Bu);
    EXPECT_EQ(Peek(0xFED80208), 0xE7u);
    EXPECT_EQ(Peek(0xFED803CC), 0xFBu);
    EXPECT_EQ(Peek(0xFED80E10, 4), 0xFFFFE00Cu);
    EXPECT_EQ(Peek(0xFED80E1C, 4), 0xFFE683FFu);
    EXPECT_EQ(Peek(0xFED80E34, 4), 0x007FFFFFu);
    EXPECT_EQ(Peek(0xFED80E08, 4), 0xFFFFFFFEu);  // bit 0 cleared although it was set
    // The final values can't show the sequence, so the trace is compared as well. Only 32-bit
    // writes inside the block count, and a repeated address means a separate write; merging two
    // updates of one register would fail here.
    std::vector<uint64_t> order;
    for (const Access& a : Writes()) {
        if (a.size == 4 && a.address >= 0xFED80E00 && a.address < 0xFED80F00) {
            order.push_back(a.address);
        }
    }
    EXPECT_EQ(order,
              (std::vector<uint64_t>{0xFED80E10, 0xFED80E10, 0xFED80E34, 0xFED80E14, 0xFED80E18,
                                     0xFED80E1C, 0xFED80E1C, 0xFED80E1C, 0xFED80E1C, 0xFED80E40,
                                     0xFED80E40, 0xFED80E10, 0xFED80E08, 0xFED80E40}));
    // The register still holds 0xFFFFFFFE from the first run, so reading all ones shows that the
    // task sets bit 0 and does more than leave it alone.
    block->MiscE08Bit0 = 5;
    Run(kiv::KivInitEnvMisc);
    EXPECT_EQ(Peek(0xFED80E08, 4), 0xFFFFFFFFu);
}

// Both tasks change this one register, so each must keep the other's bits. Starting from 0xFF, the
// first task clears bit 5 and gives 0xDF; the second must leave bit 5 clear while it settles bits
// 0, 1 and 3, which are the mask 0x0B.
TEST_F(MiscTest, Register377EndsWithBit5ClearAndBit3SetAfterBothTasks) {
    Poke(0xFED80377, 1, 0xFF);
    Run(kiv::KivInitEnvMisc);
    EXPECT_EQ(Peek(0xFED80377), 0xDFu);
    Run(kiv::KivInitEnvAcpi);
    EXPECT_EQ(Peek(0xFED80377) & 0x20, 0u);
    EXPECT_EQ(Peek(0xFED80377) & 0x0B, 0x08u);  // bits 0, 1 cleared, bit 3 set
    block->AcpiReg377Bit0 = 1;
    Run(kiv::KivInitEnvAcpi);
    EXPECT_EQ(Peek(0xFED80377) & 0x0B, 0x09u);
}

// --- ACPI hardware environment task -----------------------------------------------

class AcpiEnvTest : public TaskTest {
  protected:
    explicit AcpiEnvTest(const sim::PlatformConfig& config = {}) : TaskTest(config) {}
    // Entry 2 of the default layout is the HPET table. Its first four bytes are the signature that
    // the task overwrites to hide the table. Peek adds nothing to the trace, so this can be called
    // before the accesses are examined.
    uint32_t HpetTableSignature() {
        return static_cast<uint32_t>(Peek(sim.platform.acpi_tables.tables.at(2), 4));
    }
    // The root pointer of the ACPI tables is searched for below 1 MiB, so a read there by the last
    // run is taken as the sign of a table search.
    bool ReadBelow1MiB() const {
        for (const Access& a : Accesses()) {
            if (a.kind == AccessKind::MemRead && a.address < 0x100000) return true;
        }
        return false;
    }
};

TEST_F(AcpiEnvTest, HpetOnSetsItsBitsAndSearchesNoTable) {
    // Bit 29 starts set so that clearing it is seen. The mask 0x20000040 picks bits 29 and 6: the
    // first run leaves only bit 6, and the second, starting with bit 29 clear, must set it again.
    Poke(0xFED80300, 4, 0x20000000);
    block->HpetEnable = 1;
    block->HpetBit29Clear = 1;
    Run(kiv::KivInitEnvAcpi);
    EXPECT_EQ(Peek(0xFED80300, 4) & 0x20000040, 0x00000040u);
    EXPECT_FALSE(ReadBelow1MiB());
    EXPECT_EQ(HpetTableSignature(), kiv::kHpetSignature);
    block->HpetBit29Clear = 0;
    Run(kiv::KivInitEnvAcpi);
    EXPECT_EQ(Peek(0xFED80300, 4) & 0x20000040, 0x20000040u);
}

TEST_F(AcpiEnvTest, HpetOtherThanOneHidesTheTableUnlessKept) {
    block->HpetEnable = 2;
    Run(kiv::KivInitEnvAcpi);
    EXPECT_EQ(HpetTableSignature(), kiv::kHiddenHpetSignature);
    for (const Access& a : Accesses())
        EXPECT_NE(a.address, 0xFED80300u);
    // One 32-bit store at the table's first byte, nothing else of it.
    const uint32_t table = sim.platform.acpi_tables.tables.at(2);
    // Each comparison adds 0 or 1, so this counts the writes that start in the table's first 64
    // bytes. A second store, such as a corrected checksum, would make it 2.
    size_t stores = 0;
    for (const Access& a : Writes())
        stores += a.address >= table && a.address < table + 64;
    EXPECT_EQ(stores, 1u);

    // The first run replaced the signature. Without putting it back, the check below would see the
    // hidden one whatever the task did with HpetKeepTable.
    TaskTest::Poke(table, 4, kiv::kHpetSignature);
    block->HpetKeepTable = 1;
    Run(kiv::KivInitEnvAcpi);
    EXPECT_EQ(HpetTableSignature(), kiv::kHpetSignature);
}

TEST(AcpiTableFind, RootTableRules) {
    // A layout gives the root pointer's address, a broken sum, a zero root address and the tables
    // listed. 0xFFFF0 is the last 16-byte step below 1 MiB, so a search that stops one step early
    // fails that case. Wherever the table is found it is the last one listed, which is why the
    // check can use back().
    const struct {
        const char* name;
        sim::AcpiLayout layout;
        bool found;
    } cases[] = {
        {"default", {}, true},
        {"broken root-table sum", {0xF0000, true, false, {"FACP", "HPET"}}, false},
        {"zero root address", {0xF0000, false, true, {"HPET"}}, false},
        {"RSDP at 0xFFFF0", {0xFFFF0, false, false, {"HPET"}}, true},
        {"RSDP off the 16-byte grid", {0xF0008, false, false, {"HPET"}}, false},
        {"no RSDP", {std::nullopt, false, false, {"HPET"}}, false},
        {"no HPET listed", {0xE0000, false, false, {"FACP", "APIC"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::PlatformConfig config;
        config.acpi = c.layout;
        sim::SimPlatform p(kiv::efi::kRevision2_70, config);
        // Starts at 1 so that a zero must come from the function itself; a run that stops before
        // the assignment can't pass as "not found".
        uint64_t found = 1;
        sim::BootResult r;
        sim::RunStage(p, r, "find", [&] { found = kiv::AcpiTableFind(kiv::kHpetSignature); });
        if (c.found) {
            EXPECT_EQ(found, p.platform.acpi_tables.tables.back());
        } else {
            EXPECT_EQ(found, 0u);
        }
    }
}

TEST_F(AcpiEnvTest, PeripheralsElevenAndSixteenShareTheirPins) {
    for (uint64_t a = 0xFED80D87; a <= 0xFED80D8B; ++a)
        Poke(a, 1, 0x55);
    // The device-state bytes used here fit 0xFED81E40 + 2 * bit: bit 11 gives 0xFED81E56 and bit
    // 16 gives 0xFED81E60. Power-on clears bits 0 and 1, then sets bit 3, and keeps the others:
    // 0x07 becomes 0x04, then 0x0C.
    Poke(0xFED81E56, 1, 0x03);
    Poke(0xFED81E60, 1, 0x07);
    block->PeripheralEnableMask = (1u << 11) | (1u << 16);
    Run(kiv::KivInitEnvAcpi);
    EXPECT_EQ(Peek(0xFED80D87), 1u);
    EXPECT_EQ(Peek(0xFED80D88), 0u);
    EXPECT_EQ(Peek(0xFED80D89), 1u);
    EXPECT_EQ(Peek(0xFED80D8A), 0u);
    EXPECT_EQ(Peek(0xFED80D8B), 0u);
    EXPECT_EQ(Peek(0xFED81E56), 0x08u);
    EXPECT_EQ(Peek(0xFED81E60), 0x0Cu);
    // Power-on is two plain read-modify-writes of the device-state byte.
    EXPECT_EQ(At(0xFED81E56),
              (std::vector<Access>{MemR(0xFED81E56, 1, 0x03), MemW(0xFED81E56, 1, 0x00),
                                   MemR(0xFED81E56, 1, 0x00), MemW(0xFED81E56, 1, 0x08)}));
    EXPECT_TRUE(At(0xFED81E58).empty());  // bit 12 not set
}

TEST_F(AcpiEnvTest, MaskZeroStillWritesD59AndZeroFieldsLeaveTheirRegisters) {
    block->PeripheralEnableMask = 0;
    block->PeripheralSlotMap = 0;
    block->PciDev14SubsystemId = 0;
    Run(kiv::KivInitEnvAcpi);
    EXPECT_EQ(Peek(0xFED80D59), 1u);
    EXPECT_TRUE(At(0xFEDC0020, 2).empty());
    EXPECT_TRUE(At(0xF80A002C, 4).empty());
    // Goes through the whole range byte by byte. At matches by overlap, so a wider access that
    // starts on a neighbouring byte is caught too.
    for (uint64_t a = 0xFED81E40; a < 0xFED81E80; ++a)
        EXPECT_TRUE(At(a).empty()) << a;

    block->PeripheralSlotMap = 0x0402;
    block->PciDev14SubsystemId = 0x12341022;
    Run(kiv::KivInitEnvAcpi);
    // The exact list shows one plain 16-bit store with no read before it: the map replaces the
    // register's content and is not merged into it.
    EXPECT_EQ(At(0xFEDC0020, 2), (std::vector<Access>{MemW(0xFEDC0020, 2, 0x0402)}));
    EXPECT_EQ(Peek(0xF80A002C, 4), 0x12341022u);
}

TEST_F(AcpiEnvTest, RegisterBytesFromFieldsAndThePlatformTableLast) {
    Poke(0xFED8035B, 1, 0xFF);
    Poke(0xFED803ED, 1, 0x00);
    Poke(0xF80A0010, 2, 0xFFFF);
    block->AcpiReg35BSelect = 7;
    // Any nonzero value turns the bit on. Shifted into place as it is, 9 would leave 0x12 in the
    // register; the expected 0x02 shows that bit 1 alone is set.
    block->AcpiReg3EDBit1 = 9;
    const uint8_t platform_table[] = {0x00, 0x00, 0xB0, 0xAC, 0x03, 0x94,
                                      0x00, 0x55, 0xFF, 0xFF, 0xFF, 0xFF};
    // The block holds only the address, so the array has to outlive the Run below. Its second row,
    // 03 94 00 55, names register 0x394 and leaves 0x55 there.
    block->AcpiPlatformRegTable = reinterpret_cast<uintptr_t>(platform_table);
    Run(kiv::KivInitEnvAcpi);
    EXPECT_EQ(Peek(0xFED8035B), 0xF7u);  // bits 0-1 = 3, bit 2 set, bit 3 clear
    EXPECT_EQ(Peek(0xFED803ED), 0x02u);
    EXPECT_EQ(Peek(0xFED80394), 0x55u);  // the platform's row wins over the built-in 0x01
    EXPECT_EQ(Peek(0xFED80302) & 0x04, 0x04u);
    EXPECT_EQ(Peek(0xFED80381) & 0x18, 0x18u);
    EXPECT_EQ(Peek(0xFED80E6E) & 0xA0, 0xA0u);
    EXPECT_EQ(Peek(0xF80A0010, 2), 0u);  // device 0x14 function 0 registers 0x10, 0x11
    EXPECT_EQ(Peek(0xFEDC0010) & 2, 2u);
    EXPECT_EQ(Peek(0xFEDC0030) & 2, 2u);
    EXPECT_EQ(PostCodes().front(), 0xB000AF50u);
}

// --- ACPI hardware late task --------------------------------------------------------

class AcpiLateTest : public TaskTest {
  protected:
    explicit AcpiLateTest(const sim::PlatformConfig& config = {}) : TaskTest(config) {}
    // Counts writes to the index port of the interrupt routing registers, one for each table
    // entry. A late task that reaches its end gives 18, and one that stops at a reset gives 0.
    size_t RouteWrites() const {
        size_t n = 0;
        for (const Access& a : Writes())
            n += a.address == 0xC00;
        return n;
    }
};

TEST_F(AcpiLateTest, ResetRequestsEndTheBootAtTheirPort) {
    // 0xFE to port 0x64 pulses the processor's reset line through the keyboard controller. Port
    // 0xCF9 is the reset control register, where 0x0E is 0x06 with bit 3 added for a full reset.
    const struct {
        uint8_t type;
        uint16_t port;
        uint8_t value;
    } cases[] = {{1, 0x64, 0xFE}, {2, 0xCF9, 0x06}, {3, 0xCF9, 0x0E}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        block->LateResetType = c.type;
        const sim::Outcome outcome = Run(kiv::KivInitLateAcpi);
        EXPECT_EQ(outcome.kind, sim::OutcomeKind::Reset);
        EXPECT_EQ(outcome.port, c.port);
        EXPECT_EQ(outcome.value, c.value);
        EXPECT_EQ(RouteWrites(), 0u);  // the later steps never ran
    }
}

TEST_F(AcpiLateTest, RequestFourBecomesThreeAndOthersDoNothing) {
    for (uint8_t type : {0, 4, 5}) {
        SCOPED_TRACE(int(type));
        // Has to be set afresh in each round: after type 4 the block holds 3, and a run with that
        // value would end in a reset.
        block->LateResetType = type;
        EXPECT_EQ(Run(kiv::KivInitLateAcpi).kind, sim::OutcomeKind::Returned);
        EXPECT_EQ(block->LateResetType, type == 4 ? 3 : type);
        for (const Access& a : Writes()) {
            EXPECT_NE(a.address, 0x64u);
            EXPECT_NE(a.address, 0xCF9u);
        }
        EXPECT_EQ(RouteWrites(), 18u);
    }
}

TEST_F(AcpiLateTest, RoutingTableGoesOutInPairs) {
    Run(kiv::KivInitLateAcpi);
    std::vector<std::pair<uint64_t, uint64_t>> pairs;
    const auto writes = Writes();
    // Comparing i + 1 with the size keeps an empty list out of the loop, where size() - 1 would
    // wrap to a huge number. Only an index write directly followed by its data write counts as a
    // pair.
    for (size_t i = 0; i + 1 < writes.size(); ++i) {
        if (writes[i].address == 0xC00 && writes[i + 1].address == 0xC01) {
            pairs.push_back({writes[i].value, writes[i + 1].value});
        }
    }
    EXPECT_EQ(pairs, (std::vector<std::pair<uint64_t, uint64_t>>{{0x80, 0x10},
                                                                 {0x81, 0x11},
                                                                 {0x82, 0x12},
                                                                 {0x83, 0x13},
                                                                 {0x97, 0x10},
                                                                 {0x9A, 0x10},
                                                                 {0xC3, 0x05},
                                                                 {0xE2, 0x07},
                                                                 {0xF4, 0x03},
                                                                 {0xF5, 0x04},
                                                                 {0xF8, 0x03},
                                                                 {0xF9, 0x04},
                                                                 {0xF0, 0x0A},
                                                                 {0xF1, 0x0B},
                                                                 {0xF2, 0x04},
                                                                 {0xF3, 0x06},
                                                                 {0xF6, 0x0E},
                                                                 {0xF7, 0x0F}}));
    EXPECT_EQ(sim.platform.irq_route.Register(0xF7), 0x0F);
}

// Each field of 0xFED803A0 sets its own bit and no other.
TEST_F(AcpiLateTest, EachFieldOf3A0SetsItsBit) {
    // Member pointers let one loop drive every field. The last field stands for four bits at once:
    // 0x5C is bits 2, 3, 4 and 6.
    const struct {
        uint8_t kiv::KivDataBlock::*field;
        uint32_t bits;
    } cases[] = {
        {&kiv::KivDataBlock::AcpiReg3A0Bit0, 1u << 0},
        {&kiv::KivDataBlock::AcpiReg3A0Bit1, 1u << 1},
        {&kiv::KivDataBlock::AcpiReg3A0Bit10, 1u << 10},
        {&kiv::KivDataBlock::AcpiReg3A0Bit13, 1u << 13},
        {&kiv::KivDataBlock::AcpiReg3A0Bit15, 1u << 15},
        {&kiv::KivDataBlock::AcpiReg3A0Bit23, 1u << 23},
        {&kiv::KivDataBlock::AcpiReg3A0Bits2346, 0x5C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.bits);
        // Clears what the previous round or the default image left, so that the exact comparison
        // below sees the effect of one field.
        for (const auto& other : cases)
            block->*other.field = 0;
        block->*c.field = 2;  // any nonzero value
        Poke(0xFED803A0, 4, 0);
        Run(kiv::KivInitLateAcpi);
        EXPECT_EQ(Peek(0xFED803A0, 4), c.bits);
    }
}

TEST_F(AcpiLateTest, PowerManagementRegisters) {
    Poke(0xFED803A0, 4, 0xFFFFFFFF);
    Poke(0xFED802B0, 4, 0xFFFFFFFF);
    Poke(0xFED803BE, 1, 0xFF);
    Poke(0xFED8030B, 1, 0xFF);
    Poke(0xFED81000, 1, 0x00);
    block->AcpiReg3A0Bit1 = 1;
    block->AcpiReg3A0Bits2346 = 1;
    block->AcpiReg1000Bits0And2 = 2;  // only exactly 1 counts
    Run(kiv::KivInitLateAcpi);
    // Worked out, this is 0xC07F00FE. From a zero register the task sets no bits beyond those of
    // its fields, so 0xC07F00A0 is what it keeps of the old all-ones value.
    EXPECT_EQ(Peek(0xFED803A0, 4), 0xC07F00A0u | 0x2 | 0x5C);
    EXPECT_EQ(Peek(0xFED802B0, 4), 0xFFFFFFF7u);
    EXPECT_EQ(Peek(0xFED803BE), 0xDFu);
    EXPECT_EQ(Peek(0xFED8030B), 0xFEu);
    EXPECT_TRUE(At(0xFED81000).empty());
    block->AcpiReg1000Bits0And2 = 1;
    block->AcpiReg37AEnable = 1;
    Poke(0xFED8037A, 2, 0x0000);
    Poke(0xFED80380, 2, 0x0000);
    Run(kiv::KivInitLateAcpi);
    EXPECT_EQ(Peek(0xFED81000), 0x05u);
    EXPECT_EQ(Peek(0xFED8037A, 2), 0x8001u);
    EXPECT_EQ(Peek(0xFED80380, 2), 0x2080u);
}

TEST_F(AcpiLateTest, ByteAt279SelectsTheBitOf20C) {
    Poke(0xFED8020C, 4, 0x00000001);
    // The low bits of 0x2B select bit 11, which adds 0x800 to the 0x1 already there; bit 5 of the
    // byte plays no part. A byte of 0 selects nothing, not even bit 0, yet the register is still
    // read and written back unchanged.
    Poke(0xFED80279, 1, 0x2B);
    Run(kiv::KivInitLateAcpi);
    EXPECT_EQ(Peek(0xFED8020C, 4), 0x00000801u);
    Poke(0xFED80279, 1, 0x00);
    Poke(0xFED8020C, 4, 0x12345678);
    Run(kiv::KivInitLateAcpi);
    EXPECT_EQ(At(0xFED8020C, 4), (std::vector<Access>{MemR(0xFED8020C, 4, 0x12345678),
                                                      MemW(0xFED8020C, 4, 0x12345678)}));
}

TEST_F(AcpiLateTest, SlotMapOnAnotherProcessorModelWritesOnlyTheMap) {
    block->PeripheralSlotMap = 0x0402;
    Run(kiv::KivInitLateAcpi);
    EXPECT_EQ(At(0xFEDC0020, 2), (std::vector<Access>{MemW(0xFEDC0020, 2, 0x0402)}));
    for (uint64_t r : {0xFEDC9008, 0xFEDCA008, 0xFEDCE008, 0xFEDCF008}) {
        EXPECT_TRUE(At(r, 2).empty());
    }
    EXPECT_TRUE(At(0xF80A00FC, 4).empty());
}

// By the CPUID layout, 0x00800F12 is family 0x17 (0xF plus the extended 0x08), base model 1 and
// stepping 2. The late task programs the source registers of the slot map on this model, and on
// the default one it does not.
sim::PlatformConfig Model01Stepping2(uint32_t signature = 0x00800F12) {
    sim::PlatformConfig c;
    c.cpu_signature = signature;
    return c;
}

class AcpiLateModelTest : public AcpiLateTest {
  protected:
    AcpiLateModelTest() : AcpiLateTest(Model01Stepping2()) {}
};

TEST_F(AcpiLateModelTest, TwoSlotsNamingOneSourceProgramItTwice) {
    // Slots 0 and 1 in use, both holding source 2.
    block->PeripheralSlotMap = 0x0003 | (2 << 8) | (2 << 10);
    Poke(0xFEDCE008, 2, 0xFFFF);
    Run(kiv::KivInitLateAcpi);
    EXPECT_EQ(Peek(0xFEDCE008, 2), 0xFF3Eu);
    size_t register_writes = 0, pci_writes = 0;
    for (const Access& a : Writes()) {
        register_writes += a.address == 0xFEDCE008;
        pci_writes += a.address == 0xF80A00FC;
    }
    // One write for each slot, although the second changes nothing. Skipping the duplicate source
    // would give 1 here with the same final values.
    EXPECT_EQ(register_writes, 2u);
    EXPECT_EQ(pci_writes, 2u);
    EXPECT_EQ(Peek(0xF80A00FC, 4), 1u << 30);
    EXPECT_TRUE(At(0xFEDC9008, 2).empty());
}

// Every slot, the fourth included, with every source: slot s holds source i
// in bits 8 + 2s and 9 + 2s of the map. The source's register loses bits 0,
// 6 and 7, PCI 00:14.0 register 0xFC gains bit 28 + i, and no other
// source's register is touched.
TEST_F(AcpiLateModelTest, EachSlotProgramsTheSourceItHolds) {
    const uint64_t source_register[] = {0xFEDC9008, 0xFEDCA008, 0xFEDCE008, 0xFEDCF008};
    for (uint32_t slot = 0; slot < 4; ++slot) {
        for (uint32_t source = 0; source < 4; ++source) {
            SCOPED_TRACE(::testing::Message() << "slot " << slot << " source " << source);
            // Slot 3 with source 2, for example, gives 0x0008 | 0x8000 = 0x8008. The largest map,
            // 0xC008, still fits the 16-bit field.
            block->PeripheralSlotMap = static_cast<uint16_t>(1u << slot | source << (8 + 2 * slot));
            for (uint64_t r : source_register)
                Poke(r, 2, 0xFFFF);
            // Drops the bit of the previous round; otherwise the bits would pile up and the exact
            // comparison would fail.
            Poke(0xF80A00FC, 4, 0);
            Run(kiv::KivInitLateAcpi);
            for (uint32_t other = 0; other < 4; ++other) {
                const uint64_t r = source_register[other];
                if (other == source) {
                    EXPECT_EQ(Peek(r, 2), 0xFF3Eu);
                } else {
                    EXPECT_TRUE(At(r, 2).empty()) << std::hex << r;
                }
            }
            EXPECT_EQ(Peek(0xF80A00FC, 4), 1u << (28 + source));
        }
    }
}

TEST_F(AcpiLateModelTest, BaseModelZeroClearsPmIndex8Bits5And6) {
    // Replaces the signature after the platform was built. Bits 4 to 7 of 0x00800F02 hold base
    // model 0, where the fixture's value has 1; the task then clears 0x60 of index 8, turning 0xFF
    // into 0x9F.
    sim.machine.SetCpuid(0x80000001, {0x00800F02, 0, 0, 0});
    sim.platform.pm_index.SetRegister(8, 0xFF);
    Run(kiv::KivInitLateAcpi);
    EXPECT_EQ(sim.platform.pm_index.Register(8), 0x9F);
    // A nonzero base model (this fixture's 0x00800F12) skips the step.
    sim.machine.SetCpuid(0x80000001, {0x00800F12, 0, 0, 0});
    Run(kiv::KivInitLateAcpi);
    for (const Access& a : Writes())
        EXPECT_NE(a.address, 0xCD6u);
}

TEST_F(AcpiLateTest, PmIndexMovesConsecutiveIndexesThatWrap) {
    sim.platform.pm_index.SetRegister(0xFF, 0x34);
    sim.platform.pm_index.SetRegister(0x00, 0x12);
    uint16_t value = 0;
    // The indexes are eight bits wide, so the one after 0xFF is 0x00. The first byte read becomes
    // the low half: 0x34, then 0x12, make 0x1234.
    Run([&] { kiv::PmIndexRead(0xFF, 0x82, &value); });
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(Accesses(), (std::vector<Access>{IoW(0xCD6, 1, 0xFF), IoR(0xCD7, 1, 0x34),
                                               IoW(0xCD6, 1, 0x00), IoR(0xCD7, 1, 0x12)}));
    // Covers indexes 0x10 to 0x13, lowest byte first. The mask 0xFFFF00FF drops only the second
    // byte and 0x0000AB00 fills it, so 0xAB lands in index 0x11.
    Run([&] { kiv::PmIndexRmw(0x10, 3, 0xFFFF00FF, 0x0000AB00); });
    EXPECT_EQ(sim.platform.pm_index.Register(0x11), 0xAB);
    // Four index writes with data reads, then four index and data writes.
    EXPECT_EQ(Writes().size(), 12u);
}

}  // namespace
}  // namespace kivtest
