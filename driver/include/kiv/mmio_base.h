// KivMmioBaseProtocol: base addresses of the southbridge's register blocks.
// The MMIO-base HOB's data is kMmioBlockCount 64-bit bases, by block number.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kiv/base.h"

#ifdef __cplusplus
namespace kiv {
struct KivMmioBaseProtocol;
#else
typedef struct KivMmioBaseProtocol KivMmioBaseProtocol;
typedef struct KivMmioBaseRecord KivMmioBaseRecord;
#endif

typedef KivStatus(EFIAPI* GetMmioBaseFn)(KivMmioBaseProtocol* self, uint8_t block, uint64_t* base);

struct KivMmioBaseProtocol {
    uint64_t revision;          // slot 1: 1
    uint64_t word2;             // slot 2: copy of slot 2 of KivInitProtocol
    GetMmioBaseFn getMmioBase;  // slot 3
};

struct KivMmioBaseRecord {
    uint64_t signature;  // slot 0: "KIVE" and four zero bytes
    KivMmioBaseProtocol protocol;
};

KIV_CONSTANT uint64_t kKivMmioBaseSignature = 0x4556494B;  // "KIVE"
KIV_CONSTANT uint8_t kMmioBlockCount = 8;

KIV_STATIC_ASSERT(offsetof(KivMmioBaseRecord, signature) == 0);
KIV_STATIC_ASSERT(offsetof(KivMmioBaseRecord, protocol.revision) == 8);
KIV_STATIC_ASSERT(offsetof(KivMmioBaseRecord, protocol.word2) == 16);
KIV_STATIC_ASSERT(offsetof(KivMmioBaseRecord, protocol.getMmioBase) == 24);
KIV_STATIC_ASSERT(sizeof(KivMmioBaseRecord) == 32);

#ifdef __cplusplus
}  // namespace kiv
#endif
