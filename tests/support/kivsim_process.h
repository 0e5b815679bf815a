// kivsim run as a user runs it: a process with its arguments (no shell in
// between), standard input from a file or nothing, standard output and
// error captured, or standard output sent to a path of the test's choice.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kivtest {

struct Process {
    int exit = -1;  // the exit status; -1 when a signal ended it
    int signal = 0;
    std::string out, err;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string TempPath(const std::string& name) {
    return testing::TempDir() + "kivsim_" + std::to_string(getpid()) + "_" + name;
}

inline std::string BoardPath(const std::string& name) {
    return std::string(KIV_BOARDS) + "/" + name;
}

struct Redirect {
    std::string stdin_path = "/dev/null";
    std::string stdout_path;   // empty: captured
    size_t address_space = 0;  // bytes of address space kivsim may take; 0: no limit
    // The largest file kivsim may write (RLIMIT_FSIZE, as on a full disk: a
    // write past it fails with EFBIG); 0: no limit.
    size_t file_size = 0;
};

inline Process RunKivsim(const std::vector<std::string>& args, const Redirect& io = {}) {
    const std::string out = io.stdout_path.empty() ? TempPath("out") : io.stdout_path;
    const std::string err = TempPath("err");
    std::vector<std::string> argv_text{KIVSIM};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(io.stdin_path.c_str(), O_RDONLY);
        // O_TRUNC would destroy a file the test wants kivsim to see as its
        // input; kivsim's own check is what is under test.
        const int o =
            open(out.c_str(), O_WRONLY | O_CREAT | (io.stdout_path.empty() ? O_TRUNC : 0), 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || o < 0 || e < 0) _exit(127);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        if (io.address_space != 0) {
            const rlimit limit{io.address_space, io.address_space};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (io.file_size != 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{io.file_size, io.file_size};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    Process p;
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) p.exit = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) p.signal = WTERMSIG(status);
    if (io.stdout_path.empty()) {
        p.out = ReadFile(out);
        std::remove(out.c_str());
    }
    p.err = ReadFile(err);
    std::remove(err.c_str());
    return p;
}

// kivsim run through the shell with its arguments as one string (board
// paths and options as a user types them), standard input empty.
inline Process KivsimCommand(const std::string& args) {
    const std::string out = TempPath("out"), err = TempPath("err");
    const std::string command =
        std::string(KIVSIM) + " " + args + " >" + out + " 2>" + err + " </dev/null";
    const int status = std::system(command.c_str());
    Process r;
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

}  // namespace kivtest
