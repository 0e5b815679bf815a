/*
 * Flattens a finished boot into named sections of plain text, so that it can be stored as a golden
 * JSON file and compared with a later boot. FactsOf builds the sections, GoldenJson writes them,
 * ReadGolden reads them back and CompareFacts lists the changes. A section is either keyed, with
 * values compared by key, or a list, compared as a line diff. The texts are themselves the stored
 * format, so rewording one makes existing golden files differ.
 */
#include "facts.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "kiv/data_block.h"
#include "output.h"
#include "regmap/lookup.h"

namespace kivsim {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Up to 8 bytes are read as a little-endian number, so bytes 34 12 give 0x1234; a longer field is
// printed byte by byte.
std::string FieldText(const FieldValue& f) {
    if (f.width <= 8) {
        uint64_t v = 0;
        for (size_t i = 0; i < f.width; ++i)
            v |= uint64_t{f.bytes[i]} << (8 * i);
        return Hex(v);
    }
    return HexBytes(f.bytes);
}

// Strips line ends and spaces from the end only; a message made of nothing else becomes empty but
// still takes its line in the list.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// An old value that isn't known prints as a question mark, which keeps it apart from a known zero.
std::string WriteText(const WriteEntry& w) {
    return fmt::format("{} {} {} -> {}", w.context, RegisterFactKey(w.key),
                       w.old_value ? w.key.ValueText(*w.old_value) : "?",
                       w.key.ValueText(w.new_value));
}

FactSection List(std::string name) {
    FactSection s;
    s.name = std::move(name);
    return s;
}

// The keyed flag decides which of the two containers is used: map for a keyed section, items for a
// list. GoldenJson and CompareFacts both branch on it.
FactSection Keyed(std::string name) {
    FactSection s = List(std::move(name));
    s.keyed = true;
    return s;
}

// The section names a golden file may hold, in order; "writes" only when
// asked for.
const std::vector<std::string>& SectionNames() {
    // ReadGolden accepts no other section names, so a section added to FactsOf must be added here
    // as well. "writes" has to stay last because GoldenSections drops it with pop_back.
    static const std::vector<std::string> kNames = {
        "outcome",   "post_codes", "messages",       "protocols", "mmio_base",
        "calls",     "record",     "tokens_written", "s3",        "flash",
        "registers", "strays",     "rules",          "resume",    "writes"};
    return kNames;
}

// The S3 resume: how many entries ran, each access (entry, read or write,
// space and width, address, value, and the PCI register it reaches), then
// the strays and broken rules.
FactSection ResumeFacts(const ResumeView& r) {
    FactSection s = List("resume");
    // A resume that wasn't made still leaves one line with the reason, so a change from made to
    // not made shows up as a difference.
    if (!r.made) {
        s.items.push_back("not made: " + r.why);
        return s;
    }
    s.items.push_back(fmt::format("{} entries replayed", r.entries));
    if (!r.why.empty()) s.items.push_back(r.why);
    for (const ResumeAccessView& x : r.accesses) {
        std::string line =
            fmt::format("{} {} {}{} {} {}", x.entry, x.write ? "write" : "read",
                        x.io ? "io" : "mem", x.bits, Hex(x.address), x.key.ValueText(x.value));
        if (!x.target.empty()) line += " " + x.target;
        if (x.stray) line += " stray";
        s.items.push_back(line);
    }
    for (const RuleBreak& v : r.violations)
        s.items.push_back(fmt::format("{} at {} value {}", v.rule, Hex(v.address), Hex(v.value)));
    // The count can exceed the stored list: with 100 kept out of 130 the last line says "and 30
    // more". A change in the total is thus seen even where the kept ones are equal.
    if (r.violation_count > r.violations.size())
        s.items.push_back(fmt::format("and {} more", r.violation_count - r.violations.size()));
    return s;
}

}  // namespace

std::vector<std::string> GoldenSections(bool writes) {
    std::vector<std::string> names = SectionNames();
    if (!writes) names.pop_back();
    return names;
}

std::string RegisterFactKey(const RegisterKey& key) {
    // Cached: explain writes the key of every register of every boot.
    static std::map<RegisterKey, std::string> cache;
    // The cache is shared by all callers and has no lock, so calls must not overlap across
    // threads. The text is returned by value, and callers hold no reference into it.
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, key.SpaceText() + " " + key.AddressText()).first;
    return it->second;
}

