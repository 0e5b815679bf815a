// What the setup bridge copies: for each token, how it is written and the
// Setup option byte it comes from; for each chip, the tokens its handler
// writes in the order it writes them (its converter copies exactly their
// bytes); and the option bytes packed into token 323. The bridge walks these
// tables, and host tools read them to say which option overrides which token.
#pragma once

#include <stdint.h>

// Tables of constexpr rows, for C++ consumers.
#ifdef __cplusplus

#include "kiv/token_table.h"

namespace kiv {

// The Setup variable is read whole into this many bytes; a larger one
// fails to read.
inline constexpr uint64_t kSetupVariableSize = 439;
// Option bytes the bridge reads lie below this offset.
inline constexpr uint32_t kSetupOptionBytes = 220;
inline constexpr uint8_t kSetupNothingChosen = 255;

// Oskel: when this token reads 1, tokens 299 and 300 are written with 1
// whatever their option bytes hold.
inline constexpr uint16_t kOskelKeepPortTokens[] = {kTokenSataKeepPort0, kTokenSataKeepPort1};
// Oskel writes this token with its option byte whatever it holds, 255
// included.
inline constexpr uint16_t kOskelAlwaysWrittenToken = kTokenSataClass;

enum class SetupKind : uint8_t { Byte, Bool };  // Set8, SetBool

struct SetupToken {
    uint16_t token;
    SetupKind kind;
    uint8_t setupByte;
};

inline constexpr SetupToken kSetupTokenTable[] = {
    {.token = kTokenSataClass, .kind = SetupKind::Byte, .setupByte = 97},
    {.token = kTokenPlatform222, .kind = SetupKind::Byte, .setupByte = 118},
    {.token = kTokenAcpiReg35BSelect, .kind = SetupKind::Byte, .setupByte = 218},
    {.token = kTokenPlatform257, .kind = SetupKind::Bool, .setupByte = 161},
    {.token = kTokenPlatform258, .kind = SetupKind::Byte, .setupByte = 162},
    {.token = kTokenMiscE08Bit0, .kind = SetupKind::Bool, .setupByte = 205},
    {.token = kTokenSataFCBit11, .kind = SetupKind::Byte, .setupByte = 163},
    {.token = kTokenSataFCBit12Keep, .kind = SetupKind::Byte, .setupByte = 164},
    {.token = kTokenSataDisableEmptyPorts, .kind = SetupKind::Byte, .setupByte = 165},
    {.token = kTokenSataFCBit1, .kind = SetupKind::Byte, .setupByte = 166},
    {.token = kTokenSataFCBit26, .kind = SetupKind::Byte, .setupByte = 169},
    {.token = kTokenSataFCBit10, .kind = SetupKind::Byte, .setupByte = 167},
    {.token = kTokenSataFCBit19, .kind = SetupKind::Byte, .setupByte = 168},
    {.token = kTokenPlatform289, .kind = SetupKind::Byte, .setupByte = 170},
    {.token = kTokenSata0000Bit3, .kind = SetupKind::Byte, .setupByte = 171},
    {.token = kTokenSataFCBit27, .kind = SetupKind::Byte, .setupByte = 173},
    {.token = kTokenSata0000Bit1, .kind = SetupKind::Byte, .setupByte = 172},
    {.token = kTokenPlatform293, .kind = SetupKind::Byte, .setupByte = 176},
    {.token = kTokenSataPortSpeed0, .kind = SetupKind::Byte, .setupByte = 150},
    {.token = kTokenSataPortSpeed1, .kind = SetupKind::Byte, .setupByte = 151},
    {.token = kTokenSataKeepPort0, .kind = SetupKind::Byte, .setupByte = 134},
    {.token = kTokenSataKeepPort1, .kind = SetupKind::Byte, .setupByte = 135},
    {.token = kTokenSataPortDisable0, .kind = SetupKind::Byte, .setupByte = 142},
    {.token = kTokenSataPortDisable1, .kind = SetupKind::Byte, .setupByte = 143},
    {.token = kTokenBridge54Enable, .kind = SetupKind::Byte, .setupByte = 132},
    {.token = kTokenHpetEnable, .kind = SetupKind::Bool, .setupByte = 206},
    {.token = kTokenHpetBit29Clear, .kind = SetupKind::Bool, .setupByte = 207},
    {.token = kTokenAcpiReg377Bit0, .kind = SetupKind::Bool, .setupByte = 208},
    {.token = kTokenAcpiReg1000Bits0And2, .kind = SetupKind::Bool, .setupByte = 219},
    {.token = kTokenSataPortSpeed2, .kind = SetupKind::Byte, .setupByte = 152},
    {.token = kTokenSataPortSpeed3, .kind = SetupKind::Byte, .setupByte = 153},
    {.token = kTokenSataPortSpeed4, .kind = SetupKind::Byte, .setupByte = 154},
    {.token = kTokenSataPortSpeed5, .kind = SetupKind::Byte, .setupByte = 155},
    {.token = kTokenSataPortSpeed6, .kind = SetupKind::Byte, .setupByte = 156},
    {.token = kTokenSataPortSpeed7, .kind = SetupKind::Byte, .setupByte = 157},
    {.token = kTokenSataKeepPort2, .kind = SetupKind::Byte, .setupByte = 136},
    {.token = kTokenSataKeepPort3, .kind = SetupKind::Byte, .setupByte = 137},
    {.token = kTokenSataKeepPort4, .kind = SetupKind::Byte, .setupByte = 138},
    {.token = kTokenSataKeepPort5, .kind = SetupKind::Byte, .setupByte = 139},
    {.token = kTokenSataKeepPort6, .kind = SetupKind::Byte, .setupByte = 140},
    {.token = kTokenSataKeepPort7, .kind = SetupKind::Byte, .setupByte = 141},
    {.token = kTokenSataPortDisable2, .kind = SetupKind::Byte, .setupByte = 144},
    {.token = kTokenSataPortDisable3, .kind = SetupKind::Byte, .setupByte = 145},
    {.token = kTokenSataPortDisable4, .kind = SetupKind::Byte, .setupByte = 146},
    {.token = kTokenSataPortDisable5, .kind = SetupKind::Byte, .setupByte = 147},
    {.token = kTokenSataPortDisable6, .kind = SetupKind::Byte, .setupByte = 148},
    {.token = kTokenSataPortDisable7, .kind = SetupKind::Byte, .setupByte = 149},
    {.token = kTokenPlatform391, .kind = SetupKind::Bool, .setupByte = 159},
    {.token = kTokenPlatform393, .kind = SetupKind::Bool, .setupByte = 160},
    {.token = kTokenPlatform394, .kind = SetupKind::Bool, .setupByte = 103},
    {.token = kTokenPlatform395, .kind = SetupKind::Bool, .setupByte = 209},
};

// Each chip's tokens in the order its handler writes them.
inline constexpr uint16_t kOskelOrder[] = {
    kTokenHpetEnable,       kTokenHpetBit29Clear,        kTokenMiscE08Bit0,
    kTokenAcpiReg35BSelect, kTokenAcpiReg377Bit0,        kTokenSataClass,
    kTokenPlatform257,      kTokenPlatform258,           kTokenSataFCBit11,
    kTokenSataFCBit12Keep,  kTokenSataDisableEmptyPorts, kTokenSataFCBit1,
    kTokenSataFCBit26,      kTokenSataFCBit10,           kTokenSataFCBit19,
    kTokenPlatform289,      kTokenSata0000Bit3,          kTokenSataFCBit27,
    kTokenSata0000Bit1,     kTokenPlatform293,           kTokenPlatform391,
    kTokenPlatform393,      kTokenSataPortSpeed0,        kTokenSataPortSpeed1,
    kTokenSataKeepPort0,    kTokenSataKeepPort1,         kTokenSataPortDisable0,
    kTokenSataPortDisable1, kTokenBridge54Enable,        kTokenPlatform394,
    kTokenPlatform395,      kTokenPlatform222,           kTokenAcpiReg1000Bits0And2,
};
inline constexpr uint16_t kMirraneOrder[] = {
    kTokenSataFCBit11,          kTokenSataFCBit12Keep,  kTokenSataDisableEmptyPorts,
    kTokenSataFCBit1,           kTokenSataFCBit26,      kTokenSataFCBit10,
    kTokenSataFCBit19,          kTokenPlatform289,      kTokenSata0000Bit3,
    kTokenSataFCBit27,          kTokenSata0000Bit1,     kTokenPlatform293,
    kTokenSataPortSpeed0,       kTokenSataPortSpeed1,   kTokenSataPortSpeed2,
    kTokenSataPortSpeed3,       kTokenSataPortSpeed4,   kTokenSataPortSpeed5,
    kTokenSataPortSpeed6,       kTokenSataPortSpeed7,   kTokenSataKeepPort0,
    kTokenSataKeepPort1,        kTokenSataKeepPort2,    kTokenSataKeepPort3,
    kTokenSataKeepPort4,        kTokenSataKeepPort5,    kTokenSataKeepPort6,
    kTokenSataKeepPort7,        kTokenSataPortDisable0, kTokenSataPortDisable1,
    kTokenSataPortDisable2,     kTokenSataPortDisable3, kTokenSataPortDisable4,
    kTokenSataPortDisable5,     kTokenSataPortDisable6, kTokenSataPortDisable7,
    kTokenHpetEnable,           kTokenHpetBit29Clear,   kTokenMiscE08Bit0,
    kTokenAcpiReg1000Bits0And2,
};
inline constexpr uint16_t kCorvaleOrder[] = {
    kTokenSataFCBit11,    kTokenSataFCBit12Keep,  kTokenSataDisableEmptyPorts,
    kTokenSataFCBit1,     kTokenSataFCBit26,      kTokenSataFCBit10,
    kTokenSataFCBit19,    kTokenSata0000Bit3,     kTokenSataFCBit27,
    kTokenSata0000Bit1,   kTokenPlatform293,      kTokenPlatform258,
    kTokenSataPortSpeed0, kTokenSataPortSpeed1,   kTokenSataKeepPort0,
    kTokenSataKeepPort1,  kTokenSataPortDisable0, kTokenSataPortDisable1,
    kTokenHpetEnable,     kTokenHpetBit29Clear,   kTokenMiscE08Bit0,
};

// Bit 0 of Setup bytes 125 onwards goes into these bits of token 323; a chip
// copies the first `peripheralBytes` of them. Only the first byte is tested
// for "nothing chosen".
struct PeripheralBit {
    uint8_t setupByte;
    uint8_t bit;
};
inline constexpr PeripheralBit kPeripheralBits[] = {
    {125, 13}, {126, 5}, {127, 6}, {128, 7}, {129, 8}, {130, 11}, {131, 12},
};
inline constexpr uint8_t kPeripheralFirstByte = 125;
inline constexpr uint8_t kPeripheralByteCount = sizeof kPeripheralBits / sizeof kPeripheralBits[0];
constexpr bool PeripheralBytesInOrder() {
    for (uint8_t k = 0; k < kPeripheralByteCount; ++k) {
        if (kPeripheralBits[k].setupByte != kPeripheralFirstByte + k) return false;
    }
    return true;
}
static_assert(PeripheralBytesInOrder(), "the converters copy Setup bytes 125 onwards in order");

struct SetupChip {
    const char16_t* name;
    const uint16_t* order;
    uint32_t count;
    uint8_t peripheralBytes;  // Setup bytes 125 onwards copied for token 323
};

inline constexpr SetupChip kSetupOskel = {u"Oskel", kOskelOrder,
                                          sizeof kOskelOrder / sizeof kOskelOrder[0], 7};
inline constexpr SetupChip kSetupMirrane = {u"Mirrane", kMirraneOrder,
                                            sizeof kMirraneOrder / sizeof kMirraneOrder[0], 7};
inline constexpr SetupChip kSetupCorvale = {u"Corvale", kCorvaleOrder,
                                            sizeof kCorvaleOrder / sizeof kCorvaleOrder[0], 5};
// In the order the handler and converter tables walk them.
inline constexpr const SetupChip* kSetupChips[] = {&kSetupOskel, &kSetupMirrane, &kSetupCorvale};

constexpr const SetupToken* SetupTokenFind(uint16_t token) {
    for (const SetupToken& row : kSetupTokenTable) {
        if (row.token == token) return &row;
    }
    return nullptr;
}

}  // namespace kiv

#endif
