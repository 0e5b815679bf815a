#include "kivdump/read.h"

#include <fmt/format.h>

#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <tuple>

#include "kivdump/format.h"
#include "regmap/number.h"
#include "regmap/regmap.h"

namespace kiv::dump {
namespace {

using nlohmann::json;

class Reader {
  public:
    explicit Reader(const std::string& origin) : origin_(origin) {}

    // Being noreturn, it lets Hex end in a call to it without returning a value, and lets code
    // after a failed check rely on that check.
    [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
        throw DumpError(where.empty() ? fmt::format("{}: {}", origin_, what)
                                      : fmt::format("{}: {}: {}", origin_, where, what));
    }

    // The result refers into the document and is no copy, so it lives only as long as the parsed
    // json. Callers pass the parent through Object first; otherwise a wrong type would be reported
    // as a missing key.
    const json& Member(const json& object, const char* key, const std::string& where) const {
        const auto it = object.find(key);
        if (it == object.end()) Fail(where, fmt::format("\"{}\" is missing", key));
        return *it;
    }

    const json& Object(const json& value, const std::string& where) const {
        if (!value.is_object()) Fail(where, "expected an object");
        return value;
    }

    const json& Array(const json& value, const std::string& where) const {
        if (!value.is_array()) Fail(where, "expected a list");
        return value;
    }

    uint64_t Hex(const json& value, const std::string& where) const {
        // The dump writes hex after 0x; it is read by the one number
        // grammar, held to its hex form.
        if (value.is_string()) {
            const NumberRead r = ReadNumber(value.get_ref<const std::string&>());
            if (r.fault == NumberFault::None && r.hex) return r.value;
        }
        Fail(where, "expected hex text such as \"0x1F\"");
    }

    uint64_t Count(const json& value, const std::string& where, uint64_t max) const {
        // Negative numbers and fractions such as 1.0 are not unsigned to the json library and are
        // refused before any conversion.
        if (!value.is_number_unsigned() || value.get<uint64_t>() > max) {
            Fail(where, fmt::format("expected a whole number up to {}", max));
        }
        return value.get<uint64_t>();
    }

    std::string Text(const json& value, const std::string& where) const {
        if (!value.is_string()) Fail(where, "expected text");
        return value.get<std::string>();
    }

    std::vector<uint8_t> Bytes(const json& value, const std::string& where, size_t size) const {
        const std::string text = Text(value, where);
        // Settling the length first keeps the loop's pointers inside the text: byte 3 is
        // characters 6 and 7, with no further range check.
        if (text.size() != 2 * size) {
            Fail(where, fmt::format("expected {} bytes as {} hex digits, found {} digits", size,
                                    2 * size, text.size()));
        }
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) {
            const auto [end, error] =
                std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, bytes[i], 16);
            // A pair such as "1G" yields 1 without an error, and only the end position shows that
            // the second character was not a digit.
            if (error != std::errc() || end != text.data() + 2 * i + 2) {
                Fail(where, fmt::format("byte {} is not two hex digits", i));
            }
        }
        return bytes;
    }

  private:
    std::string origin_;
};

// The index of a name is taken as the enum's value, so kSpaceNames must stay in the order of
// Space. The match is exact, including case.
std::optional<regmap::Space> SpaceNamed(const std::string& name) {
    for (size_t i = 0; i < regmap::kSpaceCount; ++i) {
        if (name == regmap::kSpaceNames[i]) return static_cast<regmap::Space>(i);
    }
    return std::nullopt;
}

}  // namespace