// Takes apart what RegisterFactKey puts together: the text up to the first space is the space, the
// rest the address, so "mem32 0xFED80300" splits into "mem32" and "0xFED80300". Text without a
// space, or that ParseLocation rejects, gives nullopt.
std::optional<RegisterKey> ParseRegisterFactKey(const std::string& text) {
    const size_t space = text.find(' ');
    if (space == std::string::npos) return std::nullopt;
    const std::optional<kiv::regmap::Location> at =
        kiv::regmap::ParseLocation(text.substr(0, space), text.substr(space + 1));
    if (!at) return std::nullopt;
    return RegisterKey{at->access.space, at->bus, at->address, at->access.bits};
}

// The sections are added in the order of SectionNames, which is also the order GoldenJson writes
// them in. An empty section is still added, so that facts appearing in it later count as changes;
// only resume and writes can be absent.
std::vector<FactSection> FactsOf(const Analysis& a, const FactOptions& options) {
    std::vector<FactSection> out;

    FactSection outcome = Keyed("outcome");
    outcome.map.push_back({"outcome", a.outcome});
    outcome.map.push_back({"entry_status", a.status ? StatusText(*a.status) : "did not return"});
    outcome.map.push_back({"ended_in", a.stage});
    // The optional facts below add a key only when they apply. Against a boot without it, such a
    // key is reported as added or removed.
    if (a.outcome != "returned") outcome.map.push_back({"reason", a.reason});
    if (a.halt) outcome.map.push_back({"halt_code", fmt::format("0x{:08X}", *a.halt)});
    if (a.reset) {
        outcome.map.push_back(
            {"reset", fmt::format("port 0x{:X} <- 0x{:X}", a.reset->first, a.reset->second)});
    }
    out.push_back(std::move(outcome));

    FactSection post = List("post_codes");
    for (const PostCodeEntry& p : a.post_codes)
        post.items.push_back(fmt::format("0x{:08X} {}", p.value, p.context));
    out.push_back(std::move(post));

    FactSection messages = List("messages");
    for (const std::string& m : a.messages)
        messages.items.push_back(Trimmed(m));
    out.push_back(std::move(messages));

    FactSection protocols = List("protocols");
    for (const auto& [guid, name] : a.protocols)
        protocols.items.push_back(name + " " + guid);
    out.push_back(std::move(protocols));

    FactSection mmio = List("mmio_base");
    for (const MmioBaseAnswer& m : a.mmio_base) {
        mmio.items.push_back(
            fmt::format("block {}: {}, base {}", m.block, StatusText(m.status), Hex(m.base)));
    }
    out.push_back(std::move(mmio));

    FactSection calls = List("calls");
    for (size_t i = 0; i < a.calls.size(); ++i) {
        const CallView& c = a.calls[i];
        if (!c.made) {
            // Calls are numbered from 1 and keep their number when one wasn't made, so a skipped
            // call doesn't renumber those after it.
            calls.items.push_back(fmt::format("{} {}: not made: {}", i + 1, c.text, c.why));
            continue;
        }
        std::string line = fmt::format("{} {}: {}", i + 1, c.text, StatusText(c.status));
        if (c.base) line += ", base " + Hex(*c.base);
        calls.items.push_back(line);
        // A call's writes follow its own line and repeat its number, which ties each of them to
        // the call in a diff that shows single lines.
        for (const WriteEntry& w : c.writes) {
            calls.items.push_back(fmt::format("{}   {} {} -> {}", i + 1, RegisterFactKey(w.key),
                                              w.old_value ? w.key.ValueText(*w.old_value) : "?",
                                              w.key.ValueText(w.new_value)));
        }
    }
    out.push_back(std::move(calls));

    FactSection record = Keyed("record");
    // An empty data block means there are no field values, so one placeholder key stands in for
    // them.
    if (a.data_block.empty()) {
        record.map.push_back({"(record)", "not built"});
    } else {
        for (const FieldValue& f : a.fields)
            record.map.push_back({f.name, FieldText(f)});
    }
    out.push_back(std::move(record));

    FactSection tokens = Keyed("tokens_written");
    for (const auto& [number, t] : a.tokens) {
        // Tokens that were not written are left out, so a token that stops being written shows as
        // a removed key.
        if (t.written) tokens.map.push_back({std::to_string(number), t.value});
    }
    out.push_back(std::move(tokens));

    FactSection s3 = List("s3");
    for (size_t i = 0; i < a.s3_views.size(); ++i) {
        const S3View& v = a.s3_views[i];
        s3.items.push_back(fmt::format("{} {}-bit {} {}", v.operation, v.bits, v.target, v.action));
    }
    out.push_back(std::move(s3));

    FactSection flash = List("flash");
    for (const FlashOp& f : a.flash)
        flash.items.push_back(
            fmt::format("{} at flash offset {} ({} bytes)", f.kind, Hex(f.offset), f.length));
    out.push_back(std::move(flash));

    FactSection registers = Keyed("registers");
    for (const RegisterValue& r : a.registers)
        registers.map.push_back({RegisterFactKey(r.key), r.key.ValueText(r.value)});
    out.push_back(std::move(registers));

    FactSection strays = List("strays");
    for (size_t i = 0; i < a.strays.size(); ++i) {
        const sim::TraceEntry& e = a.strays[i];
        // stray_contexts runs parallel to strays: entry i of one belongs to entry i of the other.
        // The size is in bytes, so 4 prints as 32-bit.
        std::string line = fmt::format("{} {} {}-bit in {}", sim::AccessKindName(e.kind),
                                       Hex(e.address), e.size * 8, a.stray_contexts[i]);
        const bool write =
            e.kind == sim::AccessKind::MemWrite || e.kind == sim::AccessKind::IoWrite;
        // Only a write shows its value; a read's value never enters the facts.
        if (write) line += " value " + Hex(e.value);
        strays.items.push_back(line);
    }
    out.push_back(std::move(strays));

    FactSection rules = List("rules");
    for (const RuleBreak& r : a.violations) {
        rules.items.push_back(fmt::format("{} in {} at {} value {}", r.rule, r.context,
                                          Hex(r.address), Hex(r.value)));
    }
    // As in ResumeFacts, the remainder is the full count less the ones listed.
    if (a.violation_count > a.violations.size()) {
        rules.items.push_back(fmt::format("and {} more", a.violation_count - a.violations.size()));
    }
    out.push_back(std::move(rules));

    if (a.resume) out.push_back(ResumeFacts(*a.resume));

    if (options.writes) {
        FactSection writes = List("writes");
        for (const WriteEntry& w : a.writes)
            writes.items.push_back(WriteText(w));
        out.push_back(std::move(writes));
    }
    return out;
}

