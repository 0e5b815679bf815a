// kivsim explain [BOARD]: for every input a board can set, boot alternatives
// and report what changes; --input for one input in full.
#include <fmt/format.h>

#include <sys/resource.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "commands.h"
#include "explain.h"
#include "explain_manifest.h"
#include "explain_pairs.h"
#include "json_schema.h"
#include "output.h"
#include "progress.h"
#include "run.h"

namespace kivsim {
namespace {

using nlohmann::ordered_json;

struct ExplainArgs {
    std::string board;
    std::vector<std::string> inputs;
    unsigned jobs = 0;
    std::string shard;
    bool json = false;
    std::string output = "-";
    ProgressChoice progress = ProgressChoice::kAuto;
    bool pairs = false;
    size_t values = 0;  // 0: every alternative
    std::vector<std::string> merge;
    bool merging = false;
};

// What an input reaches over all its alternatives.
struct Reach {
    std::set<RegisterKey> registers;
    std::set<std::string> record, tokens;
    std::map<std::string, size_t> lists;  // section: alternatives that change it
    std::vector<std::string> outcome;     // alternatives that change the outcome
};

Reach ReachOf(const InputResult& r) {
    Reach reach;
    for (const AlternativeResult& a : r.alternatives) {
        std::set<std::string> sections;
        for (const FactChange& c : a.changes) {
            if (c.section == "registers") {
                if (const std::optional<RegisterKey> k = ParseRegisterFactKey(c.key))
                    reach.registers.insert(*k);
            } else if (c.section == "record") {
                reach.record.insert(c.key);
            } else if (c.section == "tokens_written") {
                reach.tokens.insert(c.key);
            } else if (c.section != "outcome") {
                sections.insert(c.section);
            }
        }
        for (const std::string& s : sections)
            ++reach.lists[s];
        if (a.outcome_changes) reach.outcome.push_back(a.alternative.label);
    }
    return reach;
}

std::string Joined(const std::vector<std::string>& items, const char* by = ", ") {
    std::string out;
    for (const std::string& s : items)
        out += (out.empty() ? "" : by) + s;
    return out;
}

std::string RegisterText(const RegisterKey& k) {
    const std::string name = RegisterName(k);
    return RegisterFactKey(k) + (name.empty() ? "" : " (" + name + ")");
}

ordered_json ChangeJson(const FactChange& c) {
    ordered_json j{{"section", c.section}};
    if (!c.key.empty()) j["key"] = c.key;
    j["board"] = c.was.empty() ? ordered_json(nullptr) : ordered_json(c.was);
    j["now"] = c.now.empty() ? ordered_json(nullptr) : ordered_json(c.now);
    if (!c.name.empty()) j["register"] = c.name;
    return j;
}

}  // namespace

ordered_json InputJson(const InputResult& r) {
    const Reach reach = ReachOf(r);
    ordered_json registers = ordered_json::array();
    for (const RegisterKey& k : reach.registers)
        registers.push_back(ordered_json{{"key", RegisterFactKey(k)}, {"name", RegisterName(k)}});
    ordered_json lists = ordered_json::object();
    for (const auto& [section, n] : reach.lists)
        lists[section] = n;
    ordered_json alternatives = ordered_json::array();
    for (const AlternativeResult& a : r.alternatives) {
        ordered_json changes = ordered_json::array();
        for (const FactChange& c : a.changes)
            changes.push_back(ChangeJson(c));
        alternatives.push_back(ordered_json{{"value", a.alternative.label},
                                            {"outcome_changes", a.outcome_changes},
                                            {"changes", changes}});
    }
    return ordered_json{
        {"input", r.input.id},
        {"type", r.input.type},
        {"feeds", r.input.feeds},
        {"board_value", r.board_value},
        {"boots", r.alternatives.size()},
        {"note", r.note},
        {"reaches",
         {{"registers", registers},
          {"record", std::vector<std::string>(reach.record.begin(), reach.record.end())},
          {"tokens_written", std::vector<std::string>(reach.tokens.begin(), reach.tokens.end())},
          {"alternatives_changing", lists},
          {"outcome_changes_for", reach.outcome}}},
        {"alternatives", alternatives}};
}

// The schema of the lines InputJson writes.
ordered_json ExplainSchema() {
    using namespace schema;
    const ordered_json change = Object(
        {{"section", String()},
         {"key", String()},
         {"board",
          Described("the value on the board as it is; null where it had none", OrNull(String()))},
         {"now",
          Described("the value with the alternative; null where it has none", OrNull(String()))},
         {"register", Described("the register's name, where the map knows it", String())}},
        {"key", "register"});
    // The first line of a shard's output: the manifest --merge checks.
    const ordered_json manifest = Object({{"kivsim_explain_shard", Integer()},
                                          {"kivsim", String()},
                                          {"driver", String()},
                                          {"commit", String()},
                                          {"board", String()},
                                          {"inputs", String()},
                                          {"mode", String()},
                                          {"values", String()},
                                          {"shard", Described("K/N", String())},
                                          {"lines", Integer()}});
    const ordered_json line =
        Object({{"input", Described("token:N, setup:OFFSET or hob:BYTE", String())},
                {"type", String()},
                {"feeds", String()},
                {"board_value", String()},
                {"boots", Integer()},
                {"note", Described("why it has no effect on this board, or empty", String())},
                {"reaches",
                 Object({{"registers", ArrayOf(Object({{"key", String()}, {"name", String()}}))},
                         {"record", ArrayOf(String())},
                         {"tokens_written", ArrayOf(String())},
                         {"alternatives_changing", MapOf(Integer())},
                         {"outcome_changes_for", ArrayOf(String())}})},
                {"alternatives", ArrayOf(Object({{"value", String()},
                                                 {"outcome_changes", Boolean()},
                                                 {"changes", ArrayOf(change)}}))}});
    return Document(
        "explain.schema.json", "kivsim explain --json line",
        "One line of `kivsim explain --json` (JSON Lines): one input of the board, what its "
        "alternatives reach and each alternative's changes; a shard's output (--shard K/N) "
        "begins with its manifest. Made by `kivsim schema --of explain`; do not edit by hand.",
        OneOf({line, manifest}));
}

namespace {

std::string ChangeLine(const FactChange& c) {
    auto side = [&](const std::string& v) {
        if (!v.empty()) return v;
        return std::string(c.section == "registers" ? "(not written)" : "(none)");
    };
    if (c.key.empty()) return (c.was.empty() ? "+ " : "- ") + (c.was.empty() ? c.now : c.was);
    return fmt::format("{}{}: {} -> {}", c.key, c.name.empty() ? "" : "  " + c.name, side(c.was),
                       side(c.now));
}

// Alternatives with the same changes, as one label: runs of consecutive
// numbers as ranges.
std::string Labels(const std::vector<const AlternativeResult*>& group) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < group.size()) {
        size_t j = i;
        while (j + 1 < group.size() && group[j]->alternative.value &&
               group[j + 1]->alternative.value &&
               *group[j + 1]->alternative.value == *group[j]->alternative.value + 1) {
            ++j;
        }
        parts.push_back(
            j > i + 1    ? group[i]->alternative.label + " to " + group[j]->alternative.label
            : j == i + 1 ? group[i]->alternative.label + ", " + group[j]->alternative.label
                         : group[i]->alternative.label);
        i = j + 1;
    }
    return Joined(parts);
}

