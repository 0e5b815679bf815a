// ACPI hardware environment task: power-management bytes of the ACPI-MMIO
// region, PCI device 0x14 function 0, the HPET (or hiding its ACPI table),
// and the on-chip peripherals with their pins and the slot map.
#include "hw/access.h"
#include "hw/post_code.h"
#include "tasks/acpi/acpi.h"
#include "tasks/tasks.h"

namespace kiv {
namespace {

constexpr uint8_t kAcpiEnvMmioTable[] = {
    0x00, 0x00, 0xB0, 0xAC,  //
    0x03, 0x02, 0xFB, 0x04,  // 0xFED80302 bit 2 set
    0x03, 0x81, 0xE7, 0x18,  // 0xFED80381 bits 3 and 4 set
    0xFF, 0xFF, 0xFF, 0xFF,
};

// Bus 0, device 0x14 function 0: registers 0x10 and 0x11 become 0.
constexpr uint8_t kAcpiEnvPciTable[] = {
    0x00, 0xA0, 0x00,  // header
    0x10, 0x00, 0x00,  //
    0x11, 0x00, 0x00,  //
    0xFF, 0xFF, 0xFF,  // final marker
    0x00, 0x00, 0x00,  // the unit read as a header after the marker
};
constexpr uint16_t kAcpiEnvPciTableUnits = 4;

constexpr uint32_t kPciDev14SubsystemRegister = 0x00A0002C;

struct PinWrite {
    uint16_t pin;  // function byte at 0xFED80D00 + pin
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

constexpr uint32_t kPinFunctionBase = 0xFED80D00;
constexpr uint32_t kDeviceStateBase = 0xFED81E40;
constexpr uint32_t kSlotMapRegister = 0xFEDC0020;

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
    const uint32_t address = kDeviceStateBase + 2u * peripheral;
    uint8_t state = 0;
    MmioRead(address, kWidth8, &state);
    state = static_cast<uint8_t>(state & ~0x03);
    MmioWrite(address, kWidth8, &state);
    MmioRead(address, kWidth8, &state);
    state = static_cast<uint8_t>(state | 0x08);
    MmioWrite(address, kWidth8, &state);
}

void KivInitEnvAcpi(KivDataBlock* block) {
    PostCode(kPostEnvAcpi);

    // PCI device 0x14 function 0 and three power-management bytes.
    PciTableProgram(kAcpiEnvPciTable, kAcpiEnvPciTableUnits);
    if (block->PciDev14SubsystemId != 0) {
        PciRmw(kPciDev14SubsystemRegister, kWidth32, 0x00000000, block->PciDev14SubsystemId);
    }
    MmioRmw(0xFED803ED, kWidth8, 0xFD, block->AcpiReg3EDBit1 != 0 ? 0x02 : 0x00);
    MmioRmw(0xFED803BB, kWidth8, 0xBF, 0x00);
    MmioRmw(0xFED80377, kWidth8, 0xF4, block->AcpiReg377Bit0 == 1 ? 0x09 : 0x08);

    // Power-management register table; the platform's table comes last.
    AcpiMmioTableProgram(kAcpiEnvMmioTable);
    MmioRmw(0xFED80394, kWidth8, 0x00, 0x01);
    MmioRmw(0xFED80383, kWidth8, 0xFE, 0x20);
    MmioRmw(0xFED80E6E, kWidth8, 0x5F, 0xA0);
    MmioRmw(0xFED8035B, kWidth8, 0xF0, (block->AcpiReg35BSelect & 3) | 4);
    AcpiMmioTableProgram(reinterpret_cast<const uint8_t*>(block->AcpiPlatformRegTable));

    // HPET on (exactly 1), or its ACPI table hidden.
    if (block->HpetEnable == 1) {
        MmioRmw(0xFED80300, kWidth8, 0xFF, 0x40);
        MmioRmw(0xFED80300, kWidth32, 0xDFFFFFFF, block->HpetBit29Clear != 0 ? 0 : 0x20000000);
    } else if (block->HpetKeepTable == 0) {
        const uint64_t table = AcpiTableFind(kHpetSignature);
        if (table != 0) {
            const uint32_t hidden = kHiddenHpetSignature;
            MemWrite(kWidth32, table, &hidden);
        }
    }

    MmioRmw(0xFEDC0010, kWidth8, 0xFF, 0x02);
    MmioRmw(0xFEDC0030, kWidth8, 0xFF, 0x02);

    for (const PeripheralRow& row : kPeripheralTable) {
        if (((block->PeripheralEnableMask >> row.bit) & 1) == 0) continue;
        PeripheralPowerOn(row.bit);
        for (uint8_t i = 0; i < row.count; ++i) {
            MmioRmw(kPinFunctionBase + row.pins[i].pin, kWidth8, 0x00, row.pins[i].value);
        }
    }

    MmioRmw(0xFED80D59, kWidth8, 0x00, 0x01);

    if (block->PeripheralSlotMap != 0) {
        const uint16_t map = block->PeripheralSlotMap;
        MmioWrite(kSlotMapRegister, kWidth16, &map);
    }
}

}  // namespace kiv
