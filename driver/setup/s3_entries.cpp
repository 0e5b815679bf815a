// The driver's entries in the S3 boot script: four read-modify-writes of
// the SMI block, the write of 0xB3 to the SMI command port, and the bus numbers
// of the chip's PCI-to-PCI bridges, first as fixed values, then as the
// registers held them at boot.
#include "hw/access.h"
#include "kiv/regs/acpi_mmio.h"
#include "kiv/regs/io_ports.h"
#include "setup/setup_bridge.h"
#include "uefi/globals.h"
#include "uefi/s3_save_state.h"

namespace kiv {
namespace {

struct S3PciRow {
    const char16_t* chip;
    uint64_t address;  // window offset of the register
    uint32_t width;
    uint32_t value;
};

void MemReadWrite(const efi::S3SaveStateProtocol* s3, uint64_t address, uint32_t orData,
                  uint32_t andMask) {
    s3->write(s3, efi::kBootScriptMemReadWrite, efi::kBootScriptWidth32, address, &orData,
              &andMask);
}

}  // namespace

void S3EntriesRecord(const char16_t* chip) {
    const auto* s3 = static_cast<const efi::S3SaveStateProtocol*>(gS3SaveState);
    if (s3 == nullptr) return;

    MemReadWrite(s3, KIV_SMI_288, 0x00000800, 0xFFFFFFFF);
    MemReadWrite(s3, KIV_SMI_2B0, 0x00400000, 0xFF3FFFFF);
    MemReadWrite(s3, KIV_SMI_298, 0x00000000, 0x7FFFFFFF);
    MemReadWrite(s3, KIV_SMI_298, 0x10000000, 0xFFFFFFFF);
    uint8_t smi = 0xB3;
    s3->write(s3, efi::kBootScriptIoWrite, efi::kBootScriptWidth8, uint64_t{KIV_PORT_SMI_COMMAND},
              uint64_t{1}, &smi);

    S3PciRow S3PciRestoreTable[] = {
        {u"Corvale", 0x42018, 2, 0x393900},
        {u"Mirrane", 0x41018, 2, 0x393900},
        {u"Mirrane", 0x39018, 2, 0x393900},
        {nullptr, 0, 0, 0},
    };
    for (S3PciRow* row = S3PciRestoreTable; row->chip != nullptr; ++row) {
        if (!ChipNameIs(chip, row->chip)) continue;
        uint32_t fixed = row->value;
        row->value = PciWindowRead32(row->address);
        s3->write(s3, efi::kBootScriptPciConfigWrite, uint64_t{row->width}, row->address,
                  uint64_t{1}, &fixed);
    }
    for (S3PciRow* row = S3PciRestoreTable; row->chip != nullptr; ++row) {
        if (!ChipNameIs(chip, row->chip)) continue;
        uint32_t held = row->value;
        s3->write(s3, efi::kBootScriptPciConfigWrite, uint64_t{row->width}, row->address,
                  uint64_t{1}, &held);
    }
}

}  // namespace kiv
