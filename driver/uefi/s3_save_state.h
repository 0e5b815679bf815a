// EFI_S3_SAVE_STATE_PROTOCOL (PI 1.8, volume 5): boot-script entries
// replayed on resume from S3.
#pragma once

#include "uefi/base.h"

namespace kiv::efi {

struct S3SaveStateProtocol {
    // Write (this, opcode, ...): the opcode's arguments follow, one 64-bit
    // slot each. PI gives the opcode 16 bits; EDK2's save-state driver, which
    // most platforms run, reads it as a whole UINTN, and a caller that sets
    // only the low 16 bits of the register has its entry refused at random.
    // So the opcode travels zero-extended in its 64-bit slot.
    Status(EFIAPI* write)(const S3SaveStateProtocol* self, uint64_t opcode, ...);
    Status(EFIAPI* insert)(const S3SaveStateProtocol* self, uint8_t beforeOrAfter, void** position,
                           uint64_t opcode, ...);
    Status(EFIAPI* label)(const S3SaveStateProtocol* self, uint8_t beforeOrAfter,
                          uint8_t isPositionValid, void** position, const char* label);
    Status(EFIAPI* compare)(const S3SaveStateProtocol* self, void* position1, void* position2,
                            int64_t* relativePosition);
};

inline constexpr uint16_t kBootScriptIoWrite = 0x00;
inline constexpr uint16_t kBootScriptMemReadWrite = 0x03;
inline constexpr uint16_t kBootScriptPciConfigWrite = 0x04;

inline constexpr uint64_t kBootScriptWidth8 = 0;
inline constexpr uint64_t kBootScriptWidth16 = 1;
inline constexpr uint64_t kBootScriptWidth32 = 2;
inline constexpr uint64_t kBootScriptWidth64 = 3;

}  // namespace kiv::efi
