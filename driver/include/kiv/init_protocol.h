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

// The services' parameters, written once for this face and for the EDK2
// headers of driver/include/kiv/edk2; SELF is the protocol's type there.
#define KIV_USB_OVER_CURRENT_MAP_PARAMETERS(SELF) \
    (SELF * self, uint8_t socket, uint8_t port, uint8_t pin)
#define KIV_USB_PORT_DISABLE_PARAMETERS(SELF) \
    (SELF * self, uint8_t socket, uint32_t firstMap, uint32_t secondMap)

typedef KivStatus(EFIAPI* UsbOverCurrentMapFn) KIV_USB_OVER_CURRENT_MAP_PARAMETERS(KivInitProtocol);
typedef KivStatus(EFIAPI* UsbPortDisableFn) KIV_USB_PORT_DISABLE_PARAMETERS(KivInitProtocol);

// The protocol's slots, written once: each slot's type and name here, its
// type and name in the EDK2 headers, and its offset in the protocol. This
// struct, the EDK2 one and both sets of offset checks are expanded from it.
//   SLOT(type, name, edk2Type, edk2Name, offset)
// clang-format off
#define KIV_INIT_PROTOCOL_LAYOUT(SLOT) \
    SLOT(uint64_t, revision, UINT64, Revision, 0)                                        /* slot 1: 1 */ \
    SLOT(uint64_t, word2, UINT64, Word2, 8)                  /* slot 2: 0, copied by the MMIO-base protocol */ \
    SLOT(KivDataBlock*, dataBlock, KIV_DATA_BLOCK*, DataBlock, 16)                       /* slot 3 */ \
    SLOT(uint8_t*, resetData, UINT8*, ResetData, 24)             /* slot 4: byte 1117 of the data block */ \
    SLOT(uint64_t, reserved5, UINT64, Reserved5, 32)                          /* slot 5: not written */ \
    SLOT(UsbOverCurrentMapFn, usbOverCurrentMap, KIV_USB_OVER_CURRENT_MAP, UsbOverCurrentMap, 40) /* slot 6 */ \
    SLOT(UsbPortDisableFn, usbPortDisable, KIV_USB_PORT_DISABLE, UsbPortDisable, 48)      /* slot 7 */ \
    SLOT(uint64_t, reserved8, UINT64, Reserved8, 56)                          /* slot 8: not written */ \
    SLOT(KivEvent, readyToBootEvent, EFI_EVENT, ReadyToBootEvent, 64)                    /* slot 9 */
// clang-format on

#define KIV_INIT_PROTOCOL_MEMBER(type, name, edk2Type, edk2Name, offset) type name;
struct KivInitProtocol {
    KIV_INIT_PROTOCOL_LAYOUT(KIV_INIT_PROTOCOL_MEMBER)
};
#undef KIV_INIT_PROTOCOL_MEMBER

struct KivInitPrivate {
    uint64_t signature;  // slot 0: "SBiD" and four zero bytes
    KivInitProtocol protocol;
};

KIV_CONSTANT uint64_t kKivInitSignature = 0x44694253;  // "SBiD"
KIV_CONSTANT uint64_t kKivInitRevision = 1;

KIV_STATIC_ASSERT(offsetof(KivInitPrivate, signature) == 0);
KIV_STATIC_ASSERT(offsetof(KivInitPrivate, protocol) == 8);
#define KIV_INIT_PROTOCOL_CHECK(type, name, edk2Type, edk2Name, offset) \
    KIV_STATIC_ASSERT(offsetof(KivInitPrivate, protocol.name) == 8 + (offset));
KIV_INIT_PROTOCOL_LAYOUT(KIV_INIT_PROTOCOL_CHECK)
#undef KIV_INIT_PROTOCOL_CHECK
KIV_STATIC_ASSERT(sizeof(KivInitPrivate) == 80);
KIV_STATIC_ASSERT(sizeof(KivInitProtocol) == 72);

#ifdef __cplusplus
}  // namespace kiv
#endif
