// The driver's entries in the S3 boot script: four read-modify-writes of
// the SMI block, the write of 0xB3 to the SMI command port, and the bus numbers
// of the chip's PCI-to-PCI bridges, first as fixed values, then as the
// registers held them at boot. The PCI entries carry the boot-script PCI
// address, which the platform's executor decodes on resume; the boot-time
// value is read through the configuration window.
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
    uint64_t address;  // boot-script PCI address of the register
    uint32_t width;
    uint32_t value;
};

// A boot-script PCI configuration address has the form of the PCI root bridge
// I/O protocol's (PI 1.8, volume 5, the S3 boot-script opcodes; UEFI 2.10,
// 14.2): register in bits 7:0, function 15:8, device 23:16, bus 31:24, and an
// extended register in bits 63:32, which takes the place of bits 7:0 when set.
constexpr uint64_t BootScriptPciAddress(uint32_t bus, uint32_t device, uint32_t function,
                                        uint32_t reg) {
    return uint64_t{bus} << 24 | uint64_t{device} << 16 | uint64_t{function} << 8 | reg;
}

// The same register's offset in the PCI Express configuration window:
// bus<<20 | device<<15 | function<<12 | register.
constexpr uint64_t PciWindowOffset(uint64_t scriptAddress) {
    const uint64_t bus = scriptAddress >> 24 & 0xFF;
    const uint64_t device = scriptAddress >> 16 & 0x1F;
    const uint64_t function = scriptAddress >> 8 & 0x7;
    const uint64_t extended = scriptAddress >> 32 & 0xFFF;
    const uint64_t reg = extended != 0 ? extended : scriptAddress & 0xFF;
    return bus << 20 | device << 15 | function << 12 | reg;
}

static_assert(BootScriptPciAddress(0, 8, 1, 0x18) == 0x00080118);
static_assert(PciWindowOffset(0x00080118) == 0x41018);
static_assert(PciWindowOffset(0x00070118) == 0x39018);
static_assert(PciWindowOffset(0x00080218) == 0x42018);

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
        {u"Corvale", BootScriptPciAddress(0, 8, 2, 0x18), 2, 0x393900},
        {u"Mirrane", BootScriptPciAddress(0, 8, 1, 0x18), 2, 0x393900},
        {u"Mirrane", BootScriptPciAddress(0, 7, 1, 0x18), 2, 0x393900},
        {nullptr, 0, 0, 0},
    };
    for (S3PciRow* row = S3PciRestoreTable; row->chip != nullptr; ++row) {
        if (!ChipNameIs(chip, row->chip)) continue;
        uint32_t fixed = row->value;
        row->value = PciWindowRead32(PciWindowOffset(row->address));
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
