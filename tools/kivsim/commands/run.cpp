/*
 * Loads a board, boots it under a recorder and keeps what the analysis made of it. A Run does all
 * its work in its constructor, so its accessors give finished results. StreamedTrace can be the
 * trace sink of such a run: events go to a temporary file during the boot, and Rewound hands that
 * file back for reading afterwards.
 */
#include "run.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include "board/board_json.h"

namespace kivsim {

sim::Board LoadBoard(const std::string& path, Files& files) {
    if (path.empty()) return sim::DefaultBoard();
    files.AddInput(path);
    return sim::LoadBoardFile(path);
}

StreamedTrace::StreamedTrace(Form form, const Filter& filter) : form_(form), filter_(filter) {
    file_ = std::tmpfile();
    if (file_ == nullptr) {
        throw OutputError(
            fmt::format("the trace needs a temporary file: {}", std::strerror(errno)));
    }
}

StreamedTrace::~StreamedTrace() {
    if (file_ != nullptr) std::fclose(file_);
}

void StreamedTrace::Event(const sim::Machine& m, const sim::TraceEntry& e) {
    if (!filter_.MatchesContext(m.ContextNames()[e.context])) return;
    const bool addressed =
        e.kind == sim::AccessKind::IoRead || e.kind == sim::AccessKind::IoWrite ||
        e.kind == sim::AccessKind::MemRead || e.kind == sim::AccessKind::MemWrite;
    // Once a range is set, events of kinds without an address are dropped too.
    if (filter_.range && (!addressed || !filter_.MatchesAddress(e.address, e.size))) return;
    std::string text = form_ == Form::Text ? TraceLine(m, e) : "    " + TraceJson(m, e).dump();
    // The comma goes before each JSON event but the first, so the list needs no trailing fix when
    // the run ends; the enclosing brackets are not written here.
    text = (form_ == Form::Json && count_ != 0 ? ",\n" : "") + text +
           (form_ == Form::Text ? "\n" : "");
    // A failed write is only noted here, and Rewound throws for it later.
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed_ = true;
    ++count_;
}

std::FILE* StreamedTrace::Rewound() {
    if (failed_ || std::fflush(file_) != 0) {
        throw OutputError(
            fmt::format("the trace's temporary file cannot be written: {}", std::strerror(errno)));
    }
    std::rewind(file_);
    return file_;
}

Run::Run(const sim::Board& board, const RunOptions& options)
    : platform_(std::make_unique<sim::BoardPlatform>(board)),
      // The writes of the board's calls come from the write sequence.
      recorder_(std::make_unique<Recorder>(
          *platform_, RecorderOptions{options.keep_writes || !board.calls.empty(), options.trace,
                                      options.spans})) {
    result_ = platform_->Boot();
    // Recording ends before the analysis reads the recorder.
    recorder_->Stop();
    analysis_ = Analyze(*platform_, result_, *recorder_);
    // This comes last because a resume puts the platform back at power-on, while Analyze needs it
    // as the boot left it.
    if (options.resume) analysis_.resume = ResumeOf(*platform_, result_);
}

}  // namespace kivsim
