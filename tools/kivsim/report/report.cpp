#include "report.h"

#include <fmt/format.h>

#include <algorithm>

#include "json_schema.h"
#include "regmap/number.h"
#include "section.h"

namespace kivsim {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

bool ContextMatches(const std::string& task, const std::string& context) {
    if (task == context) return true;
    if (context.size() > task.size() && context.compare(0, task.size(), task) == 0 &&
        context[task.size()] == '/') {
        return true;
    }
    // A task's own name matches it in every phase: "sata" is env/sata and
    // late/sata.
    size_t at = 0;
    while ((at = context.find('/', at)) != std::string::npos) {
        ++at;
        if (context.compare(at, std::string::npos, task) == 0) return true;
        if (context.size() > at + task.size() && context.compare(at, task.size(), task) == 0 &&
            context[at + task.size()] == '/') {
            return true;
        }
    }
    return false;
}

}  // namespace

bool ShowsWriters(const Filter& f, const RegisterValue& r) {
    return f.MatchesContexts(r.contexts) || f.MatchesContexts(r.tasks);
}

bool ShowsWrite(const Filter& f, const WriteEntry& w) {
    return f.MatchesContext(w.context) || f.MatchesContext(w.task);
}

bool Filter::Shows(Section section) const {
    if (!only.empty()) return only.count(section) != 0;
    const SectionRow* row = FindSection(section);
    return row != nullptr && row->by_default;
}

bool Filter::MatchesAddress(uint64_t first, uint64_t bytes) const {
    if (!range) return true;
    const uint64_t last = first + (bytes == 0 ? 0 : bytes - 1);
    return first <= range->second && range->first <= last;
}

bool Filter::Matches(const RegisterKey& key) const {
    if (!spaces.empty() && std::none_of(spaces.begin(), spaces.end(), [&](const SpaceChoice& c) {
            return c.space == key.space && (c.bits == 0 || c.bits == key.bits);
        })) {
        return false;
    }
    return MatchesAddress(key.address, key.bits / 8);
}

bool Filter::MatchesContext(const std::string& context) const {
    return tasks.empty() || std::any_of(tasks.begin(), tasks.end(), [&](const std::string& t) {
               return ContextMatches(t, context);
           });
}

bool Filter::MatchesContexts(const std::vector<std::string>& contexts) const {
    return tasks.empty() || std::any_of(contexts.begin(), contexts.end(),
                                        [&](const std::string& c) { return MatchesContext(c); });
}

std::string ParseSpaceFilter(const std::string& text, Filter& filter) {
    if (const auto access = ParseSpaceName(text)) {
        filter.spaces.push_back({access->space, access->bits});
        return "";
    }
    for (const std::string& name : SpaceNames()) {
        const auto access = ParseSpaceName(name);
        if (kiv::regmap::SpaceBaseName(access->space) == text) {
            filter.spaces.push_back({access->space, 0});
            return "";
        }
    }
    return fmt::format("unknown space \"{}\" (spaces: {}, or mem, io, pci for every width)", text,
                       Joined(SpaceNames()));
}

std::string ParseRangeFilter(const std::string& text, Filter& filter) {
    auto number = [](const std::string& t, uint64_t* out) {
        const std::optional<uint64_t> value = kiv::ParseNumber(t);
        if (value) *out = *value;
        return value.has_value();
    };
    uint64_t first = 0, last = 0;
    const size_t dash = text.find('-');
    const size_t plus = text.find('+');
    bool ok = false;
    if (dash != std::string::npos) {
        ok = number(text.substr(0, dash), &first) && number(text.substr(dash + 1), &last);
    } else if (plus != std::string::npos) {
        uint64_t length = 0;
        ok = number(text.substr(0, plus), &first) && number(text.substr(plus + 1), &length) &&
             length != 0 && first + (length - 1) >= first;
        last = first + length - 1;
    } else {
        ok = number(text, &first);
        last = first;
    }
    if (!ok || last < first) {
        return fmt::format("\"{}\" is not a range (FIRST-LAST, FIRST+LENGTH or ADDRESS)", text);
    }
    filter.range = std::make_pair(first, last);
    return "";
}

namespace {

// The JSON report's keys in the order the report has always had them, so
// that a reader of it sees no change; a section's keys not named here follow
// in the order of the rows. The summary's keys frame the sections.
constexpr std::string_view kJsonKeyOrder[] = {
    "outcome", "status",          "post_codes",  "messages",  "protocols", "mmio_base",
    "calls",   "data_block",      "tokens",      "s3_script", "flash",     "registers",
    "peek",    "stall_us",        "sim_time_us", "accesses",  "stray",     "reset",
    "halt",    "rule_violations", "notes",       "resume",    "writes",
};

// The comparison of two boots lists its sections in the order of the rows,
// but GetMmioBase's answers last, as it always has.
constexpr std::string_view kDiffLast[] = {"mmio-base"};

bool IsLast(std::string_view name) {
    return std::find(std::begin(kDiffLast), std::end(kDiffLast), name) != std::end(kDiffLast);
}

ordered_json InKeyOrder(ordered_json parts) {
    // An object even when no section has anything to say.
    ordered_json j = ordered_json::object();
    for (std::string_view key : kJsonKeyOrder) {
        const auto it = parts.find(std::string(key));
        if (it == parts.end()) continue;
        j[std::string(key)] = std::move(*it);
        parts.erase(it);
    }
    for (auto it = parts.begin(); it != parts.end(); ++it)
        j[it.key()] = std::move(it.value());
    return j;
}

}  // namespace

