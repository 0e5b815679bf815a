// GUIDs as the trace and the board files write them: the registry text
// form, and a readable name for the GUIDs the driver and the platform use.
#pragma once

#include <string>

#include "uefi/base.h"

namespace kiv::efi {
// Orderings for host containers keyed by GUID.
bool operator<(const Guid& a, const Guid& b);
inline bool operator==(const Guid& a, const Guid& b) {
    return GuidEqual(a, b);
}
}  // namespace kiv::efi

namespace sim {

namespace efi = kiv::efi;

std::string GuidText(const efi::Guid& guid);
efi::Guid ParseGuid(const std::string& text);  // throws std::invalid_argument
// A readable name for the GUIDs the driver and platform use, else the text.
std::string GuidName(const efi::Guid& guid);

}  // namespace sim
