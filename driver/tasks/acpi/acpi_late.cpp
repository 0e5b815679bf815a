// ACPI hardware late task, at ReadyToBoot: the rest of the power-management
// setup, a reset when the platform asks for one, the interrupt-routing
// table, and the peripheral slots.
#include "hw/access.h"
#include "hw/post_code.h"
#include "hw/processor.h"
#include "tasks/acpi/acpi.h"
#include "tasks/tasks.h"

namespace kiv {
namespace {

// Row of IrqRouteTable: index goes to port 0xC00 to select an entry, then value goes to port 0xC01
// to fill it.
struct IrqRoute {
    uint8_t index;
    uint8_t value;
};

constexpr IrqRoute IrqRouteTable[] = {
    {0x80, 0x10}, {0x81, 0x11}, {0x82, 0x12}, {0x83, 0x13}, {0x97, 0x10}, {0x9A, 0x10},
    {0xC3, 0x05}, {0xE2, 0x07}, {0xF4, 0x03}, {0xF5, 0x04}, {0xF8, 0x03}, {0xF9, 0x04},
    {0xF0, 0x0A}, {0xF1, 0x0B}, {0xF2, 0x04}, {0xF3, 0x06}, {0xF6, 0x0E}, {0xF7, 0x0F},
};

// Per peripheral source: the 16-bit register whose bits 0, 6 and 7 are cleared.
constexpr uint32_t kSourceRegister[] = {0xFEDC9008, 0xFEDCA008, 0xFEDCE008, 0xFEDCF008};
constexpr uint32_t kSourcePciRegister = 0x00A000FC;  // bit 28 + source
constexpr uint32_t kSlotMapRegister = 0xFEDC0020;

constexpr uint16_t kPmIndexPort = 0xCD6;
constexpr uint16_t kPmDataPort = 0xCD7;
constexpr uint16_t kIrqIndexPort = 0xC00;
constexpr uint16_t kIrqDataPort = 0xC01;

// Returns for type 4 and for values not listed. Type 4 writes no port; it stores 3 in the block,
// so a later call with the same block makes the full reset.
void ResetRequest(KivDataBlock* block) {
    uint16_t port = 0;
    uint8_t value = 0;
    switch (block->LateResetType) {
        case 1:
            port = 0x64;  // keyboard controller: pulse reset
            value = 0xFE;
            break;
        case 2:
            port = 0xCF9;  // reset control: CPU reset
            value = 0x06;
            break;
        case 3:
            port = 0xCF9;  // reset control: full reset
            value = 0x0E;
            break;
        case 4:
            block->LateResetType = 3;
            return;
        default:
            return;
    }
    IoWrite(kWidth8, port, &value);
    // The reset takes the platform down; until it does, wait.
    if (block->LateResetType != 0) {
        // Types 1 to 3 are what reach this point, so the field is nonzero and control does not go
        // back to KivInitLateAcpi.
        for (;;)
            SpinPause();
    }
}

// The low seven bits of the width, less one, are the shift: 1, 2 and 3 give 1, 2 and 4 bytes.
// Width 0 wraps to shift 255 and gives 0 bytes, as does 4 or more, so the callers' loops then do
// nothing.
unsigned PmIndexBytes(AccessWidth width) {
    const uint8_t shift = static_cast<uint8_t>((width & 0x7F) - 1);
    return shift <= 2 ? 1u << shift : 0;
}

}  // namespace

// The index is written again before each data byte because one data access covers one register
// byte. The buffer needs room for PmIndexBytes(width) bytes and stays untouched when that is 0.
void PmIndexRead(uint8_t index, AccessWidth width, void* buffer) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    const unsigned n = PmIndexBytes(width);
    for (unsigned k = 0; k < n; ++k) {
        IoWrite(kWidth8, kPmIndexPort, &index);
        index = static_cast<uint8_t>(index + 1);
        IoRead(kWidth8, kPmDataPort, &bytes[k]);
    }
}

void PmIndexWrite(uint8_t index, AccessWidth width, const void* buffer) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    const unsigned n = PmIndexBytes(width);
    for (unsigned k = 0; k < n; ++k) {
        IoWrite(kWidth8, kPmIndexPort, &index);
        index = static_cast<uint8_t>(index + 1);
        IoWrite(kWidth8, kPmDataPort, &bytes[k]);
    }
}

// The word starts at zero because a narrow read fills just its low bytes. The mask bits above the
// width have no effect, since PmIndexWrite sends the same low bytes back.
void PmIndexRmw(uint8_t index, AccessWidth width, uint32_t andMask, uint32_t orMask) {
    uint32_t word = 0;
    PmIndexRead(index, width, &word);
    word = (word & andMask) | orMask;
    PmIndexWrite(index, width, &word);
}

