// EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, the console the system table's conOut
// and stdErr point at. Written from UEFI 2.10, 12.4.
#pragma once

#include "uefi/base.h"

namespace kiv::efi {

// 387477C2-69C7-11D2-8E39-00A0C969723B
inline constexpr Guid kSimpleTextOutputProtocolGuid = {
    0x387477C2, 0x69C7, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

// The firmware keeps this state current; callers read it and make changes through the protocol's
// functions. maxMode is a count, so mode numbers run from 0 to maxMode - 1.
struct SimpleTextOutputMode {
    int32_t maxMode;
    int32_t mode;
    int32_t attribute;
    int32_t cursorColumn;
    int32_t cursorRow;
    uint8_t cursorVisible;
};

// The order of the members is the binary interface: the firmware fills the slots, so moving one
// would call the wrong function. Each call passes the protocol itself as self.
struct SimpleTextOutputProtocol {
    Status(EFIAPI* reset)(SimpleTextOutputProtocol* self, uint8_t extendedVerification);
    // A UCS-2 string, NUL-terminated; "\r\n" ends a line.
    Status(EFIAPI* outputString)(SimpleTextOutputProtocol* self, const Char16* string);
    Status(EFIAPI* testString)(SimpleTextOutputProtocol* self, const Char16* string);
    Status(EFIAPI* queryMode)(SimpleTextOutputProtocol* self, uint64_t modeNumber,
                              uint64_t* columns, uint64_t* rows);
    Status(EFIAPI* setMode)(SimpleTextOutputProtocol* self, uint64_t modeNumber);
    // Foreground colour goes in bits 0-3 and background in bits 4-6: 0x1F is white on blue.
    Status(EFIAPI* setAttribute)(SimpleTextOutputProtocol* self, uint64_t attribute);
    Status(EFIAPI* clearScreen)(SimpleTextOutputProtocol* self);
    Status(EFIAPI* setCursorPosition)(SimpleTextOutputProtocol* self, uint64_t column,
                                      uint64_t row);
    Status(EFIAPI* enableCursor)(SimpleTextOutputProtocol* self, uint8_t visible);
    SimpleTextOutputMode* mode;
};

static_assert(offsetof(SimpleTextOutputProtocol, outputString) == 8);
// Eight function pointers of 8 bytes precede this one, hence 64.
static_assert(offsetof(SimpleTextOutputProtocol, enableCursor) == 64);
static_assert(offsetof(SimpleTextOutputProtocol, mode) == 72);
static_assert(sizeof(SimpleTextOutputProtocol) == 80);

}  // namespace kiv::efi
