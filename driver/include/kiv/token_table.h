// The platform tokens the data-block build reads, in reading order, with
// the member that reads each, the field's offset and width, and the rule a
// row follows.
#pragma once

#include <stdint.h>

// Tables of constexpr rows, for C++ consumers.
#ifdef __cplusplus

namespace kiv {

enum class Read : uint8_t { Get8, GetBool, Get32, Get64, GetPtr };
enum class Note : uint8_t {
    None,
    XgbeSettings,    // flag byte; a true flag copies 28 bytes from token + 4 (GetPtr)
    XgbeMac,         // low half at the offset, high half four bytes later
    PeripheralMask,  // also stores the PCI Express base at offset 0
    SlotSource,      // source of the slot map, read only when its mask bit is set
    HpetBase,        // then the HPET base at offset 713
    FixedMmio,       // then the fixed MMIO base at offset 42
};

struct TokenRow {
    uint16_t token;
    Read read;
    uint16_t offset;
    uint8_t width;  // a Get8 into a 4-byte field is zero-extended
    Note note;
};

// In reading order.
inline constexpr TokenRow kTokenTable[] = {
    {305, Read::Get8, 91, 1, Note::None},         {303, Read::Get8, 84, 1, Note::None},
    {304, Read::Get8, 85, 1, Note::None},         {309, Read::GetBool, 105, 1, Note::None},
    {310, Read::GetBool, 106, 1, Note::None},     {311, Read::GetBool, 107, 1, Note::None},
    {312, Read::GetBool, 108, 1, Note::None},     {313, Read::Get8, 109, 1, Note::None},
    {314, Read::GetBool, 110, 1, Note::None},     {353, Read::GetBool, 113, 1, Note::None},
    {354, Read::GetBool, 114, 1, Note::None},     {315, Read::GetBool, 101, 1, Note::None},
    {215, Read::Get8, 244, 4, Note::None},        {282, Read::Get8, 282, 1, Note::None},
    {283, Read::Get8, 283, 1, Note::None},        {285, Read::Get8, 285, 1, Note::None},
    {286, Read::Get8, 289, 1, Note::None},        {284, Read::Get8, 284, 1, Note::None},
    {287, Read::Get8, 287, 1, Note::None},        {288, Read::Get8, 288, 1, Note::None},
    {292, Read::Get8, 295, 1, Note::None},        {297, Read::Get8, 274, 1, Note::None},
    {298, Read::Get8, 275, 1, Note::None},        {333, Read::Get8, 276, 1, Note::None},
    {334, Read::Get8, 277, 1, Note::None},        {335, Read::Get8, 278, 1, Note::None},
    {336, Read::Get8, 279, 1, Note::None},        {337, Read::Get8, 280, 1, Note::None},
    {338, Read::Get8, 281, 1, Note::None},        {299, Read::Get8, 255, 1, Note::None},
    {300, Read::Get8, 256, 1, Note::None},        {339, Read::Get8, 257, 1, Note::None},
    {340, Read::Get8, 258, 1, Note::None},        {341, Read::Get8, 259, 1, Note::None},
    {342, Read::Get8, 260, 1, Note::None},        {343, Read::Get8, 261, 1, Note::None},
    {344, Read::Get8, 262, 1, Note::None},        {301, Read::Get8, 264, 1, Note::None},
    {302, Read::Get8, 265, 1, Note::None},        {370, Read::Get8, 266, 1, Note::None},
    {371, Read::Get8, 267, 1, Note::None},        {372, Read::Get8, 268, 1, Note::None},
    {373, Read::Get8, 269, 1, Note::None},        {374, Read::Get8, 270, 1, Note::None},
    {375, Read::Get8, 271, 1, Note::None},        {290, Read::Get8, 294, 1, Note::None},
    {291, Read::Get8, 296, 1, Note::None},        {332, Read::GetBool, 221, 1, Note::None},
    {216, Read::GetBool, 313, 1, Note::None},     {217, Read::GetBool, 314, 1, Note::None},
    {218, Read::GetBool, 315, 1, Note::None},     {219, Read::GetBool, 316, 1, Note::None},
    {330, Read::Get8, 321, 1, Note::None},        {331, Read::Get8, 322, 1, Note::None},
    {293, Read::Get8, 299, 1, Note::None},        {742, Read::Get8, 297, 1, Note::None},
    {316, Read::GetBool, 711, 1, Note::None},     {317, Read::GetBool, 712, 1, Note::HpetBase},
    {270, Read::GetBool, 61, 1, Note::FixedMmio}, {321, Read::GetBool, 937, 1, Note::None},
    {223, Read::Get8, 62, 4, Note::None},         {318, Read::Get8, 66, 1, Note::None},
    {322, Read::GetBool, 78, 1, Note::None},      {319, Read::GetPtr, 68, 8, Note::None},
    {327, Read::GetBool, 156, 1, Note::None},     {345, Read::Get8, 718, 1, Note::None},
    {346, Read::Get8, 719, 1, Note::None},        {320, Read::GetBool, 920, 1, Note::None},
    {228, Read::Get8, 958, 1, Note::None},        {229, Read::GetBool, 959, 1, Note::None},
    {231, Read::GetBool, 960, 1, Note::None},     {744, Read::GetBool, 961, 1, Note::None},
    {745, Read::GetBool, 962, 1, Note::None},     {746, Read::GetBool, 963, 1, Note::None},
    {747, Read::GetBool, 964, 1, Note::None},     {230, Read::GetBool, 965, 1, Note::None},
    {355, Read::GetBool, 1110, 1, Note::None},    {356, Read::GetBool, 1111, 1, Note::None},
    {357, Read::GetBool, 1112, 1, Note::None},    {358, Read::GetBool, 966, 1, Note::XgbeSettings},
    {366, Read::Get64, 1078, 8, Note::XgbeMac},   {359, Read::GetBool, 994, 1, Note::XgbeSettings},
    {367, Read::Get64, 1086, 8, Note::XgbeMac},   {360, Read::GetBool, 1022, 1, Note::XgbeSettings},
    {368, Read::Get64, 1094, 8, Note::XgbeMac},   {361, Read::GetBool, 1050, 1, Note::XgbeSettings},
    {369, Read::Get64, 1102, 8, Note::XgbeMac},   {323, Read::Get32, 4, 4, Note::PeripheralMask},
    {224, Read::Get8, 26, 2, Note::SlotSource},   {225, Read::Get8, 26, 2, Note::SlotSource},
    {226, Read::Get8, 26, 2, Note::SlotSource},   {227, Read::Get8, 26, 2, Note::SlotSource},
    {136, Read::Get32, 323, 4, Note::None},       {137, Read::Get32, 234, 4, Note::None},
    {140, Read::Get32, 222, 4, Note::None},       {139, Read::Get32, 230, 4, Note::None},
    {138, Read::Get32, 226, 4, Note::None},       {142, Read::Get32, 368, 4, Note::None},
    {143, Read::Get32, 441, 4, Note::None},       {141, Read::Get32, 186, 4, Note::None},
};

inline constexpr uint32_t kTokenTableRows = sizeof kTokenTable / sizeof kTokenTable[0];

// A true XgbeSettings flag of token n copies the buffer of token n + 4 (GetPtr).
inline constexpr uint16_t kXgbeSettingsTokenStep = 4;
// Slot-map sources 0 to 3 are tokens 224 to 227, each read only when its bit
// of PeripheralEnableMask is set.
inline constexpr uint16_t kSlotSourceFirstToken = 224;
inline constexpr uint8_t kSlotSourceBits[] = {11, 12, 16, 26};

}  // namespace kiv

#endif
