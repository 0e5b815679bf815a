// Miscellaneous environment task: publishes the data block's address in the
// ACPI-MMIO region, applies the power-management and SMI-block bytes, and
// sets the bit fields of the miscellaneous block.
#include "hw/access.h"
#include "hw/post_code.h"
#include "tasks/misc/misc.h"
#include "tasks/tasks.h"

namespace kiv {
namespace {

constexpr AcpiMmioTableEntry kMiscAcpiMmioTable[] = {
    kAcpiMmioTableSignature,
    {.at = AcpiMmioByteAt(KIV_PM_3CC), .andMask = 0xF8, .orMask = 0x03},
    {.at = AcpiMmioByteAt(KIV_PM_374), .andMask = 0x00, .orMask = 0x17},
    {.at = AcpiMmioByteAt(KIV_PM_377), .andMask = 0xDF, .orMask = 0x00},
    {.at = AcpiMmioByteAt(KIV_PM_3BA), .andMask = 0xF7, .orMask = 0x08},
    {.at = AcpiMmioByteAt(KIV_PM_3BC), .andMask = 0xFD, .orMask = 0x02},
    {.at = AcpiMmioByteAt(KIV_SMI_241), .andMask = 0x00, .orMask = 0x01},
    {.at = AcpiMmioByteAt(KIV_SMI_243), .andMask = 0x00, .orMask = 0x03},
    {.at = AcpiMmioByteAt(KIV_SMI_244), .andMask = 0x00, .orMask = 0x04},
    {.at = AcpiMmioByteAt(KIV_SMI_245), .andMask = 0x00, .orMask = 0x05},
    {.at = AcpiMmioByteAt(KIV_SMI_246), .andMask = 0x00, .orMask = 0x06},
    {.at = AcpiMmioByteAt(KIV_SMI_257), .andMask = 0x00, .orMask = 0x17},
    {.at = AcpiMmioByteAt(KIV_SMI_248), .andMask = 0x00, .orMask = 0x18},
    {.at = AcpiMmioByteAt(KIV_SMI_265), .andMask = 0x00, .orMask = 0x1E},
    {.at = AcpiMmioByteAt(KIV_SMI_266), .andMask = 0x00, .orMask = 0x1F},
    {.at = AcpiMmioByteAt(KIV_SMI_208), .andMask = 0xE7, .orMask = 0x00},
    {.at = AcpiMmioByteAt(KIV_SMI_20E), .andMask = 0xF7, .orMask = 0x08},
    {.at = AcpiMmioByteAt(KIV_SMI_270), .andMask = 0x00, .orMask = 0x09},
    {.at = AcpiMmioByteAt(KIV_SMI_279), .andMask = 0x00, .orMask = 0x0B},
    {.at = AcpiMmioByteAt(KIV_SMI_26C), .andMask = 0x00, .orMask = 0x0D},
    {.at = AcpiMmioByteAt(KIV_SMI_25D), .andMask = 0x00, .orMask = 0x10},
    {.at = AcpiMmioByteAt(KIV_SMI_25E), .andMask = 0x00, .orMask = 0x11},
    kAcpiMmioTableStop,
};
static_assert(sizeof kMiscAcpiMmioTable == 23 * 4);

struct Rmw32 {
    uint32_t address;
    uint32_t andMask;
    uint32_t orMask;
};

// The miscellaneous block, in order; the MiscE08Bit0 row takes its or-mask
// from the field.
constexpr Rmw32 kMiscBlock[] = {
    {.address = KIV_MISC_E10, .andMask = 0xFFFFFFFC, .orMask = 0x00000000},
    {.address = KIV_MISC_E10, .andMask = 0xFFFFE00F, .orMask = 0x00000000},
    {.address = KIV_MISC_E34, .andMask = 0x007FFFFF, .orMask = 0x00000000},
    {.address = KIV_MISC_E14, .andMask = 0xFF0000FF, .orMask = 0x00000000},
    {.address = KIV_MISC_E18, .andMask = 0x0000FFFF, .orMask = 0x00000000},
    {.address = KIV_MISC_E1C, .andMask = 0xFFFE1FFF, .orMask = 0x00008000},
    {.address = KIV_MISC_E1C, .andMask = 0xFFE1FFFF, .orMask = 0x00060000},
    {.address = KIV_MISC_E1C, .andMask = 0xF3FFFFFF, .orMask = 0x0C000000},
    {.address = KIV_MISC_E1C, .andMask = 0xFFFFE1FF, .orMask = 0x00000200},
    {.address = KIV_MISC_E40, .andMask = 0xFDFFFFFF, .orMask = 0x02000000},
    {.address = KIV_MISC_E40, .andMask = 0xBFFFFFFF, .orMask = 0x40000000},
    {.address = KIV_MISC_E10, .andMask = 0xDFFFFFFF, .orMask = 0x20000000},
    {.address = KIV_MISC_E08, .andMask = 0xFFFFFFFE, .orMask = 0x00000001},
    {.address = KIV_MISC_E40, .andMask = 0xBFFFFFFF, .orMask = 0x40000000},
};
constexpr size_t kE08Row = 12;
static_assert(kMiscBlock[kE08Row].address == KIV_MISC_E08);

}  // namespace

void KivInitEnvMisc(KivDataBlock* block) {
    PostCode(kPostEnvMisc);

    const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uint64_t>(block));
    for (uint32_t i = 0; i < 4; ++i) {
        MmioRmw(KIV_DATA_BLOCK_ADDRESS + i, kWidth8, 0x00, (address >> (8 * i)) & 0xFF);
    }

    AcpiMmioEntriesProgram(kMiscAcpiMmioTable);

    for (size_t i = 0; i < sizeof kMiscBlock / sizeof kMiscBlock[0]; ++i) {
        const Rmw32& row = kMiscBlock[i];
        uint32_t orMask = row.orMask;
        if (i == kE08Row) orMask = block->MiscE08Bit0 != 0 ? row.orMask : 0;
        MmioRmw(row.address, kWidth32, row.andMask, orMask);
    }
}

}  // namespace kiv
