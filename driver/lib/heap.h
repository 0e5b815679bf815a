// The heap of hand-over buffers shared between drivers.
#pragma once

#include "uefi/system_table.h"

namespace kiv {

efi::Status HeapInit(efi::Handle imageHandle, efi::SystemTable* systemTable);

}  // namespace kiv