std::string Head(const InputResult& r) {
    return fmt::format("{}  {}  {}\n  board value {}; {} alternative(s) booted\n", r.input.id,
                       r.input.type, r.input.feeds, r.board_value, r.alternatives.size());
}

std::string DetailText(const InputResult& r) {
    std::string out = Head(r);
    if (!r.input.own.empty()) {
        out += fmt::format(
            "  (the record bytes it fills itself, {}, are not listed)\n",
            Joined(r.input.own.size() > 4
                       ? std::vector<std::string>{r.input.own.front(), "...", r.input.own.back()}
                       : r.input.own));
    }
    if (r.alternatives.empty()) out += "  no alternatives on this board\n";
    if (!r.note.empty()) out += "  no effect on this board: " + r.note + "\n";
    // Alternatives in order, those with identical changes together.
    std::vector<std::pair<std::string, std::vector<const AlternativeResult*>>> groups;
    for (const AlternativeResult& a : r.alternatives) {
        std::string key;
        for (const FactChange& c : a.changes)
            key += c.section + "\x1f" + ChangeLine(c) + "\x1e";
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const auto& g) { return g.first == key; });
        if (it == groups.end()) {
            groups.push_back({key, {&a}});
        } else {
            it->second.push_back(&a);
        }
    }
    for (const auto& [key, group] : groups) {
        const AlternativeResult& a = *group.front();
        out += "\n  " + Labels(group) + (a.outcome_changes ? "  (the outcome changes)" : "") + "\n";
        if (a.changes.empty()) out += "      nothing else changes\n";
        std::string section;
        for (const FactChange& c : a.changes) {
            if (c.section != section) {
                section = c.section;
                out += "    " + section + "\n";
            }
            out += "      " + ChangeLine(c) + "\n";
        }
    }
    return out;
}

