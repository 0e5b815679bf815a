/*
 * Builds the strings several sections print, and records a difference only when its two texts are
 * unequal, so callers can pass both sides unchecked.
 */
#include <fmt/format.h>

#include "section.h"

namespace kivsim {

void Differences::Add(Section section, std::string what, std::string a, std::string b,
                      std::string name) {
    // The texts are compared before they are moved from; `lines` keeps its default of false.
    if (a != b)
        list.push_back({section, std::move(what), std::move(a), std::move(b), std::move(name)});
}

// A field of up to eight bytes is a number (little-endian, as the record
// holds it); a longer one its bytes in order.
std::string FieldText(const FieldValue& f) {
    // Bytes 34 12 with width 2 give 0x1234. Each byte is widened to 64 bits first, since shifting
    // an int by 32 or more is undefined.
    if (f.width <= 8) {
        uint64_t v = 0;
        for (size_t i = 0; i < f.width; ++i)
            v |= uint64_t{f.bytes[i]} << (8 * i);
        return Hex(v);
    }
    return HexBytes(f.bytes);
}

std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& s : items)
        out += (out.empty() ? "" : ", ") + s;
    return out;
}

std::string Trim(std::string text) {
    // The empty test must come first, as back() on an empty string is undefined.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

void FieldLines(const RegisterKey& key, uint64_t value, std::string& out) {
    for (const AccessField& f : FieldsOf(key, value)) {
        const std::string bits =
            f.msb == f.lsb ? fmt::format("bit {}", f.lsb) : fmt::format("bits {}:{}", f.msb, f.lsb);
        std::string line = fmt::format("        {:<10} = {:<8} {}", bits, Hex(f.value), f.name);
        if (!f.record.empty()) line += fmt::format("  <- record {}", f.record);
        out += line + "\n";
    }
}

}  // namespace kivsim
