// eSPI environment task: the eSPI enable bit, optionally the LPC pins for
// eSPI, the controller's registers at 0xFEDD5800 from the selected profile,
// and the peripheral bits it records in the data block.
#include "hw/access.h"
#include "hw/post_code.h"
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
constexpr uint32_t kPinFunctionBase = 0xFED80D00;

struct EspiField {
    uint32_t address;
    uint32_t andMask;
    int8_t shift;  // left when positive, right when negative
    uint32_t mask;
};

// The fourteen register writes of a profile, in order.
constexpr EspiField kEspiFields[] = {
    {0xFEDD58B0, 0x00FFFFFF, 24, 0xFF000000}, {0xFEDD58A8, 0xFFFFFFFE, -8, 0x1},
    {0xFEDD58A8, 0xFFFFFFFD, -8, 0x2},        {0xFEDD58A8, 0xFFFFFFFB, -8, 0x4},
    {0xFEDD58D0, 0xFFFDFFFF, 6, 0x20000},     {0xFEDD58D0, 0xFFFBFFFF, 6, 0x40000},
    {0xFEDD58A8, 0xFFFF3FFF, 1, 0xC000},      {0xFEDD58A8, 0xFFFFDFFF, -2, 0x2000},
    {0xFEDD58D0, 0xF3FFFFFF, 10, 0x0C000000}, {0xFEDD58FA, 0xFFFF3FFF, -4, 0xC000},
    {0xFEDD58FE, 0xFFFF3FFF, -6, 0xC000},     {0xFEDD58A4, 0x3FFFFFFF, 8, 0xC0000000},
    {0xFEDD58A4, 0xFFFF00FF, -16, 0xFF00},    {0xFEDD5916, 0xFFFFFFCF, -28, 0x30},
};

}  // namespace

void KivInitEnvEspi(KivDataBlock* block) {
    PostCode(kPostEnvEspi);
    // Profiles beyond the table are treated as profile 0.
    const uint8_t profile = block->EspiProfile;
    if (profile == 0 || profile >= kEspiProfileCount) return;

    MmioRmw(0xFED803E8, kWidth8, 0xEF, 0x10);

    if (block->EspiTakeLpcPins != 0) {
        PciRmw(0x00A30044, kWidth32, 0, 0);
        PciRmw(0x00A30048, kWidth32, 0, 0);
        const uint8_t one = 1;
        for (uint16_t pin : kEspiPins)
            MemWrite(kWidth8, kPinFunctionBase + pin, &one);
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

    if (block->EspiKeepA4Bit19 == 0) MmioRmw(0xFEDD58A4, kWidth32, 0xFFF7FFFF, 0);
    if (block->EspiKeepA4Bit20 == 0) MmioRmw(0xFEDD58A4, kWidth32, 0xFFEFFFFF, 0);
    if (block->EspiKeepA4Bit22 == 0) MmioRmw(0xFEDD58A4, kWidth32, 0xFFBFFFFF, 0);
    if (block->EspiKeepA4Bit28 == 0) MmioRmw(0xFEDD58A4, kWidth32, 0xEFFFFFFF, 0);
}

}  // namespace kiv