std::string TableText(const sim::Board& board, const std::vector<InputResult>& results) {
    size_t boots = 0;
    for (const InputResult& r : results)
        boots += r.alternatives.size();
    std::string out = fmt::format(
        "kivsim explain: board \"{}\", {} inputs, {} boots; what each input reaches over its "
        "alternatives (the record bytes an input fills itself are left out)\n\n",
        board.name, results.size(), boots);
    std::map<RegisterKey, std::vector<std::string>> by_register;
    for (const InputResult& r : results) {
        const Reach reach = ReachOf(r);
        out += fmt::format(
            "{:<10} {:<6} {:<22} {:>4} boots  {}\n", r.input.id, r.input.type,
            r.board_value.size() > 22 ? r.board_value.substr(0, 19) + "..." : r.board_value,
            r.alternatives.size(), r.input.feeds);
        std::vector<std::string> registers;
        for (const RegisterKey& k : reach.registers) {
            registers.push_back(RegisterText(k));
            by_register[k].push_back(r.input.id);
        }
        const bool nothing = reach.registers.empty() && reach.record.empty() &&
                             reach.tokens.empty() && reach.lists.empty() && reach.outcome.empty();
        if (nothing) {
            out += "    no effect on this board" + (r.note.empty() ? "" : ": " + r.note) + "\n";
        }
        if (!reach.outcome.empty()) {
            out +=
                fmt::format("    outcome changes for {} alternative(s): {}\n", reach.outcome.size(),
                            Joined(reach.outcome.size() > 8
                                       ? std::vector<std::string>(reach.outcome.begin(),
                                                                  reach.outcome.begin() + 8)
                                       : reach.outcome) +
                                (reach.outcome.size() > 8 ? ", ..." : ""));
        }
        if (!registers.empty()) out += "    registers: " + Joined(registers, "; ") + "\n";
        if (!reach.record.empty()) {
            out += "    record: " +
                   Joined(std::vector<std::string>(reach.record.begin(), reach.record.end())) +
                   "\n";
        }
        if (!reach.tokens.empty()) {
            out += "    tokens written: " +
                   Joined(std::vector<std::string>(reach.tokens.begin(), reach.tokens.end())) +
                   "\n";
        }
        if (!reach.lists.empty()) {
            std::vector<std::string> lists;
            for (const auto& [section, n] : reach.lists)
                lists.push_back(fmt::format("{} ({} of {})", section, n, r.alternatives.size()));
            out += "    also changes: " + Joined(lists) + "\n";
        }
    }
    out += "\nregisters and the inputs that reach them\n";
    for (const auto& [key, inputs] : by_register)
        out += fmt::format("  {}\n      {}\n", RegisterText(key), Joined(inputs));
    return out;
}

std::pair<unsigned, unsigned> ParseShard(const std::string& text) {
    unsigned k = 0, n = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%u/%u%c", &k, &n, &end) != 2 || n == 0 || k == 0 || k > n ||
        text.find_first_not_of("0123456789/") != std::string::npos) {
        throw UsageError(
            fmt::format("--shard {}: expected K/N with 1 <= K <= N (shard 2 of 4: 2/4)", text));
    }
    return {k, n};
}

