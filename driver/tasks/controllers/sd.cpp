// SD controller task: the SD host controller (bus 0, device 0x14,
// function 6) switched off or on by SdMode, and when on its subsystem
// identity and the capabilities it reports.
#include "hw/access.h"
#include "hw/post_code.h"
#include "kiv/regs/acpi_mmio.h"
#include "kiv/regs/pci_config.h"
#include "tasks/tasks.h"

namespace kiv {
namespace {

constexpr uint32_t kSdSubsystem = KIV_PCI_SD | KIV_PCI_SUBSYSTEM;
constexpr uint32_t kSdCapabilities = KIV_PCI_SD | KIV_SD_CAPABILITIES;
constexpr uint32_t kSdCapabilitiesHigh = KIV_PCI_SD | KIV_SD_CAPABILITIES_HIGH;
constexpr uint32_t kSdRegisterB0 = KIV_PCI_SD | KIV_SD_B0;
constexpr uint32_t kSdRegisterD0 = KIV_PCI_SD | KIV_SD_D0;
constexpr uint32_t kSdDeviceState = KIV_DEVICE_STATE(KIV_DEVICE_STATE_SD);

}  // namespace

void KivInitEnvSd(KivDataBlock* block) {
    PostCode(kPostEnvSd);
    if (block->SdMode == 0) {
        MmioRmw(KIV_PM_3D3, kWidth8, ~KIV_PM_3D3_SD_ENABLE & 0xFF, 0x00);
        MmioRmw(KIV_PM_3E8, kWidth8, ~KIV_PM_3E8_SD_ENABLE & 0xFF, 0x00);
        uint8_t state = 0;
        MemRead(kWidth8, kSdDeviceState, &state);
        state = static_cast<uint8_t>(state & ~KIV_DEVICE_STATE_POWER_ON);
        MemWrite(kWidth8, kSdDeviceState, &state);
        return;
    }
    if (block->SdMode == 6) return;

    MmioRmw(KIV_PM_3D3, kWidth8, ~KIV_PM_3D3_SD_ENABLE & 0xFF, KIV_PM_3D3_SD_ENABLE);
    MmioRmw(KIV_PM_3E8, kWidth8, ~KIV_PM_3E8_SD_ENABLE & 0xFF, KIV_PM_3E8_SD_ENABLE);
    if (block->SdSubsystemId != 0) PciRmw(kSdSubsystem, kWidth32, 0, block->SdSubsystemId);
    PciRmw(kSdCapabilities, kWidth32, 0x3FFFFFFF, uint32_t{block->SdSlotType} << 30);
    if (block->SdMode == 1) {
        PciRmw(kSdCapabilities, kWidth32, 0xFFFF00FF, 0x3200);  // 50 MHz base clock
        PciRmw(kSdCapabilitiesHigh, kWidth32, 0xFFFFFFFB, 0);   // no DDR50
        PciRmw(kSdCapabilitiesHigh, kWidth32, 0xFFFFFFFD, 0);   // no SDR104
        PciRmw(kSdCapabilitiesHigh, kWidth32, 0xFFFFFFFE, 0);   // no SDR50
        PciRmw(kSdRegisterB0, kWidth32, 0x00FFFFFF, 0x01000000);
    }
    if (block->SdD0Bit17 != 0) PciRmw(kSdRegisterD0, kWidth32, 0xFFFDFFFF, 0x00020000);
    if (block->SdDmaLimit == 1) PciRmw(kSdCapabilities, kWidth32, 0xFFE7FFFF, 0);
    if (block->SdDmaLimit == 2) PciRmw(kSdCapabilities, kWidth32, 0xFFA7FFFF, 0);
}

}  // namespace kiv
