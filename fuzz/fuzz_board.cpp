// The board file, as kivsim takes it from a user: the reader on any text,
// and for every text it accepts the whole path a kivsim run takes, the
// boot, the analysis and the text, JSON and diff reports.
//
// The reader must answer every text with a board or a BoardError; the
// platform built from a board may refuse it only with std::invalid_argument
// (kivsim's "cannot be used" errors). Anything else, a crash, a sanitizer
// report or a run past the time limit, is a finding. The boot itself is
// not held to the driver's robustness checks here: a board may describe a
// platform the driver is not made for (the other targets fuzz the driver).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "analysis.h"
#include "board/board_json.h"
#include "report.h"

namespace {

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "kiv fuzz finding: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    sim::Board board;
    try {
        board = sim::ParseBoard(text, "fuzz.json");
    } catch (const sim::BoardError& e) {
        // A clear error names the file first.
        if (std::string(e.what()).rfind("fuzz.json:", 0) != 0) Finding("an error without the file");
        return 0;
    }
    try {
        sim::BoardPlatform platform(board);
        platform.sim->machine.SetTracing(false);
        const sim::BootResult result = platform.Boot();
        const kivsim::Analysis analysis = kivsim::Analyze(platform, result);
        const std::string report = kivsim::TextReport(analysis, {});
        if (report.empty()) Finding("an empty text report");
        const std::string json = kivsim::JsonReport(analysis, {}, nullptr).dump(2);
        // The JSON report is JSON: a reader of it gets back what was meant.
        const auto parsed = nlohmann::ordered_json::parse(json, nullptr, false);
        if (parsed.is_discarded() || !parsed.contains("outcome")) Finding("a broken JSON report");
        kivsim::DiffReport(analysis, analysis);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    return 0;
}