// The inputs asked for (every one without --input), of the shard asked for
// (all of them with `whole`).
std::vector<ExplainInput> ChosenInputs(const ExplainArgs& o, const sim::Board& board,
                                       bool whole = false) {
    std::vector<ExplainInput> inputs;
    if (o.inputs.empty()) {
        inputs = ExplainInputs();
    } else {
        for (const std::string& id : o.inputs) {
            std::string error;
            const std::optional<ExplainInput> in = FindExplainInput(id, &error);
            if (!in) throw UsageError("--input " + id + ": " + error);
            inputs.push_back(*in);
        }
    }
    if (!o.shard.empty() && !whole) {
        const auto [k, n] = ParseShard(o.shard);
        inputs = Shard(inputs, board, k, n);
    }
    return inputs;
}

// Processor time of this process and its workers: boots per second of it is
// the speed per core, whatever else the machine is running.
double ProcessorSeconds() {
    double seconds = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        seconds += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                   static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return seconds;
}

// A shard's manifest, first of its lines.
void WriteManifest(Output& out, const ExplainArgs& o, const sim::Board& board, size_t lines) {
    if (o.shard.empty()) return;
    const auto [k, n] = ParseShard(o.shard);
    out.Write(ManifestLine(MakeManifest(o.board, ChosenInputs(o, board, true),
                                        o.pairs ? "pairs" : "inputs", o.pairs ? o.values : 0, k, n,
                                        lines)));
}

// JSON Lines, each input asked for in full, or the whole table.
void WriteResults(Output& out, const ExplainArgs& o, bool json, const sim::Board& board,
                  const std::vector<InputResult>& results) {
    if (json) {
        WriteManifest(out, o, board, results.size());
        for (const InputResult& r : results)
            out.Write(InputJson(r).dump() + "\n");
    } else if (!o.inputs.empty()) {
        for (size_t i = 0; i < results.size(); ++i)
            out.Write((i == 0 ? "" : "\n") + DetailText(results[i]));
    } else {
        out.Write(TableText(board, results));
    }
}

unsigned Jobs(const ExplainArgs& o) {
    return o.jobs != 0 ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
}

// --pairs: the single boots of every input asked for (each shard makes them
// all, to know which pairs meet), then the joint boots of its share of the
// pairs that meet.
int RunPairs(const ExplainArgs& o, const sim::Board& board) {
    const std::vector<ExplainInput> inputs = ChosenInputs(o, board, true);
    const unsigned jobs = Jobs(o);
    const double cpu_start = ProcessorSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::vector<Alternative>> chosen;
    size_t single = 0;
    for (const ExplainInput& in : inputs) {
        chosen.push_back(ChosenAlternatives(in, board, o.values));
        single += chosen.back().size();
    }
    const std::vector<InputResult> singles = ExplainBoard(board, inputs, jobs, &chosen);
    std::vector<MeetingPair> pairs = MeetingPairs(singles);
    const size_t meeting = pairs.size();
    size_t meeting_boots = 0;
    for (const MeetingPair& p : pairs)
        meeting_boots += p.boots;
    if (!o.shard.empty()) {
        const auto [k, n] = ParseShard(o.shard);
        pairs = ShardPairs(pairs, k, n);
    }
    const std::vector<PairResult> results = ExplainPairs(board, singles, pairs, jobs);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu_seconds = ProcessorSeconds() - cpu_start;
    size_t joint = 0;
    for (const MeetingPair& p : pairs)
        joint += p.boots;

    Output out(o.output);
    if (o.json || !o.shard.empty()) {
        WriteManifest(out, o, board, results.size());
        for (const PairResult& r : results)
            out.Write(PairJsonLine(r));
    } else {
        out.Write(PairsText(board, inputs.size(), o.values, pairs, results));
    }
    out.Close();
    std::fprintf(stderr,
                 "kivsim explain --pairs: %zu inputs, %zu single boots, %zu pairs meet with %zu "
                 "boots of both, %zu of them here with %zu boots, %zu interact; %.2f s on %u "
                 "process(es), %.2f s of processor time\n",
                 inputs.size(), single, meeting, meeting_boots, pairs.size(), joint, results.size(),
                 seconds, jobs, cpu_seconds);
    return kExitOk;
}

int RunMerge(const ExplainArgs& o) {
    Files files;
    for (const std::string& f : o.merge) {
        if (!f.empty()) files.AddInput(f);
    }
    files.CheckOutput(o.output);
    const std::string whole = MergeShards(o.merge);
    Output out(o.output);
    out.Write(whole);
    out.Close();
    return kExitOk;
}

