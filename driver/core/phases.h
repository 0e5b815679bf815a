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

// Level of the driver's messages to the platform's print service.
inline constexpr uint64_t kDebugLevelInfo = 0x10000000000;

// Prints through DebugPrintProtocol, looked up on every call; silent when
// the platform has no such protocol.
EFIAPI void KivDebugPrint(uint64_t level, const char* format, ...);

// Writes 0xB0000000 | code to port 0x80 (32 bits).
void PostCode(uint16_t code);

efi::Status KivTaskLauncher(const KivTask* table, KivDataBlock* block, uint16_t code);
efi::Status KivInitEnv(KivDataBlock* block);
efi::Status KivInitMid(KivDataBlock* block);
efi::Status KivInitLate(KivDataBlock* block);

}  // namespace kiv
