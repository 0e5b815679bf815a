// The erases and programs of the SPI flash, in order.
#include <fmt/format.h>

#include <algorithm>

#include "json_schema.h"
#include "section.h"

namespace kivsim {
namespace {
namespace flash_section {

using nlohmann::ordered_json;

std::string OperationText(const FlashOp& f) {
    return fmt::format("{} at flash offset {} ({} bytes)", f.kind, Hex(f.offset), f.length);
}

void Text(const ReportInput& in, std::string& out) {
    // The heading is printed even when there were no operations, with a count of 0.
    Line(out, fmt::format("flash operations ({})", in.a.flash.size()));
    for (const auto& fo : in.a.flash)
        Line(out, "  " + OperationText(fo));
}

void Json(const ReportInput& in, ordered_json& j) {
    // Json sorts the operations by kind. The order within each array is that of the boot, but how
    // erases and programs interleaved shows only in Text, Diff and Facts. An operation of another
    // kind goes into neither array.
    ordered_json erases = ordered_json::array(), programs = ordered_json::array();
    for (const auto& fo : in.a.flash) {
        ordered_json op{{"offset", Hex(fo.offset)}, {"length", fo.length}};
        if (fo.kind == "erase") {
            erases.push_back(op);
        } else if (fo.kind == "program") {
            programs.push_back(op);
        }
    }
    // Both arrays are present even when empty, as is the "flash" key itself.
    j["flash"] = ordered_json{{"erases", erases}, {"programs", programs}};
}

void Diff(const Analysis& a, const Analysis& b, const Filter&, Differences& out) {
    // The longer list sets the count, and operations are paired by position. Their texts are
    // compared, so a change of kind, offset or length each makes a difference, and one operation
    // inserted early shifts the pairs after it.
    const size_t n = std::max(a.flash.size(), b.flash.size());
    for (size_t i = 0; i < n; ++i) {
        out.Add("flash", fmt::format("flash operation {}", i + 1),
                i < a.flash.size() ? OperationText(a.flash[i]) : "-",
                i < b.flash.size() ? OperationText(b.flash[i]) : "-");
    }
}

void Facts(const Analysis& a, FactSection& s) {
    for (const FlashOp& f : a.flash)
        s.items.push_back(OperationText(f));
}

// The schema of each key Json writes.
ordered_json Schema() {
    using namespace schema;
    const ordered_json operation = Object({{"offset", HexText()}, {"length", Integer()}});
    return {{"flash", Object({{"erases", ArrayOf(operation)}, {"programs", ArrayOf(operation)}})}};
}

}  // namespace flash_section
}  // namespace

// Gives the const row external linkage, which section_table.cpp needs to take its address.
extern const SectionRow kFlashSection;
const SectionRow kFlashSection{
    .name = "flash",
    .title = "erases and programs of the SPI flash",
    .by_default = true,
    .text = flash_section::Text,
    .json = flash_section::Json,
    .schema = flash_section::Schema,
    .diff = flash_section::Diff,
    .facts_name = "flash",
    .facts = flash_section::Facts,
};

}  // namespace kivsim
