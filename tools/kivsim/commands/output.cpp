#include "output.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "board/board_json.h"

namespace kivsim {

std::string InputName(const std::string& path) {
    return path == "-" ? std::string(sim::kStandardInput) : sim::EscapedName(path);
}

std::string OutputName(const std::string& path) {
    return path == "-" ? std::string("(standard output)") : sim::EscapedName(path);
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
    if (path == "-") {
        file_ = stdout;
        return;
    }
    // A regular file (or one yet to be made) is written beside itself and
    // renamed over the old one once whole: a full disk or a failed write
    // leaves the old file as it was. A device (/dev/null, a terminal) or a
    // pipe is written in place.
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) Fail(EISDIR);
    if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) {
        // Through a symbolic link, the file it names is the one replaced.
        if (char* real = realpath(path.c_str(), nullptr)) {
            target_ = real;
            std::free(real);
        } else {
            target_ = path;
        }
        temporary_ = target_ + ".kivsim-XXXXXX";
        const int fd = mkstemp(temporary_.data());
        if (fd < 0) {
            const int error = errno;
            temporary_.clear();
            Fail(error);
        }
        // The new file keeps the old one's permissions, or the usual ones.
        mode_t mode = 0666;
        if (stat(target_.c_str(), &st) == 0) {
            mode = st.st_mode & 07777;
        } else {
            const mode_t mask = umask(0);
            umask(mask);
            mode &= ~mask;
        }
        fchmod(fd, mode);
        file_ = fdopen(fd, "w");
        if (file_ == nullptr) {
            const int error = errno;
            close(fd);
            Fail(error);
        }
        return;
    }
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) Fail(errno);
}

Output::~Output() {
    if (!closed_ && file_ != nullptr && file_ != stdout) std::fclose(file_);
    if (!closed_ && !temporary_.empty()) unlink(temporary_.c_str());
}

void Output::Fail(int error) {
    if (!temporary_.empty()) {
        if (file_ != nullptr) std::fclose(file_);
        file_ = nullptr;
        unlink(temporary_.c_str());
        temporary_.clear();
        closed_ = true;
    }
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
    errno = 0;
    const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    const int error = errno;
    if (!flushed) Fail(error);
    if (file_ == stdout) {
        closed_ = true;
        return;
    }
    const bool closed = std::fclose(file_) == 0;
    const int close_error = errno;
    file_ = nullptr;
    if (!closed) Fail(close_error);
    if (!temporary_.empty() && rename(temporary_.c_str(), target_.c_str()) != 0) Fail(errno);
    temporary_.clear();
    closed_ = true;
}

}  // namespace kivsim
