#include "tasks/rom/spi_flash.h"

#include "hw/access.h"
#include "kiv/regs/spi.h"

namespace kiv {

// The ID bytes are packed manufacturer lowest, the layout SpiJedecIdRead also builds, so the two
// compare directly: 0xC2, 0x24, 0x15 gives 0x001524C2.
#define KIV_PART(m, t, c, size, rn, rf, rd, rq, eop, sop, count, mask)                         \
    {                                                                                          \
        uint32_t{m} | uint32_t{t} << 8 | uint32_t{c} << 16, size, 0x1000, rn, rf, rd, rq, eop, \
            sop, count, mask                                                                   \
    }

// FlashPartFind stops at the zero row, so a new part goes before it and kFlashPartCount grows with
// it. Rows with an EnableMask of 0 have no enable bit to test; they belong to manufacturer 0x20,
// which FlashDummyCyclesSet handles.
constexpr FlashPartRow FlashPartTable[kFlashPartCount + 1] = {
    KIV_PART(0xC2, 0x24, 0x15, 0x00200000, 33, 108, 150, 300, 0x05, 0x01, 1, 0x0040),
    KIV_PART(0xC2, 0x25, 0x15, 0x00200000, 33, 108, 160, 432, 0x05, 0x01, 1, 0x0040),
    KIV_PART(0xC2, 0x5E, 0x16, 0x00400000, 33, 104, 208, 400, 0x05, 0x01, 1, 0x0040),
    KIV_PART(0xC2, 0x20, 0x17, 0x00800000, 50, 104, 140, 280, 0x05, 0x01, 1, 0x0040),
    KIV_PART(0xC2, 0x25, 0x37, 0x00800000, 33, 104, 168, 432, 0x05, 0x01, 1, 0x0040),
    KIV_PART(0xC2, 0x25, 0x38, 0x01000000, 33, 104, 168, 432, 0x05, 0x01, 1, 0x0040),
    KIV_PART(0xC2, 0x20, 0x18, 0x01000000, 33, 104, 168, 208, 0x05, 0x01, 1, 0x0040),
    KIV_PART(0xC2, 0x25, 0x39, 0x02000000, 33, 104, 168, 432, 0x05, 0x01, 1, 0x0040),
    KIV_PART(0x9D, 0x15, 0x46, 0x00400000, 33, 104, 208, 400, 0x05, 0x01, 1, 0x0040),
    KIV_PART(0xEF, 0x40, 0x15, 0x00200000, 33, 104, 208, 416, 0x35, 0x01, 2, 0x0200),
    KIV_PART(0xEF, 0x40, 0x16, 0x00400000, 33, 104, 208, 320, 0x35, 0x01, 2, 0x0200),
    KIV_PART(0xEF, 0x40, 0x17, 0x00800000, 104, 104, 208, 416, 0x35, 0x01, 2, 0x0200),
    KIV_PART(0xEF, 0x60, 0x17, 0x00800000, 104, 104, 208, 416, 0x35, 0x01, 2, 0x0200),
    KIV_PART(0xEF, 0x60, 0x18, 0x01000000, 104, 104, 208, 416, 0x35, 0x01, 2, 0x0200),
    KIV_PART(0xEF, 0x40, 0x19, 0x02000000, 104, 104, 208, 416, 0x35, 0x01, 2, 0x0200),
    KIV_PART(0xEF, 0x60, 0x19, 0x02000000, 104, 104, 208, 416, 0x35, 0x01, 2, 0x0200),
    KIV_PART(0xEF, 0x40, 0x18, 0x01000000, 104, 104, 208, 208, 0x35, 0x01, 2, 0x0200),
    KIV_PART(0xBF, 0x26, 0x43, 0x00800000, 40, 104, 160, 416, 0x35, 0x01, 2, 0x0200),
    KIV_PART(0xC8, 0x40, 0x16, 0x00400000, 33, 100, 160, 320, 0x35, 0x01, 2, 0x0200),
    KIV_PART(0xC8, 0x60, 0x17, 0x00800000, 100, 100, 160, 320, 0x35, 0x01, 2, 0x0200),
    KIV_PART(0xC8, 0x60, 0x18, 0x01000000, 120, 120, 240, 480, 0x35, 0x01, 2, 0x0200),
    KIV_PART(0xC8, 0x60, 0x19, 0x02000000, 120, 120, 240, 480, 0x35, 0x01, 2, 0x0200),
    KIV_PART(0x37, 0x40, 0x16, 0x00400000, 33, 100, 200, 400, 0x35, 0x01, 2, 0x0200),
    KIV_PART(0x01, 0x40, 0x16, 0x00400000, 50, 108, 216, 432, 0x35, 0x01, 3, 0x0200),
    KIV_PART(0x01, 0x40, 0x17, 0x00800000, 50, 108, 216, 432, 0x35, 0x01, 3, 0x0200),
    KIV_PART(0x20, 0xBA, 0x16, 0x00400000, 108, 108, 216, 432, 0x00, 0x00, 1, 0x0000),
    KIV_PART(0x20, 0xBA, 0x17, 0x00800000, 108, 108, 216, 432, 0x00, 0x00, 1, 0x0000),
    KIV_PART(0x20, 0xBB, 0x16, 0x00400000, 108, 108, 216, 432, 0x00, 0x00, 1, 0x0000),
    KIV_PART(0x20, 0xBB, 0x17, 0x00800000, 108, 108, 216, 432, 0x00, 0x00, 1, 0x0000),
    KIV_PART(0x20, 0xBB, 0x18, 0x01000000, 108, 108, 216, 432, 0x00, 0x00, 1, 0x0000),
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

#undef KIV_PART

namespace {

constexpr uint64_t kSpiControl = KIV_SPI_CNTRL0;
constexpr uint64_t kSpiExtIndex = KIV_SPI_EXT_REG_INDX;
constexpr uint64_t kSpiExtData = KIV_SPI_EXT_REG_DATA;
constexpr uint64_t kSpiFifo = KIV_SPI_FIFO;
constexpr uint32_t kSpiExecute = KIV_SPI_CNTRL0_EXECUTE;
constexpr uint32_t kSpiFifoReset = KIV_SPI_CNTRL0_FIFO_PTR_CLR;
constexpr uint32_t kSpiBusyOrExecute = KIV_SPI_CNTRL0_BUSY | KIV_SPI_CNTRL0_EXECUTE;
constexpr uint8_t kSpiExtTransmitCount = KIV_SPI_EXT_TX_BYTE_COUNT_INDEX;
constexpr uint8_t kSpiExtReceiveCount = KIV_SPI_EXT_RX_BYTE_COUNT_INDEX;

constexpr uint8_t kSpiOpReadStatus1 = 0x05;
constexpr uint8_t kSpiOpReadStatus2 = 0x35;
constexpr uint8_t kSpiOpReadStatus3 = 0x33;
constexpr uint8_t kSpiOpReadId = 0x9F;
constexpr uint8_t kSpiOpReadConfigWord = 0xB5;
constexpr uint8_t kSpiOpReadConfigByte = 0x85;
constexpr uint8_t kSpiOpWriteConfigByte = 0x81;

constexpr uint8_t kStatusWriteEnableLatch = 0x02;
constexpr uint8_t kStatusWriteInProgress = 0x01;

void ControlSet(uint32_t bits) {
    MemWrite32(kSpiControl, MemRead32(kSpiControl) | bits);
}

void ExtWrite(uint8_t index, uint8_t value) {
    MemWrite8(kSpiExtIndex, index);
    MemWrite8(kSpiExtData, value);
}

// Starts the loaded command and waits, bounded, for the controller.
bool Execute(uint8_t opcode, uint8_t transmit, uint8_t receive) {
    // The byte write replaces the low eight bits of the control register and keeps the rest. The
    // execute bit is set last, once the opcode and both counts are in place.
    MemWrite8(kSpiControl, opcode);
    ExtWrite(kSpiExtTransmitCount, transmit);
    ExtWrite(kSpiExtReceiveCount, receive);
    ControlSet(kSpiExecute);
    for (uint32_t poll = 0; poll < kSpiCompletePolls; ++poll) {
        if ((MemRead32(kSpiControl) & kSpiBusyOrExecute) == 0) return true;
    }
    return false;
}

// The check argument must stay false: the two status waits call this function, and a checked
// command would call them again without end. A command that gives up leaves the value 0.
uint8_t StatusRead(uint8_t opcode) {
    uint8_t value = 0;
    SpiCommandRun(0, opcode, &value, 0, 0, SpiDirection::Read, false, true, false);
    return value;
}

struct DummyCycles {
    uint8_t mode;
    uint8_t cycles;     // wanted in bits 7:4 of the configuration byte
    uint8_t wordField;  // expected in bits 11:9 of the configuration word
};
constexpr DummyCycles kDummyCycleTable[] = {
    {2, 8, 1}, {3, 8, 7}, {4, 4, 2}, {5, 10, 4}, {7, 8, 0},
};
constexpr DummyCycles kDummyCycleOther = {0, 15, 7};

}  // namespace

bool SpiWaitWriteEnable() {
    for (uint32_t poll = 0; poll < kSpiStatusPolls; ++poll) {
        if ((StatusRead(kSpiOpReadStatus1) & kStatusWriteEnableLatch) != 0) return true;
    }
    return false;
}

bool SpiWaitReady() {
    for (uint32_t poll = 0; poll < kSpiStatusPolls; ++poll) {
        if ((StatusRead(kSpiOpReadStatus1) & kStatusWriteInProgress) == 0) return true;
    }
    return false;
}

bool SpiCommandRun(uint8_t prefix, uint8_t opcode, void* buffer, uint32_t address,
                   uint8_t lengthMinusOne, SpiDirection direction, bool hasAddress, bool hasData,
                   bool check) {
    if (prefix != 0) {
        bool latched = false;
        for (uint32_t attempt = 0; attempt < kSpiCommandTries && !latched; ++attempt) {
            latched = Execute(prefix, 0, 0) && (!check || SpiWaitWriteEnable());
        }
        // Without the latch the part would ignore the command.
        if (!latched) return false;
    }

    auto* bytes = static_cast<uint8_t*>(buffer);
    const uint32_t n = uint32_t{lengthMinusOne} + 1;
    uint8_t transmit = 0;
    uint8_t receive = 0;
    bool done = false;
    for (uint32_t attempt = 0; attempt < kSpiCommandTries && !done; ++attempt) {
        // Each try resets and reloads the FIFO, so a repeat sends the same bytes as the first.
        ControlSet(kSpiFifoReset);
        transmit = 0;
        receive = 0;
        if (hasAddress) {
            // Most significant byte first: 0x123456 goes out as 0x12, 0x34, 0x56.
            MemWrite8(kSpiFifo + 0, static_cast<uint8_t>(address >> 16));
            MemWrite8(kSpiFifo + 1, static_cast<uint8_t>(address >> 8));
            MemWrite8(kSpiFifo + 2, static_cast<uint8_t>(address));
            transmit = 3;
        }
        if (hasData) {
            if (direction == SpiDirection::Write) {
                for (uint32_t i = 0; i < n; ++i)
                    MemWrite8(kSpiFifo + transmit + i, bytes[i]);
                // Address bytes count as transmitted data, so a 64-byte program sends 3 + 64 = 67.
                // The count is eight bits wide, so longer data could overflow it.
                transmit = static_cast<uint8_t>(transmit + n);
            } else {
                receive = static_cast<uint8_t>(n + 1);
            }
        }
        done = Execute(opcode, transmit, receive) && (!check || SpiWaitReady());
    }
    if (!done) return false;

    if (hasData && receive != 0) {
        // Received bytes lie behind the transmitted ones, so reading starts at offset 0 without an
        // address and 3 with one. The buffer is filled only here and stays unchanged when the
        // command gives up.
        ControlSet(kSpiFifoReset);
        for (uint32_t i = 0; i < n; ++i)
            bytes[i] = MemRead8(kSpiFifo + transmit + i);
    }
    return true;
}

// Three bytes are read, so bits 31:24 stay 0 as in the table. A command that gives up yields 0,
// for which FlashPartFind returns null.
uint32_t SpiJedecIdRead() {
    uint8_t id[4] = {0, 0, 0, 0};
    SpiCommandRun(0, kSpiOpReadId, id, 0, 2, SpiDirection::Read, false, true, false);
    return uint32_t{id[0]} | uint32_t{id[1]} << 8 | uint32_t{id[2]} << 16 | uint32_t{id[3]} << 24;
}

const FlashPartRow* FlashPartFind(uint32_t jedecId) {
    for (const FlashPartRow* row = FlashPartTable; row->JedecId != 0; ++row) {
        if (row->JedecId == jedecId) return row;
    }
    return nullptr;
}

bool FlashPartLookup(KivDataBlock* block) {
    const FlashPartRow* row = FlashPartFind(SpiJedecIdRead());
    if (row == nullptr) return false;
    block->SpiReadMode = 5;
    // A part listed at 280 gets speed 1 and one at 208 gets speed 2. Below 132 the block's speed
    // is left as it was.
    if (row->QuadReadRate >= 264) {
        block->SpiFastReadSpeed = 1;
    } else if (row->QuadReadRate >= 132) {
        block->SpiFastReadSpeed = 2;
    }
    // Copies the packed 25-byte row over the run of block fields starting at SpiFlashJedecId, so
    // both layouts must change together. SpiRomSetup then derives the ROM base from the copied
    // size.
    MemCopy(&block->SpiFlashJedecId, row, sizeof(FlashPartRow));
    return true;
}

// Reads as many status bytes as the part has and joins them, byte 1 lowest. Mask 0x0040 is then
// bit 6 of byte 1, and 0x0200 is bit 1 of byte 2.
bool FlashEnableBitTest(const FlashPartRow* row) {
    uint32_t status = StatusRead(kSpiOpReadStatus1);
    if (row->StatusByteCount > 1) status |= uint32_t{StatusRead(kSpiOpReadStatus2)} << 8;
    if (row->StatusByteCount > 2) status |= uint32_t{StatusRead(kSpiOpReadStatus3)} << 16;
    return (status & row->EnableMask) != 0;
}

// Sends the mask's low bytes, lowest first: 0x0200 with a count of 2 goes out as 0x00, 0x02. The
// count must be at least 1, or the length byte would wrap to 255.
void FlashEnableBitWrite(const FlashPartRow* row) {
    uint32_t value = row->EnableMask;
    const uint8_t count = row->StatusByteCount;
    SpiCommandRun(kSpiOpWriteEnable, row->StatusWriteOpcode, &value, 0,
                  static_cast<uint8_t>(count - 1), SpiDirection::Write, false, true, true);
}

// Tests first so that a part already enabled is not written again, and tests afterwards because
// the write returns no result.
bool FlashEnableBitEnsure(uint32_t jedecId) {
    const FlashPartRow* row = FlashPartFind(jedecId);
    if (row == nullptr) return false;
    if (FlashEnableBitTest(row)) return true;
    FlashEnableBitWrite(row);
    return FlashEnableBitTest(row);
}

bool FlashDummyCyclesSet(uint8_t manufacturer, uint8_t mode) {
    if (manufacturer != 0x20) return false;
    uint8_t word[2] = {0, 0};
    SpiCommandRun(0, kSpiOpReadConfigWord, word, 0, 1, SpiDirection::Read, false, true, false);
    uint8_t config = 0;
    SpiCommandRun(0, kSpiOpReadConfigByte, &config, 0, 0, SpiDirection::Read, false, true, false);

    DummyCycles wanted = kDummyCycleOther;
    for (const DummyCycles& row : kDummyCycleTable) {
        if (row.mode == mode) wanted = row;
    }
    const uint16_t configWord = static_cast<uint16_t>(word[0] | word[1] << 8);
    // Both registers must agree to spare the write. Mode 5 needs 10 in the byte's upper half, so
    // 0xA0 to 0xAF, and 4 in bits 11:9 of the word.
    if ((config >> 4) == wanted.cycles && ((configWord >> 9) & 7) == wanted.wordField) {
        return true;
    }
    SpiCommandRun(0, kSpiOpReadConfigByte, &config, 0, 0, SpiDirection::Read, false, true, false);
    // The low four bits are kept: in mode 5, 0xFB becomes 0xAB.
    config = static_cast<uint8_t>((config & 0x0F) | wanted.cycles << 4);
    SpiCommandRun(kSpiOpWriteEnable, kSpiOpWriteConfigByte, &config, 0, 0, SpiDirection::Write,
                  false, true, true);
    return true;
}

// Dummy cycles come first: a manufacturer handled there does not reach FlashEnableBitEnsure, whose
// write needs a row with a real status opcode and mask.
bool FlashReadModePrepare(KivDataBlock* block) {
    const uint32_t id = SpiJedecIdRead();
    if (FlashDummyCyclesSet(static_cast<uint8_t>(id), block->SpiReadMode)) return true;
    return FlashEnableBitEnsure(id);
}

}  // namespace kiv
