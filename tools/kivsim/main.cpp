// kivsim: boots the Kiv driver on a simulated board and reports what it did.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "analysis.h"
#include "board/board_json.h"
#include "compare.h"
#include "report.h"
#include "simulated_dump.h"

namespace {

// An empty path means no board argument was given, which is how main leaves the positional
// optional. compare declares its board as required and does not come through here.
sim::Board Load(const std::string& path) {
    return path.empty() ? sim::DefaultBoard() : sim::LoadBoardFile(path);
}

// kivsim compare BOARD DUMP [--all] [--json]
int CompareMain(int argc, char** argv) {
    CLI::App app{"kivsim compare: boot the board and hold a board's dump (kivdump.efi) against it"};
    std::string board_path, dump_path;
    bool all = false, json = false;
    app.add_option("board", board_path, "board file (JSON)")->required();
    app.add_option("dump", dump_path, "the dump kivdump.efi wrote (JSON)")->required();
    app.add_flag("--all", all,
                 "compare every register of the dump, not only those the driver wrote");
    app.add_flag("--json", json, "print the comparison as one JSON object");
    try {
        // CallForHelp derives from ParseError, so its handler has to stand first; otherwise a
        // request for help would end with the code for a usage error. For a real parse error
        // app.exit only prints the message, and its own code is dropped in favour of 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }
    return kivsim::CompareCommand(board_path, dump_path, all, json);
}

}  // namespace

int main(int argc, char** argv) {
    // The subcommand is picked out before CLI11 sees the arguments. Moving argv on by one puts
    // "compare" where the parser expects the program name, so CompareMain's first positional is
    // the board. A board file named exactly "compare" therefore has to be given with a path, such
    // as ./compare.
    if (argc >= 2 && std::string(argv[1]) == "compare") return CompareMain(argc - 1, argv + 1);
    CLI::App app{
        "kivsim: boot the Kiv southbridge driver on a simulated board and report what "
        "it did"};
    std::string board_path, timeline, diff;
    bool json = false, trace = false, dump_format = false;
    std::vector<std::string> peeks;
    app.add_option("board", board_path, "board file (JSON); the built-in default board without");
    app.add_flag("--json", json, "print the report as one JSON object");
    app.add_flag("--trace", trace, "with --json: include every traced event");
    app.add_option("--peek", peeks, "SPACE:ADDRESS to read after the run (repeatable)");
    app.add_option("--timeline", timeline, "write the boot as Chrome trace-event JSON to FILE");
    app.add_option("--diff", diff, "boot this board too and print only what differs");
    app.add_flag("--dump-format", dump_format,
                 "print what kivdump.efi would write on this board after the boot");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }

    try {
        // The platform sits behind a pointer so that the --diff branch can destroy it early. The
        // reference below is dead from that moment on.
        auto owned = std::make_unique<sim::BoardPlatform>(Load(board_path));
        sim::BoardPlatform& platform = *owned;
        const sim::BootResult result = platform.Boot();
        const kivsim::Analysis analysis = kivsim::Analyze(platform, result);
        // This returns ahead of the code for --peek, --timeline, --diff and --json, so those
        // options have no effect together with --dump-format.
        if (dump_format) {
            std::fputs(kivsim::SimulatedDump(platform).c_str(), stdout);
            return 0;
        }

        kivsim::Peeks values;
        // One request that cannot be read ends the run with 2 before a timeline or report is
        // written.
        for (const std::string& request : peeks) {
            std::string error;
            const auto value = kivsim::Peek(platform, request, &error);
            if (!value) {
                std::fprintf(stderr, "kivsim: --peek %s: %s\n", request.c_str(), error.c_str());
                return 2;
            }
            values.push_back({request, *value});
        }
        // This has to come before the --diff branch, because it reads platform.sim, which that
        // branch destroys.
        if (!timeline.empty()) {
            std::ofstream out(timeline);
            if (!out) {
                std::fprintf(stderr, "kivsim: %s: cannot be written\n", timeline.c_str());
                return 2;
            }
            out << kivsim::Timeline(*platform.sim).dump(1) << "\n";
        }
        if (!diff.empty()) {
            // The first platform goes first, so the second boots at the
            // same addresses and only real differences show.
            owned.reset();
            sim::BoardPlatform other(Load(diff));
            const sim::BootResult other_result = other.Boot();
            // The first board's analysis is used here after its platform is gone, so an Analysis
            // must not point into the platform it was made from.
            std::fputs(kivsim::DiffReport(analysis, kivsim::Analyze(other, other_result)).c_str(),
                       stdout);
            // The exit code is 0 whether or not the boards differ, and the peeked values are not
            // printed on this path.
            return 0;
        }
        if (json) {
            // A null pointer leaves the trace key out of the object.
            std::cout << kivsim::JsonReport(analysis, values, trace ? platform.sim.get() : nullptr)
                             .dump(2)
                      << "\n";
        } else {
            std::fputs(kivsim::TextReport(analysis, values).c_str(), stdout);
        }
    } catch (const sim::BoardError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "kivsim: %s: %s\n", board_path.c_str(), e.what());
        return 2;
    }
    return 0;
}
