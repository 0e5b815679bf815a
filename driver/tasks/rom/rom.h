// ROM interface: the LPC bridge, the ROM's read mode and speed, and the
// settings block in the ROM image where the next boot finds them.
#pragma once

#include <stdint.h>

#include "kiv/data_block.h"

namespace kiv {

void LpcBridgeInit(KivDataBlock* block);
void SpiRomSetup(KivDataBlock* block);
// Physical address of the ROM's settings block (signature 0x55AA55AA), or 0.
uint32_t RomSettingsBlockFind();
void SpiReadModeApply(uint8_t mode);

inline constexpr uint32_t kRomSettingsSignature = 0x55AA55AA;
inline constexpr uint32_t kRomSectorSize = 0x1000;
inline constexpr uint32_t kRomProgramChunk = 64;

// The settings block's sector, read before the sector is erased and
// programmed back with the new settings.
extern uint8_t RomSettingsCopy[kRomSectorSize];

}  // namespace kiv
