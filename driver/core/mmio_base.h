// KivMmioBaseProtocol: base addresses of the southbridge's register blocks.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "uefi/base.h"

namespace kiv {

struct KivMmioBaseProtocol;
using GetMmioBaseFn = efi::Status(EFIAPI*)(KivMmioBaseProtocol* self, uint8_t block,
                                           uint64_t* base);

struct KivMmioBaseProtocol {
    uint64_t revision;          // slot 1: 1
    uint64_t word2;             // slot 2: copy of slot 2 of KivInitProtocol
    GetMmioBaseFn getMmioBase;  // slot 3
};

struct KivMmioBaseRecord {
    uint64_t signature;  // slot 0: "KIVE" and four zero bytes
    KivMmioBaseProtocol protocol;
};

inline constexpr uint64_t kKivMmioBaseSignature = 0x4556494B;  // "KIVE"
inline constexpr uint8_t kMmioBlockCount = 8;

static_assert(offsetof(KivMmioBaseRecord, signature) == 0);
static_assert(offsetof(KivMmioBaseRecord, protocol.revision) == 8);
static_assert(offsetof(KivMmioBaseRecord, protocol.word2) == 16);
static_assert(offsetof(KivMmioBaseRecord, protocol.getMmioBase) == 24);
static_assert(sizeof(KivMmioBaseRecord) == 32);

EFIAPI efi::Status GetMmioBase(KivMmioBaseProtocol* self, uint8_t block, uint64_t* base);

// Installs the protocol on the image handle.
efi::Status KivMmioBaseInstall(efi::Handle imageHandle);

}  // namespace kiv
