// The S3 boot-script entries the driver saved, decoded to their registers.
#include <fmt/format.h>

#include <algorithm>

#include "json_schema.h"
#include "section.h"

namespace kivsim {
namespace {
namespace s3_section {

using nlohmann::ordered_json;

// Text and Diff share this line, so a difference is shown in the same words as the listing. The
// key is optional: an entry that maps to no register ends with its action.
std::string EntryText(const S3View& v) {
    std::string text =
        fmt::format("{:<25} {:>2}-bit  {:<22} {}", v.operation, v.bits, v.target, v.action);
    if (v.key) {
        const std::string name = RegisterName(*v.key);
        if (!name.empty()) text += "  " + name;
    }
    return text;
}

ordered_json EntryJson(const sim::S3Entry& e, const S3View& v) {
    ordered_json j;
    static const char* kNames[] = {"io_write", "", "", "mem_read_write", "pci_config_write"};
    // The bound is tested before the table is indexed. Opcode 4 gives "pci_config_write"; an
    // opcode of 5 or more, or one whose slot has no name, is written in hex.
    j["opcode"] = e.opcode < 5 && kNames[e.opcode][0] != 0 ? kNames[e.opcode] : Hex(e.opcode);
    j["width"] = e.width;
    j["address"] = Hex(e.address);
    // Opcode 3 carries a mask and no count, and the other opcodes a count and no mask. Schema
    // therefore marks both keys as optional.
    if (e.opcode != 3) j["count"] = e.count;
    // The bytes are taken from last to first so that they read as one number: 34 12 becomes
    // 0x1234.
    j["data"] = "0x" + HexBytes(std::vector<uint8_t>(e.data.rbegin(), e.data.rend()));
    if (e.opcode == 3) j["mask"] = Hex(e.mask);
    j["bits"] = v.bits;
    j["target"] = v.target;
    j["register"] = v.key ? RegisterName(*v.key) : "";
    return j;
}

void Text(const ReportInput& in, std::string& out) {
    Line(out, fmt::format("S3 boot script ({} entries)", in.a.s3.size()));
    for (size_t i = 0; i < in.a.s3_views.size(); ++i) {
        const S3View& v = in.a.s3_views[i];
        // Only an entry with a known register can be filtered out; one without a key is always
        // shown. Json and Diff follow the same rule.
        if (v.key && !in.filter.Matches(*v.key)) continue;
        // The number is the place in the whole script, counted from 1. Under a filter the numbers
        // keep their values and leave gaps, so they still agree with those in Diff.
        Line(out, fmt::format("  {:>3}  {}", i + 1, EntryText(v)));
    }
}

void Json(const ReportInput& in, ordered_json& j) {
    j["s3_script"] = ordered_json::array();
    // Raw entries and decoded views are read with one index, so the views must be in the same
    // order and at least as many as the entries.
    for (size_t i = 0; i < in.a.s3.size(); ++i) {
        if (in.a.s3_views[i].key && !in.filter.Matches(*in.a.s3_views[i].key)) continue;
        j["s3_script"].push_back(EntryJson(in.a.s3[i], in.a.s3_views[i]));
    }
}

void Diff(const Analysis& a, const Analysis& b, const Filter& f, Differences& out) {
    // Running to the longer script lets its extra entries appear against a dash: with 5 and 7
    // entries, entries 6 and 7 show "-" for the first boot.
    const size_t n = std::max(a.s3_views.size(), b.s3_views.size());
    for (size_t i = 0; i < n; ++i) {
        const S3View* va = i < a.s3_views.size() ? &a.s3_views[i] : nullptr;
        const S3View* vb = i < b.s3_views.size() ? &b.s3_views[i] : nullptr;
        // Never null, because the index is below the larger size and so at least one script has
        // this entry. When both have it, the first boot's register alone decides the filter.
        const S3View* either = va ? va : vb;
        if (either->key && !f.Matches(*either->key)) continue;
        out.Add("s3", fmt::format("s3 entry {}", i + 1), va ? EntryText(*va) : "-",
                vb ? EntryText(*vb) : "-");
    }
}

void Facts(const Analysis& a, FactSection& s) {
    // The line is built here and not with EntryText, which would add the register name; the facts
    // keep to the operation, width, target and action.
    for (const S3View& v : a.s3_views)
        s.items.push_back(fmt::format("{} {}-bit {} {}", v.operation, v.bits, v.target, v.action));
}

// The schema of each key Json writes.
ordered_json Schema() {
    using namespace schema;
    return {{"s3_script", ArrayOf(Object({{"opcode", String()},
                                          {"width", Integer()},
                                          {"address", HexText()},
                                          {"count", Integer()},
                                          {"data", HexText()},
                                          {"mask", HexText()},
                                          {"bits", Integer()},
                                          {"target", String()},
                                          {"register", String()}},
                                         {"count", "mask"}))}};
}

}  // namespace s3_section
}  // namespace

// The extern declaration is what makes the const row visible to other source files.
extern const SectionRow kS3Section;
const SectionRow kS3Section{
    .name = "s3",
    .title = "the S3 boot-script entries, decoded",
    .by_default = true,
    .text = s3_section::Text,
    .json = s3_section::Json,
    .schema = s3_section::Schema,
    .diff = s3_section::Diff,
    .facts_name = "s3",
    .facts = s3_section::Facts,
};

}  // namespace kivsim
