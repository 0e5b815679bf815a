// Copies the user's Setup choices into platform tokens before the data
// block is built. The Setup variable can be written from outside the
// firmware: it is read into a fixed buffer, bytes it does not reach count
// as "nothing chosen", and a variable too large for the buffer is not used.
#include "setup/setup_bridge.h"

#include "hw/processor.h"
#include "kiv/guids.h"
#include "kiv/setup_tables.h"
#include "lib/tokens.h"
#include "uefi/globals.h"

namespace kiv {
namespace {

using SetupHandler = efi::Status (*)();
using SetupConverter = void (*)(KivSetupOptions*, const uint8_t*);

// Each handler tests the chip name itself, so the whole table is run; the null entry ends the
// loop.
constexpr SetupHandler SetupHandlerTable[] = {OskelSetupApply, MirraneSetupApply, CorvaleSetupApply,
                                              nullptr};
constexpr SetupConverter SetupConverterTable[] = {OskelSetupConvert, MirraneSetupConvert,
                                                  CorvaleSetupConvert, nullptr};

const char16_t* ChipName() {
    efi::PcdProtocol* pcd = PcdProtocolGet();
    if (pcd == nullptr) return nullptr;
    return static_cast<const char16_t*>(pcd->getPtr(kTokenChipName));
}

// Leaves the record untouched for another chip or an unreadable variable, so Pending stays 1
// unless a converter really ran.
void Convert(const SetupChip& chip, KivSetupOptions* options, const uint8_t* setup) {
    if (!ChipNameIs(ChipName(), chip.name) || setup == nullptr) return;
    options->Pending = 0;
    for (uint32_t i = 0; i < chip.count; ++i) {
        const SetupToken* row = SetupTokenFind(chip.order[i]);
        // Source and destination share the same offset, so setupByte must stay below
        // kSetupOptionBytes.
        if (row != nullptr) options->Option[row->setupByte] = setup[row->setupByte];
    }
    for (uint8_t k = 0; k < chip.peripheralBytes; ++k) {
        options->Option[kPeripheralFirstByte + k] = setup[kPeripheralFirstByte + k];
    }
}

void Write(const SetupToken& row, uint8_t value) {
    if (row.kind == SetupKind::Bool) {
        TokenSetBool(row.token, value);
    } else {
        TokenSet8(row.token, value);
    }
}

// Another chip's handler reports success, since having nothing to do is no error. For the matching
// chip, rows are written in the order of chip.order, then the peripheral mask.
efi::Status Apply(const SetupChip& chip) {
    if (!ChipNameIs(ChipName(), chip.name)) return efi::kSuccess;
    KivSetupOptions options;
    SetupOptionsLoad(&options);
    // Still pending means the variable could not be read, so no token is written.
    if (options.Pending != 0) return efi::kNotReady;

    // Compares addresses, so callers must pass kSetupOskel itself, not a copy.
    const bool oskel = &chip == &kSetupOskel;
    bool keepPortsForced = false;
    for (uint32_t i = 0; i < chip.count; ++i) {
        const SetupToken* row = SetupTokenFind(chip.order[i]);
        if (row == nullptr) continue;
        const uint8_t value = options.Option[row->setupByte];
        if (oskel && row->token == kOskelAlwaysWrittenToken) {
            Write(*row, value);  // written whatever it holds
            continue;
        }
        // The platform token is read when the first port row comes up; the second port row is
        // forced only if it follows that one in chip.order.
        if (oskel && row->token == kOskelKeepPortTokens[0]) {
            efi::PcdProtocol* pcd = PcdProtocolGet();
            keepPortsForced = pcd != nullptr && pcd->get8(kTokenOskelKeepPorts) == 1;
        }
        // Forcing writes 1 over the user's choice, even where nothing was chosen.
        if (keepPortsForced &&
            (row->token == kOskelKeepPortTokens[0] || row->token == kOskelKeepPortTokens[1])) {
            Write(*row, 1);
            continue;
        }
        if (value != kSetupNothingChosen) Write(*row, value);
    }

    const uint8_t* p = &options.Option[kPeripheralFirstByte];
    // The first peripheral byte decides for the group: at 255 the mask token keeps its present
    // value.
    if (p[0] == kSetupNothingChosen) return efi::kSuccess;
    uint32_t word = 0;
    // Only the lowest bit of each byte counts: 3 sets its mask bit, 2 leaves it clear. Bits
    // without a peripheral byte are written as 0, because set32 replaces the whole word.
    for (uint8_t k = 0; k < chip.peripheralBytes; ++k)
        word |= (p[k] & 1u) << kPeripheralBits[k].bit;
    if (efi::PcdProtocol* pcd = PcdProtocolGet()) pcd->set32(kTokenPeripheralMask, word);
    return efi::kSuccess;
}

}  // namespace

// The terminators are compared as well, so a name that is merely a prefix fails: "AB" against
// "ABC" differs at index 2, where 0 meets 'C'. The loop therefore never runs past the shorter
// string.
bool ChipNameIs(const char16_t* chip, const char16_t* name) {
    if (chip == nullptr) return false;
    for (uint32_t i = 0;; ++i) {
        if (chip[i] != name[i]) return false;
        if (name[i] == 0) return true;
    }
}

// Builds a fresh record on each call and offers it to all converters, of which those matching the
// chip name fill it in.
void SetupOptionsLoad(KivSetupOptions* options) {
    uint8_t setup[kSetupVariableSize];
    // Bytes past the end of a short variable read as "nothing chosen".
    for (uint64_t i = 0; i < kSetupVariableSize; ++i)
        setup[i] = kSetupNothingChosen;
    for (uint32_t i = 0; i < kSetupOptionBytes; ++i)
        options->Option[i] = kSetupNothingChosen;
    // Holds the buffer's capacity on entry. A variable of 100 bytes leaves bytes 100 to 438 at
    // 255; one of 500 bytes makes the call fail.
    uint64_t size = kSetupVariableSize;
    const efi::Status status =
        gRuntimeServices->getVariable(u"Setup", &efi::kSetupVariableGuid, nullptr, &size, setup);
    // Set before the converters run, because a matching one clears it.
    options->Pending = 1;
    // A null pointer tells the converters that the read failed, so the buffer is not taken for
    // user choices.
    const uint8_t* bytes = efi::IsError(status) ? nullptr : setup;
    for (const SetupConverter* c = SetupConverterTable; *c != nullptr; ++c)
        (*c)(options, bytes);
}

efi::Status OskelSetupApply() {
    return Apply(kSetupOskel);
}
efi::Status MirraneSetupApply() {
    return Apply(kSetupMirrane);
}
efi::Status CorvaleSetupApply() {
    return Apply(kSetupCorvale);
}

void OskelSetupConvert(KivSetupOptions* options, const uint8_t* setup) {
    Convert(kSetupOskel, options, setup);
}
void MirraneSetupConvert(KivSetupOptions* options, const uint8_t* setup) {
    Convert(kSetupMirrane, options, setup);
}
void CorvaleSetupConvert(KivSetupOptions* options, const uint8_t* setup) {
    Convert(kSetupCorvale, options, setup);
}

// Runs the handlers first, then records the S3 entries whatever the handlers returned. With no PCD
// protocol the chip name is null: no handler matches, and S3EntriesRecord skips its chip-specific
// rows.
efi::Status KivSetupBridgeInit(efi::Handle, efi::SystemTable*) {
    const char16_t* chip = ChipName();
    efi::Status status = efi::kSuccess;
    for (const SetupHandler* h = SetupHandlerTable; *h != nullptr; ++h)
        status = (*h)();
    S3EntriesRecord(chip);
    return status;
}

}  // namespace kiv
