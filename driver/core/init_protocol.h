// KivInitProtocol: what other firmware drivers reach after start-up. Its
// interface is slots 1 to 9 of the driver's private record; the slot order
// and widths are an interface other drivers depend on.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "config/data_block.h"
#include "uefi/base.h"

namespace kiv {

struct KivInitProtocol;

using UsbOverCurrentMapFn = efi::Status(EFIAPI*)(KivInitProtocol* self, uint8_t socket,
                                                 uint8_t port, uint8_t pin);
using UsbPortDisableFn = efi::Status(EFIAPI*)(KivInitProtocol* self, uint8_t socket,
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
    efi::Event readyToBootEvent;            // slot 9
};

struct KivInitPrivate {
    uint64_t signature;  // slot 0: "SBiD" and four zero bytes
    KivInitProtocol protocol;
};

inline constexpr uint64_t kKivInitSignature = 0x44694253;  // "SBiD"
inline constexpr uint64_t kKivInitRevision = 1;

static_assert(offsetof(KivInitPrivate, signature) == 0);
static_assert(offsetof(KivInitPrivate, protocol) == 8);
static_assert(offsetof(KivInitPrivate, protocol.revision) == 8);
static_assert(offsetof(KivInitPrivate, protocol.word2) == 16);
static_assert(offsetof(KivInitPrivate, protocol.dataBlock) == 24);
static_assert(offsetof(KivInitPrivate, protocol.resetData) == 32);
static_assert(offsetof(KivInitPrivate, protocol.reserved5) == 40);
static_assert(offsetof(KivInitPrivate, protocol.usbOverCurrentMap) == 48);
static_assert(offsetof(KivInitPrivate, protocol.usbPortDisable) == 56);
static_assert(offsetof(KivInitPrivate, protocol.reserved8) == 64);
static_assert(offsetof(KivInitPrivate, protocol.readyToBootEvent) == 72);
static_assert(sizeof(KivInitPrivate) == 80);
static_assert(sizeof(KivInitProtocol) == 72);

// USB port services of the interface.
EFIAPI efi::Status UsbOverCurrentMap(KivInitProtocol* self, uint8_t socket, uint8_t port,
                                     uint8_t pin);
EFIAPI efi::Status UsbPortDisable(KivInitProtocol* self, uint8_t socket, uint32_t firstMap,
                                  uint32_t secondMap);

}  // namespace kiv
