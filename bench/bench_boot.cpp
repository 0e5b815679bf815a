// Simulator throughput: whole simulated boots (entry, environment, middle
// and late phases) per second on one core. The platform is built from the
// board once and reset to power-on before each boot, as a board team's
// exploration or a fuzzer runs it; BM_BuildPlatform is the cost of building
// one from a board.
#include <benchmark/benchmark.h>

#include "boards.h"

namespace {

void Boot(benchmark::State& state, const sim::Board& board, bool trace) {
    sim::BoardPlatform p(board, {.trace = trace});
    for (auto _ : state) {
        p.Reset();
        const sim::BootResult r = p.Boot();
        benchmark::DoNotOptimize(r.entry_status);
        if (r.outcome.kind != sim::OutcomeKind::Returned)
            state.SkipWithError("boot did not return");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_BootDefault(benchmark::State& s) {
    Boot(s, sim::DefaultBoard(), false);
}
void BM_BootDefaultTrace(benchmark::State& s) {
    Boot(s, sim::DefaultBoard(), true);
}
void BM_BootHeavy(benchmark::State& s) {
    Boot(s, kivbench::HeavyBoard(), false);
}
void BM_BootHeavyTrace(benchmark::State& s) {
    Boot(s, kivbench::HeavyBoard(), true);
}
void BM_BootRomFirstBoot(benchmark::State& s) {
    Boot(s, kivbench::RomFirstBootBoard(), false);
}
void BM_BuildPlatform(benchmark::State& state) {
    const sim::Board board = sim::DefaultBoard();
    for (auto _ : state) {
        sim::BoardPlatform p(board);
        benchmark::DoNotOptimize(p.sim.get());
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_BootDefault)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BootDefaultTrace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BootHeavy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BootHeavyTrace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BootRomFirstBoot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildPlatform)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
