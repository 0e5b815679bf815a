// kivsim: boots the Kiv driver on a simulated board and reports what it did.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "board/board_json.h"
#include "commands.h"
#include "help.h"
#include "output.h"

namespace {

int Main(int argc, char** argv) {
    CLI::App app{
        "kivsim: boot the Kiv southbridge driver on a simulated board and report what it did"};
    app.formatter(kivsim::MakeHelpFormatter());
    app.set_version_flag("--version", kivsim::VersionText());
    app.require_subcommand(1, 1);
    app.footer(
        "Without a command, kivsim runs `report`: `kivsim BOARD --json` is `kivsim report BOARD "
        "--json`. `kivsim COMMAND --help` lists a command's options.\n"
        "Exit status: 0 done; 1 diff --exit-code found differences, compare found one, or a "
        "--fail-on condition was met; 2 usage or board-file error; 3 a report could not be "
        "written; 4 internal error.");
    std::map<const CLI::App*, kivsim::Runner> runners;
    for (const kivsim::Command& c : kivsim::Commands()) {
        CLI::App* sub = app.add_subcommand(c.name, c.summary);
        runners[sub] = c.setup(*sub);
    }

    // The default command: whatever is not a command's name or a request
    // for the top-level help or version is report's.
    std::vector<std::string> args(argv, argv + argc);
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
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kivsim::kExitUsage;
    }
    for (const CLI::App* sub : app.get_subcommands())
        return runners.at(sub)();
    return kivsim::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const sim::BoardError& e) {
        std::fprintf(stderr, "%s\n", e.what());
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
