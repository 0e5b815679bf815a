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

// GetMmioBase's parameters, written once for this face and for the EDK2
// headers of driver/include/kiv/edk2; SELF is the protocol's type there.
#define KIV_GET_MMIO_BASE_PARAMETERS(SELF) (SELF * self, uint8_t block, uint64_t * base)

typedef KivStatus(EFIAPI* GetMmioBaseFn) KIV_GET_MMIO_BASE_PARAMETERS(KivMmioBaseProtocol);

// The protocol's slots, as KIV_INIT_PROTOCOL_LAYOUT:
//   SLOT(type, name, edk2Type, edk2Name, offset)
// clang-format off
#define KIV_MMIO_BASE_PROTOCOL_LAYOUT(SLOT) \
    SLOT(uint64_t, revision, UINT64, Revision, 0)                      /* slot 1: 1 */ \
    SLOT(uint64_t, word2, UINT64, Word2, 8)       /* slot 2: copy of slot 2 of KivInitProtocol */ \
    SLOT(GetMmioBaseFn, getMmioBase, KIV_GET_MMIO_BASE, GetMmioBase, 16)  /* slot 3 */
// clang-format on

#define KIV_MMIO_BASE_PROTOCOL_MEMBER(type, name, edk2Type, edk2Name, offset) type name;
struct KivMmioBaseProtocol {
    KIV_MMIO_BASE_PROTOCOL_LAYOUT(KIV_MMIO_BASE_PROTOCOL_MEMBER)
};
#undef KIV_MMIO_BASE_PROTOCOL_MEMBER

struct KivMmioBaseRecord {
    uint64_t signature;  // slot 0: "KIVE" and four zero bytes
    KivMmioBaseProtocol protocol;
};

KIV_CONSTANT uint64_t kKivMmioBaseSignature = 0x4556494B;  // "KIVE"
KIV_CONSTANT uint8_t kMmioBlockCount = 8;

KIV_STATIC_ASSERT(offsetof(KivMmioBaseRecord, signature) == 0);
#define KIV_MMIO_BASE_PROTOCOL_CHECK(type, name, edk2Type, edk2Name, offset) \
    KIV_STATIC_ASSERT(offsetof(KivMmioBaseRecord, protocol.name) == 8 + (offset));
KIV_MMIO_BASE_PROTOCOL_LAYOUT(KIV_MMIO_BASE_PROTOCOL_CHECK)
#undef KIV_MMIO_BASE_PROTOCOL_CHECK
KIV_STATIC_ASSERT(sizeof(KivMmioBaseRecord) == 32);

#ifdef __cplusplus
}  // namespace kiv
#endif
