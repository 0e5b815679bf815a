// Internal bridge environment task: the bridge register space from a
// built-in table and from fields of the data block, with the ACPI-MMIO
// bytes that go with them.
#include "hw/access.h"
#include "hw/post_code.h"
#include "kiv/regs/acpi_mmio.h"
#include "kiv/regs/bridge.h"
#include "kiv/regs/io_ports.h"
#include "tasks/bridge/bridge.h"
#include "tasks/tasks.h"

namespace kiv {
namespace {

constexpr uint16_t kBridgeIndexPort = KIV_PORT_BRIDGE_INDEX;
constexpr uint16_t kBridgeDataPort = KIV_PORT_BRIDGE_DATA;
constexpr uint8_t kBridgeTableEnd = 0xFF;

// An entry is 13 bytes: the type, then the register, the bits to clear and
// the bits to set, each 32 bits, lowest byte first. The type and register
// come from the bridge index.
#define KIV_BRIDGE_BYTES(word) \
    (word) & 0xFF, ((word) >> 8) & 0xFF, ((word) >> 16) & 0xFF, ((word) >> 24) & 0xFF
#define KIV_BRIDGE_ENTRY(index, clear, set)                                               \
    (index) >> KIV_BRIDGE_TYPE_SHIFT, KIV_BRIDGE_BYTES((index)&KIV_BRIDGE_REGISTER_MASK), \
        KIV_BRIDGE_BYTES(clear), KIV_BRIDGE_BYTES(set)

constexpr uint8_t kBridgeTable[] = {
    KIV_BRIDGE_ENTRY(KIV_BRIDGE_080, 0x00060000u, 0x00060001u),
    KIV_BRIDGE_ENTRY(KIV_BRIDGE_090, 0x00200000u, 0x00200000u),
    KIV_BRIDGE_ENTRY(KIV_BRIDGE_094, 0x00100000u, 0x00100FEEu),
    KIV_BRIDGE_ENTRY(KIV_BRIDGE_10054, 0x00FFFFFFu, 0x000007FFu),
    KIV_BRIDGE_ENTRY(KIV_BRIDGE_10060, 0xFBFFFFFFu, 0x02000000u),
    KIV_BRIDGE_ENTRY(KIV_BRIDGE_10090, 0x00010000u, 0x00010000u),
    KIV_BRIDGE_ENTRY(KIV_BRIDGE_000, 0x00000000u, 0x000000FFu),
    kBridgeTableEnd,
    KIV_BRIDGE_BYTES(0x000000FFu),
    KIV_BRIDGE_BYTES(0x000000FFu),
    KIV_BRIDGE_BYTES(0x000000FFu),
};
static_assert(sizeof kBridgeTable == 8 * 13);

#undef KIV_BRIDGE_ENTRY
#undef KIV_BRIDGE_BYTES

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

void BridgeRmw(uint32_t address, uint32_t andMask, uint32_t orMask) {
    const uint32_t type = address >> KIV_BRIDGE_TYPE_SHIFT;
    const uint32_t reg = address & KIV_BRIDGE_REGISTER_MASK;
    uint32_t data = address;
    if (type == 0) {
        BridgeWrite(KIV_BRIDGE_TYPE0_SELECT, reg);
        data = KIV_BRIDGE_TYPE0_DATA;
    } else if (type == 2) {
        BridgeWrite(KIV_BRIDGE_TYPE2_SELECT, reg);
        data = KIV_BRIDGE_TYPE2_DATA;
    }
    BridgeWrite(data, (BridgeRead(data) & andMask) | orMask);
}

void BridgeTableProgram(const uint8_t* table) {
    for (const uint8_t* entry = table; entry[0] != kBridgeTableEnd; entry += 13) {
        const uint32_t type = entry[0];
        const uint32_t reg = Load32(entry + 1);
        const uint32_t clear = Load32(entry + 5);
        const uint32_t set = Load32(entry + 9);
        uint32_t data = KIV_BRIDGE_INDEX(type, reg);
        if (type == 0) {
            BridgeWrite(KIV_BRIDGE_TYPE0_SELECT, reg & 0x00FFFFFF);
            data = KIV_BRIDGE_TYPE0_DATA;
        } else if (type == 2) {
            BridgeWrite(KIV_BRIDGE_TYPE2_SELECT, reg & 0x00FFFFFF);
            data = KIV_BRIDGE_TYPE2_DATA;
        }
        BridgeWrite(data, (BridgeRead(data) & ~clear) | set);
    }
    const uint32_t zero = 0;
    IoWrite(kWidth32, kBridgeIndexPort, &zero);
}

void KivInitEnvBridge(KivDataBlock* block) {
    PostCode(kPostEnvBridge);
    MmioRmw(KIV_MISC_E40, kWidth8, 0xFD, Flag(block->MiscE40Bit1, 0x02));
    BridgeTableProgram(kBridgeTable);
    BridgeRmw(KIV_BRIDGE_10050, 0xFFFFFFFB, Flag(block->Bridge10050Bit2, 0x4));

    if (block->Bridge54Enable != 0) {
        BridgeRmw(KIV_BRIDGE_054, 0xFF00FFFF, 0x00100000);
        BridgeRmw(KIV_BRIDGE_10054, 0xFF00FFFF, 0x00100000);
        BridgeRmw(KIV_BRIDGE_054, 0xFFFFFFEF, 0x10);
        BridgeRmw(KIV_BRIDGE_054, 0xFEFFFFFF, 0x01000000);
        BridgeRmw(KIV_BRIDGE_10054, 0xFCFFFFFF, 0x03000000);
    } else {
        BridgeRmw(KIV_BRIDGE_10054, 0xFCFFFFFF, 0);
        BridgeRmw(KIV_BRIDGE_054, 0xFEFFFFFF, 0);
        BridgeRmw(KIV_BRIDGE_054, 0xFFFFFFEF, 0);
    }

    if (block->Bridge54Bit2Select != 0) {
        BridgeRmw(KIV_BRIDGE_054, 0xFFFFFFFE, 0);
        BridgeRmw(KIV_BRIDGE_054, 0xFFFFFFFB, 0x4);
    } else {
        BridgeRmw(KIV_BRIDGE_054, 0xFFFFFFFE, 0x1);
        BridgeRmw(KIV_BRIDGE_054, 0xFFFFFFFB, 0);
    }

    if (block->Bridge58Enable != 0) {
        MmioRmw(KIV_MISC_E68, kWidth8, 0xFB, 0x00);
        BridgeRmw(KIV_BRIDGE_0BC, 0xFFFFFFEF, 0x10);
        BridgeRmw(KIV_BRIDGE_058, 0xDFFFFFFF, 0x20000000);
        BridgeRmw(KIV_BRIDGE_058, 0x7FFFFFFF, 0x80000000);
    } else {
        BridgeRmw(KIV_BRIDGE_058, 0x5FFFFFFF, 0);
        BridgeRmw(KIV_BRIDGE_0BC, 0xFFFFFFEF, 0);
        MmioRmw(KIV_MISC_E68, kWidth8, 0xFB, 0x04);
    }

    MmioRmw(KIV_MISC_E2E, kWidth8, 0xFE, Flag(block->MiscE2EBit0, 0x01));
    MmioRmw(KIV_MISC_E2E, kWidth8, 0xFD, Flag(block->MiscE2EBit1, 0x02));
    MmioRmw(KIV_PM_306, kWidth8, 0xFE,
            (block->MiscE2EBit0 != 0 || block->MiscE2EBit1 != 0) ? 0x01 : 0x00);

    if (block->Bridge208Bits7And9 != 0) {
        MmioRmw(KIV_MISC_E68, kWidth8, 0xFD, 0x00);
        BridgeRmw(KIV_BRIDGE_208, 0xFFFFFD7F, 0x280);
    } else {
        BridgeRmw(KIV_BRIDGE_208, 0xFFFFFD7F, 0);
        MmioRmw(KIV_MISC_E68, kWidth8, 0xFD, 0x02);
    }

    BridgeRmw(KIV_BRIDGE_208, 0xFFBF7FEF, Flag(block->Bridge208Bits4To22, 0x00408010));
    BridgeRmw(KIV_BRIDGE_180, 0xFFFFFFFE, Flag(block->Bridge180Bit0, 0x1));
    BridgeRmw(KIV_BRIDGE_184, 0xFFFFFFFB, Flag(block->Bridge184Bit2, 0x4));
    BridgeRmw(KIV_BRIDGE_180, 0xFFFFE0FF, uint32_t{block->Bridge180Field8} << 8);
    BridgeRmw(KIV_BRIDGE_180, 0xFFFFFFDF, Flag(block->Bridge180Bit5, 0x20));
    BridgeRmw(KIV_BRIDGE_22C, 0xFFFFF7FF, Flag(block->Bridge22CBit11, 0x800));
    BridgeRmw(KIV_BRIDGE_22C, 0xFFFFBFFF, Flag(block->Bridge22CBit14, 0x4000));
}

}  // namespace kiv
