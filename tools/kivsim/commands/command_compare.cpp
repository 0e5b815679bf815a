// kivsim compare [BOARD] DUMP: boot the board and hold a board's dump
// (kivdump.efi, docs/kivdump.md) against the simulation.
#include <fmt/format.h>

#include <memory>

#include "board/board_json.h"

#include "commands.h"
#include "compare.h"
#include "kivdump/format.h"
#include "kivdump/read.h"
#include "output.h"
#include "run.h"
#include "simulated_dump.h"

namespace kivsim {
namespace {

// An empty `board` means the built-in default board. "-" is standard input for `board` and `dump`,
// and standard output for `output`.
struct CompareArgs {
    std::string board;
    std::string dump;
    bool all = false;
    bool differences = false;
    bool json = false;
    std::string output = "-";
};

// Whether the text of a file is a dump (it names the dump format).
bool LooksLikeDump(const std::string& path) {
    // The answer only chooses the wording of an error, so whatever stops the file from being read
    // or parsed counts as "not a dump" and is not reported here.
    try {
        const nlohmann::json j = sim::ParseJsonText(sim::ReadInputText(path, "file"), path, "file");
        return j.is_object() && j.contains(kiv::dump::key::kFormat);
    } catch (const std::exception&) {
        return false;
    }
}

// Refuses bad arguments and unusable files before the boot, then boots the board, turns the
// simulation into a dump as well and compares the two. Returns kExitFound when an entry differs,
// otherwise kExitOk.
int RunCompare(const CompareArgs& o) {
    if (o.board == "-" && o.dump == "-") throw UsageError("standard input can be read only once");
    Files files;
    files.AddInput(o.dump);
    files.CheckOutput(o.output);
    sim::Board board;
    try {
        board = LoadBoard(o.board, files);
    } catch (const sim::BoardError&) {
        // A dump where the board should be: the two given the wrong way.
        if (o.board != "-" && LooksLikeDump(o.board)) {
            // Reached only for a named file: LoadBoard has already consumed standard input, so a
            // board given as "-" cannot be read a second time to see what it is.
            throw UsageError(fmt::format(
                "{} is a dump and {} is given as the dump: give the board first, then the "
                "dump (`kivsim compare BOARD DUMP`)",
                sim::EscapedName(o.board), InputName(o.dump)));
        }
        // Any other unusable board keeps its own BoardError.
        throw;
    }
    // The check above comes before the board is read; this one repeats it on `files` as it stands
    // after LoadBoard was given it.
    files.CheckOutput(o.output);
    const std::string dump_name = o.dump == "-" ? InputName(o.dump) : sim::EscapedName(o.dump);
    const std::string text = sim::ReadInputText(o.dump, "dump");
    // Keys given twice are refused as in board files.
    const nlohmann::json parsed = sim::ParseJsonText(text, dump_name, "dump");
    // A lone FILE is taken as the dump and leaves `board` empty, so `kivsim compare board.json`
    // arrives here with a board file: an object with a "name" but no format key. With two files
    // this hint is skipped and DumpParse judges the text.
    if (parsed.is_object() && !parsed.contains(kiv::dump::key::kFormat) &&
        parsed.contains("name") && o.board.empty()) {
        throw UsageError(
            fmt::format("{}: a board file, not a dump: give the board first, then the dump "
                        "(`kivsim compare BOARD DUMP`)",
                        dump_name));
    }
    kiv::dump::Dump dump;
    // A malformed dump is reported as a usage error, with the parser's own message.
    try {
        dump = kiv::dump::DumpParse(text, dump_name);
    } catch (const kiv::dump::DumpError& e) {
        throw UsageError(e.what());
    }
    // A dump that holds nothing has nothing to hold the boot against: it
    // fails rather than passing for a match.
    if (!dump.record && dump.mmio.empty() && dump.registers.empty()) {
        throw UsageError(fmt::format(
            "{}: the dump holds nothing (no record, no GetMmioBase answer, no register); "
            "nothing to compare",
            dump_name));
    }

    Run run(board, RunOptions{});
    // The simulation goes through the same parser as the file, so CompareDump gets both sides in
    // the same form.
    const kiv::dump::Dump simulated =
        kiv::dump::DumpParse(SimulatedDump(run.platform()), "the simulated dump");
    Comparison c = CompareDump(run.analysis(), simulated, dump, o.all);
    c.dumpOrigin = InputName(o.dump);
    Output out(o.output);
    out.Write(o.json ? CompareJson(c).dump(2) + "\n" : CompareText(c, o.differences));
    out.Close();
    // Only the verdict Differs sets the exit status; entries with another verdict are reported but
    // leave it at kExitOk.
    return c.Count(CompareEntry::Verdict::Differs) > 0 ? kExitFound : kExitOk;
}

}  // namespace

Runner SetupCompare(CLI::App& app) {
    // The parser fills these after SetupCompare has returned, so they live on the heap and the
    // returned Runner shares ownership of them.
    auto o = std::make_shared<CompareArgs>();
    auto files = std::make_shared<std::vector<std::string>>();
    app.add_option("files", *files,
                   "[BOARD] DUMP: the board file (- for standard input; the built-in default "
                   "board without) and the dump kivdump.efi wrote on it")
        ->required()
        ->expected(1, 2)
        ->type_name("FILE")
        ->option_text("[BOARD] DUMP");
    app.add_flag("--all", o->all,
                 "compare every register of the dump, not only those the driver wrote");
    app.add_flag("--differences", o->differences,
                 "print the summary first, then only what does not agree (what differs, what the "
                 "dump lacks, what differs only in an address), not the entries that agree");
    app.add_flag("--json", o->json, "print the comparison as one JSON object");
    AddOutputOption(app, o->output, "the comparison");
    return [o, files] {
        CompareArgs args = *o;
        // The optional argument is the first one: one file is the dump, two are the board and then
        // the dump.
        if (files->size() == 1) {
            args.dump = (*files)[0];
        } else {
            args.board = (*files)[0];
            args.dump = (*files)[1];
        }
        return RunCompare(args);
    };
}

}  // namespace kivsim
