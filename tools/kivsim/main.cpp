// kivsim: boots the Kiv driver on a simulated board and reports what it did.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "analysis.h"
#include "board/board_json.h"
#include "report.h"

namespace {

sim::Board Load(const std::string& path) {
    return path.empty() ? sim::DefaultBoard() : sim::LoadBoardFile(path);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "kivsim: boot the Kiv southbridge driver on a simulated board and report what "
        "it did"};
    std::string board_path, timeline, diff;
    bool json = false, trace = false;
    std::vector<std::string> peeks;
    app.add_option("board", board_path, "board file (JSON); the built-in default board without");
    app.add_flag("--json", json, "print the report as one JSON object");
    app.add_flag("--trace", trace, "with --json: include every traced event");
    app.add_option("--peek", peeks, "SPACE:ADDRESS to read after the run (repeatable)");
    app.add_option("--timeline", timeline, "write the boot as Chrome trace-event JSON to FILE");
    app.add_option("--diff", diff, "boot this board too and print only what differs");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }

    try {
        // The reports read the trace (registers written, the timeline).
        auto owned = std::make_unique<sim::BoardPlatform>(Load(board_path),
                                                          sim::PlatformOptions{.trace = true});
        sim::BoardPlatform& platform = *owned;
        const sim::BootResult result = platform.Boot();
        const kivsim::Analysis analysis = kivsim::Analyze(platform, result);

        kivsim::Peeks values;
        for (const std::string& request : peeks) {
            std::string error;
            const auto value = kivsim::Peek(platform, request, &error);
            if (!value) {
                std::fprintf(stderr, "kivsim: --peek %s: %s\n", request.c_str(), error.c_str());
                return 2;
            }
            values.push_back({request, *value});
        }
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
            sim::BoardPlatform other(Load(diff), {.trace = true});
            const sim::BootResult other_result = other.Boot();
            std::fputs(kivsim::DiffReport(analysis, kivsim::Analyze(other, other_result)).c_str(),
                       stdout);
            return 0;
        }
        if (json) {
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
