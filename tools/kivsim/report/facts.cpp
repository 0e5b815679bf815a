#include "facts.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "json_schema.h"
#include "kiv/data_block.h"
#include "regmap/lookup.h"
#include "section.h"
#include "usage_error.h"

namespace kivsim {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The sections that keep facts, in the order a golden file holds them: those
// a report shows by default and those whose facts stand whenever the run
// made them (the S3 resume), in the order of the rows, then the others (the
// write sequence), which a golden file holds only when asked for.
std::vector<const SectionRow*> FactRows(bool all) {
    std::vector<const SectionRow*> rows;
    for (const bool always : {true, false}) {
        for (const SectionRow* row : Sections()) {
            if (row->facts == nullptr || (row->by_default || row->facts_always) != always) continue;
            if (always || all) rows.push_back(row);
        }
    }
    return rows;
}

// The section names a golden file may hold, in order.
const std::vector<std::string>& SectionNames() {
    static const std::vector<std::string> kNames = [] {
        std::vector<std::string> names;
        for (const SectionRow* row : FactRows(true))
            names.push_back(row->facts_name);
        return names;
    }();
    return kNames;
}

}  // namespace

std::vector<std::string> GoldenSections(bool writes) {
    std::vector<std::string> names;
    for (const SectionRow* row : FactRows(writes))
        names.push_back(row->facts_name);
    return names;
}

std::string RegisterFactKey(const RegisterKey& key) {
    // Cached: explain writes the key of every register of every boot.
    static std::map<RegisterKey, std::string> cache;
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, key.SpaceText() + " " + key.AddressText()).first;
    return it->second;
}

std::optional<RegisterKey> ParseRegisterFactKey(const std::string& text) {
    const size_t space = text.find(' ');
    if (space == std::string::npos) return std::nullopt;
    const std::optional<kiv::regmap::Location> at =
        kiv::regmap::ParseLocation(text.substr(0, space), text.substr(space + 1));
    if (!at) return std::nullopt;
    return RegisterKey{at->access.space, at->bus, at->address, at->access.bits};
}

std::vector<FactSection> FactsOf(const Analysis& a, const FactOptions& options) {
    std::vector<FactSection> out;
    for (const SectionRow* row : FactRows(options.writes)) {
        FactSection s;
        s.name = row->facts_name;
        row->facts(a, s);
        // A section whose facts stand only when the run made them.
        if (row->facts_always && s.items.empty() && s.map.empty()) continue;
        out.push_back(std::move(s));
    }
    return out;
}

std::optional<FactSection> SectionFactsOf(const Analysis& a, const std::string& name) {
    for (const SectionRow* row : FactRows(true)) {
        if (row->facts_name != name) continue;
        FactSection s;
        s.name = row->facts_name;
        row->facts(a, s);
        if (row->facts_always && s.items.empty() && s.map.empty()) return std::nullopt;
        return s;
    }
    return std::nullopt;
}

namespace {

const FactSection* Find(const std::vector<FactSection>& facts, const std::string& name) {
    for (const FactSection& s : facts) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

std::string NameOf(const std::string& section, const std::string& key) {
    if (section != "registers") return "";
    const std::optional<RegisterKey> k = ParseRegisterFactKey(key);
    return k ? RegisterName(*k) : "";
}

void CompareKeyed(const FactSection& e, const FactSection& n, std::vector<FactChange>& out) {
    // Two boots of one board mostly write the same registers and always
    // have the same record fields, in the same order: then the values are
    // compared side by side.
    const bool same_keys =
        e.map.size() == n.map.size() &&
        std::equal(e.map.begin(), e.map.end(), n.map.begin(),
                   [](const auto& a, const auto& b) { return a.first == b.first; });
    if (same_keys) {
        for (size_t i = 0; i < e.map.size(); ++i) {
            if (e.map[i].second != n.map[i].second) {
                out.push_back({e.name, e.map[i].first, e.map[i].second, n.map[i].second,
                               NameOf(e.name, e.map[i].first)});
            }
        }
        return;
    }
    std::map<std::string, std::string> was(e.map.begin(), e.map.end());
    std::map<std::string, std::string> now(n.map.begin(), n.map.end());
    // In the order the newer facts list their keys (by number for
    // registers), then the keys only the older ones had.
    std::vector<FactChange> changes;
    auto change = [&](const std::string& key) {
        const auto w = was.find(key), v = now.find(key);
        const std::string a = w == was.end() ? "" : w->second;
        const std::string b = v == now.end() ? "" : v->second;
        if (w != was.end() && v != now.end() && a == b) return;
        changes.push_back({e.name, key, a, b, NameOf(e.name, key)});
    };
    for (const auto& [key, value] : n.map)
        change(key);
    for (const auto& [key, value] : e.map) {
        if (now.count(key) == 0) change(key);
    }
    if (e.name == "registers") {
        std::vector<std::pair<std::optional<RegisterKey>, FactChange>> keyed;
        for (FactChange& c : changes)
            keyed.push_back({ParseRegisterFactKey(c.key), std::move(c)});
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) {
            if (x.first && y.first) return *x.first < *y.first;
            return x.first.has_value() && !y.first.has_value();
        });
        changes.clear();
        for (auto& [key, c] : keyed)
            changes.push_back(std::move(c));
    }
    out.insert(out.end(), std::make_move_iterator(changes.begin()),
               std::make_move_iterator(changes.end()));
}

