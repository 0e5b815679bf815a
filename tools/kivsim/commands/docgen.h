// kivsim's man pages and shell completion, written from the CLI11 tree
// BuildApp makes: every option a command accepts, with its value's name,
// its description and its default, and the command's positionals and
// footer. kivsim_docgen writes them at build time.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace kivsim {

// kivsim(1): the commands and the top-level options.
std::string TopManPage(const CLI::App& top);
// kivsim-COMMAND(1).
std::string CommandManPage(const CLI::App& top, const CLI::App& command);
// The bash completion (share/bash-completion/completions/kivsim) and the
// zsh one (_kivsim): commands, each command's options, --only's section
// names and board files (*.json) for the positionals.
std::string BashCompletion(const CLI::App& top);
std::string ZshCompletion(const CLI::App& top);

}  // namespace kivsim
