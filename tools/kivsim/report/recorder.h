// What kivsim watches while the driver runs. The machine keeps no trace
// (that would hold every access of a long run in memory); the recorder
// sees each access as it happens and keeps only what the reports ask for:
// the registers written (and their sequence), where the phase or task
// changed, and, when the trace itself is asked for, each event written out
// at once to a sink.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "registers.h"

namespace kivsim {

// A change of phase or task: from `time_ns` on (the time of the access
// before the first one in it), accesses carry `context`.
struct ContextSpan {
    uint64_t start_ns = 0;
    uint64_t end_ns = 0;  // the time of its last access
    uint32_t context = 0;
};

// Writes each traced event out as it happens.
class TraceSink {
  public:
    virtual ~TraceSink() = default;
    virtual void Event(const sim::Machine& machine, const sim::TraceEntry& e) = 0;
};

struct RecorderOptions {
    bool keep_writes = false;    // the write sequence, in order
    TraceSink* trace = nullptr;  // every event, as it happens
    // The phases and tasks as they ran (for the timeline), which takes
    // seeing every access; without them and without a trace, only the
    // writes are watched, and the machine's reads stay on their short path.
    bool spans = true;
    // The contexts each register was written in (the report's writing
    // tasks); without them only which registers were written.
    bool contexts = true;
};

class Recorder {
  public:
    // Attaches to the platform's machine before the boot and turns the
    // machine's own trace off.
    Recorder(sim::BoardPlatform& platform, RecorderOptions options);
    // Over a platform booted with its machine's trace on (the registers
    // written are then read from the trace after the run; the values before
    // each write are not known).
    static std::unique_ptr<Recorder> Replay(sim::BoardPlatform& platform, bool keep_writes);

    // Ends the recording: what runs after the boot (kivsim's own questions
    // to the driver's protocols) is no part of it.
    void Stop() { stopped_ = true; }

    const WriteDecoder& Writes() const { return decoder_; }
    // The phases and tasks in the order they ran (none where only the
    // writes are watched).
    const std::vector<ContextSpan>& Spans() const { return spans_; }

  private:
    Recorder(sim::BoardPlatform& platform, RecorderOptions options, bool attach);
    void Observe(const sim::TraceEntry& e, bool live);

    sim::BoardPlatform& platform_;
    RecorderOptions options_;
    WriteDecoder decoder_;
    std::vector<ContextSpan> spans_;
    uint64_t last_time_ = 0;
    bool stopped_ = false;
};

}  // namespace kivsim
