// The accesses that reached no device.
#include <fmt/format.h>

#include "json_schema.h"
#include "section.h"

namespace kivsim {
namespace {
namespace stray_section {

using nlohmann::ordered_json;

// Takes an index and not an entry because the context is held in a second list beside the strays;
// the two must have the same order and length. Text and Json show an access only if both its
// context and its address range match.
bool Shown(const ReportInput& in, size_t i) {
    const sim::TraceEntry& e = in.a.strays[i];
    return in.filter.MatchesContext(in.a.stray_contexts[i]) &&
           in.filter.MatchesAddress(e.address, e.size);
}

void Text(const ReportInput& in, std::string& out) {
    const Analysis& a = in.a;
    // Counts the strays before filtering, so the number may exceed the lines that follow.
    Line(out, fmt::format("stray accesses ({})", a.strays.size()));
    for (size_t i = 0; i < a.strays.size(); ++i) {
        if (!Shown(in, i)) continue;
        const sim::TraceEntry& e = a.strays[i];
        Line(out, fmt::format("  {} {} size {} value {}  in {}", sim::AccessKindName(e.kind),
                              Hex(e.address), int(e.size), Hex(e.value), a.stray_contexts[i]));
    }
}

void Json(const ReportInput& in, ordered_json& j) {
    const Analysis& a = in.a;
    // Assigned first so that the key holds an empty array when there are no strays or the filter
    // hides them all.
    j["stray"] = ordered_json::array();
    for (size_t i = 0; i < a.strays.size(); ++i) {
        if (!Shown(in, i)) continue;
        const sim::TraceEntry& e = a.strays[i];
        // The width here is the access size in bytes, as recorded. Facts multiplies the same size
        // by 8 to state it in bits.
        j["stray"].push_back(ordered_json{{"kind", sim::AccessKindName(e.kind)},
                                          {"address", Hex(e.address)},
                                          {"width", e.size},
                                          {"value", Hex(e.value)},
                                          {"context", a.stray_contexts[i]}});
    }
}

void Diff(const Analysis& a, const Analysis& b, const Filter&, Differences& out) {
    // Only the totals are compared and the filter is not used. Two boots with three strays each
    // give equal values, even if the addresses differ.
    out.Add("stray", "stray accesses", std::to_string(a.strays.size()),
            std::to_string(b.strays.size()));
}

// A read's value is whatever the bus floats: only a write's is a fact.
void Facts(const Analysis& a, FactSection& s) {
    // Goes over each stray without a filter, so the facts do not depend on how a report was
    // narrowed.
    for (size_t i = 0; i < a.strays.size(); ++i) {
        const sim::TraceEntry& e = a.strays[i];
        // A size of 4 is written as "32-bit". The context comes from the list beside the strays,
        // by the same index.
        std::string line = fmt::format("{} {} {}-bit in {}", sim::AccessKindName(e.kind),
                                       Hex(e.address), e.size * 8, a.stray_contexts[i]);
        // Memory and port writes are the two kinds that get a value. Leaving it off the others
        // keeps a floating bus from changing the fact between runs.
        const bool write =
            e.kind == sim::AccessKind::MemWrite || e.kind == sim::AccessKind::IoWrite;
        if (write) line += " value " + Hex(e.value);
        s.items.push_back(line);
    }
}

// The schema of each key Json writes.
ordered_json Schema() {
    using namespace schema;
    // No key is listed as optional, in keeping with Json, which writes all of them for each access
    // it shows.
    return {{"stray", ArrayOf(Object({{"kind", String()},
                                      {"address", HexText()},
                                      {"width", Integer()},
                                      {"value", HexText()},
                                      {"context", String()}}))}};
}

}  // namespace stray_section
}  // namespace

// Needed for external linkage, as a const at namespace scope is otherwise private to its source
// file.
extern const SectionRow kStraySection;
// The facts go under "strays", while the section name and the JSON key are both "stray"; a lookup
// has to use the right one.
const SectionRow kStraySection{
    .name = "stray",
    .title = "accesses that reached no device",
    .by_default = true,
    .text = stray_section::Text,
    .json = stray_section::Json,
    .schema = stray_section::Schema,
    .diff = stray_section::Diff,
    .facts_name = "strays",
    .facts = stray_section::Facts,
};

}  // namespace kivsim
