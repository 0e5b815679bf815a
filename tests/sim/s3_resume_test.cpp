// The S3 resume of a booted board: the platform back at power-on with the
// RAM and the flash array the boot left, and a boot script replayed as a PI
// executor replays it, its accesses seen by the machine like the driver's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/s3_resume.h"
#include "uefi/s3_save_state.h"

namespace kivtest {
namespace {

namespace efi = kiv::efi;

// A boot-script PCI address: register 7:0, function 15:8, device 23:16, bus
// 31:24, an extended register in 63:32 that replaces bits 7:0. The window
// offset is bus << 20 | device << 15 | function << 12 | register.
TEST(S3Resume, BootScriptPciAddressesNameTheirWindowOffset) {
    const struct {
        uint64_t address;
        uint32_t bus, device, function, reg;
        bool in_window;
        uint64_t offset;
    } cases[] = {
        {0x00080118, 0, 8, 1, 0x18, true, 0x41018},           // 8 << 15 | 1 << 12 | 0x18
        {0x00070118, 0, 7, 1, 0x18, true, 0x39018},           // 7 << 15 | 1 << 12 | 0x18
        {0x00080218, 0, 8, 2, 0x18, true, 0x42018},           // 8 << 15 | 2 << 12 | 0x18
        {0x3F1F07FC, 0x3F, 0x1F, 7, 0xFC, true, 0x3FFF0FC},   // bus 63, device 31, function 7
        {0x0000010000080118, 0, 8, 1, 0x100, true, 0x41100},  // extended register 0x100
        {0x00200000, 0, 0x20, 0, 0, false, 0},                // device 32
        {0x00000800, 0, 0, 8, 0, false, 0},                   // function 8
        {0x0000100000000000, 0, 0, 0, 0x1000, false, 0},      // register 0x1000
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const sim::BootScriptPciAddress at = sim::BootScriptPciAddress::Decode(c.address);
        EXPECT_EQ(at.bus, c.bus);
        EXPECT_EQ(at.device, c.device);
        EXPECT_EQ(at.function, c.function);
        EXPECT_EQ(at.reg, c.reg);
        EXPECT_EQ(at.InWindowForm(), c.in_window);
        if (c.in_window) {
            EXPECT_EQ(at.WindowOffset(), c.offset);
        }
    }
}

class S3ResumeTest : public ::testing::Test {
  protected:
    S3ResumeTest() : booted(sim::DefaultBoard()) {
        result = booted.Boot();
        EXPECT_EQ(result.outcome.kind, sim::OutcomeKind::Returned);
    }
    sim::BoardPlatform booted;
    sim::BootResult result;
};

TEST_F(S3ResumeTest, RegistersComeBackAtPowerOnAndRamIsKept) {
    sim::Machine& before = booted.sim->machine;
    // The boot turned the HPET table's signature into "HPET" in RAM and
    // wrote the power-management block's first word (env/acpi); it left the
    // configuration record in pool memory, its address in 0xFED80608.
    const uint64_t record = before.Peek(0xFED80608, 4);
    ASSERT_EQ(before.Peek(0x3FF01200, 4), 0x54455048u);  // "HPET"
    ASSERT_EQ(before.Peek(0xFED80300, 4), 0x00040040u);
    ASSERT_NE(record, 0u);
    const uint64_t record_word = before.Peek(record, 8);
    // Flash is non-volatile: a byte programmed before the suspend is there after it.
    const uint8_t programmed = 0x5A;
    booted.sim->platform.flash.Place(0x1000, &programmed, 1);

    std::string why;
    const auto resumed = sim::Resume(booted, result, &why);
    ASSERT_NE(resumed, nullptr) << why;
    sim::Machine& after = resumed->machine;
    EXPECT_EQ(after.Peek(0x3FF01200, 4), 0x54455048u);
    EXPECT_EQ(after.Peek(record, 8), record_word);
    EXPECT_EQ(after.Peek(0xFED80300, 4), 0u);  // the default board's power-on value
    EXPECT_EQ(after.Peek(0xFED80608, 4), 0u);
    EXPECT_EQ(resumed->platform.flash.ByteAt(0x1000), 0x5A);
    // The board's own power-on values are back: the bridges' identities.
    EXPECT_EQ(after.Peek(0xF8041000, 4), 0x14541022u);
    EXPECT_EQ(after.Peek(0xF8039000, 4), 0x14541022u);
    EXPECT_EQ(after.AccessCount(), 0u);  // nothing ran on it yet
}

TEST_F(S3ResumeTest, NoResumeAfterARunThatEnded) {
    sim::BootResult halted = result;
    halted.outcome = sim::Outcome{sim::OutcomeKind::Halted, 0, 0x70186, 0, 0, "fatal stop"};
    std::string why;
    EXPECT_EQ(sim::Resume(booted, halted, &why), nullptr);
    EXPECT_EQ(why, "the run had ended (fatal stop); the platform never suspended");
}

sim::S3Entry Io(uint64_t width, uint64_t port, std::vector<uint8_t> data, uint64_t count = 1) {
    return sim::S3Entry{efi::kBootScriptIoWrite, width, port, count, std::move(data), 0};
}

sim::S3Entry Pci(uint64_t address, uint32_t value) {
    std::vector<uint8_t> data(4);
    std::memcpy(data.data(), &value, 4);
    return sim::S3Entry{efi::kBootScriptPciConfigWrite, 2, address, 1, data, 0};
}

sim::S3Entry Rmw(uint64_t address, uint32_t data, uint32_t mask) {
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &data, 4);
    return sim::S3Entry{efi::kBootScriptMemReadWrite, 2, address, 1, bytes, mask};
}

// What the executor does with every kind of entry, in order; what it cannot
// replay it names, and an access that resets the platform ends the replay.
TEST_F(S3ResumeTest, TheExecutorReplaysInOrderSkipsWhatItCannotAndStopsAtAReset) {
    auto resumed = sim::Resume(booted, result, nullptr);
    ASSERT_NE(resumed, nullptr);
    const std::vector<sim::S3Entry> script = {
        Io(0, 0xB2, {0x11, 0x22}, 2),     // 1: two bytes, to 0xB2 and 0xB3
        Io(7, 0xB2, {0x33}),              // 2: a FIFO width
        Pci(0x00200018, 1),               // 3: device 32
        Rmw(0xF0000000, 0x1, 0xFF),       // 4: open bus: a stray read and a stray write
        Io(2, 0xCDC, {0x01, 0, 0, 0}),    // 5: bridge data without an index: a broken rule
        sim::S3Entry{9, 0, 0, 0, {}, 0},  // 6: an opcode the executor does not know
        Pci(0x00080118, 0x00393900),      // 7: 00:08.1 register 0x18
        Io(0, 0xCF9, {0x0E}),             // 8: a full reset
        Io(0, 0xB2, {0x44}),              // 9: never reached
    };
    const sim::ResumeResult r = resumed->Replay(script);
    // 1, 4, 5 and 7 ran; 8 reset the platform before it was done.
    EXPECT_EQ(r.entries, 4u);
    EXPECT_EQ(r.skipped, (std::vector<std::string>{
                             "entry 2: width code 7 is not replayed",
                             "entry 3: PCI address 0x200018 lies outside the configuration window",
                             "entry 6: opcode 9 is not replayed"}));
    EXPECT_EQ(r.outcome.kind, sim::OutcomeKind::Reset);
    const struct {
        size_t entry;
        sim::AccessKind kind;
        uint64_t address;
        unsigned bytes;
        uint64_t value;
        bool stray;
    } want[] = {
        {1, sim::AccessKind::IoWrite, 0xB2, 1, 0x11, false},
        {1, sim::AccessKind::IoWrite, 0xB3, 1, 0x22, false},
        {4, sim::AccessKind::MemRead, 0xF0000000, 4, 0xFFFFFFFF, true},
        {4, sim::AccessKind::MemWrite, 0xF0000000, 4, 0xFF, true},  // (0xFFFFFFFF & 0xFF) | 1
        {5, sim::AccessKind::IoWrite, 0xCDC, 4, 0x01, false},
        {7, sim::AccessKind::MemWrite, 0xF8041018, 4, 0x00393900, false},
        {8, sim::AccessKind::IoWrite, 0xCF9, 1, 0x0E, false},
    };
    ASSERT_EQ(r.accesses.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        const sim::TraceEntry& e = r.accesses[i].access;
        EXPECT_EQ(r.accesses[i].entry, want[i].entry);
        EXPECT_EQ(e.kind, want[i].kind);
        EXPECT_EQ(e.address, want[i].address);
        EXPECT_EQ(e.size, want[i].bytes);
        EXPECT_EQ(e.value, want[i].value);
        EXPECT_EQ(e.stray, want[i].stray);
        EXPECT_EQ(resumed->machine.ContextNames()[e.context], "resume");
    }
    sim::Machine& m = resumed->machine;
    EXPECT_EQ(m.Strays().size(), 2u);
    ASSERT_EQ(m.ViolationCount(), 1u);
    EXPECT_EQ(m.Violations()[0].rule, sim::Rule::BridgeDataWithoutIndex);
    EXPECT_EQ(m.PeekPort(0xB2, 1), 0x11u);
    EXPECT_EQ(m.PeekPort(0xB3, 1), 0x22u);
    EXPECT_EQ(resumed->platform.pci.ConfigRead(0, 8, 1, 0x18, 4), 0x00393900u);
}

}  // namespace
}  // namespace kivtest
