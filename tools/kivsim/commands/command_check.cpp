// kivsim check BOARD EXPECTED: boot the board and hold what the driver did
// to a golden file; --update writes the file.
#include <fmt/format.h>

#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "board/board_json.h"

#include "commands.h"
#include "facts.h"
#include "output.h"
#include "run.h"

namespace kivsim {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

struct CheckArgs {
    std::string board;
    std::string expected;
    bool update = false;
    bool writes = false;
    bool json = false;
};

// A golden file read: its facts and the board it was written for ("" in a
// file that does not say).
struct Golden {
    std::vector<FactSection> facts;
    std::string board;
};

// The golden file, or none when it does not exist; throws for one that
// cannot be read or is no golden file.
std::optional<Golden> ReadExpected(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
    const std::string name = sim::EscapedName(path);
    const json j = sim::ParseJsonText(sim::ReadInputText(path, "golden file"), name, "golden file");
    Golden g{ReadGolden(j, name), ""};
    if (j.contains("board") && j["board"].is_string()) g.board = j["board"].get<std::string>();
    return g;
}

// A golden file written for another board is that board's: neither
// compared with this one nor written over.
void RequireBoard(const Golden& g, const Analysis& a, const CheckArgs& o) {
    if (g.board.empty() || g.board == a.board) return;
    throw UsageError(fmt::format(
        "{}: the golden file of board \"{}\", not of board \"{}\" ({}); give this board's "
        "golden file{}",
        sim::EscapedName(o.expected), sim::EscapedName(g.board), sim::EscapedName(a.board),
        InputName(o.board),
        o.update ? ", or remove that file to write one for this board here" : ""));
}

bool Has(const std::vector<FactSection>& facts, const std::string& name) {
    return std::any_of(facts.begin(), facts.end(),
                       [&](const FactSection& s) { return s.name == name; });
}

std::string Side(const std::string& text, const std::string& section) {
    if (!text.empty()) return text;
    return section == "registers" ? "(not written)" : "(none)";
}

std::string DiffText(const std::vector<FactChange>& changes) {
    std::string out;
    std::string section;
    for (const FactChange& c : changes) {
        if (c.section != section) {
            section = c.section;
            out += section + "\n";
        }
        if (c.key.empty()) {
            out += (c.was.empty() ? "  + " : "  - ") + (c.was.empty() ? c.now : c.was) + "\n";
            continue;
        }
        if (c.section != "registers") {
            out += fmt::format("  {}: expected {}, now {}\n", c.key, Side(c.was, c.section),
                               Side(c.now, c.section));
            continue;
        }
        out += "  " + c.key + (c.name.empty() ? "" : "  " + c.name) + "\n";
        out += "      expected " + Side(c.was, c.section) + "\n";
        out += "      now      " + Side(c.now, c.section) + "\n";
    }
    return out;
}

ordered_json DiffJson(const std::vector<FactChange>& changes) {
    ordered_json list = ordered_json::array();
    for (const FactChange& c : changes) {
        ordered_json item{{"section", c.section}};
        if (!c.key.empty()) item["key"] = c.key;
        item["expected"] = c.was.empty() ? ordered_json(nullptr) : ordered_json(c.was);
        item["now"] = c.now.empty() ? ordered_json(nullptr) : ordered_json(c.now);
        if (!c.name.empty()) item["register"] = c.name;
        list.push_back(item);
    }
    return list;
}

size_t Count(const std::vector<FactSection>& facts) {
    size_t n = 0;
    for (const FactSection& s : facts)
        n += s.keyed ? s.map.size() : s.items.size();
    return n;
}

// Every section a golden file must hold; throws UsageError naming the first
// it lacks.
void RequireSections(const std::vector<FactSection>& expected, const std::string& path) {
    for (const std::string& name : GoldenSections(false)) {
        // A golden file written before check resumed the boot holds no
        // replay, and is not held to one; --update adds it.
        if (name == "resume") continue;
        if (!Has(expected, name)) {
            throw UsageError(fmt::format(
                "{}: no section \"{}\"; write the file again with --update", path, name));
        }
    }
}

// --update: the golden file written from this boot, and how many facts
// changed.
int Update(const CheckArgs& o, const Analysis& a, const std::optional<Golden>& golden,
           const std::vector<FactSection>& now) {
    const ordered_json made_with{{"kivsim", KivsimVersion()}, {"driver", DriverVersion()}};
    const std::optional<std::vector<FactSection>> expected =
        golden ? std::optional(golden->facts) : std::nullopt;
    Output out(o.expected);
    out.Write(GoldenJson(a, now, made_with).dump(2) + "\n");
    out.Close();
    size_t changed = expected ? CompareFacts(*expected, now).size() : Count(now);
    for (const FactSection& section : now) {
        if (expected && !Has(*expected, section.name)) changed += Count({section});
    }
    Output status("-");
    status.Write(fmt::format("kivsim check: wrote {} ({} facts, {} changed)\n",
                             sim::EscapedName(o.expected), Count(now), changed));
    status.Close();
    return kExitOk;
}

std::string ResultJson(const CheckArgs& o, const Analysis& a,
                       const std::vector<FactChange>& changes) {
    const ordered_json j{{"board", a.board},
                         {"expected", sim::EscapedName(o.expected)},
                         {"differs", !changes.empty()},
                         {"differences", DiffJson(changes)}};
    return j.dump(2) + "\n";
}

std::string ResultText(const CheckArgs& o, const Analysis& a,
                       const std::vector<FactChange>& changes, size_t facts) {
    if (changes.empty()) {
        return fmt::format("kivsim check: board \"{}\" matches {} ({} facts)\n", a.board,
                           sim::EscapedName(o.expected), facts);
    }
    return fmt::format("kivsim check: board \"{}\" differs from {} in {} fact(s)\n", a.board,
                       sim::EscapedName(o.expected), changes.size()) +
           DiffText(changes) +
           fmt::format(
               "(a change the driver is meant to make: `kivsim check {} {} --update`, and commit "
               "the file with it)\n",
               InputName(o.board), sim::EscapedName(o.expected));
}

int RunCheck(const CheckArgs& o) {
    Files files;
    files.AddInput(o.board);
    if (o.update) files.CheckOutput(o.expected);
    if (o.expected == "-") throw UsageError("the golden file must be a file, not standard input");
    const sim::Board board = LoadBoard(o.board, files);

    const std::optional<Golden> golden = ReadExpected(o.expected);
    if (!golden && !o.update) {
        throw UsageError(fmt::format("{} does not exist; `kivsim check {} {} --update` writes it",
                                     sim::EscapedName(o.expected), InputName(o.board),
                                     sim::EscapedName(o.expected)));
    }
    if (golden && !o.update) RequireSections(golden->facts, o.expected);
    // The write sequence is compared when the golden file holds it, and
    // kept in it on an update that does not ask for it again.
    const bool writes = o.writes || (golden && Has(golden->facts, "writes"));
    // Every check resumes the boot: the golden file holds the replay of
    // the S3 script too.
    const Run run(board, RunOptions{writes, nullptr, false, true});
    const Analysis& a = run.analysis();
    if (golden) RequireBoard(*golden, a, o);
    const std::vector<FactSection> now = FactsOf(a, FactOptions{writes});

    if (o.update) return Update(o, a, golden, now);

    const std::vector<FactChange> changes = CompareFacts(golden->facts, now);
    Output out("-");
    out.Write(o.json ? ResultJson(o, a, changes) : ResultText(o, a, changes, Count(now)));
    out.Close();
    return changes.empty() ? kExitOk : kExitFound;
}

}  // namespace

Runner SetupCheck(CLI::App& app) {
    auto o = std::make_shared<CheckArgs>();
    AddBoardOption(app, o->board,
                   "board file (JSON, laid over the default board; - for standard input)")
        ->required();
    app.add_option("expected", o->expected,
                   "the golden file (EXPECTED.json) that `--update` writes")
        ->required()
        ->type_name("EXPECTED");
    app.add_flag("--update", o->update,
                 "write the golden file from this boot instead of comparing with it");
    app.add_flag("--writes", o->writes,
                 "with --update: keep the register write sequence too (old and new value and "
                 "task of every write), so that the order is checked as well");
    app.add_flag("--json", o->json, "print the differences as one JSON object");
    app.footer(
        "Exit status: 0 nothing differs (or --update wrote the file); 1 the boot differs from "
        "the golden file, with the differences by register name; 2 a usage error, a board file "
        "or a golden file that cannot be used.");
    return [o] {
        if (o->json && o->update) throw UsageError("--json does not apply with --update");
        if (o->writes && !o->update) {
            throw UsageError(
                "--writes applies with --update; a golden file that holds the write sequence is "
                "always compared on it");
        }
        return RunCheck(*o);
    };
}

}  // namespace kivsim
