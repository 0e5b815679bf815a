// The PCD protocol of the platform's configuration database, addressed by
// token number (members in the protocol's published order).
#pragma once

#include "uefi/base.h"

namespace kiv::efi {

// Unlike the console protocol, these functions take no self pointer. The 31 slots of 8 bytes make
// up the 248 bytes checked below, and their order must match the platform's table.
struct PcdProtocol {
    void(EFIAPI* setSku)(uint64_t skuId);
    // The getters return the value itself, leaving no room for a Status: a caller cannot tell a
    // failed lookup from the result.
    uint8_t(EFIAPI* get8)(uint64_t token);
    uint16_t(EFIAPI* get16)(uint64_t token);
    uint32_t(EFIAPI* get32)(uint64_t token);
    uint64_t(EFIAPI* get64)(uint64_t token);
    // The pointer comes without a length; getSize gives the byte count for the same token.
    void*(EFIAPI* getPtr)(uint64_t token);
    uint8_t(EFIAPI* getBool)(uint64_t token);
    uint64_t(EFIAPI* getSize)(uint64_t token);
    // The Ex forms add a token-space GUID, so equal token numbers in different spaces stay
    // distinct.
    uint8_t(EFIAPI* get8Ex)(const Guid* space, uint64_t token);
    uint16_t(EFIAPI* get16Ex)(const Guid* space, uint64_t token);
    uint32_t(EFIAPI* get32Ex)(const Guid* space, uint64_t token);
    uint64_t(EFIAPI* get64Ex)(const Guid* space, uint64_t token);
    void*(EFIAPI* getPtrEx)(const Guid* space, uint64_t token);
    uint8_t(EFIAPI* getBoolEx)(const Guid* space, uint64_t token);
    uint64_t(EFIAPI* getSizeEx)(const Guid* space, uint64_t token);
    Status(EFIAPI* set8)(uint64_t token, uint8_t value);
    Status(EFIAPI* set16)(uint64_t token, uint16_t value);
    Status(EFIAPI* set32)(uint64_t token, uint32_t value);
    Status(EFIAPI* set64)(uint64_t token, uint64_t value);
    // sizeOfBuffer is passed by pointer because the call can also write a size back through it.
    Status(EFIAPI* setPtr)(uint64_t token, uint64_t* sizeOfBuffer, void* buffer);
    Status(EFIAPI* setBool)(uint64_t token, uint8_t value);
    Status(EFIAPI* set8Ex)(const Guid* space, uint64_t token, uint8_t value);
    Status(EFIAPI* set16Ex)(const Guid* space, uint64_t token, uint16_t value);
    Status(EFIAPI* set32Ex)(const Guid* space, uint64_t token, uint32_t value);
    Status(EFIAPI* set64Ex)(const Guid* space, uint64_t token, uint64_t value);
    Status(EFIAPI* setPtrEx)(const Guid* space, uint64_t token, uint64_t* sizeOfBuffer,
                             void* buffer);
    Status(EFIAPI* setBoolEx)(const Guid* space, uint64_t token, uint8_t value);
    // The callback is an untyped pointer, so the compiler checks neither its signature nor its
    // calling convention; it needs EFIAPI like other functions the firmware calls.
    Status(EFIAPI* callbackOnSet)(const Guid* space, uint64_t token, void* callback);
    Status(EFIAPI* cancelCallback)(const Guid* space, uint64_t token, void* callback);
    // The token is both input and output: each call replaces it with the next one, starting from
    // 0.
    Status(EFIAPI* getNextToken)(const Guid* space, uint64_t* token);
    Status(EFIAPI* getNextTokenSpace)(const Guid** space);
};

static_assert(offsetof(PcdProtocol, get8) == 8);
static_assert(offsetof(PcdProtocol, get32) == 24);
static_assert(offsetof(PcdProtocol, get64) == 32);
static_assert(offsetof(PcdProtocol, getPtr) == 40);
static_assert(offsetof(PcdProtocol, getBool) == 48);
// setSku and fourteen getters come first: 15 slots of 8 bytes put set8 at 120.
static_assert(offsetof(PcdProtocol, set8) == 120);
static_assert(offsetof(PcdProtocol, set64) == 144);
static_assert(offsetof(PcdProtocol, setBool) == 160);
static_assert(offsetof(PcdProtocol, getNextTokenSpace) == 240);
static_assert(sizeof(PcdProtocol) == 248);

}  // namespace kiv::efi
