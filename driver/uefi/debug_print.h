// The platform's print service.
#pragma once

#include "uefi/base.h"
#include "uefi/varargs.h"

namespace kiv::efi {

struct DebugPrintProtocol {
    // The arguments are the x64 UEFI variable-argument list: consecutive
    // 64-bit slots.
    void(EFIAPI* print)(uint64_t level, const char* format, VaList arguments);
};

}  // namespace kiv::efi
