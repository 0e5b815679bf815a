// The hardware's ordering rules the run broke (sim/machine/rules.h): the
// count, and the first ones in full.
#include <fmt/format.h>

#include "json_schema.h"
#include "section.h"

namespace kivsim {
namespace {
namespace violations_section {

using nlohmann::ordered_json;

// The heading gives the full count, while the lines come from a list that can be shorter and is
// filtered by context as well. Fewer lines than the count is therefore normal.
void Text(const ReportInput& in, std::string& out) {
    const Analysis& a = in.a;
    Line(out, fmt::format("hardware rules broken ({})", a.violation_count));
    for (const RuleBreak& v : a.violations) {
        if (!in.filter.MatchesContext(v.context)) continue;
        // Dividing by 1e3 turns nanoseconds into microseconds in floating point, so 1500 prints as
        // 1.500 us.
        Line(out, fmt::format("  {:>12.3f} us  {:<18} {:<34} at {} value {}", v.time_ns / 1e3,
                              v.context, v.rule, Hex(v.address), Hex(v.value)));
    }
    // Covers only the breaks that were counted but not kept: 20 counted and 16 kept gives 4 more.
    // Lines hidden by the filter are not included. The comparison comes first because the unsigned
    // subtraction would wrap if the list were the longer.
    if (a.violation_count > a.violations.size())
        Line(out, fmt::format("  ... and {} more", a.violation_count - a.violations.size()));
}

void Json(const ReportInput& in, ordered_json& j) {
    // Starts as an array so that "kept" is [] and not null when nothing was broken or nothing
    // matches the filter.
    ordered_json broken = ordered_json::array();
    for (const RuleBreak& v : in.a.violations) {
        if (!in.filter.MatchesContext(v.context)) continue;
        broken.push_back(ordered_json{{"rule", v.rule},
                                      {"text", v.text},
                                      {"context", v.context},
                                      {"time_ns", v.time_ns},
                                      {"address", Hex(v.address)},
                                      {"value", Hex(v.value)}});
    }
    // The count is for the whole run and ignores the filter that was applied to the kept list, so
    // the two need not agree even when each break was kept.
    j["rule_violations"] = ordered_json{{"count", in.a.violation_count}, {"kept", broken}};
}

// Compares the totals only. Boots that broke different rules equally often give the same value on
// both sides.
void Diff(const Analysis& a, const Analysis& b, const Filter&, Differences& out) {
    out.Add("violations", "hardware rules broken", std::to_string(a.violation_count),
            std::to_string(b.violation_count));
}

void Facts(const Analysis& a, FactSection& s) {
    for (const RuleBreak& r : a.violations) {
        // The time is left out, unlike in Text and Json, so a break that merely happens earlier or
        // later leaves the same fact.
        s.items.push_back(fmt::format("{} in {} at {} value {}", r.rule, r.context, Hex(r.address),
                                      Hex(r.value)));
    }
    // Records how many breaks have no line of their own, so a change in the total still shows in
    // the facts when the kept ones are the same.
    if (a.violation_count > a.violations.size())
        s.items.push_back(fmt::format("and {} more", a.violation_count - a.violations.size()));
}

// The schema of each key Json writes.
ordered_json Schema() {
    using namespace schema;
    // Neither level lists optional keys, because Json writes both the count and the list for each
    // report and fills each key of a kept break.
    return {{"rule_violations", Object({{"count", Integer()},
                                        {"kept", ArrayOf(Object({{"rule", String()},
                                                                 {"text", String()},
                                                                 {"context", String()},
                                                                 {"time_ns", Integer()},
                                                                 {"address", HexText()},
                                                                 {"value", HexText()}}))}})}};
}

}  // namespace violations_section
}  // namespace

// Without this declaration the const row would have internal linkage and could not be reached from
// other source files.
extern const SectionRow kViolationsSection;
// The facts are filed under "rules" and the JSON under "rule_violations", so neither can be looked
// up by the section's name.
const SectionRow kViolationsSection{
    .name = "violations",
    .title = "hardware ordering rules the run broke",
    .by_default = true,
    .text = violations_section::Text,
    .json = violations_section::Json,
    .schema = violations_section::Schema,
    .diff = violations_section::Diff,
    .facts_name = "rules",
    .facts = violations_section::Facts,
};

}  // namespace kivsim
