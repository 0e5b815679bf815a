// The bridge from the Setup variable to the platform tokens, and the S3
// boot-script entries recorded with it. Token 1 names the chip; each chip
// has a converter (Setup bytes into an option record) and a handler (the
// record into tokens), and every one of them checks the name itself.
#pragma once

#include <stdint.h>

#include "kiv/setup_tables.h"
#include "uefi/system_table.h"

namespace kiv {

struct KivSetupOptions {
    uint8_t Pending;  // 1 until a converter filled the record from the variable
    // The copied Setup bytes, by their offset in the variable; options that
    // no converter copies hold 255, nothing chosen.
    uint8_t Option[kSetupOptionBytes];
};

efi::Status KivSetupBridgeInit(efi::Handle imageHandle, efi::SystemTable* systemTable);
void SetupOptionsLoad(KivSetupOptions* options);

efi::Status OskelSetupApply();
efi::Status MirraneSetupApply();
efi::Status CorvaleSetupApply();
void OskelSetupConvert(KivSetupOptions* options, const uint8_t* setup);
void MirraneSetupConvert(KivSetupOptions* options, const uint8_t* setup);
void CorvaleSetupConvert(KivSetupOptions* options, const uint8_t* setup);

// True when the chip name of token 1 equals `name` exactly.
bool ChipNameIs(const char16_t* chip, const char16_t* name);
// Records the S3 resume entries for the chip named by token 1.
void S3EntriesRecord(const char16_t* chip);

}  // namespace kiv