// Base family 0xF plus extended family 8 reads as family 0x17; the model is 0x01.
bool ProcessorIsModel01Stepping2() {
    const ProcessorIdentity id = ProcessorIdentify();
    return id.BaseFamily() == 0xF && id.ExtendedFamily() == 8 && id.ExtendedModel() == 0 &&
           id.BaseModel() == 1 && id.Stepping() == 2;
}

void KivInitLateAcpi(KivDataBlock* block) {
    PostCode(kPostLateAcpi);

    uint32_t reg3A0 = 0;
    MmioRead(0xFED803A0, kWidth32, &reg3A0);
    // Keeps bits 5, 7, 16 to 22, 30 and 31. The bits chosen below start from 0, so a zero field
    // leaves its bit clear, and one write at the end applies them together.
    reg3A0 &= 0xC07F00A0;
    if (block->AcpiReg3A0Bit0 != 0) reg3A0 |= 1u << 0;
    if (block->AcpiReg3A0Bit1 != 0) reg3A0 |= 1u << 1;
    if (block->AcpiReg3A0Bit10 != 0) reg3A0 |= 1u << 10;
    if (block->AcpiReg3A0Bit13 != 0) reg3A0 |= 1u << 13;
    if (block->AcpiReg3A0Bit15 != 0) reg3A0 |= 1u << 15;
    if (block->AcpiReg3A0Bit23 != 0) reg3A0 |= 1u << 23;
    // 0x5C is bits 2, 3, 4 and 6.
    if (block->AcpiReg3A0Bits2346 != 0) reg3A0 |= 0x5C;
    MmioWrite(0xFED803A0, kWidth32, &reg3A0);

    if (block->AcpiReg37AEnable != 0) {
        MmioRmw(0xFED8037A, kWidth16, 0xFFFF7FFF, 0x8000);
        MmioRmw(0xFED8037A, kWidth16, 0xFFFFFFF0, 0x0001);
        MmioRmw(0xFED80380, kWidth16, 0xFFFFDF7F, 0x2080);
    }
    if (block->AcpiReg1000Bits0And2 == 1) MmioRmw(0xFED81000, kWidth8, 0xFF, 0x05);

    // With types 1 to 3 nothing below runs, so the register writes above must come first.
    ResetRequest(block);

    // Bits 3..2 pass through 00 before they become 01; the two writes are separate accesses.
    MemWrite32(0xFED802B0, MemRead32(0xFED802B0) & ~0x0Cu);
    MemWrite32(0xFED802B0, MemRead32(0xFED802B0) | 0x04u);
    MemWrite8(0xFED803BE, static_cast<uint8_t>(MemRead8(0xFED803BE) & ~0x20));
    // Bits 1..0 go through 00 to 10 in the same two-step way.
    MemWrite8(0xFED8030B, static_cast<uint8_t>(MemRead8(0xFED8030B) & ~0x03));
    MemWrite8(0xFED8030B, static_cast<uint8_t>(MemRead8(0xFED8030B) | 0x02));

    // Tests the low model digit alone, without the extended model. The mask clears bits 5 and 6 of
    // index 8.
    if (ProcessorIdentify().BaseModel() == 0) PmIndexRmw(8, kWidth8, 0x9F, 0);

    for (const IrqRoute& route : IrqRouteTable) {
        IoWrite(kWidth8, kIrqIndexPort, &route.index);
        IoWrite(kWidth8, kIrqDataPort, &route.value);
    }

    const uint8_t select = MemRead8(0xFED80279);
    uint32_t enables = MemRead32(0xFED8020C);
    // Select 9 sets bit 9. The mask keeps the shift below 32, so select 32 sets bit 0; select 0
    // adds no bit.
    if (select != 0) enables |= 1u << (select & 31);
    MemWrite32(0xFED8020C, enables);

    if (block->PeripheralSlotMap == 0) return;
    const uint16_t map = block->PeripheralSlotMap;
    MmioWrite(kSlotMapRegister, kWidth16, &map);
    if (!ProcessorIsModel01Stepping2()) return;
    for (uint32_t slot = 0; slot < 4; ++slot) {
        const uint16_t current = block->PeripheralSlotMap;
        if (((current >> slot) & 1) == 0) continue;
        // Bits 0 to 3 of the map enable slots, and bits 8 to 15 hold a two-bit source for each.
        // Map 0xE405 enables slots 0 and 2 with sources 0 and 2, so slot 2 changes 0xFEDCE008 and
        // PCI bit 30.
        const uint32_t source = (current >> (8 + 2 * slot)) & 3;
        uint16_t reg = 0;
        MmioRead(kSourceRegister[source], kWidth16, &reg);
        reg &= 0xFF3E;
        MmioWrite(kSourceRegister[source], kWidth16, &reg);
        const uint32_t bit = 1u << (28 + source);
        PciRmw(kSourcePciRegister, kWidth32, ~bit, bit);
    }
}

}  // namespace kiv
