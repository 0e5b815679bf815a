// ROM interface tasks. The environment task programs the LPC bridge, then
// brings the ROM's read mode and fast-read speed to what the data block
// asks for, recording them in the ROM's settings block; when the block
// already holds them nothing in the ROM or the SPI controller changes.
#include "tasks/rom/rom.h"

#include "hw/access.h"
#include "hw/post_code.h"
#include "kiv/regs/acpi_mmio.h"
#include "kiv/regs/pci_config.h"
#include "kiv/regs/spi.h"
#include "tasks/rom/spi_flash.h"
#include "tasks/tasks.h"
#include "uefi/globals.h"

namespace kiv {

KIV_GLOBAL uint8_t RomSettingsCopy[kRomSectorSize] = {};

namespace {

// The LPC bridge. The unit after the marker is read as a header.
constexpr PciTableUnit LpcBridgeTable[] = {
    PciTableHeader(KIV_PCI_LPC),
    {.reg = KIV_LPC_40, .andMask = 0xFB, .orMask = 0x04},
    {.reg = KIV_LPC_48, .andMask = 0x00, .orMask = 0x07},
    {.reg = KIV_LPC_78, .andMask = 0xFC, .orMask = 0x00},
    {.reg = KIV_LPC_BB, .andMask = 0xF3, .orMask = 0x0C},
    kPciTableMarker,
    PciTableHeader(KIV_PCI_HOST_BRIDGE),
};
static_assert(sizeof LpcBridgeTable == 7 * 3);
constexpr uint16_t kLpcBridgeTableUnits = 6;
constexpr uint32_t kLpcSubsystemRegister = KIV_PCI_LPC | KIV_PCI_SUBSYSTEM;
constexpr uint32_t kLpcRegister78 = KIV_PCI_LPC | KIV_LPC_78;

constexpr uint32_t kRomManufacturerRegister = KIV_ROM_MANUFACTURER;
constexpr uint32_t kRomBaseDefault = KIV_ROM_WINDOW_BASE;
constexpr uint32_t kSpiControl = KIV_SPI_CNTRL0;
constexpr uint32_t kSpiSpeedRegister = KIV_SPI100_SPEED_CONFIG;
constexpr uint32_t kSpiDummyRegister = KIV_SPI_DUMMY_CONFIG;
constexpr uint32_t kSpiReadModeBits = KIV_SPI_CNTRL0_READ_MODE_HIGH | KIV_SPI_CNTRL0_READ_MODE_LOW;

constexpr uint32_t kSettingMode = 0x43;
constexpr uint32_t kSettingSpeed = 0x44;
constexpr uint32_t kSettingDummy = 0x45;
constexpr uint8_t kDummyCyclesMode5 = 0x0A;
constexpr uint8_t kManufacturerDummyCycles = 0x20;

bool ProgramBytes(uint32_t flashAddress, uint8_t* bytes, uint32_t count) {
    return SpiCommandRun(kSpiOpWriteEnable, kSpiOpPageProgram, bytes, flashAddress & 0xFFFFFF,
                         static_cast<uint8_t>(count - 1), SpiDirection::Write, true, true, true);
}

bool ProgramByte(uint32_t flashAddress, uint8_t value) {
    return ProgramBytes(flashAddress, &value, 1);
}

bool AllErased(const uint8_t* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (bytes[i] != 0xFF) return false;
    }
    return true;
}

// Rewrites the settings block's sector: erase it, then program back what it
// held, with the setting bytes changed, in 64-byte commands (those whose
// bytes are all erased are skipped). A part that stops answering ends the
// rewrite: further commands would only wait out their bounds again.
void SettingsSectorRewrite(uint32_t block, uint32_t flashBlock, uint8_t mode, uint8_t speed,
                           bool dummy) {
    const uint32_t sectorPhysical = block & ~(kRomSectorSize - 1);
    const uint32_t inSector = block - sectorPhysical;
    const uint32_t sectorFlash = flashBlock - inSector;
    for (uint32_t i = 0; i < kRomSectorSize; ++i) {
        MemRead(kWidth8, uint64_t{sectorPhysical} + i, &RomSettingsCopy[i]);
    }
    // The block's setting bytes lie in the same sector (blocks start 0x20000
    // above a ROM start, so the sector holds the whole first 256 bytes).
    RomSettingsCopy[inSector + kSettingMode] = mode;
    RomSettingsCopy[inSector + kSettingSpeed] = speed;
    if (dummy) RomSettingsCopy[inSector + kSettingDummy] = kDummyCyclesMode5;

    if (!SpiCommandRun(kSpiOpWriteEnable, kSpiOpSectorErase, nullptr, sectorFlash & 0xFFFFFF, 0,
                       SpiDirection::Write, true, false, true)) {
        return;
    }
    for (uint32_t at = 0; at < kRomSectorSize; at += kRomProgramChunk) {
        if (AllErased(&RomSettingsCopy[at], kRomProgramChunk)) continue;
        if (!ProgramBytes(sectorFlash + at, &RomSettingsCopy[at], kRomProgramChunk)) return;
    }
}

}  // namespace

