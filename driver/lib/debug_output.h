// The driver's own debug output back-ends.
#pragma once

#include "uefi/base.h"

namespace kiv {

// Prepares every back-end that the debug level supports.
efi::Status DebugOutputInit();

}  // namespace kiv
