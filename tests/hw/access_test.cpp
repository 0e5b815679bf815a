#include "hw/access.h"

#include <gtest/gtest.h>

#include <cstring>

#include "hw/processor.h"
#include "support/machine_fixture.h"

namespace kivtest {
namespace {

using sim::AccessKind;

constexpr uint64_t kMmio = 0xFED80300;
// Configuration register 0x44 of bus 0, device 0x14, function 3.
constexpr uint32_t kPciAddr = 0x00A30044;
// Names the same register as kPciAddr, which packs device and function into the byte 0xA3 = 0x14
// << 3 | 3. In the memory-mapped window 0x14 << 15 is 0xA0000 and 3 << 12 is 0x3000, which with
// 0x44 gives 0xF80A3044.
constexpr uint64_t kPciPhys = 0xF8000000 + (0x14 << 15 | 3 << 12 | 0x44);

class AccessTest : public MachineTest {
  protected:
    AccessTest() {
        platform.pci.AddFunction(0, 0x14, 3);
        machine.PokePort(0x80, 4, 0);
    }
    // Stop codes shown on port 0x80 after a 0xDEAD marker.
    std::vector<uint64_t> StopCodes() const {
        // A port 0x80 write counts only while a marker is pending and uses it up, so ordinary post
        // codes are left out and each marker yields at most one code.
        std::vector<uint64_t> codes;
        bool marker = false;
        for (const auto& e : machine.Trace()) {
            if (e.kind != AccessKind::IoWrite) continue;
            if (e.address == 0xE0 && e.size == 2 && e.value == 0xDEAD) {
                marker = true;
            } else if (e.address == 0x80 && marker) {
                codes.push_back(e.value);
                marker = false;
            }
        }
        return codes;
    }
    // Port and memory accesses other than the stop display on the diagnostic ports.
    std::vector<Access> TargetAccesses() const {
        std::vector<Access> out;
        for (const auto& a : Accesses()) {
            if (a.kind != AccessKind::IoRead && a.kind != AccessKind::IoWrite &&
                a.kind != AccessKind::MemRead && a.kind != AccessKind::MemWrite) {
                continue;
            }
            // The diagnostic ports are dropped by address whatever the value, so this helper
            // cannot be used to look for writes to 0x80 or 0xE0.
            if (a.kind == AccessKind::IoWrite && (a.address == 0xE0 || a.address == 0x80)) continue;
            out.push_back(a);
        }
        return out;
    }
};

// --- width dispatch --------------------------------------------------------

struct Primitive {
    // Gives the primitives one call shape although their argument order differs: MemRead takes the
    // width first, MmioRead the address. The lambdas must stay without captures to convert to the
    // function pointer.
    const char* name;
    AccessKind kind;
    uint64_t address;
    uint32_t stop;  // 0: an unsupported width does nothing at all
    void (*call)(kiv::AccessWidth, uint32_t* buffer);
};

const Primitive kPrimitives[] = {
    {"IoRead", AccessKind::IoRead, 0xCD6, kiv::kStopIoRead,
     [](kiv::AccessWidth w, uint32_t* b) { kiv::IoRead(w, 0xCD6, b); }},
    {"IoWrite", AccessKind::IoWrite, 0xCD6, kiv::kStopIoWrite,
     [](kiv::AccessWidth w, uint32_t* b) { kiv::IoWrite(w, 0xCD6, b); }},
    {"MemRead", AccessKind::MemRead, kMmio, kiv::kStopMemRead,
     [](kiv::AccessWidth w, uint32_t* b) { kiv::MemRead(w, kMmio, b); }},
    {"MemWrite", AccessKind::MemWrite, kMmio, kiv::kStopMemWrite,
     [](kiv::AccessWidth w, uint32_t* b) { kiv::MemWrite(w, kMmio, b); }},
    {"MmioRead", AccessKind::MemRead, kMmio, kiv::kStopMmioRead,
     [](kiv::AccessWidth w, uint32_t* b) { kiv::MmioRead(kMmio, w, b); }},
    {"MmioWrite", AccessKind::MemWrite, kMmio, kiv::kStopMmioWrite,
     [](kiv::AccessWidth w, uint32_t* b) { kiv::MmioWrite(kMmio, w, b); }},
    {"PciRead", AccessKind::MemRead, kPciPhys, 0,
     [](kiv::AccessWidth w, uint32_t* b) { kiv::PciRead(kPciAddr, w, b); }},
};

TEST_F(AccessTest, SixWidthCodesMapToThreeAccessSizes) {
    // The codes are not byte counts: 3 means four bytes, and setting bit 7 does not change the
    // size.
    const struct {
        kiv::AccessWidth code;
        uint8_t bytes;
    } kCodes[] = {{1, 1}, {0x81, 1}, {2, 2}, {0x82, 2}, {3, 4}, {0x83, 4}};
    for (const Primitive& p : kPrimitives) {
        for (const auto& c : kCodes) {
            SCOPED_TRACE(::testing::Message() << p.name << " code 0x" << std::hex << int(c.code));
            const size_t mark = TraceMark();
            uint32_t buffer = 0x11223344;
            p.call(c.code, &buffer);
            const auto accesses = Accesses(mark);
            ASSERT_EQ(accesses.size(), 1u);
            EXPECT_EQ(accesses[0].kind, p.kind);
            EXPECT_EQ(accesses[0].address, p.address);
            EXPECT_EQ(accesses[0].size, c.bytes);
            if (p.kind == AccessKind::IoWrite || p.kind == AccessKind::MemWrite) {
                // Four bytes are handled apart because shifting a 32-bit 1 by 32 is undefined. For
                // two bytes the mask is (1 << 16) - 1 = 0xFFFF, so the value expected is 0x3344.
                const uint64_t mask = c.bytes == 4 ? 0xFFFFFFFF : (1u << (8 * c.bytes)) - 1;
                EXPECT_EQ(accesses[0].value, 0x11223344 & mask);
            }
        }
    }
}

TEST_F(AccessTest, ReadsFillOnlyTheirWidthOfTheBuffer) {
    machine.Poke(kMmio, 4, 0xA1B2C3D4);
    // All ones make a stray write visible: a 16-bit read of 0xA1B2C3D4 replaces the low half with
    // 0xC3D4 and must keep 0xFFFF above it.
    uint32_t buffer = 0xFFFFFFFF;
    kiv::MemRead(kiv::kWidth16, kMmio, &buffer);
    EXPECT_EQ(buffer, 0xFFFFC3D4u);
    buffer = 0;
    kiv::MmioRead(kMmio, 0x81, &buffer);
    EXPECT_EQ(buffer, 0xD4u);
}

TEST_F(AccessTest, UnsupportedWidthStopsWithThePrimitivesCodeAndMakesNoAccess) {
    // With the bypass on, a stop returns to its caller, so the loops can try every primitive and
    // code in one run.
    machine.SetStopBypass(1);
    for (const Primitive& p : kPrimitives) {
        // These lie around the valid codes. 0x41 has the low bits of code 1 plus bit 6, so a check
        // that looked at the low bits alone would wrongly accept it.
        for (kiv::AccessWidth code : {0x00, 0x04, 0x80, 0x84, 0x41, 0xFF}) {
            SCOPED_TRACE(::testing::Message() << p.name << " code 0x" << std::hex << int(code));
            const size_t mark = TraceMark();
            uint32_t buffer = 0x5A5A5A5A;
            p.call(static_cast<kiv::AccessWidth>(code), &buffer);
            EXPECT_EQ(buffer, 0x5A5A5A5Au);
            auto accesses = Accesses(mark);
            if (p.stop == 0) {
                EXPECT_TRUE(accesses.empty());
                continue;
            }
            ASSERT_EQ(accesses.size(), 3u);
            EXPECT_EQ(accesses[0], IoW(0xE0, 2, 0xDEAD));
            EXPECT_EQ(accesses[1], IoW(0x80, 4, p.stop));
            EXPECT_EQ(accesses[2].kind, AccessKind::Cpuid);  // the bypass query
        }
    }
}

TEST_F(AccessTest, UnsupportedWidthWithoutBypassHaltsShowingTheCode) {
    uint32_t buffer = 0;
    // Width 4 is not the code for four bytes, which is 3, so the call stops before it touches the
    // register.
    const sim::Outcome outcome = Run([&] { kiv::MmioWrite(kMmio, 4, &buffer); });
    EXPECT_EQ(outcome.kind, sim::OutcomeKind::Halted);
    EXPECT_EQ(outcome.code, kiv::kStopMmioWrite);
    EXPECT_TRUE(TargetAccesses().empty());
}

TEST_F(AccessTest, MemRmwWithBadWidthStopsAtEachStepAndLeavesTheRegister) {
    machine.SetStopBypass(1);
    machine.Poke(kMmio, 4, 0x12345678);
    const uint32_t set = 0xFF, clear = 0xFF00;
    kiv::MemRmw(0, kMmio, &set, &clear);
    // Loading the masks, reading and writing each check the width themselves, so one call shows
    // three codes once stops return.
    EXPECT_EQ(StopCodes(),
              (std::vector<uint64_t>{kiv::kStopMaskLoad, kiv::kStopMemRead, kiv::kStopMemWrite}));
    EXPECT_TRUE(TargetAccesses().empty());
    EXPECT_EQ(machine.Peek(kMmio, 4), 0x12345678u);
}

TEST_F(AccessTest, MemRmwLoadsMasksAtTheWidthAndClearsThenSets) {
    machine.Poke(kMmio, 4, 0x12345678);
    const uint32_t set = 0xFFFF0001, clear = 0xFFFF00F0;  // upper halves ignored at 16 bits
    // The clear mask names the bits to remove. At 16 bits the masks shrink to 0x0001 and 0x00F0:
    // 0x5678 & ~0x00F0 is 0x5608, and setting bit 0 gives 0x5609.
    kiv::MemRmw(kiv::kWidth16, kMmio, &set, &clear);
    EXPECT_EQ(Accesses(), (std::vector<Access>{MemR(kMmio, 2, 0x5678), MemW(kMmio, 2, 0x5609)}));
    EXPECT_EQ(machine.Peek(kMmio, 4), 0x12345609u);
}

TEST_F(AccessTest, MmioRmwReadsWritesAndReadsBackOnce) {
    machine.Poke(kMmio, 4, 0xAABBCCDD);
    // Here the first mask names the bits to keep, the opposite of MemRmw's clear mask. The third
    // access expected below is the read-back after the write.
    kiv::MmioRmw(kMmio, kiv::kWidth8, 0xFFFFFF0F, 0x00000102);
    // (0xDD & 0x0F) | 0x02; only the low byte of the work word reaches the register.
    EXPECT_EQ(Accesses(), (std::vector<Access>{MemR(kMmio, 1, 0xDD), MemW(kMmio, 1, 0x0F),
                                               MemR(kMmio, 1, 0x0F)}));
    EXPECT_EQ(machine.Peek(kMmio, 4), 0xAABBCC0Fu);
}

TEST_F(AccessTest, MmioRmwWithBadWidthStopsForEachStep) {
    machine.SetStopBypass(1);
    kiv::MmioRmw(kMmio, 0x80, 0, 1);
    EXPECT_EQ(StopCodes(),
              (std::vector<uint64_t>{kiv::kStopMmioRead, kiv::kStopMmioWrite, kiv::kStopMmioRead}));
    EXPECT_TRUE(TargetAccesses().empty());
}

// --- PCI configuration space ----------------------------------------------

TEST_F(AccessTest, PciAddressIgnoresBits15To12) {
    machine.Poke(kPciPhys, 4, 0xCAFEF00D);
    uint32_t a = 0, b = 0;
    kiv::PciRead(kPciAddr, kiv::kWidth32, &a);
    // A register offset within a function has 12 bits. If bits 15 to 12 got through, they would
    // land on the function and device bits of the physical address.
    kiv::PciRead(kPciAddr | 0xF000, kiv::kWidth32, &b);
    EXPECT_EQ(a, 0xCAFEF00Du);
    EXPECT_EQ(b, a);
    EXPECT_EQ(Accesses(),
              (std::vector<Access>{MemR(kPciPhys, 4, 0xCAFEF00D), MemR(kPciPhys, 4, 0xCAFEF00D)}));
}

TEST_F(AccessTest, PciRmwTruncatesMasksToTheWidth) {
    machine.Poke(kPciPhys, 4, 0x11223344);
    kiv::PciRmw(kPciAddr, kiv::kWidth8, 0xFFFFFF0F, 0xFFFFFF50);
    // 0x44 & 0x0F is 0x04, and 0x50 makes it 0x54. Unlike MmioRmw, there is no read-back.
    EXPECT_EQ(Accesses(), (std::vector<Access>{MemR(kPciPhys, 1, 0x44), MemW(kPciPhys, 1, 0x54)}));
    EXPECT_EQ(machine.Peek(kPciPhys, 4), 0x11223354u);
    // At 16 bits 0x3354 & 0xFF00 is 0x3300, and bit 0 makes it 0x3301; the upper half stays
    // 0x1122.
    kiv::PciRmw(kPciAddr, 0x82, 0x0000FF00, 0x00000001);
    EXPECT_EQ(machine.Peek(kPciPhys, 4), 0x11223301u);
}

TEST_F(AccessTest, PciRmwWithBadWidthStopsOnceAndTouchesNothing) {
    machine.SetStopBypass(1);
    kiv::PciRmw(kPciAddr, 5, 0, 0xFF);
    // Only the mask load reports the width; the PCI accesses after it stay silent, so one code
    // appears where MemRmw shows three.
    EXPECT_EQ(StopCodes(), (std::vector<uint64_t>{kiv::kStopMaskLoad}));
    EXPECT_TRUE(TargetAccesses().empty());
}

TEST_F(AccessTest, WindowAccessorsReturnTheValueWritten) {
    const uint64_t off = kiv::PciWindowOffset(0, 0x14, 3, 0x44);
    EXPECT_EQ(kiv::PciWindowWrite32(off, 0xDEADBEEF), 0xDEADBEEFu);
    // Each step builds on the last: 0xBEEF & 0x00FF | 0x1200 is 0x12EF, then 0xDEAD12EF &
    // 0xFFFF0000 | 5 is 0xDEAD0005.
    EXPECT_EQ(kiv::PciWindowRmw16(off, 0x00FF, 0x1200), 0x12EFu);
    EXPECT_EQ(kiv::PciWindowRmw32(off, 0xFFFF0000, 0x5), 0xDEAD0005u);
    EXPECT_EQ(kiv::PciWindowRead16(off + 2), 0xDEADu);
}

// --- SMN -------------------------------------------------------------------

TEST_F(AccessTest, SmnThirtyTwoBitGoesThroughTheBusesHostBridge) {
    platform.pci.AddHostBridge(2);
    platform.pci.SetSmn(2, 0x13B10030, 0x0000F0F0);
    uint32_t value = 0;
    kiv::SmnRead(2, 0x13B10030, &value);
    EXPECT_EQ(value, 0x0000F0F0u);
    // 0xF0F0 & 0xFFFF00FF is 0x00F0, and the set bits make it 0x000100F0.
    kiv::SmnRmw(2, 0x13B10030, 0xFFFF00FF, 0x00010000);
    EXPECT_EQ(platform.pci.Smn(2, 0x13B10030), 0x000100F0u);
    EXPECT_EQ(platform.pci.Smn(0, 0x13B10030), 0u);  // the first die is untouched
    // The index and data pair of bus 2 lies at 0xF82000B8 and 0xF82000BC. The index selects the
    // register that the data port shows, so it has to be written before the data access.
    const uint64_t index = 0xF8000000 + (2 << 20) + 0xB8, data = index + 4;
    EXPECT_EQ(Accesses(),
              (std::vector<Access>{MemW(index, 4, 0x13B10030), MemR(data, 4, 0x0000F0F0),
                                   // read-modify-write: the index is written twice
                                   MemW(index, 4, 0x13B10030), MemR(data, 4, 0x0000F0F0),
                                   MemW(index, 4, 0x13B10030), MemW(data, 4, 0x000100F0)}));
}

TEST_F(AccessTest, SmnByteAccessUsesTheAlignedIndexAndTheByteLane) {
    // The SATA enclosure-message buffer, written as the SATA task does: with
    // the controller's write unlock set.
    platform.pci.SetSmn(0, 0x3101800, 1);
    platform.pci.SetSmn(0, 0x3101504, 0xA1B2C3D4);
    uint8_t byte = 0;
    // Address 0x3101507 splits into the aligned index 0x3101504 and lane 3, so the byte is read at
    // offset 0xBC + 3 = 0xBF and is the top one, 0xA1.
    kiv::SmnRead8(0, 0x3101507, &byte);
    EXPECT_EQ(byte, 0xA1);
    EXPECT_EQ(Accesses(),
              (std::vector<Access>{MemW(0xF80000B8, 4, 0x3101504), MemR(0xF80000BF, 1, 0xA1)}));
    // Lane 1 holds 0xC3: 0xC3 & 0x0F | 0x50 is 0x53, and the other three lanes keep their values.
    kiv::SmnRmw8(0, 0x3101505, 0x0F, 0x50);
    EXPECT_EQ(platform.pci.Smn(0, 0x3101504), 0xA1B253D4u);
    const uint8_t lane = 0x77;
    kiv::SmnWrite8(0, 0x3101506, &lane);
    EXPECT_EQ(platform.pci.Smn(0, 0x3101504), 0xA17753D4u);
}

// --- register tables -------------------------------------------------------

TEST_F(AccessTest, AcpiMmioTableAppliesEntriesUpToBlock29) {
    machine.Poke(0xFED81C10, 1, 0xF0);
    machine.Poke(0xFED80D20, 1, 0x33);
    // After four signature bytes come entries of block, register, keep mask and set bits. The
    // address is 0xFED80000 + block * 0x100 + register: block 0x1C, register 0x10 is 0xFED81C10,
    // where 0xF0 & 0x0F | 0x01 leaves 0x01.
    const uint8_t table[] = {0x00, 0x00, 0xB0, 0xAC, 0x1C, 0x10, 0x0F, 0x01,  // block 28 is applied
                             0x0D, 0x20, 0xF0, 0x0C,  // (0x33 & 0xF0) | 0x0C
                             0x1D, 0x00, 0x00, 0xFF,  // block 29 ends the table
                             0x0D, 0x21, 0x00, 0xFF};
    kiv::AcpiMmioTableProgram(table);
    EXPECT_EQ(machine.Peek(0xFED81C10, 1), 0x01u);
    EXPECT_EQ(machine.Peek(0xFED80D20, 1), 0x3Cu);
    EXPECT_EQ(machine.Peek(0xFED80D21, 1), 0x00u);
    EXPECT_EQ(Accesses(),
              (std::vector<Access>{MemR(0xFED81C10, 1, 0xF0), MemW(0xFED81C10, 1, 0x01),
                                   MemR(0xFED80D20, 1, 0x33), MemW(0xFED80D20, 1, 0x3C)}));
}

TEST_F(AccessTest, AcpiMmioTableWithoutSignatureOrPointerDoesNothing) {
    // The last two signature bytes are swapped. The entry behind them is a valid one, so it would
    // show up as accesses if the signature were not checked.
    const uint8_t unsigned_table[] = {0x00, 0x00, 0xAC, 0xB0, 0x0D, 0x20,
                                      0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    kiv::AcpiMmioTableProgram(unsigned_table);
    kiv::AcpiMmioTableProgram(nullptr);
    EXPECT_TRUE(Accesses().empty());
}

// The signature is all four bytes 00 00 B0 AC: a table wrong in any one of
// them, the last included, is not applied.
TEST_F(AccessTest, AcpiMmioTableWithOneSignatureByteWrongDoesNothing) {
    machine.Poke(0xFED80D20, 1, 0x00);
    for (size_t wrong = 0; wrong < 4; ++wrong) {
        SCOPED_TRACE(wrong);
        uint8_t table[] = {0x00, 0x00, 0xB0, 0xAC, 0x0D, 0x20, 0x00, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF};
        table[wrong] ^= 0x01;
        kiv::AcpiMmioTableProgram(table);
        EXPECT_TRUE(Accesses().empty());
        EXPECT_EQ(machine.Peek(0xFED80D20, 1), 0x00u);
    }
    const uint8_t table[] = {0x00, 0x00, 0xB0, 0xAC, 0x0D, 0x20,
                             0x00, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF};
    kiv::AcpiMmioTableProgram(table);
    EXPECT_EQ(machine.Peek(0xFED80D20, 1), 0x5Au);  // the same rows under the right signature
}

TEST_F(AccessTest, PciTableFollowsHeadersAndMarkers) {
    platform.pci.AddFunction(0, 0x14, 0);
    platform.pci.AddFunction(1, 0x08, 2);
    const uint64_t a = 0xF8000000 + (0x14 << 15 | 0 << 12),
                   b = 0xF8000000 + (1 << 20 | 0x08 << 15 | 2 << 12);
    machine.Poke(a + 0x40, 1, 0xFF);
    // Units are three bytes long. A header holds the bus and the device and function byte, 0x42
    // being 8 << 3 | 2; a register unit holds offset, keep mask and set bits. The unit after a
    // marker is read as a header even when the count is used up, so the array must extend past its
    // final marker.
    const uint8_t table[] = {
        0x00, 0xA0, 0x00,  // header: bus 0, device 0x14 function 0
        0x40, 0x0F, 0x20,  // register 0x40
        0x41, 0x00, 0x07,  // register 0x41
        0xFF, 0xFF, 0xFF,  // marker
        0x01, 0x42, 0x99,  // header: bus 1, device 8 function 2 (third byte skipped)
        0x10, 0x00, 0xAB,  // register 0x10
        0xFF, 0xFF, 0xFF,  // final marker, counted
        0x00, 0x00, 0x00,  // the unit read as a header after the final marker
    };
    // Two headers, three register units and two markers make 7; the trailing unit is not counted.
    kiv::PciTableProgram(table, 7);
    EXPECT_EQ(machine.Peek(a + 0x40, 1), 0x2Fu);
    EXPECT_EQ(machine.Peek(a + 0x41, 1), 0x07u);
    EXPECT_EQ(machine.Peek(b + 0x10, 1), 0xABu);
    EXPECT_EQ(Accesses().size(), 6u);  // three read-modify-writes and nothing else
}

TEST_F(AccessTest, PciTableCountEndingAfterAMarkerAppliesNothingMore) {
    platform.pci.AddFunction(0, 0x14, 0);
    const uint8_t table[] = {0x00, 0xA0, 0x00, 0x40, 0x00, 0x01, 0xFF, 0xFF,
                             0xFF, 0x00, 0xA0, 0x00, 0x41, 0x00, 0x02};
    // Count 3: header, one register, the marker; the marker's header is read
    // but the register unit after it is not applied.
    kiv::PciTableProgram(table, 3);
    EXPECT_EQ(Accesses().size(), 2u);
    EXPECT_EQ(machine.Peek(0xF8000000 + (0x14 << 15) + 0x41, 1), 0u);
}

TEST_F(AccessTest, PciTableWithCountZeroOrOneDoesNothing) {
    const uint8_t table[] = {0x00, 0xA0, 0x00, 0x40, 0x00, 0x01};
    kiv::PciTableProgram(table, 0);
    // A count of 1 covers just the header, which causes no access by itself.
    kiv::PciTableProgram(table, 1);
    EXPECT_TRUE(Accesses().empty());
}

// --- MemCopy ---------------------------------------------------------------

TEST(MemCopy, HandlesOverlapInBothDirections) {
    // Offsets into one buffer: moving 0 to 1 needs a copy that starts at the end, moving 1 to 0
    // one that starts at the front. The 13-byte cases do not overlap, and the last two cover an
    // identical place and a zero length.
    struct Case {
        int dst, src, len;
    } cases[] = {{1, 0, 12}, {0, 1, 12}, {0, 16, 13}, {16, 0, 13}, {5, 5, 8}, {3, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "dst " << c.dst << " src " << c.src << " len " << c.len);
        uint8_t buffer[40], expected[40];
        for (int i = 0; i < 40; ++i)
            buffer[i] = static_cast<uint8_t>(i + 1);
        // memmove on a second copy serves as the reference. Comparing all 40 bytes also catches
        // writes past the range, whose furthest end is 16 + 13 = 29.
        std::memcpy(expected, buffer, sizeof buffer);
        std::memmove(expected + c.dst, expected + c.src, c.len);
        EXPECT_EQ(kiv::MemCopy(buffer + c.dst, buffer + c.src, c.len), buffer + c.dst);
        EXPECT_EQ(0, std::memcmp(buffer, expected, sizeof buffer));
    }
}

}  // namespace
}  // namespace kivtest
