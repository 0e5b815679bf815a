/*
 * Turns pointers and UTF-16 names into text for the service log and hands finished records to the
 * machine.
 */
#include <fmt/format.h>

#include "firmware/firmware_internal.h"

namespace sim {

std::string Ptr(const void* p) {
    return Firmware::Current().PointerText(p);
}

uint64_t Firmware::PointerValue(const void* pointer) {
    const auto address = reinterpret_cast<uintptr_t>(pointer);
    const auto arena = reinterpret_cast<uintptr_t>(arena_);
    // Null and arena addresses stand for themselves. The first other pointer becomes host#1 and
    // keeps that number on later calls, so raw host addresses stay out of the log.
    if (pointer == nullptr || (address >= arena && address - arena < kArenaSize)) return address;
    const auto [it, added] =
        pointer_names_.try_emplace(pointer, static_cast<unsigned>(pointer_names_.size() + 1));
    return kHostPointer | it->second;
}

std::string Firmware::PointerValueText(uint64_t value) {
    if ((value & kHostPointer) != 0) return fmt::format("host#{}", value & ~kHostPointer);
    return fmt::format("{:#x}", value);
}

std::string Firmware::PointerText(const void* pointer) {
    return PointerValueText(PointerValue(pointer));
}

std::string Utf16ToUtf8(const efi::Char16* s) {
    std::string out;
    // Works by code unit, so a surrogate pair gives two question marks.
    for (; s != nullptr && *s != 0; ++s)
        out += *s < 0x80 ? static_cast<char>(*s) : '?';
    return out;
}

void Firmware::Record(std::string name, std::string arguments, uint64_t status, bool has_status) {
    machine_.RecordService(ServiceCall{std::move(name), std::move(arguments), status, has_status});
}

}  // namespace sim
