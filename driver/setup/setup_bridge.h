// The bridge from the Setup variable to the platform tokens, and the S3
// boot-script entries recorded with it.
#pragma once

#include "uefi/system_table.h"

namespace kiv {

efi::Status KivSetupBridgeInit(efi::Handle imageHandle, efi::SystemTable* systemTable);

}  // namespace kiv