std::string TextReport(const Analysis& a, const Peeks& peeks, const Filter& f) {
    std::string out = fmt::format("kivsim: board \"{}\"\n", a.board);
    if (!a.description.empty()) out += fmt::format("        {}\n", a.description);
    out += "\n";
    const ReportInput in{a, peeks, f};
    bool first = true;
    for (const SectionRow* row : Sections()) {
        if (row->text == nullptr || !f.Shows(row->name)) continue;
        std::string section;
        row->text(in, section);
        if (section.empty()) continue;
        // Every section after the first opens with an empty line.
        if (!first) out += "\n";
        first = false;
        out += section;
    }
    return out;
}

ordered_json JsonReport(const Analysis& a, const Peeks& peeks, const Filter& f) {
    const ReportInput in{a, peeks, f};
    ordered_json parts = ordered_json::object();
    for (const SectionRow* row : Sections()) {
        if (row->json != nullptr && f.Shows(row->name)) row->json(in, parts);
    }
    return InKeyOrder(std::move(parts));
}

ordered_json ReportSchema() {
    using namespace schema;
    ordered_json properties = ordered_json::object();
    for (const SectionRow* row : Sections()) {
        if (row->schema == nullptr) continue;
        const ordered_json keys = row->schema();
        for (const auto& [key, s] : keys.items()) {
            ordered_json described = s.contains("description") ? s : Described(row->title, s);
            // A key two sections write (the summary's "resume", null until
            // the resume section fills it) takes the form of either.
            if (properties.contains(key)) {
                described = {{"anyOf", {properties[key], described}}};
            }
            properties[key] = described;
        }
    }
    ordered_json ordered = ordered_json::object();
    for (std::string_view key : kJsonKeyOrder) {
        const auto it = properties.find(std::string(key));
        if (it != properties.end()) ordered[std::string(key)] = *it;
    }
    for (const auto& [key, s] : properties.items()) {
        if (!ordered.contains(key)) ordered[key] = s;
    }
    return Document("report.schema.json", "kivsim report --json",
                    "What `kivsim BOARD --json` writes: one key or a few per report section, "
                    "each present when its section is shown and has something to say. Made by "
                    "`kivsim schema --of report`; do not edit by hand.",
                    {{"type", "object"}, {"properties", ordered}, {"additionalProperties", false}});
}

ordered_json PageReport(const Analysis& a, const Peeks& peeks, const Filter& f) {
    const ReportInput in{a, peeks, f};
    ordered_json j = ordered_json::object();
    for (const SectionRow* row : Sections()) {
        if (row->page != nullptr && f.Shows(row->name)) row->page(in, j);
    }
    return j;
}

ordered_json JsonReport(const Analysis& a, const Peeks& peeks, const sim::SimPlatform* trace_of) {
    ordered_json j = JsonReport(a, peeks, Filter{});
    if (trace_of != nullptr) {
        ordered_json trace = ordered_json::array();
        for (const auto& e : trace_of->machine.Trace())
            trace.push_back(TraceJson(trace_of->machine, e));
        j["trace"] = trace;
    }
    return j;
}

std::vector<Difference> Compare(const Analysis& a, const Analysis& b, const Filter& f) {
    Differences out;
    for (const bool last : {false, true}) {
        for (const SectionRow* row : Sections()) {
            if (row->diff == nullptr || IsLast(row->name) != last || !f.Shows(row->name)) continue;
            row->diff(a, b, f, out);
        }
    }
    return std::move(out.list);
}

std::string DiffReport(const Analysis& a, const Analysis& b, const Filter& f) {
    std::string out = fmt::format("kivsim: \"{}\" against \"{}\"\n", a.board, b.board);
    for (const Difference& d : Compare(a, b, f)) {
        if (d.lines) {
            out += d.what + ":\n  - " + d.a + "\n  + " + d.b + "\n";
            continue;
        }
        out += fmt::format("{}: {} | {}", d.what, d.a, d.b);
        if (!d.name.empty()) out += "  " + d.name;
        out += "\n";
    }
    return out;
}

ordered_json DiffJson(const Analysis& a, const Analysis& b, const Filter& f) {
    const std::vector<Difference> diffs = Compare(a, b, f);
    ordered_json j{{"a", a.board}, {"b", b.board}, {"differs", !diffs.empty()}};
    ordered_json list = ordered_json::array();
    for (const Difference& d : diffs) {
        ordered_json item{
            {"section", std::string(d.section)}, {"what", d.what}, {"a", d.a}, {"b", d.b}};
        if (!d.name.empty()) item["register"] = d.name;
        list.push_back(item);
    }
    j["differences"] = list;
    return j;
}

}  // namespace kivsim
