/*
 * Turns the CLI11 command tree into text: troff man pages for the top command and for one
 * subcommand at a time, and completion scripts for bash and zsh. The public functions walk the
 * tree, sort its options with Flags and Positionals, and append to one string that they return;
 * writing it to disk is the caller's work. TakesValue and KindOf settle what an option takes, so
 * both shells offer files in the same places. Descriptions are escaped by Roff or ZshText,
 * depending on which program will read them, and no state is kept between calls.
 */
#include "docgen.h"

#include <fmt/format.h>

#include "section.h"

namespace kivsim {
namespace {

// The date and source the pages name: the pages change only with the tree.
constexpr const char* kManSource = "kiv";
constexpr const char* kManSection = "1";

// Text as troff reads it: backslashes escaped, hyphens as minus signs, a
// line never starting with a control character.
std::string Roff(const std::string& text) {
    // For example, ".5 a-b" becomes "\&.5 a\-b": the \& prints nothing but stops troff from taking
    // the dot as the start of a request.
    std::string out;
    bool line_start = true;
    for (char c : text) {
        if (line_start && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
        // A dot or quote in the middle of a line needs no guard, so the flag holds for just the
        // character after a newline.
        line_start = c == '\n';
    }
    return out;
}

std::string Upper(std::string s) {
    // The cast to unsigned char matters: toupper has no defined result for a negative char.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Options first as the user sees them, the help flag among them.
std::vector<const CLI::Option*> Flags(const CLI::App& app) {
    std::vector<const CLI::Option*> out;
    for (const CLI::Option* o : app.get_options()) {
        if (o->nonpositional()) out.push_back(o);
    }
    return out;
}

// The counterpart of Flags: an option with a dashed name goes there even if it also has a
// positional name, so the two lists never overlap and together hold all of the app's options.
std::vector<const CLI::Option*> Positionals(const CLI::App& app) {
    std::vector<const CLI::Option*> out;
    for (const CLI::Option* o : app.get_options()) {
        if (!o->nonpositional()) out.push_back(o);
    }
    return out;
}

// CLI11 stores names without their dashes, so they are put back here. Short names come first, and
// that order shows in the man pages and the scripts.
std::vector<std::string> Names(const CLI::Option& o) {
    std::vector<std::string> names;
    for (const std::string& s : o.get_snames())
        names.push_back("-" + s);
    for (const std::string& l : o.get_lnames())
        names.push_back("--" + l);
    return names;
}

// A plain flag has a type size of zero in CLI11, so it counts as taking no value.
bool TakesValue(const CLI::Option& o) {
    return o.get_type_size_max() > 0 && o.get_expected_max() > 0;
}

// The value's name as the command set it, without the notes CLI11's
// validators add after it (":INT in [1 - 1024]").
std::string ValueName(const CLI::Option& o) {
    // CLI11 appends ":" and a description for each validator to the type name. The loop rebuilds
    // that suffix and cuts it off: "INT:INT in [1 - 1024]" with the one note ":INT in [1 - 1024]"
    // leaves "INT".
    std::string name = o.get_type_name();
    std::string notes;
    auto& option = const_cast<CLI::Option&>(o);  // CLI11 lists validators only so
    for (int i = 0;; ++i) {
        try {
            const std::string note = option.get_validator(i)->get_description();
            if (!note.empty()) notes += ":" + note;
        } catch (const CLI::OptionNotFound&) {
            // CLI11 throws for an index past the last validator, and that is how the loop ends.
            break;
        }
    }
    // Cut only on an exact match at the end, so a type name in some other form is left whole.
    if (!notes.empty() && name.ends_with(notes)) name.resize(name.size() - notes.size());
    return name.empty() ? "VALUE" : name;
}

// Passing true asks CLI11 for the positional name instead of a dashed one.
std::string PositionalName(const CLI::Option& o) {
    return Upper(o.get_name(true));
}

std::vector<std::string> SectionNames() {
    std::vector<std::string> names;
    for (const SectionRow* row : Sections())
        names.push_back(row->name);
    return names;
}

// The name, an escaped hyphen and a one-line description form the NAME entry that man page
// indexers parse. The empty .TH argument is the page's date.
std::string Header(const std::string& name, const std::string& what) {
    return fmt::format(".TH {} {} \"\" \"{}\" \"Kiv driver tools\"\n.SH NAME\n{} \\- {}\n",
                       Upper(name), kManSection, kManSource, Roff(name), Roff(what));
}

void OptionsSection(const CLI::App& app, std::string& out) {
    out += ".SH OPTIONS\n";
    // With .TP the next line is the hanging tag and what follows is its text, so the names and the
    // value must stay together on one line.
    for (const CLI::Option* o : Flags(app)) {
        std::vector<std::string> names;
        for (const std::string& n : Names(*o))
            names.push_back("\\fB" + Roff(n) + "\\fR");
        std::string head = fmt::format("{}", fmt::join(names, ", "));
        if (TakesValue(*o)) head += " \\fI" + Roff(ValueName(*o)) + "\\fR";
        out += ".TP\n" + head + "\n" + Roff(o->get_description());
        // The default goes on the last line of the description, before the newline that ends the
        // entry.
        if (!o->get_default_str().empty()) out += " (default: " + Roff(o->get_default_str()) + ")";
        out += "\n";
    }
}

void FooterSection(const CLI::App& app, std::string& out) {
    const std::string footer = app.get_footer();
    if (footer.empty()) return;
    out += ".SH NOTES\n";
    size_t start = 0;
    // Each non-empty line becomes a paragraph. For "a\n\nb" the pieces are [0,1), the empty [2,2),
    // which is skipped, and [3,4); start is then 5, past the size of 4, and the loop ends.
    while (start <= footer.size()) {
        // Capping at the size matters for the last line: find gives npos there, and npos + 1 would
        // wrap to 0 and start over.
        const size_t end = std::min(footer.find('\n', start), footer.size());
        if (end > start) out += ".PP\n" + Roff(footer.substr(start, end - start)) + "\n";
        start = end + 1;
    }
}

// Single-quoted for the shell.
std::string Quoted(const std::string& s) {
    // A quote cannot be escaped inside single quotes, so the string is closed, an escaped quote
    // added and the string reopened: don't becomes 'don'\''t'.
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A description as zsh's _arguments and _describe read it.
std::string ZshText(const std::string& s) {
    // The text is cut at the first semicolon or newline to keep the hint short; with neither,
    // find_first_of gives npos and the whole text is kept.
    std::string first = s.substr(0, s.find_first_of(";\n"));
    std::string out;
    for (char c : first) {
        // Brackets and colons separate the parts of an option spec, and a colon splits name from
        // description for _describe, so they are escaped in the text itself.
        if (c == '[' || c == ']' || c == ':' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// How a value is completed: section names, files, board files or nothing.
enum class ValueKind { kNone, kSections, kFile, kBoard };

// The tests run in order: --only first, then positionals, which are boards unless named "files",
// then dashed options by the name of their value. A dashed option therefore never gives kBoard.
ValueKind KindOf(const CLI::Option& o) {
    if (o.get_name() == "--only") return ValueKind::kSections;
    const std::string value = ValueName(o);
    // compare's positionals are a board and a dump of any name.
    if (!o.nonpositional()) return o.get_name() == "files" ? ValueKind::kFile : ValueKind::kBoard;
    // OTHER is --diff's second board.
    if (value.find("FILE") != std::string::npos || value == "OTHER") return ValueKind::kFile;
    return ValueKind::kNone;
}

}  // namespace

std::string TopManPage(const CLI::App& top) {
    std::string out = Header("kivsim", "boot the Kiv southbridge driver on a simulated board");
    out += ".SH SYNOPSIS\n\\fBkivsim\\fR [\\fICOMMAND\\fR] [\\fIOPTIONS\\fR] [\\fIBOARD\\fR]\n";
    out += ".SH DESCRIPTION\n" + Roff(top.get_description()) + "\n";
    out += ".SH COMMANDS\n";
    // The empty filter makes CLI11 return all subcommands; without an argument it would return
    // just those parsed, and nothing has been parsed here.
    for (const CLI::App* sub : top.get_subcommands({})) {
        out +=
            fmt::format(".TP\n\\fB{}\\fR\n{} See \\fBkivsim\\-{}\\fR(1).\n", Roff(sub->get_name()),
                        Roff(sub->get_description()), Roff(sub->get_name()));
    }
    OptionsSection(top, out);
    FooterSection(top, out);
    out += ".SH SEE ALSO\n";
    std::vector<std::string> pages;
    for (const CLI::App* sub : top.get_subcommands({}))
        pages.push_back("\\fBkivsim\\-" + Roff(sub->get_name()) + "\\fR(1)");
    pages.push_back("\\fBkivfv\\fR(1)");
    out += fmt::format("{}\n", fmt::join(pages, ", "));
    return out;
}

// The page is built from the command's own options and positionals. The full stop after the
// description is added here, so the description itself should come without one.
std::string CommandManPage(const CLI::App& top, const CLI::App& command) {
    const std::string name = "kivsim-" + command.get_name();
    std::string out = Header(name, command.get_description());
    out += ".SH SYNOPSIS\n\\fBkivsim " + Roff(command.get_name()) + "\\fR [\\fIOPTIONS\\fR]";
    // Positionals are shown in brackets, as optional, in the order the command defines them.
    for (const CLI::Option* p : Positionals(command))
        out += " [\\fI" + Roff(PositionalName(*p)) + "\\fR]";
    out += "\n.SH DESCRIPTION\n" + Roff(command.get_description()) + ".\n";
    const std::vector<const CLI::Option*> positionals = Positionals(command);
    if (!positionals.empty()) {
        out += ".SH ARGUMENTS\n";
        for (const CLI::Option* p : positionals) {
            out += ".TP\n\\fI" + Roff(PositionalName(*p)) + "\\fR\n" + Roff(p->get_description()) +
                   "\n";
        }
    }
    OptionsSection(command, out);
    FooterSection(command, out);
    out += ".SH SEE ALSO\n\\fBkivsim\\fR(1)\n";
    (void)top;
    return out;
}

// Builds the script piece by piece. The pieces that pass through fmt::format double their literal
// braces, the others do not; moving text from one kind to the other means changing its braces too.
std::string BashCompletion(const CLI::App& top) {
    std::vector<std::string> commands;
    for (const CLI::App* sub : top.get_subcommands({}))
        commands.push_back(sub->get_name());
    std::string top_options;
    for (const CLI::Option* o : Flags(top))
        top_options += fmt::format(" {}", fmt::join(Names(*o), " "));

    std::string out =
        "# bash completion for kivsim: written by kivsim_docgen from kivsim's own command "
        "line.\n"
        "_kivsim() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    local command=\"\" i\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        case ${COMP_WORDS[i]} in\n";
    // The script takes the first word that is a command name as the command. If there is none, the
    // script falls back to report's options.
    out += fmt::format("            {}) command=${{COMP_WORDS[i]}}; break ;;\n",
                       fmt::join(commands, "|"));
    out +=
        "        esac\n"
        "    done\n"
        "    local options=\"\" values=\"\" files=json\n"
        "    case ${command:-report} in\n";
    for (const CLI::App* sub : top.get_subcommands({})) {
        std::string options, with_value;
        for (const CLI::Option* o : Flags(*sub)) {
            for (const std::string& n : Names(*o)) {
                // Each name is added with a space before it, and a space is added after the last
                // in values. The script can then look for " $prev " and match whole names: "
                // --only " is found, while " --on " is not.
                options += " " + n;
                if (TakesValue(*o)) with_value += " " + n;
            }
        }
        bool any_file = false;
        for (const CLI::Option* p : Positionals(*sub))
            any_file |= KindOf(*p) == ValueKind::kFile;
        // The substr drops the leading space and throws on an empty string, so every command needs
        // at least one dashed option; the help flag is enough.
        out += fmt::format("        {}) options=\"{}\"; values=\"{} \"{} ;;\n", sub->get_name(),
                           options.substr(1), with_value, any_file ? "; files=any" : "");
    }
    out += "    esac\n";
    // The value of the option just before.
    out += "    case $prev in\n";
    std::string sections = fmt::format("{}", fmt::join(SectionNames(), " "));
    // The typed list is split at its last comma: "a,b,c" gives done "a,b," and last "c". The comma
    // put before $done lets the first name match ",a," like the rest, and compgen -P puts the
    // finished part back in front of each candidate.
    out +=
        "        --only)  # the sections not named yet\n"
        "            local done=\"\" last=$cur\n"
        "            [[ $cur == *,* ]] && done=${cur%,*}, && last=${cur##*,}\n"
        "            local left=\"\" s\n"
        "            for s in " +
        sections +
        "; do\n"
        "                [[ ,$done == *,$s,* ]] || left+=\" $s\"\n"
        "            done\n"
        "            COMPREPLY=($(compgen -P \"$done\" -W \"$left\" -- \"$last\"))\n"
        "            return ;;\n";
    // Every other option that takes a value: files where the value is one.
    std::vector<std::string> file_options, plain_options;
    for (const CLI::App* sub : top.get_subcommands({})) {
        for (const CLI::Option* o : Flags(*sub)) {
            // --only has its own case above, and a second one would never be reached.
            if (!TakesValue(*o) || KindOf(*o) == ValueKind::kSections) continue;
            for (const std::string& n : Names(*o)) {
                std::vector<std::string>& into =
                    KindOf(*o) == ValueKind::kFile ? file_options : plain_options;
                if (std::find(into.begin(), into.end(), n) == into.end()) into.push_back(n);
            }
        }
    }
    // An option taking a file in one command and a word in another takes a file.
    std::erase_if(plain_options, [&](const std::string& n) {
        return std::find(file_options.begin(), file_options.end(), n) != file_options.end();
    });
    // An empty list would print a case with no pattern, which is a syntax error in bash.
    if (!file_options.empty()) {
        // One case serves all commands, so $values is checked as well: a name that takes a value
        // in one command may be a plain flag in the one being typed, and then the script goes on
        // below.
        out += fmt::format(
            "        {})\n"
            "            [[ $values == *\" $prev \"* ]] && {{ COMPREPLY=($(compgen -f -- "
            "\"$cur\")); return; }} ;;\n",
            fmt::join(file_options, "|"));
    }
    if (!plain_options.empty()) {
        out += fmt::format(
            "        {})\n"
            "            [[ $values == *\" $prev \"* ]] && {{ COMPREPLY=(); return; }} ;;\n",
            fmt::join(plain_options, "|"));
    }
    out += "    esac\n";
    // Command names are offered before IFS changes, because compgen -W splits its list by IFS and
    // the names are separated by spaces. From then on IFS is a newline, so a file name with spaces
    // stays one candidate.
    out += fmt::format(
        "    if [[ $cur == -* ]]; then\n"
        "        [[ -z $command ]] && options=\"$options{}\"\n"
        "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    # Board files: *.json and the directories that may hold them.\n"
        "    [[ -z $command ]] && COMPREPLY=($(compgen -W \"{}\" -- \"$cur\"))\n"
        "    local IFS=$'\\n'\n"
        "    if [[ $files == any ]]; then\n"
        "        COMPREPLY+=($(compgen -f -- \"$cur\"))\n"
        "    else\n"
        "        COMPREPLY+=($(compgen -d -- \"$cur\") $(compgen -f -X '!*.json' -- \"$cur\"))\n"
        "    fi\n"
        "}}\n"
        "complete -o filenames -F _kivsim kivsim\n",
        top_options, fmt::join(commands, " "));
    return out;
}

std::string ZshCompletion(const CLI::App& top) {
    // Makes one _arguments spec for each name of an option. An option -j, --jobs taking one INT
    // gives '(-j --jobs)-j[...]:INT: ' and '(-j --jobs)--jobs=[...]:INT: ', where the list in
    // parentheses stops zsh from offering the other name after one is used.
    auto option_lines = [](const CLI::Option& o) {
        std::vector<std::string> lines;
        const std::vector<std::string> names = Names(o);
        const std::string exclusive =
            names.size() > 1 ? fmt::format("({})", fmt::join(names, " ")) : "";
        // An option that takes several values may be repeated. The star replaces the exclusion
        // list, which would hide the option after its first use.
        const std::string repeat = o.get_expected_max() > 1 ? "*" : "";
        std::string value;
        if (TakesValue(o)) {
            switch (KindOf(o)) {
                case ValueKind::kSections:
                    // _sequence completes a comma-separated list, with compadd supplying the
                    // section names.
                    value = ":" + ZshText(ValueName(o)) + ":_sequence compadd - " +
                            fmt::format("{}", fmt::join(SectionNames(), " "));
                    break;
                case ValueKind::kFile:
                    value = ":" + ZshText(ValueName(o)) + ":_files";
                    break;
                default:
                    // A single space as the action shows the value's name as a hint and offers no
                    // matches.
                    value = ":" + ZshText(ValueName(o)) + ": ";
                    break;
            }
        }
        for (const std::string& n : names) {
            // The "=" form lets zsh accept the value both after an equals sign and as the next
            // word.
            const std::string form = TakesValue(o) && n.starts_with("--") ? n + "=" : n;
            lines.push_back(Quoted(repeat + (repeat.empty() ? exclusive : "") + form + "[" +
                                   ZshText(o.get_description()) + "]" + value));
        }
        return lines;
    };
    std::string out =
        "#compdef kivsim\n"
        "# zsh completion for kivsim: written by kivsim_docgen from kivsim's own command line.\n"
        "\n";
    // One function for each command, named after it, so that _kivsim can find it from the word
    // typed.
    for (const CLI::App* sub : top.get_subcommands({})) {
        out += "_kivsim_" + sub->get_name() + "() {\n    _arguments -s \\\n";
        for (const CLI::Option* o : Flags(*sub)) {
            for (const std::string& s : option_lines(*o))
                out += "        " + s + " \\\n";
        }
        bool any_file = false;
        for (const CLI::Option* p : Positionals(*sub))
            any_file |= KindOf(*p) == ValueKind::kFile;
        out += any_file ? "        '*:file:_files'\n}\n\n"
                        : "        '*:board file:_files -g \"*.json(-.)\"'\n}\n\n";
    }
    out += "_kivsim() {\n    local -a commands\n    commands=(\n";
    for (const CLI::App* sub : top.get_subcommands({}))
        out += "        " + Quoted(sub->get_name() + ":" + ZshText(sub->get_description())) + "\n";
    out +=
        "    )\n"
        "    local curcontext=$curcontext state line\n"
        "    _arguments -C \\\n";
    for (const CLI::Option* o : Flags(top)) {
        for (const std::string& s : option_lines(*o))
            out += "        " + s + " \\\n";
    }
    // The first word may be a command or a board for the default command, so both are offered. The
    // double colon in '*:: :' narrows words and CURRENT to the remaining arguments; if the first
    // word is no command, "report" is put in front and CURRENT moves up by one to match.
    out +=
        "        '1: :->command' \\\n"
        "        '*:: :->arguments'\n"
        "    case $state in\n"
        "        command)\n"
        "            _describe -t commands 'kivsim command' commands\n"
        "            _files -g '*.json(-.)' ;;\n"
        "        arguments)\n"
        "            if (( $+functions[_kivsim_$line[1]] )); then\n"
        "                _kivsim_$line[1]\n"
        "            else\n"
        "                words=(report $words) CURRENT=$((CURRENT + 1)) _kivsim_report\n"
        "            fi ;;\n"
        "    esac\n"
        "}\n"
        "\n"
        "_kivsim \"$@\"\n";
    return out;
}

}  // namespace kivsim
