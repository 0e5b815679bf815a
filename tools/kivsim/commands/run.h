// One boot of one board for a kivsim command: the board read (a file,
// standard input, or the built-in default board), the platform watched by a
// recorder while the driver runs, and what the run did.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "analysis.h"
#include "output.h"
#include "recorder.h"
#include "report.h"

namespace kivsim {

// The board at a path ("": the built-in default board, "-": standard
// input), remembered as an input first.
sim::Board LoadBoard(const std::string& path, Files& files);

// Every traced event written out as it happens, to a temporary file that
// the report copies in at its end: a long run's trace never sits in
// memory. The filter's tasks and address range choose the events.
class StreamedTrace : public TraceSink {
  public:
    enum class Form { Text, Json };
    StreamedTrace(Form form, const Filter& filter);
    ~StreamedTrace() override;
    void Event(const sim::Machine& machine, const sim::TraceEntry& e) override;
    uint64_t Count() const { return count_; }
    // The events written, from the first; throws OutputError when the
    // temporary file failed.
    std::FILE* Rewound();

  private:
    Form form_;
    Filter filter_;
    std::FILE* file_ = nullptr;
    uint64_t count_ = 0;
    bool failed_ = false;
};

struct RunOptions {
    bool keep_writes = false;
    TraceSink* trace = nullptr;
    bool spans = true;  // the phases and tasks as they ran, for the timeline
    // After the boot and the board's calls, an S3 resume: the platform back
    // at power-on with its RAM, and the recorded script replayed.
    bool resume = false;
};

class Run {
  public:
    Run(const sim::Board& board, const RunOptions& options);

    sim::BoardPlatform& platform() { return *platform_; }
    const sim::BootResult& result() const { return result_; }
    const Recorder& recorder() const { return *recorder_; }
    const Analysis& analysis() const { return analysis_; }

  private:
    std::unique_ptr<sim::BoardPlatform> platform_;
    std::unique_ptr<Recorder> recorder_;
    sim::BootResult result_;
    Analysis analysis_;
};

}  // namespace kivsim
