// The layout of kivsim's --help, for the program and every command: usage
// lines with the operands as a user types them, each option with its value's
// name (no parser annotations such as REQUIRED, counts or validator lists:
// the text says what a value may be), descriptions wrapped in a column of
// their own, a long option name on a line of its own.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

namespace kivsim {

class HelpFormatter : public CLI::Formatter {
  public:
    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override;
    std::string make_description(const CLI::App* app) const override;
    std::string make_usage(const CLI::App* app, std::string name) const override;
    std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode mode) const override;
    std::string make_subcommand(const CLI::App* sub) const override;
    std::string make_option(const CLI::Option* opt, bool is_positional) const override;
    std::string make_option_usage(const CLI::Option* opt) const override;
    std::string make_footer(const CLI::App* app) const override;
};

// Set on the program's app before its commands are added, which inherit it.
std::shared_ptr<HelpFormatter> MakeHelpFormatter();

// `text` wrapped at spaces to `width` columns, every line after the first
// indented by `indent` (its own newlines kept).
std::string Wrap(const std::string& text, size_t indent, size_t width);

}  // namespace kivsim
