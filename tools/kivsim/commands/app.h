// kivsim's command line as one CLI11 tree: the top-level app and a
// subcommand per row of Commands(). kivsim parses with it; kivsim_docgen
// walks the same tree to write the man pages and the shell completion, so
// an option added to a command reaches its --help, its page and both
// completions at once.
#pragma once

#include <CLI/CLI.hpp>
#include <map>

#include "commands.h"

namespace kivsim {

// What runs each subcommand of the tree, once the command line is parsed.
using Runners = std::map<const CLI::App*, Runner>;

// Gives `app` kivsim's description, version flag, footer and every command.
void BuildApp(CLI::App& app, Runners& runners);

}  // namespace kivsim
