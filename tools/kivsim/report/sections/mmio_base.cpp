// The answers of KivMmioBaseProtocol's GetMmioBase, asked for every block
// after the boot.
#include <fmt/format.h>

#include <algorithm>

#include "json_schema.h"
#include "section.h"

namespace kivsim {
namespace {
namespace mmio_base_section {

using nlohmann::ordered_json;

void Text(const ReportInput& in, std::string& out) {
    // No answers means no heading either, whereas Json still writes its key with an empty array.
    if (in.a.mmio_base.empty()) return;
    Line(out, "GetMmioBase after the boot");
    // The status is printed as a number here and in Json; Facts writes it through StatusText
    // instead.
    for (const MmioBaseAnswer& m : in.a.mmio_base)
        Line(out, fmt::format("  block {}  {:<20} {}", m.block, Hex(m.status), Hex(m.base)));
}

void Json(const ReportInput& in, ordered_json& j) {
    j["mmio_base"] = ordered_json::array();
    for (const MmioBaseAnswer& m : in.a.mmio_base) {
        j["mmio_base"].push_back(
            ordered_json{{"block", m.block}, {"status", Hex(m.status)}, {"base", Hex(m.base)}});
    }
}

std::string Answer(const std::vector<MmioBaseAnswer>& v, size_t i) {
    // An index past the end gives "-", which lets Diff walk the longer of two lists without
    // checking each side. The status comes first, then the base, so a change in either makes the
    // texts differ.
    return i < v.size() ? fmt::format("{} {}", Hex(v[i].status), Hex(v[i].base)) : std::string("-");
}

void Diff(const Analysis& a, const Analysis& b, const Filter&, Differences& out) {
    const size_t n = std::max(a.mmio_base.size(), b.mmio_base.size());
    for (size_t i = 0; i < n; ++i) {
        // Answers are paired by their position in the list, and the number in the label is that
        // position, counted from zero, not the answer's own block field.
        out.Add("mmio-base", fmt::format("GetMmioBase block {}", i), Answer(a.mmio_base, i),
                Answer(b.mmio_base, i));
    }
}

void Facts(const Analysis& a, FactSection& s) {
    for (const MmioBaseAnswer& m : a.mmio_base) {
        // Unlike Diff's label, this takes the number from the answer itself.
        s.items.push_back(
            fmt::format("block {}: {}, base {}", m.block, StatusText(m.status), Hex(m.base)));
    }
}

// The schema of each key Json writes.
ordered_json Schema() {
    using namespace schema;
    return {{"mmio_base",
             ArrayOf(Object({{"block", Integer()}, {"status", HexText()}, {"base", HexText()}}))}};
}

}  // namespace mmio_base_section
}  // namespace

// External linkage for the const row, so that section_table.cpp can refer to it.
extern const SectionRow kMmioBaseSection;
const SectionRow kMmioBaseSection{
    .name = "mmio-base",
    .title = "GetMmioBase's answers, asked after the boot",
    .by_default = true,
    .text = mmio_base_section::Text,
    .json = mmio_base_section::Json,
    .schema = mmio_base_section::Schema,
    .diff = mmio_base_section::Diff,
    .facts_name = "mmio_base",
    .facts = mmio_base_section::Facts,
};

}  // namespace kivsim
