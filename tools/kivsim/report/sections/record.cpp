// The configuration record the driver built, field by field, marked where a
// field differs from the default image.
#include <fmt/format.h>

#include "json_schema.h"
#include "section.h"

namespace kivsim {
namespace {
namespace record_section {

using nlohmann::ordered_json;

// An empty data block is the sign that the driver never built a record. Text, Json and Facts each
// test it first and return early, so the address and the fields are read only when there is a
// record.
void Text(const ReportInput& in, std::string& out) {
    const Analysis& a = in.a;
    if (a.data_block.empty()) {
        Line(out, "configuration record: not built");
        return;
    }
    Line(out, fmt::format("configuration record at {} (* differs from the default image)",
                          Hex(a.data_block_address)));
    for (const FieldValue& fv : a.fields) {
        // The star column is a blank for a field equal to the default, which keeps the names and
        // the right-aligned offsets in line.
        Line(out, fmt::format("  {} {:<28} {:>5}  {}", fv.differs ? '*' : ' ', fv.name, fv.offset,
                              FieldText(fv)));
    }
}

void Json(const ReportInput& in, ordered_json& j) {
    const Analysis& a = in.a;
    if (a.data_block.empty()) {
        // The key is written as null and not left out, so a reader can tell a record that was not
        // built from a report without this section. Schema allows for it with OrNull.
        j["data_block"] = nullptr;
        return;
    }
    // Made an object up front, so that a record without fields gives {} and not null. The field
    // name is the key, so names have to be unique: a repeated one would replace the earlier text.
    ordered_json fields = ordered_json::object();
    for (const FieldValue& fv : a.fields)
        fields[fv.name] = FieldText(fv);
    j["data_block"] = ordered_json{{"address", Hex(a.data_block_address)},
                                   {"hex", HexBytes(a.data_block)},
                                   {"fields", fields}};
}

void Diff(const Analysis& a, const Analysis& b, const Filter&, Differences& out) {
    // Fields are paired by position and the label is taken from the first boot, so both lists must
    // hold the same fields in the same order. The loop ends with the shorter list.
    for (size_t i = 0; i < a.fields.size() && i < b.fields.size(); ++i) {
        // The raw bytes decide whether a row is added; FieldText only supplies what is shown.
        if (a.fields[i].bytes != b.fields[i].bytes) {
            out.Add("record", "field " + a.fields[i].name, FieldText(a.fields[i]),
                    FieldText(b.fields[i]));
        }
    }
    // True when just one of the two boots built its record. Two built or two unbuilt records add
    // no row here.
    if (a.data_block.empty() != b.data_block.empty()) {
        out.Add("record", "configuration record", a.data_block.empty() ? "not built" : "built",
                b.data_block.empty() ? "not built" : "built");
    }
}

void Facts(const Analysis& a, FactSection& s) {
    s.keyed = true;
    if (a.data_block.empty()) {
        // The parenthesised key takes the place of the field names.
        s.map.push_back({"(record)", "not built"});
        return;
    }
    for (const FieldValue& f : a.fields)
        s.map.push_back({f.name, FieldText(f)});
}

// The schema of each key Json writes.
ordered_json Schema() {
    using namespace schema;
    return {
        {"data_block",
         OrNull(Object({{"address", HexText()}, {"hex", String()}, {"fields", MapOf(String())}}))}};
}

}  // namespace record_section
}  // namespace

// Declared extern first because a namespace-scope const would otherwise be local to this source
// file.
extern const SectionRow kRecordSection;
const SectionRow kRecordSection{
    .name = "record",
    .title = "the configuration record, field by field",
    .by_default = true,
    .text = record_section::Text,
    .json = record_section::Json,
    .schema = record_section::Schema,
    .diff = record_section::Diff,
    .facts_name = "record",
    .facts = record_section::Facts,
};

}  // namespace kivsim
