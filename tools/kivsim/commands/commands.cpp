/*
 * Keeps the table of subcommands and the option helpers they share. A setup function binds options
 * to its caller's variables, which parsing fills later, so those variables must outlive the setup
 * call. Filters take two steps: AddFilterOptions collects the raw text in FilterArgs, and after
 * parsing MakeFilter turns that into a Filter, which AddSection can then widen. The version
 * strings at the end are put together from build constants.
 */
#include "commands.h"

#include <fmt/format.h>

#include "kiv/init_protocol.h"
#include "output.h"
#include "regmap/regmap.h"
#include "section.h"
#include "version.h"

namespace kivsim {
namespace {

// clang-format off
constexpr Command kCommands[] = {
    {"report", "boot the driver on a board and report what it did (the default command)",
     SetupReport},
    {"diff", "boot two boards and print only what differs", SetupDiff},
    {"peek", "boot a board and read registers, tokens or flash bytes after the run", SetupPeek},
    {"timeline", "boot a board and write the boot as Chrome trace-event JSON", SetupTimeline},
    {"schema", "print the JSON Schema of board files or of an output (docs/*.schema.json)",
     SetupSchema},
    {"check", "boot a board and compare everything the driver did with a golden file",
     SetupCheck},
    {"tokens", "list every token the driver reads or writes, with a board's values",
     SetupTokens},
    {"explain", "boot alternatives of every input a board can set and report what changes",
     SetupExplain},
    {"compare", "boot a board and hold a board's dump (kivdump.efi) against it", SetupCompare},
    {"html", "boot a board and write one self-contained HTML page of what the driver did",
     SetupHtml},
};
// clang-format on

}  // namespace

// The span views a static array, so it stays valid for the whole run of the program.
std::span<const Command> Commands() {
    return kCommands;
}

CLI::Option* AddBoardOption(CLI::App& app, std::string& board, const std::string& help) {
    return app.add_option("board", board, help);
}

void AddExplainOptions(CLI::App& app, std::vector<std::string>& inputs, unsigned& jobs,
                       const std::string& input_help, const std::string& jobs_help) {
    // A vector option in CLI11 would otherwise go on taking the arguments that follow it. With one
    // value per --input, "--input X board.json" leaves board.json for the board positional.
    app.add_option("--input", inputs, input_help)->allow_extra_args(false)->type_name("INPUT");
    app.add_option("--jobs", jobs, jobs_help)->check(CLI::Range(1u, 1024u))->type_name("N");
}

CLI::Option* AddOutputOption(CLI::App& app, std::string& output, const std::string& what,
                             const std::string& note) {
    // With `what` "the timeline" and `note` ", the default" this gives "write the timeline to FILE
    // (- : standard output, the default)".
    const std::string text = (what.empty() ? "write to FILE" : "write " + what + " to FILE") +
                             " (- : standard output" + note + ")";
    return app.add_option("-o,--output", output, text)->type_name("FILE");
}

void AddFilterOptions(CLI::App& app, FilterArgs& args) {
    std::vector<std::string> sections;
    for (const SectionRow* row : Sections())
        sections.push_back(row->name);
    // The help text and the check use the same list from Sections(), and the check sees each name
    // after the split at commas. MakeFilter relies on it.
    app.add_option(
           "--only", args.only,
           "only these sections, comma-separated: " + fmt::format("{}", fmt::join(sections, ", ")))
        ->delimiter(',')
        ->check(CLI::IsMember(sections))
        ->type_name("SECTION,...");
    // Spaces, ranges and tasks have no check here; MakeFilter tests them after parsing and reports
    // a bad value as a UsageError.
    app.add_option("--space", args.spaces,
                   "only registers of these spaces (mem, mem32, io, pci, smn, bridge, pm, irq, "
                   "spiext, ...), comma-separated")
        ->delimiter(',')
        ->type_name("SPACE,...");
    app.add_option("--range", args.range,
                   "only registers, S3 entries, strays and trace events at addresses FIRST-LAST, "
                   "FIRST+LENGTH or ADDRESS")
        ->type_name("RANGE");
    app.add_option("--task", args.tasks,
                   "only what these phases or tasks did (env, env/sata, sata for env/sata and "
                   "late/sata), comma-separated")
        ->delimiter(',')
        ->type_name("TASK,...");
}

Filter MakeFilter(const FilterArgs& args) {
    Filter f;
    // The result is dereferenced untested, so `args.only` must hold only names that passed the
    // --only check.
    for (const std::string& name : args.only)
        f.only.insert(*ParseSection(name));
    for (const std::string& space : args.spaces) {
        // The parser adds to `f` and returns an error text, empty on success. A throw leaves the
        // caller without a half-filled filter.
        if (const std::string error = ParseSpaceFilter(space, f); !error.empty())
            throw UsageError("--space: " + error);
    }
    if (!args.range.empty()) {
        if (const std::string error = ParseRangeFilter(args.range, f); !error.empty())
            throw UsageError("--range: " + error);
    }
    for (const std::string& task : args.tasks) {
        if (task.empty()) throw UsageError("--task: an empty task name");
        f.tasks.push_back(task);
    }
    return f;
}

void AddSection(Filter& f, Section extra) {
    // An empty `only` means that no sections were chosen. Adding `extra` alone would turn that
    // into a choice of one section and hide the default ones; a list the user gave just gains
    // `extra`.
    if (f.only.empty()) {
        for (const SectionRow* row : Sections()) {
            if (row->by_default) f.only.insert(row->name);
        }
    }
    f.only.insert(extra);
}

std::string VersionText() {
    return fmt::format(
        "kivsim {} (build {}, {}; driver {}, KivInitProtocol revision {}; register map: {} "
        "registers, {} fields)",
        kKivsimVersion, kBuildNumber, kVersionDescribe, kDriverVersion, kiv::kKivInitRevision,
        kiv::regmap::kRowCount, kiv::regmap::kFieldCount);
}

std::string KivsimVersion() {
    return kKivsimVersion;
}

std::string DriverVersion() {
    const std::string version = kDriverVersion;
    const std::string revision = fmt::format("KivInitProtocol revision {}", kiv::kKivInitRevision);
    // A build with an empty driver version yields the revision alone, without a leading comma.
    return version.empty() ? revision : version + ", " + revision;
}

}  // namespace kivsim
