// What a boot did that a board team can hold the driver to, as facts of
// text, section by section: each report section with facts gives its own
// (its row in section.h), the S3 resume when the run made it, the write
// sequence only when asked for. No
// simulated time and no host detail is a fact, so a faster or slower
// simulator gives the same facts. `kivsim check` keeps them as a golden
// file; `kivsim explain` compares the facts of two boots.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "analysis.h"

namespace kivsim {

// A section is a list (order matters: post codes, S3 entries) or a map of
// keys to values (registers by space and address, record fields by name).
struct FactSection {
    std::string name;
    bool keyed = false;
    std::vector<std::string> items;                        // a list
    std::vector<std::pair<std::string, std::string>> map;  // keyed, in report order
};

struct FactOptions {
    bool writes = false;  // the write sequence too
};

// The names of the sections, in the order a golden file holds them: the
// default sections' in the order of the rows, then, when asked for, those
// of the sections shown only on request (the write sequence, "writes").
std::vector<std::string> GoldenSections(bool writes);
// The sections, in the order a golden file holds them.
std::vector<FactSection> FactsOf(const Analysis& a, const FactOptions& options = {});
// One section of them by its name; none where FactsOf leaves it out.
std::optional<FactSection> SectionFactsOf(const Analysis& a, const std::string& name);

// A register key as facts write it ("mem32 0xFED80300", "smn 0:0x16D80128"),
// and back; none for text that is not one.
std::string RegisterFactKey(const RegisterKey& key);
std::optional<RegisterKey> ParseRegisterFactKey(const std::string& text);

// One difference between two sets of facts: in a keyed section a key whose
// value differs, appears or goes; in a list the items removed and added
// (from the first difference on, as a line diff shows them).
struct FactChange {
    std::string section;
    std::string key;       // keyed sections; "" in lists
    std::string was, now;  // "" where the side has nothing
    std::string name;      // the register's name, for registers
};
std::vector<FactChange> CompareFacts(const std::vector<FactSection>& expected,
                                     const std::vector<FactSection>& now);
// One section of it; `now` is null where the newer facts have none.
void CompareFactSection(const FactSection& expected, const FactSection* now,
                        std::vector<FactChange>& out);

// The golden file: a format number, what made it (versions, not compared),
// the board's name, and the sections, one fact per line.
inline constexpr int kCheckFormat = 1;
nlohmann::ordered_json GoldenJson(const Analysis& a, const std::vector<FactSection>& facts,
                                  const nlohmann::ordered_json& made_with);
// The JSON Schema of what GoldenJson writes (docs/golden.schema.json).
nlohmann::ordered_json GoldenSchema();
// The sections of a golden file; throws UsageError naming what is wrong.
std::vector<FactSection> ReadGolden(const nlohmann::json& j, const std::string& name);

}  // namespace kivsim
