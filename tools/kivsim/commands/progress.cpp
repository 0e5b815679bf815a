/*
 * Draws one status line on standard error and redraws it in place. A command registers the two
 * flags, turns the parsed choice into a yes or no with ProgressShown, and passes that to a
 * ProgressLine, which it updates as boots finish. The drawn_ flag ties Update and Finish together,
 * so that a line is erased only if one is there.
 */
#include "progress.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kivsim {

// The callbacks hold `choice` by reference, so it must outlive the parsing of `app`.
void AddProgressOptions(CLI::App& app, ProgressChoice& choice) {
    app.add_flag_callback(
        "--progress", [&choice] { choice = ProgressChoice::kOn; },
        "show progress on standard error even where it is not a terminal");
    app.add_flag_callback(
        "--no-progress", [&choice] { choice = ProgressChoice::kOff; },
        "show no progress (shown by default where standard error is a terminal, outside CI)");
}

bool ProgressShown(ProgressChoice choice) {
    if (choice != ProgressChoice::kAuto) return choice == ProgressChoice::kOn;
    const char* ci = std::getenv("CI");
    // A CI variable that is set but empty counts as unset.
    return isatty(STDERR_FILENO) == 1 && (ci == nullptr || *ci == '\0');
}

ProgressLine::ProgressLine(bool shown, std::string what, std::string unit, size_t total,
                           size_t boots)
    : shown_(shown),
      what_(std::move(what)),
      unit_(std::move(unit)),
      total_(total),
      boots_(boots),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {}

ProgressLine::~ProgressLine() {
    Finish();
}

void ProgressLine::Update(size_t done, size_t boots_done) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // The first call draws at once, since drawn_ is still false.
    if (drawn_ && now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // The rate is the average since construction: 200 of 1000 boots after 4 s give 50 boots/s and
    // 800 / 50 = 16 s left. boots_done must not exceed boots_, as their difference is unsigned.
    const double rate = seconds > 0 ? static_cast<double>(boots_done) / seconds : 0;
    const std::string left =
        rate > 0 && boots_done > 0
            ? fmt::format("{:.0f} s left", static_cast<double>(boots_ - boots_done) / rate)
            : "time left not known yet";
    // Carriage return, the line, and the rest of the old line erased.
    std::fprintf(stderr, "\r%s: %zu/%zu %s, %zu/%zu boots, %.0f boots/s, %s\x1b[K", what_.c_str(),
                 done, total_, unit_.c_str(), boots_done, boots_, rate, left.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressLine::Finish() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r\x1b[K");
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace kivsim
