// kivsim compare [BOARD] DUMP: boot the board and hold a board's dump
// (kivdump.efi, docs/kivdump.md) against the simulation.
#include <fmt/format.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>

#include "commands.h"
#include "compare.h"
#include "kivdump/read.h"
#include "output.h"
#include "run.h"
#include "simulated_dump.h"

namespace kivsim {
namespace {

struct CompareArgs {
    std::string board;
    std::string dump;
    bool all = false;
    bool differences = false;
    bool json = false;
    std::string output = "-";
};

std::string ReadInput(const std::string& path) {
    if (path == "-") {
        return std::string(std::istreambuf_iterator<char>(std::cin), {});
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError(fmt::format("{}: cannot be read", path));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int RunCompare(const CompareArgs& o) {
    if (o.board == "-" && o.dump == "-") throw UsageError("standard input can be read only once");
    Files files;
    files.AddInput(o.dump);
    files.CheckOutput(o.output);
    const sim::Board board = LoadBoard(o.board, files);
    files.CheckOutput(o.output);
    kiv::dump::Dump dump;
    try {
        dump = kiv::dump::DumpParse(ReadInput(o.dump), InputName(o.dump));
    } catch (const kiv::dump::DumpError& e) {
        throw UsageError(e.what());
    }

    Run run(board, RunOptions{});
    const kiv::dump::Dump simulated =
        kiv::dump::DumpParse(SimulatedDump(run.platform()), "the simulated dump");
    Comparison c = CompareDump(run.analysis(), simulated, dump, o.all);
    c.dumpOrigin = InputName(o.dump);
    Output out(o.output);
    out.Write(o.json ? CompareJson(c).dump(2) + "\n" : CompareText(c, o.differences));
    out.Close();
    return c.Count(CompareEntry::Verdict::Differs) > 0 ? kExitFound : kExitOk;
}

}  // namespace

Runner SetupCompare(CLI::App& app) {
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
