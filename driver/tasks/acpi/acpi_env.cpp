// ACPI hardware environment task: power-management bytes of the ACPI-MMIO
// region, the SMBus controller, the HPET (or hiding its ACPI table),
// and the on-chip peripherals with their pins and the slot map.
#include "hw/access.h"
#include "hw/post_code.h"
#include "kiv/regs/acpi_mmio.h"
#include "kiv/regs/pci_config.h"
#include "kiv/regs/peripheral.h"
#include "tasks/acpi/acpi.h"
#include "tasks/tasks.h"

namespace kiv {
namespace {

constexpr AcpiMmioTableEntry kAcpiEnvMmioTable[] = {
    kAcpiMmioTableSignature,
    {.at = AcpiMmioByteAt(KIV_PM_302), .andMask = 0xFB, .orMask = 0x04},
    {.at = AcpiMmioByteAt(KIV_PM_381), .andMask = 0xE7, .orMask = 0x18},
    kAcpiMmioTableStop,
};
static_assert(sizeof kAcpiEnvMmioTable == 4 * 4);

// The SMBus controller's base address register: its two low bytes become 0.
// The unit after the marker is read as a header.
constexpr PciTableUnit kAcpiEnvPciTable[] = {
    PciTableHeader(KIV_PCI_SMBUS),
    {.reg = KIV_PCI_BAR0, .andMask = 0x00, .orMask = 0x00},
    {.reg = KIV_PCI_BAR0 + 1, .andMask = 0x00, .orMask = 0x00},
    kPciTableMarker,
    PciTableHeader(KIV_PCI_HOST_BRIDGE),
};
static_assert(sizeof kAcpiEnvPciTable == 5 * 3);
constexpr uint16_t kAcpiEnvPciTableUnits = 4;

struct PinWrite {
    uint16_t pin;  // its function byte is KIV_PIN_FUNCTION(pin)
    uint8_t value;
};

struct PeripheralRow {
    uint8_t bit;  // of PeripheralEnableMask; also the peripheral number
    uint8_t count;
    PinWrite pins[5];
};

constexpr PeripheralRow kPeripheralTable[] = {
    {5, 2, {{0x91, 0}, {0x92, 0}}},
    {6, 2, {{0x93, 0}, {0x94, 0}}},
    {7, 2, {{0x71, 1}, {0x72, 1}}},
    {8, 2, {{0x13, 1}, {0x14, 1}}},
    {9, 2, {{0x95, 0}, {0x96, 0}}},
    {10, 2, {{0x97, 0}, {0x98, 0}}},
    {11, 5, {{0x87, 0}, {0x88, 0}, {0x89, 0}, {0x8A, 0}, {0x8B, 0}}},
    {12, 5, {{0x8C, 0}, {0x8D, 0}, {0x8E, 0}, {0x8F, 0}, {0x90, 0}}},
    {16, 2, {{0x87, 1}, {0x89, 1}}},
    {26, 2, {{0x8C, 1}, {0x8E, 1}}},
};

constexpr uint32_t kRsdpScanStart = 0xE0000;
constexpr uint32_t kRsdpScanLast = 0xFFFF0;
constexpr uint32_t kRsdpSignatureLow = 0x20445352;   // "RSD "
constexpr uint32_t kRsdpSignatureHigh = 0x20525450;  // "PTR "
constexpr uint32_t kRsdtHeaderSize = 36;

}  // namespace

uint64_t AcpiTableFind(uint32_t signature) {
    uint32_t rsdp = 0;
    for (uint32_t at = kRsdpScanStart; at <= kRsdpScanLast; at += 16) {
        if (MemRead32(at) == kRsdpSignatureLow && MemRead32(at + 4) == kRsdpSignatureHigh) {
            rsdp = at;
            break;
        }
    }
    if (rsdp == 0) return 0;

    const uint32_t rsdt = MemRead32(rsdp + 16);
    if (rsdt == 0) return 0;
    const uint32_t length = MemRead32(uint64_t{rsdt} + 4);
    if (length != 0) {
        uint8_t sum = 0;
        for (uint64_t i = 0; i < length; ++i)
            sum = static_cast<uint8_t>(sum + MemRead8(rsdt + i));
        if (sum != 0) return 0;
    }
    const uint32_t entries = length < kRsdtHeaderSize ? 0 : (length - kRsdtHeaderSize) / 4;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t table = MemRead32(uint64_t{rsdt} + kRsdtHeaderSize + 4 * i);
        if (MemRead32(table) == signature) return table;
    }
    return 0;
}

