// A dump, as kivsim compare takes it from a board (kivdump.efi's file): the
// reader on any text, and for every text it accepts the comparison with the
// default board's simulated boot, and its text and JSON reports.
//
// The reader must answer every text with a dump or a DumpError whose
// message starts with the file name; the comparison must take any dump the
// reader accepts, and its JSON report must parse back. Anything else, a
// crash, a sanitizer report or an uncaught exception, is a finding.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "analysis.h"
#include "board/board.h"
#include "compare.h"
#include "kivdump/read.h"
#include "simulated_dump.h"

namespace {

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "kiv fuzz finding: %s\n", what);
    std::abort();
}

// The default board, booted once: its analysis and its own dump.
struct Simulation {
    // The trace on: the analysis takes the registers the driver wrote from it.
    Simulation() : platform(sim::DefaultBoard(), sim::PlatformOptions{.trace = true}) {
        const sim::BootResult result = platform.Boot();
        analysis = kivsim::Analyze(platform, result);
        dump = kiv::dump::DumpParse(kivsim::SimulatedDump(platform), "simulated");
    }
    sim::BoardPlatform platform;
    kivsim::Analysis analysis;
    kiv::dump::Dump dump;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto* simulation = new Simulation();
    const std::string text(reinterpret_cast<const char*>(data), size);
    kiv::dump::Dump dump;
    try {
        dump = kiv::dump::DumpParse(text, "fuzz.json");
    } catch (const kiv::dump::DumpError& e) {
        if (std::string(e.what()).rfind("fuzz.json:", 0) != 0) Finding("an error without the file");
        return 0;
    }
    for (const bool all : {false, true}) {
        kivsim::Comparison c =
            kivsim::CompareDump(simulation->analysis, simulation->dump, dump, all);
        c.dumpOrigin = "fuzz.json";
        if (kivsim::CompareText(c).empty()) Finding("an empty comparison");
        const auto parsed =
            nlohmann::ordered_json::parse(kivsim::CompareJson(c).dump(2), nullptr, false);
        if (parsed.is_discarded() || !parsed.contains("summary")) Finding("a broken JSON report");
    }
    return 0;
}
