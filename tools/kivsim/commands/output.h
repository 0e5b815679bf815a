// Where kivsim's reports go, and the files it must not write over. Every
// input (a board file, standard input) is remembered by device and inode
// before it is read; an output that is one of them is refused, since
// opening it would destroy the input. Every write is checked: a full disk
// or /dev/full is an error with its reason, never a silent success.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "usage_error.h"

namespace kivsim {

// Exit statuses.
inline constexpr int kExitOk = 0;
// diff --exit-code: the boots differ; --fail-on: a condition was met.
inline constexpr int kExitFound = 1;
// A usage error, a board file that cannot be used, a request that cannot
// be served: nothing was reported.
inline constexpr int kExitUsage = 2;
// A report could not be written.
inline constexpr int kExitOutput = 3;
// A fault of kivsim itself.
inline constexpr int kExitInternal = 4;

// An output that cannot be opened or written (exit 3).
struct OutputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The name messages give a path by ("-": standard input or output).
std::string InputName(const std::string& path);
std::string OutputName(const std::string& path);

class Files {
  public:
    // Remembers an input before it is read ("-": standard input).
    void AddInput(const std::string& path);
    // Throws UsageError when the output ("-": standard output) is one of
    // the inputs.
    void CheckOutput(const std::string& path) const;

  private:
    struct Identity {
        std::string path;
        unsigned long long device, inode;
    };
    std::vector<Identity> inputs_;
};

// An output file ("-": standard output), opened at once; every write is
// checked, and Close reports what the system said. A regular file is
// written to a temporary file beside it and renamed over it by Close, so
// that a failed write never leaves part of a file where the old one was.
class Output {
  public:
    explicit Output(const std::string& path);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void Write(std::string_view text);
    // Copies the rest of `from` (a temporary file of streamed events).
    void Copy(std::FILE* from);
    // Flushes and closes; throws OutputError when anything was not written.
    void Close();

  private:
    [[noreturn]] void Fail(int error);
    std::string path_;
    std::FILE* file_ = nullptr;
    std::string target_;     // the file replaced (a link's target)
    std::string temporary_;  // beside it, renamed over it by Close
    bool closed_ = false;
};

}  // namespace kivsim
