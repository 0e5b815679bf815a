// Every register write in order, with the value before and after it and the
// task that made it; kept only when asked for.
#include <fmt/format.h>

#include "json_schema.h"
#include "section.h"

namespace kivsim {
namespace {
namespace writes_section {

using nlohmann::ordered_json;

// An entry must pass both the filter's key match and ShowsWrite. Text and Json share this test, so
// the two outputs select the same writes; Facts does not use it and takes the whole list.
bool Shown(const Filter& f, const WriteEntry& w) {
    return f.Matches(w.key) && ShowsWrite(f, w);
}

void Text(const ReportInput& in, std::string& out) {
    const Analysis& a = in.a;
    // The rows are gathered here first because the heading above them carries a count that is
    // known only after the loop.
    std::string lines;
    size_t shown = 0;
    for (const WriteEntry& w : a.writes) {
        if (!Shown(in.filter, w)) continue;
        ++shown;
        // Nanoseconds become microseconds with three decimals, so 1234567 prints as 1234.567. A
        // write with no known earlier value shows "?" in the old column.
        lines += fmt::format("  {:>12.3f} us  {:<18} {:<7} {:<13} {:>18} -> {:<18} {}\n",
                             w.time_ns / 1e3, w.task, w.key.SpaceText(), w.key.AddressText(),
                             w.old_value ? w.key.ValueText(*w.old_value) : "?",
                             w.key.ValueText(w.new_value), RegisterName(w.key));
    }
    Line(out, shown == a.writes.size()
                  ? fmt::format("register writes in order ({})", shown)
                  : fmt::format("register writes in order ({} of {})", shown, a.writes.size()));
    // Tells a run that kept no write list from one whose list is merely empty.
    if (!a.writes_kept) Line(out, "  (not recorded in this run)");
    out += lines;
}

void Json(const ReportInput& in, ordered_json& j) {
    // Set before the loop, so the key is present as an empty array even when no write passes the
    // filter.
    j["writes"] = ordered_json::array();
    for (const WriteEntry& w : in.a.writes) {
        if (Shown(in.filter, w)) j["writes"].push_back(WriteJson(w));
    }
}

// The task that wrote, the register, the value before and after.
void Facts(const Analysis& a, FactSection& s) {
    for (const WriteEntry& w : a.writes) {
        // Names the writer by its context, where Text prints the task.
        s.items.push_back(fmt::format("{} {} {} -> {}", w.context, RegisterFactKey(w.key),
                                      w.old_value ? w.key.ValueText(*w.old_value) : "?",
                                      w.key.ValueText(w.new_value)));
    }
}

// The schema of each key Json writes.
ordered_json Schema() {
    using namespace schema;
    return {{"writes", ArrayOf(WriteSchema())}};
}

}  // namespace writes_section
}  // namespace

// Time stays in whole nanoseconds, while register values go out as text. An unknown old value
// becomes null. A key added here needs its counterpart in WriteSchema.
ordered_json WriteJson(const WriteEntry& w) {
    return ordered_json{
        {"time_ns", w.time_ns},
        {"context", w.context},
        {"space", w.key.SpaceText()},
        {"address", w.key.AddressText()},
        {"old", w.old_value ? ordered_json(w.key.ValueText(*w.old_value)) : ordered_json(nullptr)},
        {"new", w.key.ValueText(w.new_value)},
        {"register", RegisterName(w.key)}};
}

ordered_json WriteSchema() {
    using namespace schema;
    // Only "old" may be null, matching the one optional value in WriteJson.
    return Object({{"time_ns", Integer()},
                   {"context", String()},
                   {"space", String()},
                   {"address", String()},
                   {"old", OrNull(HexText())},
                   {"new", HexText()},
                   {"register", String()}});
}

// A const object at namespace scope has internal linkage by default; this declaration ahead of the
// definition lets other source files refer to the row.
extern const SectionRow kWritesSection;
const SectionRow kWritesSection{
    .name = "writes",
    .title = "every register write in order, old and new value, task",
    .by_default = false,
    .text = writes_section::Text,
    .json = writes_section::Json,
    .schema = writes_section::Schema,
    .facts_name = "writes",
    .facts = writes_section::Facts,
};

}  // namespace kivsim
