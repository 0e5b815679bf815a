// Progress of a long command on standard error: what is done out of the
// total, boots per second and the time left, redrawn on one line. Shown by
// default only where standard error is a terminal and the CI variable is
// unset; --progress and --no-progress decide instead.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include <CLI/CLI.hpp>

namespace kivsim {

enum class ProgressChoice { kAuto, kOn, kOff };

// --progress and --no-progress, for a command that runs for seconds.
void AddProgressOptions(CLI::App& app, ProgressChoice& choice);
// Whether to show progress: the choice, or for kAuto, a terminal on
// standard error outside CI.
bool ProgressShown(ProgressChoice choice);

class ProgressLine {
  public:
    // `what` names the command ("kivsim explain"); `unit` what is counted
    // ("inputs"); `boots` the boots in all.
    ProgressLine(bool shown, std::string what, std::string unit, size_t total, size_t boots);
    ~ProgressLine();
    // Draws the line when a quarter of a second has passed since the last.
    void Update(size_t done, size_t boots_done);
    // Clears the line.
    void Finish();

  private:
    bool shown_;
    std::string what_, unit_;
    size_t total_, boots_;
    std::chrono::steady_clock::time_point start_, last_;
    bool drawn_ = false;
};

}  // namespace kivsim
