#include "recorder.h"

namespace kivsim {

Recorder::Recorder(sim::BoardPlatform& platform, RecorderOptions options)
    : Recorder(platform, options, true) {}

Recorder::Recorder(sim::BoardPlatform& platform, RecorderOptions options, bool attach)
    : platform_(platform),
      options_(options),
      decoder_(*platform.sim, options.keep_writes, options.contexts) {
    if (!attach) return;
    sim::Machine& m = platform_.sim->machine;
    m.SetTracing(false);
    // The machine outlives no recorder: the platform and its recorder end
    // together, after the run.
    const bool every = options_.spans || options_.trace != nullptr;
    if (every) {
        m.AddObserver([this](const sim::TraceEntry& e) { Observe(e, true); });
        return;
    }
    // Only the writes, straight to the decoder: a flash part's erase is
    // polled with thousands of stores, each seen here.
    m.AddObserver(
        [this](const sim::TraceEntry& e) {
            if (!stopped_) decoder_.ObserveLiveWrite(e);
        },
        sim::KindBit(sim::AccessKind::IoWrite) | sim::KindBit(sim::AccessKind::MemWrite));
}

std::unique_ptr<Recorder> Recorder::Replay(sim::BoardPlatform& platform, bool keep_writes) {
    std::unique_ptr<Recorder> r(
        new Recorder(platform, RecorderOptions{keep_writes, nullptr}, false));
    for (const sim::TraceEntry& e : platform.sim->machine.Trace())
        r->Observe(e, false);
    return r;
}

void Recorder::Observe(const sim::TraceEntry& e, bool live) {
    if (stopped_) return;
    // Seeing only the writes makes no spans.
    if (options_.spans || options_.trace != nullptr) {
        if (spans_.empty() || spans_.back().context != e.context) {
            spans_.push_back(ContextSpan{spans_.empty() ? 0 : last_time_, e.time_ns, e.context});
        } else {
            spans_.back().end_ns = e.time_ns;
        }
        last_time_ = e.time_ns;
    }
    decoder_.Observe(e, live);
    if (options_.trace != nullptr) options_.trace->Event(platform_.sim->machine, e);
}

}  // namespace kivsim
