/*
 * Checks the debug output code by the hardware accesses it makes on the simulated machine: their
 * order, size and value, or that there are none. A test first brings registers, the serial port or
 * a debugger buffer into a starting state, then hands a library call to the fixture, which cuts
 * that call's part out of the machine's trace for comparison. The settings are template arguments,
 * so levels 1 and 2 and a memory-mapped port are tested next to the library's plain functions.
 */
#include "lib/debug_output.h"

#include <gtest/gtest.h>

#include <cstring>

#include "firmware/hob_list.h"
#include "kiv/guids.h"
#include "support/boot_fixture.h"
#include "support/machine_fixture.h"

namespace kivtest {
namespace {

namespace efi = kiv::efi;
using sim::AccessKind;

using Level1 = kiv::DebugOutput<kiv::DebugSettings{1, 0x80, 0x3F8}>;
using Level2 = kiv::DebugOutput<kiv::DebugSettings{2, 0x80, 0x3F8}>;
using Level1Mmio = kiv::DebugOutput<kiv::DebugSettings{1, 0x80, 0xFE000000}>;

class DebugOutputTest : public BootTest {
  protected:
    DebugOutputTest() { AttachDriverGlobals(); }
    // Runs library code on the machine and returns the accesses it made.
    std::vector<Access> Run(const std::function<void()>& body) {
        // The trace keeps growing through a test; starting at its present length leaves out the
        // accesses of setup and of earlier runs.
        const size_t from = sim.machine.Trace().size();
        Later(body);
        std::vector<Access> out;
        for (size_t i = from; i < sim.machine.Trace().size(); ++i) {
            const auto& e = sim.machine.Trace()[i];
            // Service calls are dropped so that expected lists name hardware accesses alone. The
            // entry's extra field is not copied; tests that need it read the last trace entry.
            if (e.kind != AccessKind::Service) out.push_back({e.kind, e.address, e.size, e.value});
        }
        return out;
    }
    static size_t Count(const std::vector<Access>& accesses, AccessKind kind) {
        size_t n = 0;
        for (const auto& a : accesses)
            n += a.kind == kind;
        return n;
    }
    // Sets the state that level one's init would otherwise write. In DR7, 0x2000420 is bit 5
    // (breakpoint 2 enabled globally), bit 25 (break on I/O) and the fixed bit 10; I/O breakpoints
    // also need CR4 bit 3, the 0x8.
    void Arm() {
        sim.machine.SetMsr(kiv::kMsrDebugControl, 1);
        sim.machine.WriteDr(7, 0x2000420);
        sim.machine.WriteDr(2, 0x99CC);
        sim.machine.WriteCr4(0x8);
    }
    // Puts a debugger buffer on the heap list the way another driver would.
    uint8_t* DebuggerBuffer(uint16_t capacity, uint16_t fill, uint8_t allowed, uint8_t buffered) {
        // A 513-byte header, then the text area. The header holds the signature at 0, capacity at
        // 6, fill count at 8, the output-allowed flag at 10, the buffered flag at 18 and the query
        // value at 24.
        std::vector<uint8_t> contents(513 + capacity, 0);
        const uint32_t signature = 0xDB1099CC;
        std::memcpy(&contents[0], &signature, 4);
        std::memcpy(&contents[6], &capacity, 2);
        std::memcpy(&contents[8], &fill, 2);
        contents[10] = allowed;
        contents[18] = buffered;
        const uint64_t query = 0x1122334455667788;
        std::memcpy(&contents[24], &query, 8);
        sim::HobListBuilder hobs;
        hobs.AddGuidHob(efi::kHeapHandOverHobGuid, sim::HeapHandOverData(0xA019, 0, 1, contents));
        hobs.Install(sim.firmware);
        Later([&] { kiv::HeapInit(sim.image_handle, sim.firmware.SystemTable()); });
        // With DR3 at 0 a debugger write signals directly without using the buffer, so it has to
        // be nonzero here.
        sim.machine.WriteDr(3, 1);
        // Points into the imported block, not the local vector, so a test can flip a flag in place
        // between two calls.
        return kiv::HeapBlockContents(kiv::HeapBufferFind(0xA019));
    }
};

TEST_F(DebugOutputTest, LevelZeroTouchesNoHardware) {
    Arm();
    // Empty means not even a read: on the same armed state, level one still reads the MSR once.
    EXPECT_TRUE(Run([] { EXPECT_EQ(kiv::DebugOutputInit(), efi::kSuccess); }).empty());
    // And in a whole boot: no debug register, CR4, MSR 0xC001100A or serial access.
    sim::SimPlatform fresh;
    sim::Boot(fresh);
    for (const auto& e : fresh.machine.Trace()) {
        EXPECT_NE(e.kind, AccessKind::DrRead);
        EXPECT_NE(e.kind, AccessKind::DrWrite);
        EXPECT_NE(e.kind, AccessKind::Cr4Read);
        EXPECT_NE(e.kind, AccessKind::Cr4Write);
        if (e.kind == AccessKind::Rdmsr || e.kind == AccessKind::Wrmsr) {
            EXPECT_NE(e.address, kiv::kMsrDebugControl);
        }
        if (e.kind == AccessKind::IoRead || e.kind == AccessKind::IoWrite) {
            EXPECT_FALSE(e.address >= 0x3F8 && e.address < 0x400) << std::hex << e.address;
        }
    }
}

TEST_F(DebugOutputTest, LevelOneArmsTheBreakpointInOrder) {
    // A bit the init has no business with, to show that it survives: 0x20 | 0x8 gives the 0x28
    // expected below.
    sim.machine.WriteCr4(0x20);
    const auto accesses = Run([] { Level1::DebugOutputInit(); });
    std::vector<Access> writes;
    for (const auto& a : accesses) {
        if (a.kind == AccessKind::Wrmsr || a.kind == AccessKind::DrWrite ||
            a.kind == AccessKind::Cr4Write) {
            writes.push_back(a);
        }
    }
    // DR2 gets the port before DR7 enables the breakpoint, so it is not live on an old address in
    // between.
    EXPECT_EQ(writes, (std::vector<Access>{{AccessKind::Wrmsr, 0xC001100A, 8, 1},
                                           {AccessKind::DrWrite, 2, 8, 0x99CC},
                                           {AccessKind::DrWrite, 7, 8, 0x2000420},
                                           {AccessKind::Cr4Write, 4, 8, 0x28}}));
}

TEST_F(DebugOutputTest, LevelOneWithEverythingArmedWritesNothing) {
    Arm();
    const auto accesses = Run([] { Level1::DebugOutputInit(); });
    EXPECT_EQ(Count(accesses, AccessKind::Wrmsr), 0u);
    EXPECT_EQ(Count(accesses, AccessKind::DrWrite), 0u);
    EXPECT_EQ(Count(accesses, AccessKind::Cr4Write), 0u);
    EXPECT_EQ(Count(accesses, AccessKind::Rdmsr), 1u);  // the armed test ran
}

TEST_F(DebugOutputTest, LevelTwoNeedsDr2SetForTheDebugger) {
    bool supported = true;
    Run([&] { supported = Level2::DebuggerSupported(); });
    EXPECT_FALSE(supported);
    sim.machine.WriteDr(2, 0x99CC);
    Run([&] { supported = Level2::DebuggerSupported(); });
    EXPECT_TRUE(supported);
}

TEST_F(DebugOutputTest, SerialIsSupportedOnlyWithCarrierAndDataSetReady) {
    const struct {
        uint8_t modem;
        bool supported;
    } cases[] = {{0xB0, true}, {0x30, true}, {0x10, false}, {0x20, false}, {0xFF, false}};
    // Bits 4 and 5 (0x30), clear to send and data set ready on a 16550, have to be set together:
    // 0x10 or 0x20 alone is refused, and bit 7 in 0xB0 changes nothing. 0xFF has both bits but is
    // what an absent port reads as, so it is refused.
    for (const auto& c : cases) {
        sim.platform.serial.SetModemStatus(c.modem);
        bool supported = !c.supported;
        Run([&] { supported = Level1::SerialSupported(); });
        EXPECT_EQ(supported, c.supported) << std::hex << int(c.modem);
    }
}

TEST_F(DebugOutputTest, SerialSendsCarriageReturnBeforeLineFeed) {
    const uint8_t text[] = {0x61, 0x0A, 0x62};
    Run([&] { Level1::SerialWrite(text, sizeof text); });
    EXPECT_EQ(sim.platform.serial.Sent(), (std::vector<uint8_t>{0x61, 0x0D, 0x0A, 0x62}));
}

TEST_F(DebugOutputTest, SerialDropsAByteAfter2000BusyPolls) {
    sim.platform.serial.SetBusyReads(1u << 30);
    bool sent = true;
    const auto accesses = Run([&] { sent = Level1::SerialPutByte(0x41); });
    EXPECT_FALSE(sent);
    EXPECT_EQ(accesses.size(), 2000u);
    // The line status register is at 0x3F8 + 5. In 0x40 bit 5 is clear, so the holding register is
    // not empty and the poll goes on until the limit.
    EXPECT_EQ(accesses.front(), IoR(0x3FD, 1, 0x40));
    EXPECT_TRUE(sim.platform.serial.Sent().empty());
}

TEST_F(DebugOutputTest, MemoryMappedSerialRegistersAreFourBytesApart) {
    // An absent memory-mapped UART: its registers read 0xFF.
    sim.machine.MapDevice(0xFE000000, 0x100, "absent-uart",
                          &sim.machine.Own<sim::RegisterBlock>(0x100, 0xFF));
    const auto accesses = Run([] { Level1Mmio::SerialSupported(); });
    ASSERT_EQ(accesses.size(), 1u);
    // Modem status is register 6, and 6 * 4 = 0x18 past the base.
    EXPECT_EQ(accesses[0], MemR(0xFE000018, 1, 0xFF));  // nothing there: absent
}

TEST_F(DebugOutputTest, PostFramingWrapsTheBytes) {
    const uint8_t two[] = {0x12, 0x34};
    EXPECT_EQ(Run([&] { Level1::PostWrite(two, 2); }),
              (std::vector<Access>{IoW(0x80, 4, 0x5F535452), IoW(0x80, 1, 0x12), IoW(0x80, 1, 0x34),
                                   IoW(0x80, 4, 0x5F454E44)}));
    // With no bytes the start and end words are still sent, back to back.
    EXPECT_EQ(Run([&] { Level1::PostWrite(two, 0); }),
              (std::vector<Access>{IoW(0x80, 4, 0x5F535452), IoW(0x80, 4, 0x5F454E44)}));
}

TEST_F(DebugOutputTest, AppendWrapsAFullBufferWithOneSignal) {
    // Capacity 4 with 3 bytes in it: 'A' fills the last place, 'B' finds the buffer full, so it is
    // signalled and filling restarts at 0 with "BCDE". It ends full again without a second signal,
    // because the signal waits for a byte that has no room.
    uint8_t* buffer = DebuggerBuffer(4, 3, 1, 1);
    const uint8_t text[] = {'A', 'B', 'C', 'D', 'E'};
    const auto accesses = Run([&] { Level1::DebugBufferAppend(text, 5, buffer); });
    uint16_t fill = 0;
    std::memcpy(&fill, buffer + 8, 2);
    EXPECT_EQ(fill, 4u);
    EXPECT_EQ(0, std::memcmp(buffer + 513, "BCDE", 4));
    const uint64_t data = reinterpret_cast<uintptr_t>(buffer + 513);
    EXPECT_EQ(accesses, (std::vector<Access>{IoW(0xFFED, 2, 0x4241), IoW(0x99CC, 4, data)}));
    // The signal carries the capacity in EBX and the tagged port word in EDX.
    const auto& signal = sim.machine.Trace().back();
    EXPECT_EQ(signal.extra, 0xC0BF99CCull << 32 | 4);
}

TEST_F(DebugOutputTest, DebuggerWriteChoosesBetweenBufferAndDirectSignal) {
    const uint8_t text[] = {'h', 'i', '!'};
    // The signal is a 4-byte port write, so it carries the low half of the address.
    const uint64_t text_address = reinterpret_cast<uintptr_t>(text) & 0xFFFFFFFF;
    // No buffer (DR3 is 0): one direct signal.
    EXPECT_EQ(Run([&] { Level1::DebuggerWrite(text, 3); }),
              (std::vector<Access>{{AccessKind::DrRead, 3, 8, 0}, IoW(0x99CC, 4, text_address)}));
    EXPECT_EQ(sim.machine.Trace().back().extra, 0xC0BF99CCull << 32 | 3);

    uint8_t* buffer = DebuggerBuffer(16, 0, 0, 1);
    EXPECT_EQ(Count(Run([&] { Level1::DebuggerWrite(text, 3); }), AccessKind::IoWrite), 0u);
    buffer[10] = 1;  // output allowed, buffered
    Run([&] { Level1::DebuggerWrite(text, 3); });
    EXPECT_EQ(0, std::memcmp(buffer + 513, "hi!", 3));
    buffer[18] = 0;  // direct
    const auto direct = Run([&] { Level1::DebuggerWrite(text, 3); });
    EXPECT_EQ(direct.back(), IoW(0x99CC, 4, text_address));
    uint64_t value = 0;
    Run([&] { EXPECT_TRUE(Level1::DebuggerQuery(&value)); });
    EXPECT_EQ(value, 0x1122334455667788u);
}

struct SeenReport {
    void* record = nullptr;
    uint64_t size = 0;
    uint16_t value = 0;
    uint64_t next = 0;
};
SeenReport gSeen;

// Copies the values out during the call, since the record holds just a pointer, at offset 24, to
// the argument list. The error it returns lets the test tell the target's status from the sender's
// own success.
EFIAPI efi::Status TargetSend(kiv::ReportTarget*, void* record, uint64_t* size) {
    gSeen.record = record;
    gSeen.size = *size;
    uint64_t list = 0;
    std::memcpy(&list, static_cast<uint8_t*>(record) + 24, 8);
    std::memcpy(&gSeen.value, reinterpret_cast<void*>(list), 2);
    std::memcpy(&gSeen.next, reinterpret_cast<void*>(list + 8), 8);
    return efi::kDeviceError;
}

TEST_F(DebugOutputTest, ReportRecordWithoutTargetStaysInTheBuffer) {
    void* buffer = nullptr;
    sim.firmware.BootServices()->allocatePool(efi::kRuntimeServicesData, 32, &buffer);
    kiv::gReportBuffer = buffer;
    efi::Status status = 1;
    // The last argument is given as 64 bits because the target reads its whole 8-byte slot; a
    // plain int would define the low half alone.
    Later([&] { status = kiv::ReportRecordSend(nullptr, 0x1234, uint64_t{0xAAAA}); });
    EXPECT_EQ(status, efi::kSuccess);
    const auto* record = static_cast<const uint8_t*>(buffer);
    EXPECT_EQ(0, std::memcmp(record, &kiv::kReportRecordGuid, 16));
    uint64_t eight = 0;
    std::memcpy(&eight, record + 16, 8);
    EXPECT_EQ(eight, 8u);

    kiv::ReportTarget target = {TargetSend};
    kiv::gReportTarget = &target;
    Later([&] { status = kiv::ReportRecordSend(nullptr, 0x4321, uint64_t{0xBBBB}); });
    EXPECT_EQ(status, efi::kDeviceError);
    EXPECT_EQ(gSeen.record, buffer);
    EXPECT_EQ(gSeen.size, 32u);
    EXPECT_EQ(gSeen.value, 0x4321);  // the list starts with the 16-bit value
    EXPECT_EQ(gSeen.next, 0xBBBBu);
    // Another driver holding the heap interface finds the function after it.
    EXPECT_EQ(kiv::gHeapListStorage.reportFunction, &kiv::ReportRecordSend);
}

}  // namespace
}  // namespace kivtest
