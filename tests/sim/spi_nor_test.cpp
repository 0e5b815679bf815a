// The SPI controller and the flash part behind it, as the driver reaches
// them: commands through the controller's registers, the part's array
// through the ROM window and the commands, and the array of a part made
// after earlier machines gave theirs back.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "chip/platform.h"
#include "machine/machine.h"
#include "support/violations.h"

namespace kivtest {
namespace {

using sim::Rule;

constexpr uint64_t kSpi = 0xFEC10000;
constexpr uint64_t kRom = 0xFF000000;  // an 8-MB part answers at +0 and +8 MB
constexpr uint32_t kExecute = 1u << 16;
constexpr uint32_t kFifoReset = 1u << 20;
constexpr uint64_t kLongAfterAnyWrite = 1'000'000'000;  // 1 s of simulated time

// A platform whose part holds nothing (no settings block), on a machine
// without the trace, as a boot runs it: every access takes the machine's
// short path.
sim::PlatformConfig ErasedPart() {
    sim::PlatformConfig c;
    c.rom.clear();
    return c;
}

struct Board {
    Board() : machine(false), platform(machine, ErasedPart()) {}
    sim::Machine machine;
    sim::Platform platform;

    // A command as the driver sends one: the FIFO pointer reset, the bytes
    // to transmit, the opcode, both counts through the extended pair and
    // the execute bit; returns the `receive` bytes the part drove back.
    std::vector<uint8_t> Command(uint8_t opcode, const std::vector<uint8_t>& transmit,
                                 unsigned receive) {
        machine.MemWrite(kSpi, 4, kFifoReset);
        for (size_t i = 0; i < transmit.size(); ++i)
            machine.MemWrite(kSpi + 0x80 + i, 1, transmit[i]);
        machine.MemWrite(kSpi, 1, opcode);
        machine.MemWrite(kSpi + 0x1E, 1, 5);
        machine.MemWrite(kSpi + 0x1F, 1, transmit.size());
        machine.MemWrite(kSpi + 0x1E, 1, 6);
        machine.MemWrite(kSpi + 0x1F, 1, receive);
        machine.MemWrite(kSpi, 4, machine.MemRead(kSpi, 4) | kExecute);
        EXPECT_EQ(machine.MemRead(kSpi, 4) & (kExecute | 1u << 31), 0u);  // done at once
        machine.MemWrite(kSpi, 4, machine.MemRead(kSpi, 4) | kFifoReset);
        std::vector<uint8_t> out;
        for (unsigned i = 0; i < receive && 0x80 + transmit.size() + i < 0x100; ++i)
            out.push_back(machine.MemRead(kSpi + 0x80 + transmit.size() + i, 1));
        return out;
    }
    // A write command after write enable, then the time it takes.
    void Write(uint8_t opcode, const std::vector<uint8_t>& transmit) {
        Command(0x06, {}, 0);
        Command(opcode, transmit, 0);
        machine.Advance(kLongAfterAnyWrite);
    }
    void Program(uint32_t offset, std::vector<uint8_t> bytes) {
        bytes.insert(bytes.begin(),
                     {static_cast<uint8_t>(offset >> 16), static_cast<uint8_t>(offset >> 8),
                      static_cast<uint8_t>(offset)});
        Write(0x02, bytes);
    }
    void Erase(uint32_t offset) {
        Write(0x20, {static_cast<uint8_t>(offset >> 16), static_cast<uint8_t>(offset >> 8),
                     static_cast<uint8_t>(offset)});
    }
    uint8_t Read(uint32_t offset) {
        return Command(0x03,
                       {static_cast<uint8_t>(offset >> 16), static_cast<uint8_t>(offset >> 8),
                        static_cast<uint8_t>(offset)},
                       1)[0];
    }
    uint8_t RomByte(uint32_t offset) { return machine.MemRead(kRom + offset, 1); }
};

class SpiNorTest : public ::testing::Test {
  protected:
    void TearDown() override {
        EXPECT_EQ(b.machine.ViolationCount(), 0u) << ViolationsText(b.machine);
    }
    std::vector<Rule> Broken() {
        std::vector<Rule> out;
        for (const sim::Violation& v : b.machine.Violations())
            out.push_back(v.rule);
        b.machine.ClearViolations();
        return out;
    }
    Board b;
};

TEST_F(SpiNorTest, ProgramClearsBitsWithinItsPageAndEraseSetsItsSectorOnly) {
    const uint8_t placed[] = {0x5A, 0xF0, 0xC3};
    b.platform.flash.Place(0x0FFF, placed, 3);  // the last byte of sector 0, two of sector 1
    EXPECT_EQ(b.RomByte(0x0FFF), 0x5A);
    EXPECT_EQ(b.RomByte(0x1000), 0xF0);
    EXPECT_EQ(b.Read(0x1001), 0xC3);

    // 0xF0 & 0x3C and 0xC3 & 0x0F; then four bytes from the page's last two
    // on, which wrap to its first two: 0x30 & 0x33 and 0x03 & 0x44.
    b.Program(0x1000, {0x3C, 0x0F});
    b.Program(0x10FE, {0x11, 0x22, 0x33, 0x44});
    const std::vector<std::pair<uint32_t, uint8_t>> programmed = {{0x1000, 0x30}, {0x1001, 0x00},
                                                                  {0x10FE, 0x11}, {0x10FF, 0x22},
                                                                  {0x1002, 0xFF}, {0x1100, 0xFF}};
    for (const auto& [at, value] : programmed) {
        EXPECT_EQ(b.Read(at), value) << std::hex << at;
        EXPECT_EQ(b.RomByte(at), value) << std::hex << at;
        EXPECT_EQ(b.RomByte(0x800000 + at), value) << std::hex << at;  // the part's alias
    }

    b.Erase(0x1234);
    for (uint32_t at : {0x1000u, 0x1001u, 0x10FEu, 0x10FFu, 0x1FFFu})
        EXPECT_EQ(b.RomByte(at), 0xFF) << std::hex << at;
    EXPECT_EQ(b.RomByte(0x0FFF), 0x5A);  // the sector before is not erased
    EXPECT_EQ(b.platform.flash.Erases(), 1u);
    EXPECT_EQ(b.platform.flash.Programs(), 2u);
    EXPECT_EQ(b.machine.Peek(kRom + 0x0FFC, 4), 0x5AFFFFFFu);
}

TEST_F(SpiNorTest, TheWholeArrayAsOneVectorIsThePartsArrayFromThenOn) {
    b.Program(0x7FFFFF, {0x00});
    std::vector<uint8_t>& array = b.platform.flash.Contents();
    ASSERT_EQ(array.size(), 0x800000u);
    EXPECT_EQ(array[0x7FFFFF], 0x00);
    EXPECT_EQ(array[0x7FFFFE], 0xFF);
    array[0x2000] = 0x12;  // a change made through the vector
    EXPECT_EQ(b.Read(0x2000), 0x12);
    b.Program(0x2000, {0x0F});
    EXPECT_EQ(array[0x2000], 0x02);
    b.Erase(0x7FF000);
    EXPECT_EQ(b.RomByte(0x7FFFFF), 0xFF);
}

// A part takes the array of one an earlier machine gave back: nothing it
// held shows through, wherever it was written and however many parts were
// alive at once.
TEST(SpiNorArray, APartMadeAfterOthersReadsErased) {
    const std::vector<uint32_t> offsets = {0x000000, 0x000FFF, 0x3FF000, 0x400100, 0x7FFFFF};
    for (int round = 0; round < 2; ++round) {
        std::vector<std::unique_ptr<Board>> boards;
        for (int i = 0; i < 6; ++i) {
            boards.push_back(std::make_unique<Board>());
            Board& b = *boards.back();
            for (uint32_t at : offsets) {
                EXPECT_EQ(b.RomByte(at), 0xFF) << round << " " << i << " " << std::hex << at;
                const uint8_t zero = 0x00;
                b.platform.flash.Place(at, &zero, 1);
            }
            b.Program(0x200000, {0xA5});
            EXPECT_EQ(b.RomByte(0x200000), 0xA5);
        }
        boards.clear();  // every array given back
        Board fresh;
        EXPECT_EQ(fresh.platform.flash.Contents(), std::vector<uint8_t>(0x800000, 0xFF));
    }
}

TEST(SpiNorArray, APartKeepsTheArrayOfAnotherWhicheverWayEachHoldsIt) {
    Board erased;
    const uint8_t byte = 0x3C;
    erased.platform.flash.Place(0x5000, &byte, 1);

    // A part given all-zero contents keeps the other's array: erased bytes
    // become 0xFF again.
    sim::Machine m(false);
    sim::PlatformConfig zeros = ErasedPart();
    zeros.flash.contents.assign(0x800000, 0x00);
    sim::Platform kept(m, zeros);
    kept.flash.KeepArrayOf(erased.platform.flash);
    EXPECT_EQ(kept.flash.ByteAt(0x5000), 0x3C);
    EXPECT_EQ(kept.flash.ByteAt(0x5001), 0xFF);
    EXPECT_EQ(kept.flash.ByteAt(0), 0xFF);

    // And the other way: a part keeps one whose array was made a vector.
    erased.platform.flash.Contents()[0x6000] = 0x01;
    Board second;
    second.platform.flash.KeepArrayOf(erased.platform.flash);
    EXPECT_EQ(second.RomByte(0x5000), 0x3C);
    EXPECT_EQ(second.RomByte(0x6000), 0x01);
    EXPECT_EQ(second.RomByte(0x6001), 0xFF);
}

TEST_F(SpiNorTest, ReceivedBytesFollowTheTransmittedOnesAsFarAsTheFifoReaches) {
    // The identification bytes after 126 transmitted ones: two fit.
    const std::vector<uint8_t> filler(126, 0x00);
    EXPECT_EQ(b.Command(0x9F, filler, 3), (std::vector<uint8_t>{0xEF, 0x40}));
    EXPECT_EQ(b.Command(0x9F, {}, 4), (std::vector<uint8_t>{0xEF, 0x40, 0x17, 0x00}));
    // The control word keeps the opcode and clears execute and busy.
    EXPECT_EQ(b.machine.MemRead(kSpi, 4), 0x9Fu);
}

TEST_F(SpiNorTest, ARunOfIdenticalCommandsKeepsEachCommandsTime) {
    b.Command(0x06, {}, 0);
    b.Command(0x20, {0x00, 0x10, 0x00}, 0);  // a 45-ms erase starts
    const size_t from = b.platform.spi.Log().size();
    for (int i = 0; i < 3; ++i)
        b.Command(0x05, {}, 2);
    b.machine.Advance(kLongAfterAnyWrite);
    b.Command(0x05, {}, 2);

    const auto& log = b.platform.spi.Log();
    ASSERT_EQ(log.size(), from + 4);
    for (size_t i = from; i < from + 3; ++i)
        EXPECT_EQ(log[i].received, (std::vector<uint8_t>{0x01, 0x01})) << i;  // busy
    EXPECT_EQ(log[from + 3].received, (std::vector<uint8_t>{0x00, 0x00}));
    // Each command takes its 24 bits at 30 ns a bit and its register accesses.
    EXPECT_LT(log[from].time_ns, log[from + 1].time_ns);
    EXPECT_EQ(log[from + 2].time_ns - log[from + 1].time_ns,
              log[from + 1].time_ns - log[from].time_ns);
    EXPECT_GE(log[from + 3].time_ns - log[from + 2].time_ns, kLongAfterAnyWrite);
    EXPECT_EQ(b.platform.flash.BusyReads(), 3u);
}

TEST_F(SpiNorTest, ControlWordBytesKeepTheirMeaningAtEveryWidth) {
    // The FIFO pointer reset by a byte write of bits 23:16.
    b.machine.MemWrite(kSpi + 2, 1, kFifoReset >> 16);
    b.machine.MemWrite(kSpi + 0x80, 1, 0xAA);
    EXPECT_EQ(b.machine.MemRead(kSpi, 4) & kFifoReset, 0u);  // it takes effect at once
    EXPECT_EQ(Broken(), std::vector<Rule>{});
    // The read mode's high bits in byte 3, changed while the gate is clear.
    b.machine.MemWrite(kSpi + 3, 1, 0x40);
    EXPECT_EQ(Broken(), std::vector<Rule>{Rule::SpiReadModeUngated});
    b.machine.MemWrite(0xFED80169, 1, 0x08);
    b.machine.MemWrite(kSpi, 4, 0x20040000);
    EXPECT_EQ(Broken(), std::vector<Rule>{});
    // The extended index written with its data register in one 16-bit write
    // sets the index only; the data write after it is the index's own.
    b.machine.MemWrite(kSpi + 0x1E, 2, 0x7705);
    b.machine.MemWrite(kSpi + 0x1F, 1, 0x21);
    EXPECT_EQ(b.platform.spi.Extended(5), 0x21);
    EXPECT_EQ(b.machine.MemRead(kSpi + 0x1F, 1), 0x21u);
    EXPECT_EQ(Broken(), std::vector<Rule>{});
}

}  // namespace
}  // namespace kivtest
