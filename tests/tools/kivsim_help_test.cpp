// kivsim's --help as a reader sees it: usage lines with the operands as they
// are typed, option rows with their value's name and nothing of the
// parser's own (REQUIRED, counts, validator lists), a description never run
// into its option, lines that fit a terminal, and the tokens list's account
// of where a field's tasks come from in the order the list uses.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/kivsim_process.h"

namespace kivtest {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Help(const std::vector<std::string>& command) {
    std::vector<std::string> args = command;
    args.push_back("--help");
    const Process p = RunKivsim(args);
    EXPECT_EQ(p.exit, 0) << p.err;
    return p.out;
}

const std::vector<std::vector<std::string>> kCommands = {
    {},         {"report"}, {"diff"},   {"peek"},    {"timeline"},
    {"schema"}, {"check"},  {"tokens"}, {"explain"}, {"compare"},
};

TEST(KivsimHelp, EveryCommandsHelpHasNoParserAnnotationsAndRowsThatDoNotRunTogether) {
    for (const auto& command : kCommands) {
        const std::string help = Help(command);
        const std::string name = command.empty() ? "kivsim" : command[0];
        for (const char* leftover :
             {"REQUIRED", "(1x)", ":{", ":UINT", " TEXT", "SUBCOMMAND", "Positionals", "build/"}) {
            EXPECT_EQ(help.find(leftover), std::string::npos) << name << ": " << leftover << "\n"
                                                              << help;
        }
        for (const std::string& line : Lines(help)) {
            EXPECT_LE(line.size(), 100u) << name << ": " << line;
            // An option's row: its names and value, then at least two spaces
            // and its description, which starts in column 30 (or the row is
            // the names alone and the description follows on its own line).
            if (line.rfind("  -", 0) != 0) continue;
            if (line.size() > 30) {
                EXPECT_EQ(line.substr(28, 2), "  ") << name << ": " << line;
                EXPECT_NE(line[30], ' ') << name << ": " << line;
            }
        }
    }
}

TEST(KivsimHelp, UsageLinesShowTheOperandsAsTyped) {
    const struct {
        std::vector<std::string> command;
        const char* usage;
    } cases[] = {
        {{}, "Usage: kivsim [COMMAND] [OPTIONS] ..."},
        {{"report"}, "Usage: kivsim report [OPTIONS] [BOARD]"},
        {{"diff"}, "Usage: kivsim diff [OPTIONS] [A] B"},
        {{"peek"}, "Usage: kivsim peek [OPTIONS] [BOARD] SPACE:ADDRESS..."},
        {{"check"}, "Usage: kivsim check [OPTIONS] BOARD EXPECTED"},
        {{"compare"}, "Usage: kivsim compare [OPTIONS] [BOARD] DUMP"},
        {{"schema"}, "Usage: kivsim schema [OPTIONS]"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> lines = Lines(Help(c.command));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], c.usage);
    }
    const std::string compare = Help({"compare"});
    EXPECT_NE(compare.find("\n  [BOARD] DUMP                the board file"), std::string::npos)
        << compare;
    const std::string explain = Help({"explain"});
    EXPECT_NE(explain.find("\n  --jobs N                    boot on this many processes, 1 to "
                           "1024"),
              std::string::npos)
        << explain;
    const std::string report = Help({"report"});
    EXPECT_NE(report.find("\n  --only SECTION,...          only these sections"), std::string::npos)
        << report;
    EXPECT_NE(report.find("\n  -o, --output FILE           write the report"), std::string::npos)
        << report;
}

TEST(KivsimHelp, TokensHelpNamesTheFieldTableFirstThenTheBootThenTheRegisterMap) {
    std::string help = Help({"tokens"});
    for (char& c : help)
        c = c == '\n' ? ' ' : c;
    const size_t table = help.find("those the field table names");
    const size_t boot = help.find("change in a boot of the board");
    const size_t none = help.find("\"no effect on this board\"");
    const size_t map = help.find("A field no task names takes the tasks that write the registers");
    ASSERT_NE(table, std::string::npos) << help;
    ASSERT_NE(boot, std::string::npos) << help;
    ASSERT_NE(none, std::string::npos) << help;
    ASSERT_NE(map, std::string::npos) << help;
    EXPECT_LT(table, boot);
    EXPECT_LT(boot, none);
    EXPECT_LT(none, map);
}

}  // namespace
}  // namespace kivtest
