// kivsim check BOARD EXPECTED: boot the board and hold what the driver did
// to a golden file; --update writes the file.
#include <fmt/format.h>

#include <fstream>
#include <memory>
#include <sstream>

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

// The golden file, or none when it does not exist; throws UsageError for
// one that cannot be read or is no golden file.
std::optional<std::vector<FactSection>> ReadExpected(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    json j;
    try {
        j = json::parse(text.str());
    } catch (const json::parse_error& e) {
        throw UsageError(fmt::format("{}: not JSON: {}", path, e.what()));
    }
    return ReadGolden(j, path);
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
int Update(const CheckArgs& o, const Analysis& a,
           const std::optional<std::vector<FactSection>>& expected,
           const std::vector<FactSection>& now) {
    const ordered_json made_with{{"kivsim", KivsimVersion()}, {"driver", DriverVersion()}};
    Output out(o.expected);
    out.Write(GoldenJson(a, now, made_with).dump(2) + "\n");
    out.Close();
    size_t changed = expected ? CompareFacts(*expected, now).size() : Count(now);
    for (const FactSection& section : now) {
        if (expected && !Has(*expected, section.name)) changed += Count({section});
    }
    std::printf("kivsim check: wrote %s (%zu facts, %zu changed)\n", o.expected.c_str(), Count(now),
                changed);
    return kExitOk;
}

std::string ResultJson(const CheckArgs& o, const Analysis& a,
                       const std::vector<FactChange>& changes) {
    const ordered_json j{{"board", a.board},
                         {"expected", o.expected},
                         {"differs", !changes.empty()},
                         {"differences", DiffJson(changes)}};
    return j.dump(2) + "\n";
}

std::string ResultText(const CheckArgs& o, const Analysis& a,
                       const std::vector<FactChange>& changes, size_t facts) {
    if (changes.empty()) {
        return fmt::format("kivsim check: board \"{}\" matches {} ({} facts)\n", a.board,
                           o.expected, facts);
    }
    return fmt::format("kivsim check: board \"{}\" differs from {} in {} fact(s)\n", a.board,
                       o.expected, changes.size()) +
           DiffText(changes) +
           fmt::format(
               "(a change the driver is meant to make: `kivsim check {} {} --update`, and commit "
               "the file with it)\n",
               InputName(o.board), o.expected);
}

int RunCheck(const CheckArgs& o) {
    Files files;
    files.AddInput(o.board);
    if (o.update) files.CheckOutput(o.expected);
    if (o.expected == "-") throw UsageError("the golden file must be a file, not standard input");
    const sim::Board board = LoadBoard(o.board, files);

    const std::optional<std::vector<FactSection>> expected = ReadExpected(o.expected);
    if (!expected && !o.update) {
        throw UsageError(fmt::format("{} does not exist; `kivsim check {} {} --update` writes it",
                                     o.expected, InputName(o.board), o.expected));
    }
    if (expected && !o.update) RequireSections(*expected, o.expected);
    // The write sequence is compared when the golden file holds it, and
    // kept in it on an update that does not ask for it again.
    const bool writes = o.writes || (expected && Has(*expected, "writes"));
    // Every check resumes the boot: the golden file holds the replay of
    // the S3 script too.
    const Run run(board, RunOptions{writes, nullptr, false, true});
    const Analysis& a = run.analysis();
    const std::vector<FactSection> now = FactsOf(a, FactOptions{writes});

    if (o.update) return Update(o, a, expected, now);

    const std::vector<FactChange> changes = CompareFacts(*expected, now);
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
