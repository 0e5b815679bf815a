/*
 * Lays out the text of --help by overriding steps of CLI11's formatter. make_help joins the
 * sections in order: description, usage, arguments, option groups, commands, footer. The base
 * class builds the arguments and option groups and calls back into make_option for their entries,
 * while make_subcommands goes through make_subcommand; both end in Row, which sets a name and its
 * description in two columns. Wrap breaks the lines of rows, usage, description and footer alike.
 */
#include "help.h"

#include <vector>

namespace kivsim {
namespace {

constexpr size_t kWidth = 100;      // the whole line
constexpr size_t kNameColumn = 30;  // where descriptions start
constexpr const char* kProgram = "kivsim";

// The value's name as the command was given it: CLI11 appends each
// validator's description to the type name (":{a,b,c}", ":UINT in [1 -
// 1024]"); those are left out.
std::string ValueName(const CLI::Option* opt) {
    std::string name = opt->get_type_name();
    auto* option = const_cast<CLI::Option*>(opt);  // get_validator is not const
    // The index runs up until get_validator throws OptionNotFound past the last validator; that
    // exception is the loop's normal end.
    for (int i = 0;; ++i) {
        const CLI::Validator* v = nullptr;
        try {
            v = option->get_validator(i);
        } catch (const CLI::OptionNotFound&) {
            break;
        }
        const std::string suffix = ":" + v->get_description();
        // Only a match at the very end is cut: in "TEXT:{a,b}" the suffix ":{a,b}" starts at 4,
        // and 4 + 6 is the whole length of 10, so "TEXT" is left. A validator without a
        // description gives a bare ":", which the size test skips.
        if (const size_t at = name.rfind(suffix);
            suffix.size() > 1 && at != std::string::npos && at + suffix.size() == name.size()) {
            name.erase(at);
        }
    }
    return name;
}

// "-o,--output" as "-o, --output".
std::string OptionNames(const CLI::Option* opt) {
    // Asks for the option names, not the positional one, and for all of them; they come joined by
    // commas without spaces.
    std::string names = opt->get_name(false, true);
    std::string out;
    for (const char c : names) {
        out += c;
        if (c == ',') out += ' ';
    }
    return out;
}

// A positional as a user types it: the text its command gives it, or its
// name in capitals.
std::string PositionalLabel(const CLI::Option* opt) {
    if (!opt->get_option_text().empty()) return opt->get_option_text();
    std::string name = opt->get_name(true, false);
    for (char& c : name)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return name;
}

// A name column and its description.
std::string Row(const std::string& name, const std::string& description) {
    std::string line = "  " + name;
    if (description.empty()) return line + "\n";
    // At least two spaces must part the columns: a name of 26 characters ends at 28 and still fits
    // before column 30, while one of 27 sends its description to the next line.
    if (line.size() + 2 > kNameColumn) {
        line += "\n" + std::string(kNameColumn, ' ');
    } else {
        line += std::string(kNameColumn - line.size(), ' ');
    }
    return line + Wrap(description, kNameColumn, kWidth) + "\n";
}

// The program's name without the directory it was started from.
std::string Program(const std::string& name) {
    // Only the first word can be a path; the command names after it are kept, so "/usr/bin/kivsim
    // explain" becomes "kivsim explain".
    const size_t space = name.find(' ');
    const std::string first = name.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : name.substr(space);
    return (first.find('/') == std::string::npos ? first : kProgram) + rest;
}

}  // namespace

// Counting starts at `indent` and nothing is written before the first word, so the caller must
// already have filled the first line up to there. Columns are counted in bytes.
std::string Wrap(const std::string& text, size_t indent, size_t width) {
    std::string out;
    size_t column = indent;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        const std::string paragraph =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        bool first_word = true;
        size_t at = 0;
        while (at < paragraph.size()) {
            const size_t space = paragraph.find(' ', at);
            const std::string word =
                paragraph.substr(at, space == std::string::npos ? std::string::npos : space - at);
            at = space == std::string::npos ? paragraph.size() : space + 1;
            // Runs of spaces give empty words; skipping them shrinks each run to one space.
            if (word.empty()) continue;
            // The 1 is the space before the word. With a width of 100, a word of 9 after column 90
            // ends exactly at 100 and stays; one of 10 moves down. A paragraph's first word is
            // never moved, so one too long for the line overruns it.
            if (!first_word && column + 1 + word.size() > width) {
                out += "\n" + std::string(indent, ' ');
                column = indent;
            } else if (!first_word) {
                out += ' ';
                ++column;
            }
            out += word;
            column += word.size();
            first_word = false;
        }
        if (end == std::string::npos) break;
        out += "\n" + std::string(indent, ' ');
        column = indent;
        start = end + 1;
    }
    return out;
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string name,
                                     CLI::AppFormatMode mode) const {
    // Sub mode is the base class's request for one command inside a listing that expands them all,
    // not for a page of its own.
    if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
    std::string out = make_description(app) + make_usage(app, name) + make_positionals(app) +
                      make_groups(app, mode) + make_subcommands(app, mode);
    const std::string footer = make_footer(app);
    return out + (footer.empty() ? "" : "\n" + footer);
}

