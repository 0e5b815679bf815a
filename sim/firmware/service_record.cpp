#include <fmt/format.h>

#include "firmware/firmware_internal.h"

namespace sim {

std::string Ptr(const void* p) {
    return fmt::format("{:#x}", reinterpret_cast<uintptr_t>(p));
}

std::string Utf16ToUtf8(const efi::Char16* s) {
    std::string out;
    for (; s != nullptr && *s != 0; ++s)
        out += *s < 0x80 ? static_cast<char>(*s) : '?';
    return out;
}

void Firmware::Record(std::string name, std::string arguments, uint64_t status, bool has_status) {
    machine_.RecordService(ServiceCall{std::move(name), std::move(arguments), status, has_status});
}

}  // namespace sim
