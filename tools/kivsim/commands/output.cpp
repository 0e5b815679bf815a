#include "output.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/board_json.h"

namespace kivsim {

std::string InputName(const std::string& path) {
    return path == "-" ? std::string(sim::kStandardInput) : path;
}

std::string OutputName(const std::string& path) {
    return path == "-" ? std::string("(standard output)") : path;
}

void Files::AddInput(const std::string& path) {
    struct stat st {};
    const int got = path == "-" ? fstat(STDIN_FILENO, &st) : stat(path.c_str(), &st);
    // An input that cannot be seen is reported when it is read.
    if (got == 0) inputs_.push_back({path, st.st_dev, st.st_ino});
}

void Files::CheckOutput(const std::string& path) const {
    struct stat st {};
    const int got = path == "-" ? fstat(STDOUT_FILENO, &st) : stat(path.c_str(), &st);
    if (got != 0) return;  // a file yet to be made is no input
    // Devices (a terminal, /dev/null) are the same for input and output
    // without harm.
    if (!S_ISREG(st.st_mode)) return;
    for (const Identity& in : inputs_) {
        if (in.device == st.st_dev && in.inode == st.st_ino) {
            throw UsageError(fmt::format("{}: is the input {}; writing it would destroy it",
                                         OutputName(path), InputName(in.path)));
        }
    }
}

Output::Output(const std::string& path) : path_(path) {
    if (path.empty()) throw UsageError("an output needs a file name (or - for standard output)");
    file_ = path == "-" ? stdout : std::fopen(path.c_str(), "w");
    if (file_ == nullptr) Fail(errno);
}

Output::~Output() {
    if (!closed_ && file_ != nullptr && file_ != stdout) std::fclose(file_);
}

void Output::Fail(int error) {
    throw OutputError(fmt::format("{}: cannot be written: {}", OutputName(path_),
                                  std::strerror(error != 0 ? error : EIO)));
}

void Output::Write(std::string_view text) {
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size())
        Fail(errno);
}

void Output::Copy(std::FILE* from) {
    char buffer[1 << 16];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, from)) > 0)
        Write(std::string_view(buffer, got));
    if (std::ferror(from)) Fail(errno);
}

void Output::Close() {
    if (closed_) return;
    closed_ = true;
    errno = 0;
    const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    const int error = errno;
    const bool closed = file_ == stdout || std::fclose(file_) == 0;
    const int close_error = errno;
    if (!flushed) Fail(error);
    if (!closed) Fail(close_error);
}

}  // namespace kivsim
