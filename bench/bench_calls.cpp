// The calls of other drivers after the boot, as `kivsim report` makes them:
// a board of N calls read, booted with its write sequence kept, and each
// call's writes found. The time grows with N (the fit is printed as the
// complexity), not with its square.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

#include "analysis.h"
#include "board/board_json.h"
#include "recorder.h"

namespace {

// A board of `n` calls, half port disables that write registers and half
// block-base requests.
std::string BoardOfCalls(int64_t n) {
    std::string text = R"({"name": "calls", "calls": [)";
    for (int64_t i = 0; i < n; ++i) {
        text += i == 0 ? "\n" : ",\n";
        text += i % 2 == 0 ? R"({"call": "UsbOverCurrentMap", "socket": 0, "port": 1, "pin": 3})"
                           : R"({"call": "GetMmioBase", "block": 3})";
    }
    return text + "]}\n";
}

void BM_Calls(benchmark::State& state) {
    const std::string text = BoardOfCalls(state.range(0));
    for (auto _ : state) {
        const sim::Board board = sim::ParseBoard(text, "calls.json");
        sim::BoardPlatform platform(board);
        kivsim::Recorder recorder(platform, kivsim::RecorderOptions{true, nullptr, false});
        const sim::BootResult result = platform.Boot();
        recorder.Stop();
        const kivsim::Analysis a = kivsim::Analyze(platform, result, recorder);
        if (a.calls.size() != static_cast<size_t>(state.range(0)))
            state.SkipWithError("a call went missing");
        benchmark::DoNotOptimize(a.calls.data());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Calls)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
