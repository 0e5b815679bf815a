// What the setup bridge copies: for each token, how it is written and the
// Setup option byte it comes from; for each chip, the tokens its handler
// writes in the order it writes them (its converter copies exactly their
// bytes); and the option bytes packed into token 323. The bridge walks these
// tables, and host tools read them to say which option overrides which token.
#pragma once

#include <stdint.h>

// Tables of constexpr rows, for C++ consumers.
#ifdef __cplusplus

namespace kiv {

// The Setup variable is read whole into this many bytes; a larger one
// fails to read.
inline constexpr uint64_t kSetupVariableSize = 439;
// Option bytes the bridge reads lie below this offset.
inline constexpr uint32_t kSetupOptionBytes = 220;
inline constexpr uint8_t kSetupNothingChosen = 255;

inline constexpr uint16_t kTokenChipName = 1;
// Oskel: when this token reads 1, tokens 299 and 300 are written with 1
// whatever their option bytes hold.
inline constexpr uint16_t kTokenOskelKeepPorts = 144;
inline constexpr uint16_t kOskelKeepPortTokens[] = {299, 300};
// Oskel writes this token with its option byte whatever it holds, 255
// included.
inline constexpr uint16_t kOskelAlwaysWrittenToken = 215;
inline constexpr uint16_t kTokenPeripheralMask = 323;

enum class SetupKind : uint8_t { Byte, Bool };  // Set8, SetBool

struct SetupToken {
    uint16_t token;
    SetupKind kind;
    uint8_t setupByte;
};

inline constexpr SetupToken kSetupTokenTable[] = {
    {215, SetupKind::Byte, 97},  {222, SetupKind::Byte, 118}, {223, SetupKind::Byte, 218},
    {257, SetupKind::Bool, 161}, {258, SetupKind::Byte, 162}, {270, SetupKind::Bool, 205},
    {282, SetupKind::Byte, 163}, {283, SetupKind::Byte, 164}, {284, SetupKind::Byte, 165},
    {285, SetupKind::Byte, 166}, {286, SetupKind::Byte, 169}, {287, SetupKind::Byte, 167},
    {288, SetupKind::Byte, 168}, {289, SetupKind::Byte, 170}, {290, SetupKind::Byte, 171},
    {291, SetupKind::Byte, 173}, {292, SetupKind::Byte, 172}, {293, SetupKind::Byte, 176},
    {297, SetupKind::Byte, 150}, {298, SetupKind::Byte, 151}, {299, SetupKind::Byte, 134},
    {300, SetupKind::Byte, 135}, {301, SetupKind::Byte, 142}, {302, SetupKind::Byte, 143},
    {305, SetupKind::Byte, 132}, {316, SetupKind::Bool, 206}, {317, SetupKind::Bool, 207},
    {320, SetupKind::Bool, 208}, {327, SetupKind::Bool, 219}, {333, SetupKind::Byte, 152},
    {334, SetupKind::Byte, 153}, {335, SetupKind::Byte, 154}, {336, SetupKind::Byte, 155},
    {337, SetupKind::Byte, 156}, {338, SetupKind::Byte, 157}, {339, SetupKind::Byte, 136},
    {340, SetupKind::Byte, 137}, {341, SetupKind::Byte, 138}, {342, SetupKind::Byte, 139},
    {343, SetupKind::Byte, 140}, {344, SetupKind::Byte, 141}, {370, SetupKind::Byte, 144},
    {371, SetupKind::Byte, 145}, {372, SetupKind::Byte, 146}, {373, SetupKind::Byte, 147},
    {374, SetupKind::Byte, 148}, {375, SetupKind::Byte, 149}, {391, SetupKind::Bool, 159},
    {393, SetupKind::Bool, 160}, {394, SetupKind::Bool, 103}, {395, SetupKind::Bool, 209},
};

// Each chip's tokens in the order its handler writes them.
inline constexpr uint16_t kOskelOrder[] = {316, 317, 270, 223, 320, 215, 257, 258, 282, 283, 284,
                                           285, 286, 287, 288, 289, 290, 291, 292, 293, 391, 393,
                                           297, 298, 299, 300, 301, 302, 305, 394, 395, 222, 327};
inline constexpr uint16_t kMirraneOrder[] = {282, 283, 284, 285, 286, 287, 288, 289, 290, 291,
                                             292, 293, 297, 298, 333, 334, 335, 336, 337, 338,
                                             299, 300, 339, 340, 341, 342, 343, 344, 301, 302,
                                             370, 371, 372, 373, 374, 375, 316, 317, 270, 327};
inline constexpr uint16_t kCorvaleOrder[] = {282, 283, 284, 285, 286, 287, 288, 290, 291, 292, 293,
                                             258, 297, 298, 299, 300, 301, 302, 316, 317, 270};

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
