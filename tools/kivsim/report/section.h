// A report section is one row: its name, its title, whether a report shows
// it unasked, and how it writes itself in each output: the text report, the
// JSON report, the comparison of two boots and the facts of a golden file.
// Each section is one file of sections/ and one row of the table; every
// output walks the table. A function left empty is an output the section
// has no part in. A section's functions stand in a namespace named after
// its file (summary_section), since the library is compiled a batch of
// sources at a time.
#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "analysis.h"
#include "facts.h"
#include "report.h"

namespace kivsim {

// What a section's outputs read: the boot, the --peek values and what the
// user asked to see.
struct ReportInput {
    const Analysis& a;
    const Peeks& peeks;
    const Filter& filter;
};

// The differences a comparison of two boots has found so far.
struct Differences {
    std::vector<Difference> list;
    // Adds the difference when the two sides are not the same.
    void Add(Section section, std::string what, std::string a, std::string b,
             std::string name = "");
};

struct SectionRow {
    const char* name;   // as --only names it
    const char* title;  // what it shows, in a line
    bool by_default;    // shown without --only
    // The text report's section, its heading first; nothing at all when the
    // section has nothing to show.
    void (*text)(const ReportInput& in, std::string& out) = nullptr;
    // The section's keys of the JSON report.
    void (*json)(const ReportInput& in, nlohmann::ordered_json& j) = nullptr;
    // The JSON Schema of each key the section writes into the JSON report,
    // as an object of key names to schemas. A key may be missing from a
    // report: the section was not asked for, or had nothing to show.
    nlohmann::ordered_json (*schema)() = nullptr;
    // What differs between two boots in this section.
    void (*diff)(const Analysis& a, const Analysis& b, const Filter& f, Differences& out) = nullptr;
    // The section of a golden file (its key) and its facts, without time or
    // host detail. A section not shown by default keeps its facts only when
    // asked for, after those of the others.
    const char* facts_name = nullptr;
    void (*facts)(const Analysis& a, FactSection& s) = nullptr;
    // Its facts stand beside the default sections' whenever the run made
    // them, though the report shows the section only when asked for.
    bool facts_always = false;
    // What the HTML page shows beyond the JSON report's keys (the registers
    // with their names, fields and writing tasks), under the section's keys.
    void (*page)(const ReportInput& in, nlohmann::ordered_json& j) = nullptr;
};

// Every section, in the order the text report prints them.
std::span<const SectionRow* const> Sections();
const SectionRow* FindSection(std::string_view name);

// Pieces the sections share.
inline void Line(std::string& out, const std::string& text) {
    out += text + "\n";
}
std::string FieldText(const FieldValue& f);
std::string Joined(const std::vector<std::string>& items);
// A debug message without its line end.
std::string Trim(std::string text);
// The fields the map knows of a register, with their bits of the value, as
// indented lines of the text report.
void FieldLines(const RegisterKey& key, uint64_t value, std::string& out);

}  // namespace kivsim
