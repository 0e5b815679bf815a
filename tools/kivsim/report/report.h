// kivsim's reports of an Analysis: the text report and the JSON object,
// section by section, the comparison of two boots, and the parts a user
// picks with --only, --space, --range and --task.
#pragma once

#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "analysis.h"

namespace kivsim {

using Peeks = std::vector<PeekValue>;

// A report section is named as --only names it ("post-codes"); the sections,
// in the order they print, are the rows of section.h's table.
using Section = std::string_view;
// The section of that name, as the table holds it; none for a name that is
// no section's.
std::optional<Section> ParseSection(const std::string& name);

// What a report shows: its sections, and the registers, writes, S3 entries,
// strays and trace events of the spaces, addresses and tasks asked for.
struct Filter {
    std::set<Section> only;  // empty: the default sections
    struct SpaceChoice {
        Space space;
        uint32_t bits;  // 0: every width
    };
    std::vector<SpaceChoice> spaces;                     // empty: every space
    std::optional<std::pair<uint64_t, uint64_t>> range;  // first and last address
    std::vector<std::string> tasks;  // phases or tasks: "sata" is env/sata and late/sata

    bool Shows(Section section) const;
    bool Matches(const RegisterKey& key) const;
    bool MatchesAddress(uint64_t first, uint64_t bytes) const;
    bool MatchesContext(const std::string& context) const;
    bool MatchesContexts(const std::vector<std::string>& contexts) const;
};

// Whether the filter's tasks take a register, or one write: by the context
// the trace stamped or by the task that made it.
bool ShowsWriters(const Filter& filter, const RegisterValue& r);
bool ShowsWrite(const Filter& filter, const WriteEntry& w);

// Parses --space, --range and --task values; an error message, or "".
std::string ParseSpaceFilter(const std::string& text, Filter& filter);
std::string ParseRangeFilter(const std::string& text, Filter& filter);

std::string TextReport(const Analysis& a, const Peeks& peeks, const Filter& filter = {});
// The JSON object, without the trace (which a caller streams after it).
nlohmann::ordered_json JsonReport(const Analysis& a, const Peeks& peeks, const Filter& filter);
// What the HTML page needs beyond the JSON report, from the same section
// rows: an object keyed by section name.
nlohmann::ordered_json PageReport(const Analysis& a, const Peeks& peeks, const Filter& filter);
// The JSON Schema of the JSON report (docs/report.schema.json), made from
// the sections' schemas.
nlohmann::ordered_json ReportSchema();
// As JsonReport, with `trace_of`'s recorded trace (a machine that kept it).
nlohmann::ordered_json JsonReport(const Analysis& a, const Peeks& peeks,
                                  const sim::SimPlatform* trace_of);

// One write of the sequence as an entry of the JSON report's "writes".
nlohmann::ordered_json WriteJson(const WriteEntry& w);
// The JSON Schema of what WriteJson writes.
nlohmann::ordered_json WriteSchema();

// A traced event as the text report's trace section prints it, and as one
// entry of the JSON report's "trace".
std::string TraceLine(const sim::Machine& machine, const sim::TraceEntry& e);
nlohmann::ordered_json TraceJson(const sim::Machine& machine, const sim::TraceEntry& e);

// Two boots side by side: only what differs.
struct Difference {
    Section section;     // the section's name
    std::string what;    // "outcome", "field HpetEnable", "register mem32 0xFED80300"
    std::string a, b;    // "-" where one side has nothing
    std::string name;    // the register's name, for registers
    bool lines = false;  // printed as a line for each side
};
std::vector<Difference> Compare(const Analysis& a, const Analysis& b, const Filter& filter = {});
std::string DiffReport(const Analysis& a, const Analysis& b, const Filter& filter = {});
nlohmann::ordered_json DiffJson(const Analysis& a, const Analysis& b, const Filter& filter = {});

}  // namespace kivsim
