// kivsim's subcommands. Each is one row: its name, a line for the help,
// and the function that adds its options to its own CLI11 app and returns
// what runs it once the command line is parsed. A new command is a file of
// its own and a row in Commands().
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "report.h"

namespace kivsim {

using Runner = std::function<int()>;

struct Command {
    const char* name;
    const char* summary;
    Runner (*setup)(CLI::App& app);
};
std::span<const Command> Commands();
// The command kivsim runs when none is named.
inline constexpr const char* kDefaultCommand = "report";

Runner SetupReport(CLI::App& app);
Runner SetupDiff(CLI::App& app);
Runner SetupPeek(CLI::App& app);
Runner SetupTimeline(CLI::App& app);
Runner SetupSchema(CLI::App& app);
Runner SetupCheck(CLI::App& app);
Runner SetupTokens(CLI::App& app);
Runner SetupExplain(CLI::App& app);
Runner SetupCompare(CLI::App& app);
Runner SetupHtml(CLI::App& app);

// The board positional every command that boots one takes; `help` says what
// it is when the usual words do not fit.
inline constexpr const char* kBoardHelp =
    "board file (JSON, laid over the default board; - for standard input); the built-in "
    "default board without";
CLI::Option* AddBoardOption(CLI::App& app, std::string& board,
                            const std::string& help = kBoardHelp);
// --input INPUT (repeatable) and --jobs N (1 to 1024), for the commands that
// boot explain's alternatives; the help texts say what each does there.
void AddExplainOptions(CLI::App& app, std::vector<std::string>& inputs, unsigned& jobs,
                       const std::string& input_help, const std::string& jobs_help);
// -o,--output FILE: "write WHAT to FILE (- : standard output)"; `what` may be
// empty, and `note` adds to the parenthesis.
CLI::Option* AddOutputOption(CLI::App& app, std::string& output, const std::string& what,
                             const std::string& note = "");

// --only, --space, --range and --task, for the commands that report.
struct FilterArgs {
    std::vector<std::string> only, spaces, tasks;
    std::string range;
};
void AddFilterOptions(CLI::App& app, FilterArgs& args);
// Throws UsageError for a value that is not one.
Filter MakeFilter(const FilterArgs& args);
// A filter showing the default sections and `extra`.
void AddSection(Filter& filter, Section extra);

// The JSON Schemas of explain's lines and of tokens --json, beside their
// writers.
nlohmann::ordered_json ExplainSchema();
nlohmann::ordered_json TokensSchema();

// "kivsim 2.0 (...)".
std::string VersionText();
// kivsim's version ("2.0") and the driver's ("1.0, KivInitProtocol revision 1").
std::string KivsimVersion();
std::string DriverVersion();

// Two boots compared, for `diff` and `report --diff`: the report goes to
// `output`; the timeline of the first, when asked for, to `timeline`.
struct DiffArgs {
    std::string a, b;
    bool json = false;
    bool exit_code = false;
    FilterArgs filters;
    std::string output = "-";
    std::string timeline;
};
int RunDiff(const DiffArgs& args);

}  // namespace kivsim
