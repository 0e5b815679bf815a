// The one number grammar of kivsim's inputs: board files, requests
// (peek SPACE:ADDRESS, --range, --input) and dumps. A number is decimal, or
// hex after "0x" or "0X"; no sign, no space, no octal, the whole text.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace kiv {

enum class NumberFault { None, NotANumber, OutOfRange };

struct NumberRead {
    uint64_t value = 0;
    NumberFault fault = NumberFault::NotANumber;
    bool hex = false;  // written after 0x
};

inline NumberRead ReadNumber(std::string_view text) {
    NumberRead r;
    int base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
        r.hex = true;
    }
    // from_chars takes no sign for an unsigned type, but a leading space
    // or a second prefix would fail the whole-text test anyway.
    if (text.empty()) return r;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, r.value, base);
    if (error == std::errc::result_out_of_range) {
        r.fault = NumberFault::OutOfRange;
    } else if (error != std::errc() || end != last) {
        r.fault = NumberFault::NotANumber;
    } else {
        r.fault = NumberFault::None;
    }
    return r;
}

inline std::optional<uint64_t> ParseNumber(std::string_view text) {
    const NumberRead r = ReadNumber(text);
    if (r.fault != NumberFault::None) return std::nullopt;
    return r.value;
}

}  // namespace kiv