void PeripheralPowerOn(uint8_t peripheral) {
    const uint32_t address = KIV_DEVICE_STATE(peripheral);
    uint8_t state = 0;
    MmioRead(address, kWidth8, &state);
    state = static_cast<uint8_t>(state & ~KIV_DEVICE_STATE_TARGET);
    MmioWrite(address, kWidth8, &state);
    MmioRead(address, kWidth8, &state);
    state = static_cast<uint8_t>(state | KIV_DEVICE_STATE_POWER_ON);
    MmioWrite(address, kWidth8, &state);
}

void KivInitEnvAcpi(KivDataBlock* block) {
    PostCode(kPostEnvAcpi);

    // The SMBus controller and three power-management bytes.
    PciUnitsProgram(kAcpiEnvPciTable, kAcpiEnvPciTableUnits);
    if (block->PciDev14SubsystemId != 0) {
        PciRmw(KIV_PCI_SMBUS | KIV_PCI_SUBSYSTEM, kWidth32, 0x00000000, block->PciDev14SubsystemId);
    }
    MmioRmw(KIV_PM_3ED, kWidth8, 0xFD, block->AcpiReg3EDBit1 != 0 ? 0x02 : 0x00);
    MmioRmw(KIV_PM_3BB, kWidth8, 0xBF, 0x00);
    MmioRmw(KIV_PM_377, kWidth8, 0xF4, block->AcpiReg377Bit0 == 1 ? 0x09 : 0x08);

    // Power-management register table; the platform's table comes last.
    AcpiMmioEntriesProgram(kAcpiEnvMmioTable);
    MmioRmw(KIV_PM_394, kWidth8, 0x00, 0x01);
    MmioRmw(KIV_PM_383, kWidth8, 0xFE, 0x20);
    MmioRmw(KIV_MISC_E6E, kWidth8, 0x5F, 0xA0);
    MmioRmw(KIV_PM_35B, kWidth8, 0xF0, (block->AcpiReg35BSelect & 3) | 4);
    AcpiMmioTableProgram(reinterpret_cast<const uint8_t*>(block->AcpiPlatformRegTable));

    // HPET on (exactly 1), or its ACPI table hidden.
    if (block->HpetEnable == 1) {
        MmioRmw(KIV_PM_300, kWidth8, 0xFF, KIV_PM_300_HPET_ENABLE);
        MmioRmw(KIV_PM_300, kWidth32, ~KIV_PM_300_BIT29,
                block->HpetBit29Clear != 0 ? 0 : KIV_PM_300_BIT29);
    } else if (block->HpetKeepTable == 0) {
        const uint64_t table = AcpiTableFind(kHpetSignature);
        if (table != 0) {
            const uint32_t hidden = kHiddenHpetSignature;
            MemWrite(kWidth32, table, &hidden);
        }
    }

    MmioRmw(KIV_PERIPHERAL_010, kWidth8, 0xFF, 0x02);
    MmioRmw(KIV_PERIPHERAL_030, kWidth8, 0xFF, 0x02);

    for (const PeripheralRow& row : kPeripheralTable) {
        if (((block->PeripheralEnableMask >> row.bit) & 1) == 0) continue;
        PeripheralPowerOn(row.bit);
        for (uint8_t i = 0; i < row.count; ++i) {
            MmioRmw(KIV_PIN_FUNCTION(row.pins[i].pin), kWidth8, 0x00, row.pins[i].value);
        }
    }

    MmioRmw(KIV_PIN_FUNCTION(0x59), kWidth8, 0x00, 0x01);

    if (block->PeripheralSlotMap != 0) {
        const uint16_t map = block->PeripheralSlotMap;
        MmioWrite(KIV_PERIPHERAL_SLOT_MAP, kWidth16, &map);
    }
}

}  // namespace kiv
