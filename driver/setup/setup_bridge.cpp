// Copies the user's Setup choices into platform tokens before the data
// block is built. The Setup variable can be written from outside the
// firmware: it is read into a fixed buffer, bytes it does not reach count
// as "nothing chosen", and a variable too large for the buffer is not used.
#include "setup/setup_bridge.h"

#include "hw/processor.h"
#include "lib/tokens.h"
#include "uefi/globals.h"
#include "uefi/guids.h"

namespace kiv {
namespace {

constexpr uint64_t kTokenChipName = 1;
constexpr uint64_t kTokenOskelKeepPorts = 144;
constexpr uint64_t kTokenPeripheralMask = 323;
constexpr uint8_t kPeripheralFirstByte = 125;

enum class Kind : uint8_t { Byte, Bool };

struct SetupToken {
    uint16_t token;
    Kind kind;
    uint8_t setupByte;
};

constexpr SetupToken kSetupTokenTable[] = {
    {215, Kind::Byte, 97},  {222, Kind::Byte, 118}, {223, Kind::Byte, 218}, {257, Kind::Bool, 161},
    {258, Kind::Byte, 162}, {270, Kind::Bool, 205}, {282, Kind::Byte, 163}, {283, Kind::Byte, 164},
    {284, Kind::Byte, 165}, {285, Kind::Byte, 166}, {286, Kind::Byte, 169}, {287, Kind::Byte, 167},
    {288, Kind::Byte, 168}, {289, Kind::Byte, 170}, {290, Kind::Byte, 171}, {291, Kind::Byte, 173},
    {292, Kind::Byte, 172}, {293, Kind::Byte, 176}, {297, Kind::Byte, 150}, {298, Kind::Byte, 151},
    {299, Kind::Byte, 134}, {300, Kind::Byte, 135}, {301, Kind::Byte, 142}, {302, Kind::Byte, 143},
    {305, Kind::Byte, 132}, {316, Kind::Bool, 206}, {317, Kind::Bool, 207}, {320, Kind::Bool, 208},
    {327, Kind::Bool, 219}, {333, Kind::Byte, 152}, {334, Kind::Byte, 153}, {335, Kind::Byte, 154},
    {336, Kind::Byte, 155}, {337, Kind::Byte, 156}, {338, Kind::Byte, 157}, {339, Kind::Byte, 136},
    {340, Kind::Byte, 137}, {341, Kind::Byte, 138}, {342, Kind::Byte, 139}, {343, Kind::Byte, 140},
    {344, Kind::Byte, 141}, {370, Kind::Byte, 144}, {371, Kind::Byte, 145}, {372, Kind::Byte, 146},
    {373, Kind::Byte, 147}, {374, Kind::Byte, 148}, {375, Kind::Byte, 149}, {391, Kind::Bool, 159},
    {393, Kind::Bool, 160}, {394, Kind::Bool, 103}, {395, Kind::Bool, 209},
};

// Each chip's tokens in the order its handler writes them; its converter
// copies the Setup bytes of exactly these tokens.
constexpr uint16_t kOskelOrder[] = {316, 317, 270, 223, 320, 215, 257, 258, 282, 283, 284,
                                    285, 286, 287, 288, 289, 290, 291, 292, 293, 391, 393,
                                    297, 298, 299, 300, 301, 302, 305, 394, 395, 222, 327};
constexpr uint16_t kMirraneOrder[] = {282, 283, 284, 285, 286, 287, 288, 289, 290, 291,
                                      292, 293, 297, 298, 333, 334, 335, 336, 337, 338,
                                      299, 300, 339, 340, 341, 342, 343, 344, 301, 302,
                                      370, 371, 372, 373, 374, 375, 316, 317, 270, 327};
constexpr uint16_t kCorvaleOrder[] = {282, 283, 284, 285, 286, 287, 288, 290, 291, 292, 293,
                                      258, 297, 298, 299, 300, 301, 302, 316, 317, 270};

struct Chip {
    const char16_t* name;
    const uint16_t* order;
    uint32_t count;
    uint8_t peripheralBytes;  // Setup bytes 125 onwards copied for token 323
};

constexpr Chip kOskel = {u"Oskel", kOskelOrder, sizeof kOskelOrder / sizeof kOskelOrder[0], 7};
constexpr Chip kMirrane = {u"Mirrane", kMirraneOrder,
                           sizeof kMirraneOrder / sizeof kMirraneOrder[0], 7};
constexpr Chip kCorvale = {u"Corvale", kCorvaleOrder,
                           sizeof kCorvaleOrder / sizeof kCorvaleOrder[0], 5};

using SetupHandler = efi::Status (*)();
using SetupConverter = void (*)(KivSetupOptions*, const uint8_t*);

constexpr SetupHandler SetupHandlerTable[] = {OskelSetupApply, MirraneSetupApply, CorvaleSetupApply,
                                              nullptr};
constexpr SetupConverter SetupConverterTable[] = {OskelSetupConvert, MirraneSetupConvert,
                                                  CorvaleSetupConvert, nullptr};

const SetupToken* FindToken(uint16_t token) {
    for (const SetupToken& row : kSetupTokenTable) {
        if (row.token == token) return &row;
    }
    return nullptr;
}

const char16_t* ChipName() {
    efi::PcdProtocol* pcd = PcdProtocolGet();
    if (pcd == nullptr) return nullptr;
    return static_cast<const char16_t*>(pcd->getPtr(kTokenChipName));
}

void Convert(const Chip& chip, KivSetupOptions* options, const uint8_t* setup) {
    if (!ChipNameIs(ChipName(), chip.name) || setup == nullptr) return;
    options->Pending = 0;
    for (uint32_t i = 0; i < chip.count; ++i) {
        const SetupToken* row = FindToken(chip.order[i]);
        if (row != nullptr) options->Option[row->setupByte] = setup[row->setupByte];
    }
    for (uint8_t k = 0; k < chip.peripheralBytes; ++k) {
        options->Option[kPeripheralFirstByte + k] = setup[kPeripheralFirstByte + k];
    }
}

void Write(const SetupToken& row, uint8_t value) {
    if (row.kind == Kind::Bool) {
        TokenSetBool(row.token, value);
    } else {
        TokenSet8(row.token, value);
    }
}

efi::Status Apply(const Chip& chip) {
    if (!ChipNameIs(ChipName(), chip.name)) return efi::kSuccess;
    KivSetupOptions options;
    SetupOptionsLoad(&options);
    if (options.Pending != 0) return efi::kNotReady;

    const bool oskel = &chip == &kOskel;
    bool keepPortsForced = false;
    for (uint32_t i = 0; i < chip.count; ++i) {
        const SetupToken* row = FindToken(chip.order[i]);
        if (row == nullptr) continue;
        const uint8_t value = options.Option[row->setupByte];
        if (oskel && row->token == 215) {
            Write(*row, value);  // written whatever it holds
            continue;
        }
        if (oskel && row->token == 299) {
            efi::PcdProtocol* pcd = PcdProtocolGet();
            keepPortsForced = pcd != nullptr && pcd->get8(kTokenOskelKeepPorts) == 1;
        }
        if (keepPortsForced && (row->token == 299 || row->token == 300)) {
            Write(*row, 1);
            continue;
        }
        if (value != kSetupNothingChosen) Write(*row, value);
    }

    const uint8_t* p = &options.Option[kPeripheralFirstByte];
    if (p[0] == kSetupNothingChosen) return efi::kSuccess;
    uint32_t word = (p[1] & 1u) << 5 | (p[2] & 1u) << 6 | (p[3] & 1u) << 7 | (p[4] & 1u) << 8 |
                    (p[0] & 1u) << 13;
    if (chip.peripheralBytes > 5) word |= (p[5] & 1u) << 11 | (p[6] & 1u) << 12;
    if (efi::PcdProtocol* pcd = PcdProtocolGet()) pcd->set32(kTokenPeripheralMask, word);
    return efi::kSuccess;
}

}  // namespace

bool ChipNameIs(const char16_t* chip, const char16_t* name) {
    if (chip == nullptr) return false;
    for (uint32_t i = 0;; ++i) {
        if (chip[i] != name[i]) return false;
        if (name[i] == 0) return true;
    }
}

void SetupOptionsLoad(KivSetupOptions* options) {
    uint8_t setup[kSetupVariableSize];
    // Bytes past the end of a short variable read as "nothing chosen".
    for (uint64_t i = 0; i < kSetupVariableSize; ++i)
        setup[i] = kSetupNothingChosen;
    for (uint32_t i = 0; i < kSetupOptionBytes; ++i)
        options->Option[i] = kSetupNothingChosen;
    uint64_t size = kSetupVariableSize;
    const efi::Status status =
        gRuntimeServices->getVariable(u"Setup", &efi::kSetupVariableGuid, nullptr, &size, setup);
    options->Pending = 1;
    const uint8_t* bytes = efi::IsError(status) ? nullptr : setup;
    for (const SetupConverter* c = SetupConverterTable; *c != nullptr; ++c)
        (*c)(options, bytes);
}

efi::Status OskelSetupApply() {
    return Apply(kOskel);
}
efi::Status MirraneSetupApply() {
    return Apply(kMirrane);
}
efi::Status CorvaleSetupApply() {
    return Apply(kCorvale);
}

void OskelSetupConvert(KivSetupOptions* options, const uint8_t* setup) {
    Convert(kOskel, options, setup);
}
void MirraneSetupConvert(KivSetupOptions* options, const uint8_t* setup) {
    Convert(kMirrane, options, setup);
}
void CorvaleSetupConvert(KivSetupOptions* options, const uint8_t* setup) {
    Convert(kCorvale, options, setup);
}

efi::Status KivSetupBridgeInit(efi::Handle, efi::SystemTable*) {
    const char16_t* chip = ChipName();
    efi::Status status = efi::kSuccess;
    for (const SetupHandler* h = SetupHandlerTable; *h != nullptr; ++h)
        status = (*h)();
    S3EntriesRecord(chip);
    return status;
}

}  // namespace kiv
