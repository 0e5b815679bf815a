// eSPI environment task: the eSPI enable bit, optionally the LPC pins for
// eSPI, the controller's registers from the selected profile,
// and the peripheral bits it records in the data block.
#include "hw/access.h"
#include "hw/post_code.h"
#include "kiv/regs/acpi_mmio.h"
#include "kiv/regs/espi.h"
#include "kiv/regs/pci_config.h"
#include "tasks/tasks.h"

namespace kiv {
namespace {

constexpr uint64_t EspiProfileTable[12] = {
    0x000000000, 0x03F142000, 0x3C8142001, 0x3C8142102, 0x3C8142402, 0x3C8142702,
    0x03F570800, 0x3C8570802, 0x3C8570C02, 0x3C8570B02, 0x3C8570F02, 0x296570F02,
};
constexpr uint8_t kEspiProfileCount = sizeof EspiProfileTable / sizeof EspiProfileTable[0];

constexpr uint16_t kEspiPins[] = {0x15, 0x16, 0x20, 0x44, 0x46, 0x68, 0x69, 0x6A,
                                  0x6B, 0x4A, 0x58, 0x4B, 0x57, 0x6D, 0x1F};

struct EspiField {
    uint32_t address;
    uint32_t andMask;
    int8_t shift;  // left when positive, right when negative
    uint32_t mask;
};

// The fourteen register writes of a profile, in order.
constexpr EspiField kEspiFields[] = {
    {.address = KIV_ESPI_B0, .andMask = 0x00FFFFFF, .shift = 24, .mask = 0xFF000000},
    {.address = KIV_ESPI_A8, .andMask = 0xFFFFFFFE, .shift = -8, .mask = 0x1},
    {.address = KIV_ESPI_A8, .andMask = 0xFFFFFFFD, .shift = -8, .mask = 0x2},
    {.address = KIV_ESPI_A8, .andMask = 0xFFFFFFFB, .shift = -8, .mask = 0x4},
    {.address = KIV_ESPI_D0, .andMask = 0xFFFDFFFF, .shift = 6, .mask = 0x20000},
    {.address = KIV_ESPI_D0, .andMask = 0xFFFBFFFF, .shift = 6, .mask = 0x40000},
    {.address = KIV_ESPI_A8, .andMask = 0xFFFF3FFF, .shift = 1, .mask = 0xC000},
    {.address = KIV_ESPI_A8, .andMask = 0xFFFFDFFF, .shift = -2, .mask = 0x2000},
    {.address = KIV_ESPI_D0, .andMask = 0xF3FFFFFF, .shift = 10, .mask = 0x0C000000},
    {.address = KIV_ESPI_FA, .andMask = 0xFFFF3FFF, .shift = -4, .mask = 0xC000},
    {.address = KIV_ESPI_FE, .andMask = 0xFFFF3FFF, .shift = -6, .mask = 0xC000},
    {.address = KIV_ESPI_A4, .andMask = 0x3FFFFFFF, .shift = 8, .mask = 0xC0000000},
    {.address = KIV_ESPI_A4, .andMask = 0xFFFF00FF, .shift = -16, .mask = 0xFF00},
    {.address = KIV_ESPI_116, .andMask = 0xFFFFFFCF, .shift = -28, .mask = 0x30},
};

}  // namespace

void KivInitEnvEspi(KivDataBlock* block) {
    PostCode(kPostEnvEspi);
    // Profiles beyond the table are treated as profile 0.
    const uint8_t profile = block->EspiProfile;
    if (profile == 0 || profile >= kEspiProfileCount) return;

    MmioRmw(KIV_PM_3E8, kWidth8, ~KIV_PM_3E8_ESPI_ENABLE & 0xFF, KIV_PM_3E8_ESPI_ENABLE);

    if (block->EspiTakeLpcPins != 0) {
        PciRmw(KIV_PCI_LPC | KIV_LPC_44, kWidth32, 0, 0);
        PciRmw(KIV_PCI_LPC | KIV_LPC_48, kWidth32, 0, 0);
        const uint8_t one = 1;
        for (uint16_t pin : kEspiPins)
            MemWrite(kWidth8, KIV_PIN_FUNCTION(pin), &one);
    }

    const uint64_t entry = EspiProfileTable[profile];
    for (const EspiField& field : kEspiFields) {
        const uint64_t shifted = field.shift >= 0 ? entry << field.shift : entry >> -field.shift;
        MmioRmw(field.address, kWidth32, field.andMask,
                static_cast<uint32_t>(shifted) & field.mask);
    }

    block->PeripheralEnableMask |= 1u << 28;
    if (block->EspiAuxMaskBit28 != 0) block->PeripheralAuxMask |= 1u << 28;
    if (block->EspiPeripheral18Enable != 0) {
        block->PeripheralEnableMask |= 1u << 18;
    } else {
        block->PeripheralEnableMask &= ~(1u << 18);
    }
    if (profile <= 5) block->PeripheralEnableMask |= 1u << 18;

    if (block->EspiKeepA4Bit19 == 0) MmioRmw(KIV_ESPI_A4, kWidth32, 0xFFF7FFFF, 0);
    if (block->EspiKeepA4Bit20 == 0) MmioRmw(KIV_ESPI_A4, kWidth32, 0xFFEFFFFF, 0);
    if (block->EspiKeepA4Bit22 == 0) MmioRmw(KIV_ESPI_A4, kWidth32, 0xFFBFFFFF, 0);
    if (block->EspiKeepA4Bit28 == 0) MmioRmw(KIV_ESPI_A4, kWidth32, 0xEFFFFFFF, 0);
}

}  // namespace kiv