namespace {

// Returns null when there is no such section. The pointer goes into the caller's vector and is
// good only while that vector is unchanged.
const FactSection* Find(const std::vector<FactSection>& facts, const std::string& name) {
    for (const FactSection& s : facts) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

// Only register keys have a name to look up; for other sections, and for a key that can't be
// parsed, the name is empty.
std::string NameOf(const std::string& section, const std::string& key) {
    if (section != "registers") return "";
    const std::optional<RegisterKey> k = ParseRegisterFactKey(key);
    return k ? RegisterName(*k) : "";
}

// Appends the keys whose value changed, appeared or vanished. The sizes are compared before
// std::equal because it reads as many elements from n as e has.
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
    // The two lists may hold the same keys in a different order, so from here on values are
    // matched by key and not by position.
    std::map<std::string, std::string> was(e.map.begin(), e.map.end());
    std::map<std::string, std::string> now(n.map.begin(), n.map.end());
    // In the order the newer facts list their keys (by number for
    // registers), then the keys only the older ones had.
    std::vector<FactChange> changes;
    auto change = [&](const std::string& key) {
        const auto w = was.find(key), v = now.find(key);
        const std::string a = w == was.end() ? "" : w->second;
        const std::string b = v == now.end() ? "" : v->second;
        // Presence is tested apart from the text: a key whose value was the empty string and which
        // is now gone still counts as a change, although a and b are equal.
        if (w != was.end() && v != now.end() && a == b) return;
        changes.push_back({e.name, key, a, b, NameOf(e.name, key)});
    };
    for (const auto& [key, value] : n.map)
        change(key);
    for (const auto& [key, value] : e.map) {
        if (now.count(key) == 0) change(key);
    }
    // Keys only the older facts had were appended at the end. Sorting by the parsed key moves them
    // into place: if registers 1 and 3 vanished and 2 appeared, the list 2, 1, 3 becomes 1, 2, 3.
    if (e.name == "registers") {
        std::vector<std::pair<std::optional<RegisterKey>, FactChange>> keyed;
        for (FactChange& c : changes)
            keyed.push_back({ParseRegisterFactKey(c.key), std::move(c)});
        // Keys that don't parse go after those that do. Two such keys compare as equal, and the
        // stable sort leaves them in the order they had.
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
    // Stopping at start keeps a line from being matched twice: for x against x, x the first loop
    // takes one x, this one takes none, and the second x is reported as added.
    while (end_a > start && end_b > start && a[end_a - 1] == b[end_b - 1]) {
        --end_a;
        --end_b;
    }
    const size_t na = end_a - start, nb = end_b - start;
    // Both lambdas take an index into the full list, not into the middle part, which is why the
    // walk below adds start. The key stays empty, and the side without the line is an empty
    // string.
    auto removed = [&](size_t i) { out.push_back({e.name, "", a[i], "", ""}); };
    auto added = [&](size_t i) { out.push_back({e.name, "", "", b[i], ""}); };
    // The table takes about na * nb cells of 4 bytes, so the limit holds it near 16 MB. Middles of
    // 2000 by 2000 lines are still matched; beyond the limit the old middle is listed as removed
    // and the new one as added, even where lines agree.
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
    // Filled from the end, since a cell needs its neighbours below and to the right. The extra row
    // and column stay 0 and stand for an exhausted list.
    for (size_t i = na; i-- > 0;) {
        for (size_t j = nb; j-- > 0;) {
            lcs[i][j] = a[start + i] == b[start + j] ? lcs[i + 1][j + 1] + 1
                                                     : std::max(lcs[i + 1][j], lcs[i][j + 1]);
        }
    }
    size_t i = 0, j = 0;
    while (i < na || j < nb) {
        // Equal lines are passed over, and otherwise the step that keeps the longer subsequence is
        // taken. A tie goes to the added line: x against y gives y added, then x removed. The test
        // for i == na must come before the table is read, as row i + 1 doesn't exist there.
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

std::vector<FactChange> CompareFacts(const std::vector<FactSection>& expected,
                                     const std::vector<FactSection>& now) {
    std::vector<FactChange> out;
    // Only sections of the expected facts are compared. One that only the newer facts have, such
    // as writes against a golden file made without them, is ignored.
    for (const FactSection& e : expected) {
        const FactSection* n = Find(now, e.name);
        static const FactSection kNone;
        // A section gone from the newer facts is compared with an empty one of the same kind, so
        // its facts are reported as removed.
        FactSection empty = kNone;
        empty.name = e.name;
        empty.keyed = e.keyed;
        const FactSection& other = n != nullptr ? *n : empty;
        if (e.keyed) {
            CompareKeyed(e, other, out);
        } else {
            CompareLists(e, other, out);
        }
    }
    return out;
}

ordered_json GoldenJson(const Analysis& a, const std::vector<FactSection>& facts,
                        const ordered_json& made_with) {
    ordered_json j;
    j["kivsim_check"] = kCheckFormat;
    j["made_with"] = made_with;
    j["board"] = a.board;
    // The ordered JSON type keeps sections and keys in the order they are added, so two files from
    // the same facts come out alike.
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

std::vector<FactSection> ReadGolden(const json& j, const std::string& name) {
    // Throws and so never returns; the checks below rely on this, since the code after each one
    // uses the value it has just tested.
    auto fail = [&](const std::string& what) {
        throw UsageError(fmt::format("{}: {}", name, what));
    };
    if (!j.is_object()) fail("expected an object (a file kivsim check --update wrote)");
    if (!j.contains("kivsim_check") || !j["kivsim_check"].is_number_integer())
        fail("no \"kivsim_check\" format number: not a golden file of kivsim check");
    // Checked before any section is read, so a file of another format gets this message and not a
    // complaint about its contents.
    if (j["kivsim_check"].get<int>() != kCheckFormat) {
        fail(fmt::format("format {} is not this kivsim's ({}); write it again with --update",
                         j["kivsim_check"].dump(), kCheckFormat));
    }
    std::vector<FactSection> out;
    for (const std::string& section : SectionNames()) {
        // A section the file doesn't have is left out of the result, and CompareFacts then doesn't
        // look at it.
        if (!j.contains(section)) continue;
        const json& v = j[section];
        FactSection s;
        s.name = section;
        if (v.is_object()) {
            s.keyed = true;
            // This JSON type sorts its objects, so the keys arrive in text order and not in the
            // file's. CompareKeyed copes with that by matching keys when the orders differ.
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
    // The loop above looks only for names it knows. This pass finds the others, so a misspelled
    // section is an error instead of being silently left out of the comparison.
    std::set<std::string> known(SectionNames().begin(), SectionNames().end());
    known.insert({"kivsim_check", "made_with", "board"});
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (known.count(it.key()) == 0) fail(fmt::format("{}: unknown section", it.key()));
    }
    return out;
}

}  // namespace kivsim
