// The platform's hook protocol, called while the data block is built.
#pragma once

#include "uefi/system_table.h"

namespace kiv::efi {

struct PlatformHookRecord {
    uint64_t argument;
    void* data;
};
static_assert(sizeof(PlatformHookRecord) == 16);

struct PlatformHookProtocol {
    Status(EFIAPI* call)(BootServices* bootServices, PlatformHookRecord* record, uint32_t hookId);
};

}  // namespace kiv::efi
