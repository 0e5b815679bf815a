// Simulator throughput: whole simulated boots (entry, environment, middle
// and late phases) per second on one core.
#include <benchmark/benchmark.h>

#include "boards.h"

namespace {

void Boot(benchmark::State& state, const sim::Board& board, bool trace) {
    for (auto _ : state) {
        sim::BoardPlatform p(board);
        p.sim->machine.SetTracing(trace);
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

}  // namespace

BENCHMARK(BM_BootDefault)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BootDefaultTrace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BootHeavy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BootHeavyTrace)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
