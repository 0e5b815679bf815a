// KivInitProtocol: what other firmware drivers reach after start-up. Its
// interface is slots 1 to 9 of the driver's private record; the slot order
// and widths are an interface other drivers depend on.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kiv/base.h"
#include "kiv/data_block.h"

#ifdef __cplusplus
namespace kiv {
struct KivInitProtocol;
#else
typedef struct KivInitProtocol KivInitProtocol;
typedef struct KivInitPrivate KivInitPrivate;
#endif

typedef KivStatus(EFIAPI* UsbOverCurrentMapFn)(KivInitProtocol* self, uint8_t socket, uint8_t port,
                                               uint8_t pin);
typedef KivStatus(EFIAPI* UsbPortDisableFn)(KivInitProtocol* self, uint8_t socket,
                                            uint32_t firstMap, uint32_t secondMap);

struct KivInitProtocol {
    uint64_t revision;                      // slot 1: 1
    uint64_t word2;                         // slot 2: 0, copied by the MMIO-base protocol
    KivDataBlock* dataBlock;                // slot 3
    uint8_t* resetData;                     // slot 4: byte 1117 of the data block
    uint64_t reserved5;                     // slot 5: not written
    UsbOverCurrentMapFn usbOverCurrentMap;  // slot 6
    UsbPortDisableFn usbPortDisable;        // slot 7
    uint64_t reserved8;                     // slot 8: not written
    KivEvent readyToBootEvent;              // slot 9
};

struct KivInitPrivate {
    uint64_t signature;  // slot 0: "SBiD" and four zero bytes
    KivInitProtocol protocol;
};

KIV_CONSTANT uint64_t kKivInitSignature = 0x44694253;  // "SBiD"
KIV_CONSTANT uint64_t kKivInitRevision = 1;

KIV_STATIC_ASSERT(offsetof(KivInitPrivate, signature) == 0);
KIV_STATIC_ASSERT(offsetof(KivInitPrivate, protocol) == 8);
KIV_STATIC_ASSERT(offsetof(KivInitPrivate, protocol.revision) == 8);
KIV_STATIC_ASSERT(offsetof(KivInitPrivate, protocol.word2) == 16);
KIV_STATIC_ASSERT(offsetof(KivInitPrivate, protocol.dataBlock) == 24);
KIV_STATIC_ASSERT(offsetof(KivInitPrivate, protocol.resetData) == 32);
KIV_STATIC_ASSERT(offsetof(KivInitPrivate, protocol.reserved5) == 40);
KIV_STATIC_ASSERT(offsetof(KivInitPrivate, protocol.usbOverCurrentMap) == 48);
KIV_STATIC_ASSERT(offsetof(KivInitPrivate, protocol.usbPortDisable) == 56);
KIV_STATIC_ASSERT(offsetof(KivInitPrivate, protocol.reserved8) == 64);
KIV_STATIC_ASSERT(offsetof(KivInitPrivate, protocol.readyToBootEvent) == 72);
KIV_STATIC_ASSERT(sizeof(KivInitPrivate) == 80);
KIV_STATIC_ASSERT(sizeof(KivInitProtocol) == 72);

#ifdef __cplusplus
}  // namespace kiv
#endif
