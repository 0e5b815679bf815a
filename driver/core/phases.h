// The three initialisation phases and their task launcher.
#pragma once

#include <stdint.h>

#include "config/data_block.h"
#include "uefi/base.h"

namespace kiv {

using KivTask = void (*)(KivDataBlock* block);

inline constexpr uint16_t kPostDriverMainStart = 0xAF14;
inline constexpr uint16_t kPostDriverMainDone = 0xAF15;
inline constexpr uint16_t kPostEnvPhase = 0xAF06;
inline constexpr uint16_t kPostMidPhase = 0xAF07;
inline constexpr uint16_t kPostLatePhase = 0xAF08;

// Writes 0xB0000000 | code to port 0x80 (32 bits).
void PostCode(uint16_t code);

efi::Status KivTaskLauncher(const KivTask* table, KivDataBlock* block, uint16_t code);
efi::Status KivInitEnv(KivDataBlock* block);
efi::Status KivInitMid(KivDataBlock* block);
efi::Status KivInitLate(KivDataBlock* block);

}  // namespace kiv