uint32_t RomSettingsBlockFind() {
    for (uint32_t high = 0xFF00; high != 0xFFF8; high = (high >> 1) | 0x8000) {
        const uint32_t address = (high << 16) + 0x20000;
        uint32_t value = 0;
        MemRead(kWidth32, address, &value);
        if (value == kRomSettingsSignature) return address;
    }
    return 0;
}

void SpiReadModeApply(uint8_t mode) {
    MmioRmw(KIV_ACPI_MMIO_169, kWidth8, ~KIV_ACPI_MMIO_169_SPI_MODE_CHANGE & 0xFF,
            KIV_ACPI_MMIO_169_SPI_MODE_CHANGE);
    const uint32_t bits = (uint32_t{mode} & 6) << 28 | (uint32_t{mode} & 1) << 18;
    uint32_t control = 0;
    MmioRead(kSpiControl, kWidth32, &control);
    if ((control & kSpiReadModeBits) != bits) {
        MmioRmw(kSpiControl, kWidth32, ~kSpiReadModeBits, bits);
    }
}

void LpcBridgeInit(KivDataBlock* block) {
    PostCode(kPostEnvLpcBridge);
    PciUnitsProgram(LpcBridgeTable, kLpcBridgeTableUnits);
    if (block->LpcSubsystemId != 0) {
        PciRmw(kLpcSubsystemRegister, kWidth32, 0x00000000, block->LpcSubsystemId);
    }
    if (block->LpcReg78Bit1 != 0) PciRmw(kLpcRegister78, kWidth32, 0xFFFFFFFD, 0x00000002);
}

void SpiRomSetup(KivDataBlock* block) {
    // The settings block and the settings it holds.
    const uint32_t settings = RomSettingsBlockFind();
    uint16_t held = 0;
    if (settings != 0) MemRead(kWidth16, uint64_t{settings} + kSettingMode, &held);
    const uint8_t heldMode = static_cast<uint8_t>(held);
    const uint8_t heldSpeed = static_cast<uint8_t>(held >> 8);

    // The part's manufacturer, kept in the ACPI-MMIO region.
    const uint32_t id = SpiJedecIdRead();
    uint8_t manufacturer = 0;
    MmioRead(kRomManufacturerRegister, kWidth8, &manufacturer);
    if (manufacturer != static_cast<uint8_t>(id)) {
        manufacturer = static_cast<uint8_t>(id);
        MmioWrite(kRomManufacturerRegister, kWidth8, &manufacturer);
    }

    // Mode and speed from the part table when the earlier phase chose none.
    uint32_t romBase = kRomBaseDefault;
    if (block->SpiReadMode == 0 && block->SpiFastReadSpeed == 0 && FlashPartLookup(block)) {
        romBase = static_cast<uint32_t>(0x100000000ull - block->SpiFlashSize);
    }

    // Without a settings block there is nothing to compare with or rewrite.
    if (settings == 0) return;

    // The ROM already holds the settings.
    if (heldMode == block->SpiReadMode && int{heldSpeed} == int{block->SpiFastReadSpeed} - 1) {
        return;
    }
    // 5, 6. The part must be ready for the mode.
    if (!FlashReadModePrepare(block)) return;
    uint8_t stored = 0;
    MmioRead(kRomManufacturerRegister, kWidth8, &stored);
    if (block->SpiReadMode != 5 && stored == kManufacturerDummyCycles) return;

    // 7 to 13. Record the settings in the block.
    const uint8_t mode = block->SpiReadMode;
    const uint8_t speed =
        block->SpiFastReadSpeed == 0 ? 0 : static_cast<uint8_t>(block->SpiFastReadSpeed - 1);
    const bool dummy = mode == 5 && stored == kManufacturerDummyCycles;
    const uint32_t flashBlock = settings - romBase;
    if (held != 0xFFFF) {
        SettingsSectorRewrite(settings, flashBlock, mode, speed, dummy);
    } else {
        if (ProgramByte(flashBlock + kSettingMode, mode) &&
            ProgramByte(flashBlock + kSettingSpeed, speed) && dummy) {
            ProgramByte(flashBlock + kSettingDummy, kDummyCyclesMode5);
        }
    }
    if (dummy) {
        MmioRmw(kSpiDummyRegister, kWidth16, ~KIV_SPI_DUMMY_CONFIG_CYCLES & 0xFFFF,
                uint32_t{kDummyCyclesMode5} << 8);
    }

    // 14, 15. The controller's read mode and speed.
    SpiReadModeApply(block->SpiReadMode);
    MmioRmw(kSpiSpeedRegister, kWidth16, ~KIV_SPI100_SPEED_CONFIG_FAST_SPEED & 0xFFFF,
            uint32_t{speed} << 8);
}

void KivInitEnvRom(KivDataBlock* block) {
    PostCode(kPostEnvRom);
    LpcBridgeInit(block);
    SpiRomSetup(block);
}

void KivInitLateRom(KivDataBlock*) {
    PostCode(kPostLateRom);
}

}  // namespace kiv
