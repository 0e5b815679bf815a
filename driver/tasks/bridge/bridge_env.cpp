// Internal bridge environment task: the bridge register space from a
// built-in table and from fields of the data block, with the ACPI-MMIO
// bytes that go with them.
#include "hw/access.h"
#include "hw/post_code.h"
#include "tasks/bridge/bridge.h"
#include "tasks/tasks.h"

namespace kiv {
namespace {

constexpr uint16_t kBridgeIndexPort = 0xCD8;
constexpr uint16_t kBridgeDataPort = 0xCDC;
constexpr uint32_t kType0Register = 0x30;
constexpr uint32_t kType0Data = 0x34;
constexpr uint32_t kType2Register = 0x40000038;
constexpr uint32_t kType2Data = 0x4000003C;
constexpr uint8_t kBridgeTableEnd = 0xFF;

// Lays each 32-bit argument out lowest byte first, the order Load32 reads back, for 13 bytes with
// the type.
#define KIV_BRIDGE_ENTRY(type, reg, clear, set)                                              \
    type, (reg)&0xFF, ((reg) >> 8) & 0xFF, ((reg) >> 16) & 0xFF, ((reg) >> 24) & 0xFF,       \
        (clear)&0xFF, ((clear) >> 8) & 0xFF, ((clear) >> 16) & 0xFF, ((clear) >> 24) & 0xFF, \
        (set)&0xFF, ((set) >> 8) & 0xFF, ((set) >> 16) & 0xFF, ((set) >> 24) & 0xFF

// Type 6 shifted into bits 31..29 gives 0xC0000000, so register 0x00010054 here is the 0xC0010054
// that KivInitEnvBridge changes later.
constexpr uint8_t kBridgeTable[] = {
    KIV_BRIDGE_ENTRY(6, 0x00000080u, 0x00060000u, 0x00060001u),
    KIV_BRIDGE_ENTRY(6, 0x00000090u, 0x00200000u, 0x00200000u),
    KIV_BRIDGE_ENTRY(6, 0x00000094u, 0x00100000u, 0x00100FEEu),
    KIV_BRIDGE_ENTRY(6, 0x00010054u, 0x00FFFFFFu, 0x000007FFu),
    KIV_BRIDGE_ENTRY(6, 0x00010060u, 0xFBFFFFFFu, 0x02000000u),
    KIV_BRIDGE_ENTRY(6, 0x00010090u, 0x00010000u, 0x00010000u),
    KIV_BRIDGE_ENTRY(6, 0x00000000u, 0x00000000u, 0x000000FFu),
    KIV_BRIDGE_ENTRY(0xFF, 0x000000FFu, 0x000000FFu, 0x000000FFu),
};
// Seven entries and the end marker; an added or removed entry must change this count too.
static_assert(sizeof kBridgeTable == 8 * 13);

#undef KIV_BRIDGE_ENTRY

// Builds the value byte by byte because the 13-byte entries leave their fields unaligned.
uint32_t Load32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

// Gives the set mask for an on/off field: any nonzero value yields the bits, and zero yields none,
// so the caller's and-mask leaves them cleared.
uint32_t Flag(uint8_t field, uint32_t bits) {
    return field != 0 ? bits : 0;
}

}  // namespace

// Puts the index port back to 0 after the access, as BridgeWrite does, so no register stays
// selected between calls.
uint32_t BridgeRead(uint32_t index) {
    const uint32_t zero = 0;
    uint32_t value = 0;
    IoWrite(kWidth32, kBridgeIndexPort, &index);
    IoRead(kWidth32, kBridgeDataPort, &value);
    IoWrite(kWidth32, kBridgeIndexPort, &zero);
    return value;
}

void BridgeWrite(uint32_t index, uint32_t value) {
    const uint32_t zero = 0;
    IoWrite(kWidth32, kBridgeIndexPort, &index);
    IoWrite(kWidth32, kBridgeDataPort, &value);
    IoWrite(kWidth32, kBridgeIndexPort, &zero);
}

// Types 0 and 2 first store the register number in a bridge register, then work on its data
// partner: 0x40000010 writes 0x10 to 0x40000038 and changes 0x4000003C. Type 6 addresses such as
// 0xC0010050 are used whole as the index.
void BridgeRmw(uint32_t address, uint32_t andMask, uint32_t orMask) {
    const uint32_t type = address >> 29;
    const uint32_t reg = address & 0x1FFFFFFF;
    uint32_t data = address;
    if (type == 0) {
        BridgeWrite(kType0Register, reg);
        data = kType0Data;
    } else if (type == 2) {
        BridgeWrite(kType2Register, reg);
        data = kType2Data;
    }
    BridgeWrite(data, (BridgeRead(data) & andMask) | orMask);
}

// The clear mask marks the bits to drop, the reverse of BridgeRmw's and-mask. With clear
// 0x00FFFFFF and set 0x7FF, 0x12345678 becomes 0x120007FF. The table must hold a 0xFF type byte at
// an entry start, or the walk runs past its end.
void BridgeTableProgram(const uint8_t* table) {
    for (const uint8_t* entry = table; entry[0] != kBridgeTableEnd; entry += 13) {
        const uint32_t type = entry[0];
        const uint32_t reg = Load32(entry + 1);
        const uint32_t clear = Load32(entry + 5);
        const uint32_t set = Load32(entry + 9);
        uint32_t data = type << 29 | reg;
        if (type == 0) {
            BridgeWrite(kType0Register, reg & 0x00FFFFFF);
            data = kType0Data;
        } else if (type == 2) {
            BridgeWrite(kType2Register, reg & 0x00FFFFFF);
            data = kType2Data;
        }
        BridgeWrite(data, (BridgeRead(data) & ~clear) | set);
    }
    // BridgeWrite has already done this after an entry; it also covers a table that starts with
    // the end marker.
    const uint32_t zero = 0;
    IoWrite(kWidth32, kBridgeIndexPort, &zero);
}

void KivInitEnvBridge(KivDataBlock* block) {
    PostCode(kPostEnvBridge);
    MmioRmw(0xFED80E40, kWidth8, 0xFD, Flag(block->MiscE40Bit1, 0x02));
    // Must run before the field-driven steps: its entry for 0x00010054 rewrites the low 24 bits,
    // which would undo the 0x10 put in bits 16 to 23 below.
    BridgeTableProgram(kBridgeTable);
    BridgeRmw(0xC0010050, 0xFFFFFFFB, Flag(block->Bridge10050Bit2, 0x4));

    if (block->Bridge54Enable != 0) {
        BridgeRmw(0xC0000054, 0xFF00FFFF, 0x00100000);
        BridgeRmw(0xC0010054, 0xFF00FFFF, 0x00100000);
        BridgeRmw(0xC0000054, 0xFFFFFFEF, 0x10);
        BridgeRmw(0xC0000054, 0xFEFFFFFF, 0x01000000);
        BridgeRmw(0xC0010054, 0xFCFFFFFF, 0x03000000);
    } else {
        // Clears the enable bits in the reverse of the order they are set above, and leaves bits
        // 16 to 23 of both registers alone.
        BridgeRmw(0xC0010054, 0xFCFFFFFF, 0);
        BridgeRmw(0xC0000054, 0xFEFFFFFF, 0);
        BridgeRmw(0xC0000054, 0xFFFFFFEF, 0);
    }

    // Either way exactly one of bits 0 and 2 ends up set, and bit 0 is changed first.
    if (block->Bridge54Bit2Select != 0) {
        BridgeRmw(0xC0000054, 0xFFFFFFFE, 0);
        BridgeRmw(0xC0000054, 0xFFFFFFFB, 0x4);
    } else {
        BridgeRmw(0xC0000054, 0xFFFFFFFE, 0x1);
        BridgeRmw(0xC0000054, 0xFFFFFFFB, 0);
    }

    // Bit 2 of 0xFED80E68 has the opposite sense: it is cleared before the bridge bits are set,
    // and set after they are cleared.
    if (block->Bridge58Enable != 0) {
        MmioRmw(0xFED80E68, kWidth8, 0xFB, 0x00);
        BridgeRmw(0xC00000BC, 0xFFFFFFEF, 0x10);
        BridgeRmw(0xC0000058, 0xDFFFFFFF, 0x20000000);
        BridgeRmw(0xC0000058, 0x7FFFFFFF, 0x80000000);
    } else {
        // Clears bits 29 and 31 in one write, though the enable path sets them in two.
        BridgeRmw(0xC0000058, 0x5FFFFFFF, 0);
        BridgeRmw(0xC00000BC, 0xFFFFFFEF, 0);
        MmioRmw(0xFED80E68, kWidth8, 0xFB, 0x04);
    }

    MmioRmw(0xFED80E2E, kWidth8, 0xFE, Flag(block->MiscE2EBit0, 0x01));
    MmioRmw(0xFED80E2E, kWidth8, 0xFD, Flag(block->MiscE2EBit1, 0x02));
    MmioRmw(0xFED80306, kWidth8, 0xFE,
            (block->MiscE2EBit0 != 0 || block->MiscE2EBit1 != 0) ? 0x01 : 0x00);

    // Same order and opposite sense as above, here with bit 1 of 0xFED80E68.
    if (block->Bridge208Bits7And9 != 0) {
        MmioRmw(0xFED80E68, kWidth8, 0xFD, 0x00);
        BridgeRmw(0xC0000208, 0xFFFFFD7F, 0x280);
    } else {
        BridgeRmw(0xC0000208, 0xFFFFFD7F, 0);
        MmioRmw(0xFED80E68, kWidth8, 0xFD, 0x02);
    }

    // One field moves bits 4, 15 and 22 together; bits 7 and 9 from the step above are kept.
    BridgeRmw(0xC0000208, 0xFFBF7FEF, Flag(block->Bridge208Bits4To22, 0x00408010));
    BridgeRmw(0xC0000180, 0xFFFFFFFE, Flag(block->Bridge180Bit0, 0x1));
    BridgeRmw(0xC0000184, 0xFFFFFFFB, Flag(block->Bridge184Bit2, 0x4));
    // The mask clears bits 8 to 12, so the field has room for 0 to 31; 5 becomes 0x500. The value
    // is not masked before the shift.
    BridgeRmw(0xC0000180, 0xFFFFE0FF, uint32_t{block->Bridge180Field8} << 8);
    BridgeRmw(0xC0000180, 0xFFFFFFDF, Flag(block->Bridge180Bit5, 0x20));
    BridgeRmw(0xC000022C, 0xFFFFF7FF, Flag(block->Bridge22CBit11, 0x800));
    BridgeRmw(0xC000022C, 0xFFFFBFFF, Flag(block->Bridge22CBit14, 0x4000));
}

}  // namespace kiv