// The lines of the two lists that a line diff marks: the common start and
// end are left out, and the middle is matched by a longest common
// subsequence when it is small enough to do so.
void CompareLists(const FactSection& e, const FactSection& n, std::vector<FactChange>& out) {
    const std::vector<std::string>& a = e.items;
    const std::vector<std::string>& b = n.items;
    size_t start = 0;
    while (start < a.size() && start < b.size() && a[start] == b[start])
        ++start;
    size_t end_a = a.size(), end_b = b.size();
    while (end_a > start && end_b > start && a[end_a - 1] == b[end_b - 1]) {
        --end_a;
        --end_b;
    }
    const size_t na = end_a - start, nb = end_b - start;
    auto removed = [&](size_t i) { out.push_back({e.name, "", a[i], "", ""}); };
    auto added = [&](size_t i) { out.push_back({e.name, "", "", b[i], ""}); };
    if (na * nb > 4'000'000) {
        for (size_t i = start; i < end_a; ++i)
            removed(i);
        for (size_t i = start; i < end_b; ++i)
            added(i);
        return;
    }
    // lcs[i][j]: the longest common subsequence of a[start + i..] and
    // b[start + j..].
    std::vector<std::vector<uint32_t>> lcs(na + 1, std::vector<uint32_t>(nb + 1, 0));
    for (size_t i = na; i-- > 0;) {
        for (size_t j = nb; j-- > 0;) {
            lcs[i][j] = a[start + i] == b[start + j] ? lcs[i + 1][j + 1] + 1
                                                     : std::max(lcs[i + 1][j], lcs[i][j + 1]);
        }
    }
    size_t i = 0, j = 0;
    while (i < na || j < nb) {
        if (i < na && j < nb && a[start + i] == b[start + j]) {
            ++i;
            ++j;
        } else if (j < nb && (i == na || lcs[i][j + 1] >= lcs[i + 1][j])) {
            added(start + j++);
        } else {
            removed(start + i++);
        }
    }
}

}  // namespace

void CompareFactSection(const FactSection& e, const FactSection* n, std::vector<FactChange>& out) {
    FactSection empty;
    if (n == nullptr) {
        empty.name = e.name;
        empty.keyed = e.keyed;
    }
    const FactSection& other = n != nullptr ? *n : empty;
    if (e.keyed) {
        CompareKeyed(e, other, out);
    } else {
        CompareLists(e, other, out);
    }
}

std::vector<FactChange> CompareFacts(const std::vector<FactSection>& expected,
                                     const std::vector<FactSection>& now) {
    std::vector<FactChange> out;
    for (const FactSection& e : expected)
        CompareFactSection(e, Find(now, e.name), out);
    return out;
}

ordered_json GoldenJson(const Analysis& a, const std::vector<FactSection>& facts,
                        const ordered_json& made_with) {
    ordered_json j;
    j["kivsim_check"] = kCheckFormat;
    j["made_with"] = made_with;
    j["board"] = a.board;
    for (const FactSection& s : facts) {
        if (s.keyed) {
            ordered_json m = ordered_json::object();
            for (const auto& [key, value] : s.map)
                m[key] = value;
            j[s.name] = m;
        } else {
            j[s.name] = s.items;
        }
    }
    return j;
}

ordered_json GoldenSchema() {
    using namespace schema;
    ordered_json properties{
        {"kivsim_check", Described("the golden file's format", {{"const", kCheckFormat}})},
        {"made_with", Object({{"kivsim", String()}, {"driver", String()}})},
        {"board", Described("the board's name", String())}};
    // A section's facts: a map of names to values, or a list of lines.
    const ordered_json facts{{"anyOf", {MapOf(String()), ArrayOf(String())}}};
    for (const SectionRow* row : Sections()) {
        if (row->facts_name != nullptr) properties[row->facts_name] = Described(row->title, facts);
    }
    return Document("golden.schema.json", "kivsim check golden file",
                    "What `kivsim check --update` writes: everything the driver did on a board, "
                    "without time or host detail, one key per report section. Made by `kivsim "
                    "schema --of golden`; do not edit by hand.",
                    {{"type", "object"},
                     {"properties", properties},
                     {"required", {"kivsim_check", "made_with", "board"}},
                     {"additionalProperties", false}});
}

std::vector<FactSection> ReadGolden(const json& j, const std::string& name) {
    auto fail = [&](const std::string& what) {
        throw UsageError(fmt::format("{}: {}", name, what));
    };
    if (!j.is_object()) fail("expected an object (a file kivsim check --update wrote)");
    if (!j.contains("kivsim_check") || !j["kivsim_check"].is_number_integer())
        fail("no \"kivsim_check\" format number: not a golden file of kivsim check");
    if (j["kivsim_check"].get<int>() != kCheckFormat) {
        fail(fmt::format("format {} is not this kivsim's ({}); write it again with --update",
                         j["kivsim_check"].dump(), kCheckFormat));
    }
    std::vector<FactSection> out;
    for (const std::string& section : SectionNames()) {
        if (!j.contains(section)) continue;
        const json& v = j[section];
        FactSection s;
        s.name = section;
        if (v.is_object()) {
            s.keyed = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!it.value().is_string())
                    fail(fmt::format("{}.{}: expected text", section, it.key()));
                s.map.push_back({it.key(), it.value().get<std::string>()});
            }
        } else if (v.is_array()) {
            for (size_t i = 0; i < v.size(); ++i) {
                if (!v[i].is_string()) fail(fmt::format("{}.{}: expected text", section, i));
                s.items.push_back(v[i].get<std::string>());
            }
        } else {
            fail(fmt::format("{}: expected a list or an object", section));
        }
        out.push_back(std::move(s));
    }
    std::set<std::string> known(SectionNames().begin(), SectionNames().end());
    known.insert({"kivsim_check", "made_with", "board"});
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (known.count(it.key()) == 0) fail(fmt::format("{}: unknown section", it.key()));
    }
    return out;
}

}  // namespace kivsim