Dump DumpParse(std::string_view text, const std::string& origin) {
    const Reader r(origin);
    json doc;
    try {
        doc = json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
        // A syntax error, or a number no double holds (out of range).
        r.Fail("", fmt::format("not JSON ({})", e.what()));
    }
    r.Object(doc, "");
    Dump d;
    if (!doc.contains(key::kFormat)) {
        r.Fail("", fmt::format("not a dump: no \"{}\" version", key::kFormat));
    }
    d.version = static_cast<uint32_t>(r.Count(doc[key::kFormat], key::kFormat, 0xFFFFFFFF));
    if (d.version == 0 || d.version > kFormatVersion) {
        r.Fail(key::kFormat, fmt::format("format version {} is not one this reader knows (1 to {})",
                                         d.version, kFormatVersion));
    }
    if (doc.contains(key::kTool)) d.tool = r.Text(doc[key::kTool], key::kTool);

    const json& firmware = r.Object(r.Member(doc, key::kFirmware, ""), key::kFirmware);
    const std::string fw = key::kFirmware;
    d.vendor = r.Text(r.Member(firmware, key::kVendor, fw), fw + "." + key::kVendor);
    d.revision = r.Hex(r.Member(firmware, key::kRevision, fw), fw + "." + key::kRevision);
    d.uefiRevision =
        r.Hex(r.Member(firmware, key::kUefiRevision, fw), fw + "." + key::kUefiRevision);

    const std::string dr = key::kDriver;
    const json& driver = r.Object(r.Member(doc, key::kDriver, ""), dr);
    const json& loaded = r.Member(driver, key::kLoaded, dr);
    if (!loaded.is_boolean()) r.Fail(dr + "." + key::kLoaded, "expected true or false");
    d.loaded = loaded.get<bool>();
    if (driver.contains(key::kRecord)) {
        const std::string at = dr + "." + key::kRecord;
        const json& record = r.Object(driver[key::kRecord], at);
        DumpRecord out;
        out.address = r.Hex(r.Member(record, key::kAddress, at), at + "." + key::kAddress);
        const uint64_t size =
            r.Count(r.Member(record, key::kSize, at), at + "." + key::kSize, 0xFFFFFFFF);
        if (size != kRecordSize) {
            r.Fail(at + "." + key::kSize,
                   fmt::format("a record is {} bytes, not {}", kRecordSize, size));
        }
        out.bytes = r.Bytes(r.Member(record, key::kBytes, at), at + "." + key::kBytes, kRecordSize);
        out.addressRegister = static_cast<uint32_t>(
            r.Hex(r.Member(record, key::kAddressRegister, at), at + "." + key::kAddressRegister));
        d.record = std::move(out);
    }

    const json& mmio = r.Array(r.Member(doc, key::kMmioBase, ""), key::kMmioBase);
    std::set<uint32_t> blocks;
    for (size_t i = 0; i < mmio.size(); ++i) {
        const std::string at = fmt::format("{}[{}]", key::kMmioBase, i);
        const json& answer = r.Object(mmio[i], at);
        DumpMmioAnswer a;
        a.block = static_cast<uint32_t>(
            r.Count(r.Member(answer, key::kBlock, at), at + "." + key::kBlock, kMmioBlocks - 1));
        a.status = r.Hex(r.Member(answer, key::kStatus, at), at + "." + key::kStatus);
        a.base = r.Hex(r.Member(answer, key::kBase, at), at + "." + key::kBase);
        if (!blocks.insert(a.block).second) {
            r.Fail(at, fmt::format("block {} is answered twice", a.block));
        }
        d.mmio.push_back(a);
    }

    const json& registers = r.Array(r.Member(doc, key::kRegisters, ""), key::kRegisters);
    std::set<std::tuple<regmap::Space, uint32_t, uint64_t>> seen;
    for (size_t i = 0; i < registers.size(); ++i) {
        const std::string at = fmt::format("{}[{}]", key::kRegisters, i);
        const json& entry = r.Object(registers[i], at);
        const std::string name = r.Text(r.Member(entry, key::kSpace, at), at + "." + key::kSpace);
        const std::optional<regmap::Space> space = SpaceNamed(name);
        if (!space) r.Fail(at + "." + key::kSpace, fmt::format("no space is named \"{}\"", name));
        DumpRegister reg{*space};
        if (*space == regmap::Space::Smn) {
            reg.bus = static_cast<uint32_t>(
                r.Count(r.Member(entry, key::kBus, at), at + "." + key::kBus, 255));
        }
        reg.address = r.Hex(r.Member(entry, key::kAddress, at), at + "." + key::kAddress);
        reg.width = static_cast<uint32_t>(
            r.Count(r.Member(entry, key::kWidth, at), at + "." + key::kWidth, 64));
        if (reg.width != 8 && reg.width != 16 && reg.width != 32 && reg.width != 64) {
            r.Fail(at + "." + key::kWidth, "expected 8, 16, 32 or 64 bits");
        }
        reg.value = r.Hex(r.Member(entry, key::kValue, at), at + "." + key::kValue);
        if (reg.width < 64 && (reg.value >> reg.width) != 0) {
            r.Fail(at + "." + key::kValue,
                   fmt::format("0x{:X} does not fit in {} bits", reg.value, reg.width));
        }
        if (!seen.insert({reg.space, reg.bus, reg.address}).second) {
            r.Fail(at, "the register appears twice");
        }
        d.registers.push_back(reg);
    }
    return d;
}

Dump DumpLoad(const std::string& path) {
    // Binary mode hands the bytes over untranslated on every platform.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DumpError(fmt::format("{}: cannot be read", path));
    std::ostringstream text;
    // An empty file gives empty text here, which DumpParse then refuses as not JSON.
    text << in.rdbuf();
    return DumpParse(text.str(), path);
}

}  // namespace kiv::dump
