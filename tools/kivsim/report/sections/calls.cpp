// The calls the board makes of other drivers after the boot: whether each
// was made, its result, and the registers it wrote.
#include <fmt/format.h>

#include <algorithm>

#include "json_schema.h"
#include "section.h"

namespace kivsim {
namespace {
namespace calls_section {

using nlohmann::ordered_json;

// The index counts from zero but prints from one, the same numbering that Diff and Facts use.
void CallText(size_t i, const CallView& c, std::string& out) {
    Line(out, fmt::format("  {:>3}  {}", i + 1, c.text));
    // A call that was not made has only its reason to show, so the status, base and writes below
    // are skipped.
    if (!c.made) {
        Line(out, "       not made: " + c.why);
        return;
    }
    std::string result = "       status " + StatusText(c.status);
    if (c.base) result += ", base " + Hex(*c.base);
    Line(out, result);
    if (c.writes.empty()) Line(out, "       no register written");
    for (const WriteEntry& w : c.writes) {
        // A write whose old value is not known prints "?" in its place, so the columns still line
        // up.
        Line(out,
             fmt::format("       {:<7} {:<13} {:>18} -> {:<18} {}", w.key.SpaceText(),
                         w.key.AddressText(), w.old_value ? w.key.ValueText(*w.old_value) : "?",
                         w.key.ValueText(w.new_value), RegisterName(w.key)));
        // The fields are decoded from the value written, not from the one it replaced.
        FieldLines(w.key, w.new_value, out);
    }
}

void Text(const ReportInput& in, std::string& out) {
    const Analysis& a = in.a;
    if (a.calls.empty()) return;
    Line(out, fmt::format("calls of other drivers after the boot ({})", a.calls.size()));
    for (size_t i = 0; i < a.calls.size(); ++i)
        CallText(i, a.calls[i], out);
}

void Json(const ReportInput& in, ordered_json& j) {
    // With no calls the key is left out altogether, not written as an empty array.
    if (in.a.calls.empty()) return;
    j["calls"] = ordered_json::array();
    for (const CallView& c : in.a.calls) {
        ordered_json call{{"call", c.text}, {"made", c.made}};
        if (!c.made) {
            call["why"] = c.why;
        } else {
            call["status"] = Hex(c.status);
            if (c.base) call["base"] = Hex(*c.base);
            // Set before the loop, so a call that was made but wrote nothing still carries an
            // empty array. A reader can thus tell it from a call not made, which has "why" and no
            // "writes".
            call["writes"] = ordered_json::array();
            for (const WriteEntry& w : c.writes)
                call["writes"].push_back(WriteJson(w));
        }
        j["calls"].push_back(call);
    }
}

// A call on one line: its result and what it wrote.
std::string OneLine(const CallView& c) {
    if (!c.made) return c.text + ": not made";
    std::string t = c.text + ": " + StatusText(c.status);
    if (c.base) t += ", base " + Hex(*c.base);
    // The old value is left out of this line. As Diff compares these lines, two calls that wrote
    // the same values over different old ones count as equal.
    for (const WriteEntry& w : c.writes)
        t += fmt::format("; {} {} <- {}", w.key.SpaceText(), w.key.AddressText(),
                         w.key.ValueText(w.new_value));
    return t;
}

void Diff(const Analysis& a, const Analysis& b, const Filter&, Differences& out) {
    // Calls are paired by position, not by name, so one extra call early in a boot shifts each
    // later pair. With three calls against two, the third pair has "-" for the missing side.
    const size_t n = std::max(a.calls.size(), b.calls.size());
    for (size_t i = 0; i < n; ++i) {
        out.Add("calls", fmt::format("call {}", i + 1),
                i < a.calls.size() ? OneLine(a.calls[i]) : "-",
                i < b.calls.size() ? OneLine(b.calls[i]) : "-");
    }
}

void Facts(const Analysis& a, FactSection& s) {
    for (size_t i = 0; i < a.calls.size(); ++i) {
        const CallView& c = a.calls[i];
        // The reason is part of the fact here, while OneLine leaves it out: a changed reason
        // alters the facts but is no difference between two boots.
        if (!c.made) {
            s.items.push_back(fmt::format("{} {}: not made: {}", i + 1, c.text, c.why));
            continue;
        }
        std::string line = fmt::format("{} {}: {}", i + 1, c.text, StatusText(c.status));
        if (c.base) line += ", base " + Hex(*c.base);
        s.items.push_back(line);
        for (const WriteEntry& w : c.writes) {
            // Each write is an item of its own and repeats the call's number, which ties it to its
            // call in the flat list.
            s.items.push_back(fmt::format("{}   {} {} -> {}", i + 1, RegisterFactKey(w.key),
                                          w.old_value ? w.key.ValueText(*w.old_value) : "?",
                                          w.key.ValueText(w.new_value)));
        }
    }
}

// The schema of each key Json writes.
ordered_json Schema() {
    using namespace schema;
    // The second list names the keys Json leaves out of some calls; a key that Json writes only
    // under a condition belongs there too.
    return {{"calls", ArrayOf(Object({{"call", String()},
                                      {"made", Boolean()},
                                      {"why", String()},
                                      {"status", HexText()},
                                      {"base", HexText()},
                                      {"writes", ArrayOf(WriteSchema())}},
                                     {"why", "status", "base", "writes"}))}};
}

}  // namespace calls_section
}  // namespace

// A const object at namespace scope has internal linkage by default. This declaration makes it
// external, so that the table in section_table.cpp can link to it.
extern const SectionRow kCallsSection;
const SectionRow kCallsSection{
    .name = "calls",
    .title = "the board's calls of other drivers, results and writes",
    .by_default = true,
    .text = calls_section::Text,
    .json = calls_section::Json,
    .schema = calls_section::Schema,
    .diff = calls_section::Diff,
    .facts_name = "calls",
    .facts = calls_section::Facts,
};

}  // namespace kivsim
