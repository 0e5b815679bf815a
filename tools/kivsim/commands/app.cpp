/*
 * Builds the command tree: the settings of the top-level app first, then a subcommand per row of
 * Commands(), whose setup adds its options and returns the Runner kept under that subcommand's
 * pointer.
 */
#include "app.h"

#include "help.h"

namespace kivsim {

void BuildApp(CLI::App& app, Runners& runners) {
    app.description(
        "kivsim: boot the Kiv southbridge driver on a simulated board and report what it did");
    app.formatter(MakeHelpFormatter());
    app.set_version_flag("--version", VersionText());
    // Minimum and maximum are both 1, so CLI11 refuses a line with no command or with two.
    app.require_subcommand(1, 1);
    app.footer(
        "Without a command, kivsim runs `report`: `kivsim BOARD --json` is `kivsim report BOARD "
        "--json`. `kivsim COMMAND --help` lists a command's options.\n"
        "Exit status: 0 done; 1 diff --exit-code found differences, compare found one, or a "
        "--fail-on condition was met; 2 usage or board-file error; 3 a report could not be "
        "written; 4 internal error.");
    for (const Command& c : Commands()) {
        CLI::App* sub = app.add_subcommand(c.name, c.summary);
        runners[sub] = c.setup(*sub);
    }
}

}  // namespace kivsim