int RunExplain(const ExplainArgs& o) {
    if (o.merging) {
        if (!o.board.empty() || !o.inputs.empty() || !o.shard.empty() || o.pairs)
            throw UsageError("--merge takes shards' files only, not a board or other options");
        return RunMerge(o);
    }
    if (o.values != 0 && !o.pairs) throw UsageError("--values counts alternatives for --pairs");
    Files files;
    if (!o.board.empty()) files.AddInput(o.board);
    files.CheckOutput(o.output);
    const sim::Board board = LoadBoard(o.board, files);
    if (o.pairs) return RunPairs(o, board);

    const std::vector<ExplainInput> inputs = ChosenInputs(o, board);
    const bool json = o.json || !o.shard.empty();
    const unsigned jobs = Jobs(o);

    const double cpu_start = ProcessorSeconds();
    const auto start = std::chrono::steady_clock::now();
    size_t total_boots = 0;
    for (const ExplainInput& in : inputs)
        total_boots += Alternatives(in, board).size();
    ProgressLine line(ProgressShown(o.progress), "kivsim explain", "inputs", inputs.size(),
                      total_boots);
    const std::vector<InputResult> results =
        ExplainBoard(board, inputs, jobs, nullptr,
                     [&](const ExplainProgress& p) { line.Update(p.inputs, p.boots); });
    line.Finish();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu_seconds = ProcessorSeconds() - cpu_start;
    size_t boots = 0;
    for (const InputResult& r : results)
        boots += r.alternatives.size();

    Output out(o.output);
    WriteResults(out, o, json, board, results);
    out.Close();
    // The one line that is not the same from run to run goes to standard
    // error.
    const unsigned used = static_cast<unsigned>(std::min<size_t>(jobs, std::max<size_t>(boots, 1)));
    std::fprintf(stderr,
                 "kivsim explain: %zu boots (and %u of the board as it is) in %.2f s on %u "
                 "process(es), %.2f s of processor time: %.0f boots/s per core\n",
                 boots, used, seconds, used, cpu_seconds,
                 cpu_seconds > 0 ? static_cast<double>(boots + used) / cpu_seconds : 0.0);
    return kExitOk;
}

}  // namespace

Runner SetupExplain(CLI::App& app) {
    auto o = std::make_shared<ExplainArgs>();
    AddBoardOption(app, o->board);
    AddExplainOptions(app, o->inputs, o->jobs,
                      "only this input, reported in full: token:N, setup:OFFSET (a Setup option "
                      "byte) or hob:BYTE (a reset-data HOB byte); repeat for more",
                      "boot on this many processes, 1 to 1024 (default: one per core)");
    app.add_option("--shard", o->shard,
                   "only shard K of N of the inputs, as JSON Lines: the N shards' outputs in "
                   "order are the whole")
        ->type_name("K/N");
    app.add_flag("--json", o->json,
                 "print JSON Lines: one object per input (with --pairs, per pair that interacts)");
    app.add_flag("--pairs", o->pairs,
                 "which inputs interact: boot the pairs of alternatives of every two inputs "
                 "that meet and report those whose joint effect differs from the union of "
                 "their single effects");
    app.add_option("--values", o->values,
                   "with --pairs, at most N alternatives per input: 0, all ones, then the "
                   "board's value with each single bit flipped (default: all)")
        ->check(CLI::Range(size_t{1}, size_t{1} << 20))
        ->type_name("N");
    app.add_option("--merge", o->merge,
                   "check that the shards in FILES (none or -: standard input) are one run, "
                   "complete and without duplicates, and write the whole")
        ->expected(0, -1)
        ->type_name("FILES")
        ->each([o](const std::string&) { o->merging = true; });
    AddOutputOption(app, o->output, "the report");
    AddProgressOptions(app, o->progress);
    app.footer(
        "Alternatives: every value of a boolean or a byte; each single bit flipped and the "
        "extremes of a wider number; each single bit flipped, all zeros and all ones of a "
        "buffer; for the chip name, each chip the setup bridge knows and one it does not.");
    return [o, &app] {
        o->merging |= app.count("--merge") != 0;
        return RunExplain(*o);
    };
}

}  // namespace kivsim
