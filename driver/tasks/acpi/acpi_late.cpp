// ACPI hardware late task, at ReadyToBoot: the rest of the power-management
// setup, a reset when the platform asks for one, the interrupt-routing
// table, and the peripheral slots.
#include "hw/access.h"
#include "hw/post_code.h"
#include "hw/processor.h"
#include "kiv/regs/acpi_mmio.h"
#include "kiv/regs/io_ports.h"
#include "kiv/regs/pci_config.h"
#include "kiv/regs/peripheral.h"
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
    {.index = KIV_IRQ_ROUTE_80 + 0, .value = 0x10}, {.index = KIV_IRQ_ROUTE_80 + 1, .value = 0x11},
    {.index = KIV_IRQ_ROUTE_80 + 2, .value = 0x12}, {.index = KIV_IRQ_ROUTE_80 + 3, .value = 0x13},
    {.index = KIV_IRQ_ROUTE_97, .value = 0x10},     {.index = KIV_IRQ_ROUTE_9A, .value = 0x10},
    {.index = KIV_IRQ_ROUTE_C3, .value = 0x05},     {.index = KIV_IRQ_ROUTE_E2, .value = 0x07},
    {.index = KIV_IRQ_ROUTE_F0 + 4, .value = 0x03}, {.index = KIV_IRQ_ROUTE_F0 + 5, .value = 0x04},
    {.index = KIV_IRQ_ROUTE_F0 + 8, .value = 0x03}, {.index = KIV_IRQ_ROUTE_F0 + 9, .value = 0x04},
    {.index = KIV_IRQ_ROUTE_F0 + 0, .value = 0x0A}, {.index = KIV_IRQ_ROUTE_F0 + 1, .value = 0x0B},
    {.index = KIV_IRQ_ROUTE_F0 + 2, .value = 0x04}, {.index = KIV_IRQ_ROUTE_F0 + 3, .value = 0x06},
    {.index = KIV_IRQ_ROUTE_F0 + 6, .value = 0x0E}, {.index = KIV_IRQ_ROUTE_F0 + 7, .value = 0x0F},
};

// Per peripheral source: the 16-bit register whose bits 0, 6 and 7 are cleared.
constexpr uint32_t kSourceRegister[] = {
    KIV_PERIPHERAL_SOURCE0 + KIV_PERIPHERAL_SOURCE_FIFO_CONTROL,
    KIV_PERIPHERAL_SOURCE1 + KIV_PERIPHERAL_SOURCE_FIFO_CONTROL,
    KIV_PERIPHERAL_SOURCE2 + KIV_PERIPHERAL_SOURCE_FIFO_CONTROL,
    KIV_PERIPHERAL_SOURCE3 + KIV_PERIPHERAL_SOURCE_FIFO_CONTROL,
};
// Bit 28 + source.
constexpr uint32_t kSourcePciRegister = KIV_PCI_SMBUS | KIV_SMBUS_FC;

void ResetRequest(KivDataBlock* block) {
    uint16_t port = 0;
    uint8_t value = 0;
    switch (block->LateResetType) {
        case 1:
            port = KIV_PORT_KBC_COMMAND;
            value = KIV_KBC_PULSE_RESET;
            break;
        case 2:
            port = KIV_PORT_RESET_CONTROL;
            value = KIV_RESET_CONTROL_CPU;
            break;
        case 3:
            port = KIV_PORT_RESET_CONTROL;
            value = KIV_RESET_CONTROL_FULL;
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

void PmIndexRead(uint8_t index, AccessWidth width, void* buffer) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    const unsigned n = PmIndexBytes(width);
    for (unsigned k = 0; k < n; ++k) {
        IoWrite(kWidth8, KIV_PORT_PM_INDEX, &index);
        index = static_cast<uint8_t>(index + 1);
        IoRead(kWidth8, KIV_PORT_PM_DATA, &bytes[k]);
    }
}

void PmIndexWrite(uint8_t index, AccessWidth width, const void* buffer) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    const unsigned n = PmIndexBytes(width);
    for (unsigned k = 0; k < n; ++k) {
        IoWrite(kWidth8, KIV_PORT_PM_INDEX, &index);
        index = static_cast<uint8_t>(index + 1);
        IoWrite(kWidth8, KIV_PORT_PM_DATA, &bytes[k]);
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
    MmioRead(KIV_PM_3A0, kWidth32, &reg3A0);
    reg3A0 &= 0xC07F00A0;
    if (block->AcpiReg3A0Bit0 != 0) reg3A0 |= 1u << 0;
    if (block->AcpiReg3A0Bit1 != 0) reg3A0 |= 1u << 1;
    if (block->AcpiReg3A0Bit10 != 0) reg3A0 |= 1u << 10;
    if (block->AcpiReg3A0Bit13 != 0) reg3A0 |= 1u << 13;
    if (block->AcpiReg3A0Bit15 != 0) reg3A0 |= 1u << 15;
    if (block->AcpiReg3A0Bit23 != 0) reg3A0 |= 1u << 23;
    if (block->AcpiReg3A0Bits2346 != 0) reg3A0 |= 0x5C;
    MmioWrite(KIV_PM_3A0, kWidth32, &reg3A0);

    if (block->AcpiReg37AEnable != 0) {
        MmioRmw(KIV_PM_37A, kWidth16, 0xFFFF7FFF, 0x8000);
        MmioRmw(KIV_PM_37A, kWidth16, 0xFFFFFFF0, 0x0001);
        MmioRmw(KIV_PM_380, kWidth16, 0xFFFFDF7F, 0x2080);
    }
    if (block->AcpiReg1000Bits0And2 == 1) MmioRmw(KIV_ACPI_MMIO_1000, kWidth8, 0xFF, 0x05);

    ResetRequest(block);

    MemWrite32(KIV_SMI_2B0, MemRead32(KIV_SMI_2B0) & ~0x0Cu);
    MemWrite32(KIV_SMI_2B0, MemRead32(KIV_SMI_2B0) | 0x04u);
    MemWrite8(KIV_PM_3BE, static_cast<uint8_t>(MemRead8(KIV_PM_3BE) & ~0x20));
    MemWrite8(KIV_PM_30B, static_cast<uint8_t>(MemRead8(KIV_PM_30B) & ~0x03));
    MemWrite8(KIV_PM_30B, static_cast<uint8_t>(MemRead8(KIV_PM_30B) | 0x02));

    if (ProcessorIdentify().BaseModel() == 0) {
        PmIndexRmw(KIV_PM_INDEX_08, kWidth8, ~KIV_PM_INDEX_08_BITS_6_5, 0);
    }

    for (const IrqRoute& route : IrqRouteTable) {
        IoWrite(kWidth8, KIV_PORT_IRQ_INDEX, &route.index);
        IoWrite(kWidth8, KIV_PORT_IRQ_DATA, &route.value);
    }

    const uint8_t select = MemRead8(KIV_SMI_279);
    uint32_t enables = MemRead32(KIV_SMI_20C);
    if (select != 0) enables |= 1u << (select & 31);
    MemWrite32(KIV_SMI_20C, enables);

    if (block->PeripheralSlotMap == 0) return;
    const uint16_t map = block->PeripheralSlotMap;
    MmioWrite(KIV_PERIPHERAL_SLOT_MAP, kWidth16, &map);
    if (!ProcessorIsModel01Stepping2()) return;
    for (uint32_t slot = 0; slot < 4; ++slot) {
        const uint16_t current = block->PeripheralSlotMap;
        if (((current >> slot) & 1) == 0) continue;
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
