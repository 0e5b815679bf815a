// The programs' entry points. kivsim's: the command line parsed with the
// tree BuildApp makes, the default command, "did you mean" for a slip, and
// the exit status of every error that reaches it. kivsim_docgen's: the same
// tree written out as man pages and completion.
#include "entry.h"

#include <fmt/format.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "app.h"
#include "board/board_json.h"
#include "commands.h"
#include "docgen.h"
#include "help.h"
#include "output.h"

namespace {

// The edit distance of two words, for "did you mean".
size_t Distance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// The nearest of `names` to `word`, when it is near enough to be a typing
// slip; "" otherwise.
std::string Nearest(const std::string& word, const std::vector<std::string>& names) {
    std::string best;
    size_t best_distance = std::max<size_t>(2, word.size() / 3) + 1;
    for (const std::string& name : names) {
        const size_t d = Distance(word, name);
        if (d < best_distance) {
            best = name;
            best_distance = d;
        }
    }
    return best;
}

std::vector<std::string> CommandNames() {
    std::vector<std::string> names;
    for (const kivsim::Command& c : kivsim::Commands())
        names.push_back(c.name);
    return names;
}

// CLI11's message, begun with "kivsim:" as every message is, and a guess
// at the option meant for one it does not know.
std::string FailureMessage(const CLI::App* app, const CLI::Error& e) {
    std::string message = std::string("kivsim: ") + e.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
        std::vector<std::string> options;
        std::vector<const CLI::App*> apps{app};
        for (const CLI::App* sub : app->get_subcommands())
            apps.push_back(sub);
        for (const CLI::App* a : apps) {
            for (const CLI::Option* o : a->get_options()) {
                for (const std::string& name : o->get_lnames())
                    options.push_back("--" + name);
            }
        }
        const std::string what = e.what();
        const size_t colon = what.rfind(": ");
        std::string rest = colon == std::string::npos ? "" : what.substr(colon + 2);
        for (size_t at = 0; at < rest.size();) {
            size_t end = rest.find(' ', at);
            if (end == std::string::npos) end = rest.size();
            const std::string word = rest.substr(at, end - at);
            at = end + 1;
            if (word.rfind("--", 0) != 0) continue;
            const std::string near = Nearest(word.substr(0, word.find('=')), options);
            if (!near.empty()) message += fmt::format("; did you mean {}?", near);
        }
    }
    return message + "\n" +
           (e.get_exit_code() != 0 ? "Run with --help for more information.\n" : "");
}

// --help and --version print to standard output; a failed write is exit 3
// as for every other output.
int Flushed(int status) {
    errno = 0;
    std::cout.flush();
    if (!std::cout.good() || std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "kivsim: (standard output): cannot be written: %s\n",
                     std::strerror(errno != 0 ? errno : EIO));
        return kivsim::kExitOutput;
    }
    return status;
}

int ParseAndRun(int argc, char** argv) {
    CLI::App app;
    kivsim::Runners runners;
    kivsim::BuildApp(app, runners);
    app.failure_message(FailureMessage);

    // The default command: whatever is not a command's name or a request
    // for the top-level help or version is report's.
    std::vector<std::string> args(argv, argv + argc);
    // kivsim help [COMMAND]: the help of kivsim or of the command.
    const std::vector<std::string> names = CommandNames();
    if (args.size() > 1 && args[1] == "help") {
        if (args.size() > 3) throw kivsim::UsageError("help: give at most one command");
        if (args.size() == 3 && std::find(names.begin(), names.end(), args[2]) == names.end()) {
            const std::string near = Nearest(args[2], names);
            throw kivsim::UsageError(
                fmt::format("help: no command \"{}\"{} (commands: {})", sim::EscapedName(args[2]),
                            near.empty() ? "" : fmt::format("; did you mean \"{}\"?", near),
                            fmt::join(names, ", ")));
        }
        args = args.size() == 3 ? std::vector<std::string>{args[0], args[2], "--help"}
                                : std::vector<std::string>{args[0], "--help"};
    }
    // A word that is no command, no option and no file, but near a
    // command's name, is a slip for that command rather than a board.
    if (args.size() > 1 && args[1].rfind("-", 0) != 0 &&
        std::find(names.begin(), names.end(), args[1]) == names.end() &&
        args[1].find('/') == std::string::npos && args[1].find('.') == std::string::npos &&
        access(args[1].c_str(), F_OK) != 0) {
        if (const std::string near = Nearest(args[1], names); !near.empty()) {
            throw kivsim::UsageError(fmt::format("no command \"{}\"; did you mean \"{}\"?",
                                                 sim::EscapedName(args[1]), near));
        }
    }
    const bool top_level =
        args.size() > 1 && (args[1] == "-h" || args[1] == "--help" || args[1] == "--version");
    bool named = false;
    for (const kivsim::Command& c : kivsim::Commands())
        named |= args.size() > 1 && args[1] == c.name;
    if (!top_level && !named) args.insert(args.begin() + 1, kivsim::kDefaultCommand);
    std::vector<char*> pointers;
    for (std::string& a : args)
        pointers.push_back(a.data());

    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::CallForHelp& e) {
        return Flushed(app.exit(e));
    } catch (const CLI::CallForAllHelp& e) {
        return Flushed(app.exit(e));
    } catch (const CLI::CallForVersion& e) {
        return Flushed(app.exit(e));
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kivsim::kExitUsage;
    }
    for (const CLI::App* sub : app.get_subcommands())
        return runners.at(sub)();
    return kivsim::kExitUsage;
}

bool WriteDoc(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) std::fprintf(stderr, "kivsim_docgen: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

}  // namespace

int kivsim::KivsimMain(int argc, char** argv) {
    try {
        return ParseAndRun(argc, argv);
    } catch (const sim::BoardError& e) {
        std::fprintf(stderr, "kivsim: %s\n", e.what());
        return kivsim::kExitUsage;
    } catch (const kivsim::UsageError& e) {
        std::fprintf(stderr, "kivsim: %s\n", e.what());
        return kivsim::kExitUsage;
    } catch (const kivsim::OutputError& e) {
        std::fprintf(stderr, "kivsim: %s\n", e.what());
        return kivsim::kExitOutput;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kivsim: internal error: %s\n", e.what());
        return kivsim::kExitInternal;
    } catch (...) {
        std::fprintf(stderr, "kivsim: internal error: an exception of unknown type\n");
        return kivsim::kExitInternal;
    }
}

int kivsim::DocgenMain(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kivsim_docgen OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    CLI::App app;
    kivsim::Runners runners;
    kivsim::BuildApp(app, runners);
    app.name("kivsim");
    bool ok = WriteDoc(dir + "/kivsim.1", kivsim::TopManPage(app));
    for (const CLI::App* sub : app.get_subcommands({})) {
        ok &=
            WriteDoc(dir + "/kivsim-" + sub->get_name() + ".1", kivsim::CommandManPage(app, *sub));
    }
    ok &= WriteDoc(dir + "/kivsim.bash", kivsim::BashCompletion(app));
    ok &= WriteDoc(dir + "/_kivsim", kivsim::ZshCompletion(app));
    return ok ? 0 : 1;
}