std::string HelpFormatter::make_description(const CLI::App* app) const {
    const std::string description = app->get_description();
    return description.empty() ? "" : Wrap(description, 0, kWidth) + "\n";
}

std::string HelpFormatter::make_usage(const CLI::App* app, std::string name) const {
    std::string usage = "Usage: " + Program(name);
    // The empty filter makes CLI11 return all subcommands; the call without an argument would give
    // only those parsed.
    const bool commands = !app->get_subcommands({}).empty();
    // Every kivsim command but the default one is named, so the program's
    // own line shows the command as optional.
    if (commands) usage += " [COMMAND]";
    if (!app->get_options([](const CLI::Option* o) { return o->nonpositional(); }).empty())
        usage += " [OPTIONS]";
    for (const CLI::Option* p :
         app->get_options([](const CLI::Option* o) { return o->get_positional(); })) {
        usage += " " + make_option_usage(p);
    }
    if (commands) usage += " ...";
    // Seven is the length of "Usage: ", so continuation lines start under the program's name. The
    // first line is counted from 7 as well and therefore breaks by column 93.
    return Wrap(usage, 7, kWidth) + "\n";
}

std::string HelpFormatter::make_subcommands(const CLI::App* app, CLI::AppFormatMode) const {
    std::string out;
    for (const CLI::App* sub : app->get_subcommands({})) {
        // CLI11 keeps option groups as subcommands without a name; they are no commands a user
        // could type.
        if (!sub->get_name().empty()) out += make_subcommand(sub);
    }
    return out.empty() ? "" : "\nCommands:\n" + out;
}

std::string HelpFormatter::make_subcommand(const CLI::App* sub) const {
    return Row(sub->get_name(), sub->get_description());
}

std::string HelpFormatter::make_option(const CLI::Option* opt, bool is_positional) const {
    if (is_positional) {
        // A description that begins with the label ("[BOARD] DUMP: ...")
        // does not repeat it beside itself.
        const std::string label = PositionalLabel(opt);
        std::string description = opt->get_description();
        if (description.rfind(label + ": ", 0) == 0) description.erase(0, label.size() + 2);
        return Row(label, description);
    }
    std::string name = OptionNames(opt);
    // A type size of 0 marks a flag, which takes no value to name.
    if (opt->get_type_size() != 0) {
        if (const std::string value = ValueName(opt); !value.empty()) name += " " + value;
    }
    return Row(name, opt->get_description());
}

std::string HelpFormatter::make_option_usage(const CLI::Option* opt) const {
    const std::string label = PositionalLabel(opt);
    // A label that brings its own brackets, such as "[BOARD] DUMP", is left alone, or it would
    // read "[[BOARD] DUMP]".
    if (opt->get_required() || label.front() == '[') return label;
    return "[" + label + "]";
}

std::string HelpFormatter::make_footer(const CLI::App* app) const {
    const std::string footer = app->get_footer();
    return footer.empty() ? "" : Wrap(footer, 0, kWidth) + "\n";
}

std::shared_ptr<HelpFormatter> MakeHelpFormatter() {
    auto formatter = std::make_shared<HelpFormatter>();
    // The base class looks up its section headings by label, so this renames the heading over the
    // positionals.
    formatter->label("Positionals", "Arguments");
    return formatter;
}

}  // namespace kivsim
