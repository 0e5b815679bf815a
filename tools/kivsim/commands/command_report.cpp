// kivsim report [BOARD]: boot one board and report what the driver did.
#include <fmt/format.h>

#include <memory>

#include "commands.h"
#include "output.h"
#include "run.h"
#include "simulated_dump.h"
#include "timeline.h"

namespace kivsim {
namespace {

// Boots one board and prints its analysis as text or JSON, optionally with a timeline in a second
// output. The dump format and the diff branch off first and never reach the main path. There the
// options become one filter, which steers both what the run records and what is printed. The trace
// is filled during the run and copied out afterwards, so its object is made before the run and
// kept until the report is written. The exit status is settled last, so a run that meets a failing
// condition still yields its whole report.
struct ReportArgs {
    std::string board;
    bool json = false;
    bool trace = false;
    bool writes = false;
    bool resume = false;
    std::vector<std::string> peeks;
    std::string timeline;
    std::string diff;
    FilterArgs filters;
    std::vector<std::string> fail_on;
    bool dump_format = false;
    std::string output = "-";
};

// The --fail-on conditions the run met, in words.
std::vector<std::string> Failures(const Analysis& a, const std::vector<std::string>& conditions) {
    // Messages follow the order of the conditions given. One condition can add two: with 3 stray
    // accesses in the boot and 2 in the resume, "stray" yields a line for each. Halt and reset
    // look at the boot's outcome alone.
    std::vector<std::string> met;
    for (const std::string& c : conditions) {
        if (c == "stray" && !a.strays.empty())
            met.push_back(fmt::format("stray ({} stray access(es))", a.strays.size()));
        if (c == "halt" && a.outcome == "halted") met.push_back("halt (the run halted)");
        if (c == "reset" && a.outcome == "reset") met.push_back("reset (the run ended in a reset)");
        if (c == "note" && !a.notes.empty())
            met.push_back(fmt::format("note ({} note(s))", a.notes.size()));
        if (c == "rule" && a.violation_count != 0)
            met.push_back(fmt::format("rule ({} hardware rule(s) broken)", a.violation_count));
        // The replay of --resume is held to the same conditions.
        if (a.resume && c == "stray" && !a.resume->strays.empty()) {
            met.push_back(fmt::format("stray ({} stray access(es) in the S3 resume)",
                                      a.resume->strays.size()));
        }
        if (a.resume && c == "rule" && a.resume->violation_count != 0) {
            met.push_back(fmt::format("rule ({} hardware rule(s) broken in the S3 resume)",
                                      a.resume->violation_count));
        }
    }
    return met;
}

// The JSON report, its long lists written one entry at a time: the write
// sequence from the analysis, the trace from its temporary file. Neither is
// ever one JSON value in memory.
void WriteJson(Output& out, const Analysis& a, const Peeks& peeks, const Filter& filter,
               StreamedTrace* trace) {
    // The report's head is built from a copy of the filter without the writes, so JsonReport does
    // not gather them. If they were the only section, "trace" takes their place so that the set is
    // not left empty; the trace itself is still written below.
    Filter head_only = filter;
    const bool writes = filter.Shows("writes");
    if (writes) {
        head_only.only.erase("writes");
        if (head_only.only.empty()) head_only.only.insert("trace");
    }
    const nlohmann::ordered_json j = JsonReport(a, peeks, head_only);
    std::string text = j.dump(2);
    if (!writes && trace == nullptr) {
        out.Write(text + "\n");
        return;
    }
    // The long lists are the object's last keys.
    if (j.empty()) {
        // An empty object has no last entry to put a comma after, so the text starts anew with
        // just the opening brace.
        text = "{\n";
    } else {
        // Reopens the finished object: a head ending in "x"\n} loses its last two characters and
        // gains a comma and a newline, ready for the next key.
        text.erase(text.size() - 2);  // "\n}"
        text += ",\n";
    }
    out.Write(text);
    if (writes) {
        // Counts the entries written, not those looked at, so the first one that passes the filter
        // goes without a leading comma even when earlier ones were skipped.
        size_t n = 0;
        out.Write("  \"writes\": [");
        for (const WriteEntry& w : a.writes) {
            if (!filter.Matches(w.key) || !ShowsWrite(filter, w)) continue;
            out.Write((n++ == 0 ? "\n    " : ",\n    ") + WriteJson(w).dump());
        }
        out.Write(n == 0 ? "]" : "\n  ]");
        // JSON allows no trailing comma, so one is written only when the trace follows.
        out.Write(trace != nullptr ? ",\n" : "\n");
    }
    if (trace != nullptr) {
        if (trace->Count() == 0) {
            out.Write("  \"trace\": []\n");
        } else {
            out.Write("  \"trace\": [\n");
            // Only the brackets are added here; the commas between events have to be in the copied
            // text already.
            out.Copy(trace->Rewound());
            out.Write("\n  ]\n");
        }
    }
    out.Write("}\n");
}

// The dump kivdump.efi would write on the board (docs/kivdump.md), in place
// of the report.
int RunDumpFormat(const ReportArgs& o) {
    // Lists the options that have no effect on a dump; only the board and the output remain
    // usable. A new report option needs a place both in this test and in the message.
    if (!o.diff.empty() || o.json || !o.peeks.empty() || o.trace || o.writes || o.resume ||
        !o.timeline.empty() || !o.fail_on.empty() || !o.filters.only.empty() ||
        !o.filters.spaces.empty() || !o.filters.tasks.empty() || !o.filters.range.empty()) {
        throw UsageError(
            "--dump-format is a report of its own: --diff, --json, --peek, --trace, --writes, "
            "--resume, --timeline, --fail-on, --only, --space, --range and --task do not apply");
    }
    Files files;
    if (!o.board.empty()) files.AddInput(o.board);
    files.CheckOutput(o.output);
    const sim::Board board = LoadBoard(o.board, files);
    Run run(board, RunOptions{});
    Output out(o.output);
    out.Write(SimulatedDump(run.platform()));
    out.Close();
    return kExitOk;
}

// The --peek values, read after the run.
Peeks ReadPeeks(Run& run, const std::vector<std::string>& requests) {
    // The first request that fails throws and drops the values read before it.
    Peeks peeks;
    for (const std::string& request : requests) {
        std::string error;
        const std::optional<PeekValue> value = Peek(run.platform(), request, &error);
        if (!value) throw UsageError(fmt::format("--peek {}: {}", request, error));
        peeks.push_back(*value);
    }
    return peeks;
}

// The text report, the trace from its temporary file last.
void WriteText(Output& out, const Analysis& a, const Peeks& peeks, const Filter& filter,
               StreamedTrace* trace) {
    out.Write(TextReport(a, peeks, filter));
    if (trace != nullptr) {
        out.Write(fmt::format("\ntrace ({} events)\n", trace->Count()));
        if (trace->Count() != 0) out.Copy(trace->Rewound());
    }
}

int RunReport(const ReportArgs& o) {
    // Tested before the diff, since RunDumpFormat itself rejects --diff.
    if (o.dump_format) return RunDumpFormat(o);
    if (!o.diff.empty()) {
        if (!o.peeks.empty() || o.trace || o.writes || !o.fail_on.empty()) {
            throw UsageError("--peek, --trace, --writes and --fail-on do not apply with --diff");
        }
        if (o.resume) throw UsageError("--resume does not apply with --diff");
        return RunDiff(DiffArgs{o.board, o.diff, o.json, false, o.filters, o.output, o.timeline});
    }
    Filter filter = MakeFilter(o.filters);
    // Folding the flags into the filter lets the later steps ask it alone whether a section is
    // printed, whether a flag or --only chose it.
    if (o.trace) AddSection(filter, "trace");
    if (o.writes) AddSection(filter, "writes");
    if (o.resume) AddSection(filter, "resume");
    // Both names may be "-": with --timeline - and no output given, the report's default is also
    // standard output, and the two texts would mix.
    if (!o.timeline.empty() && o.timeline == o.output) {
        throw UsageError(
            fmt::format("--timeline and the report would both go to {}", OutputName(o.output)));
    }

    Files files;
    // Names and outputs are checked before the boot, so whatever CheckOutput rejects costs no run.
    if (!o.board.empty()) files.AddInput(o.board);
    files.CheckOutput(o.output);
    if (!o.timeline.empty()) files.CheckOutput(o.timeline);
    const sim::Board board = LoadBoard(o.board, files);

    // A null pointer means no trace from here on. The form is fixed now because events are written
    // out as the run goes, and the writers later copy that text unchanged.
    std::unique_ptr<StreamedTrace> trace;
    if (filter.Shows("trace")) {
        trace = std::make_unique<StreamedTrace>(
            o.json ? StreamedTrace::Form::Json : StreamedTrace::Form::Text, filter);
    }
    const bool writes = filter.Shows("writes") || (o.writes && !o.timeline.empty());
    Run run(board, RunOptions{writes, trace.get(), true, filter.Shows("resume")});
    const Analysis& a = run.analysis();

    // Read before either output is opened, so a bad request leaves neither of them begun.
    const Peeks peeks = ReadPeeks(run, o.peeks);
    // The timeline is finished and closed before the report is opened. Its write events depend on
    // the --writes flag itself, so --only writes prints the section without adding them here.
    if (!o.timeline.empty()) {
        Output t(o.timeline);
        t.Write(
            Timeline(a, run.recorder(), *run.platform().sim, TimelineOptions{o.writes}).dump(1) +
            "\n");
        t.Close();
    }
    Output out(o.output);
    if (o.json) {
        WriteJson(out, a, peeks, filter, trace.get());
    } else {
        WriteText(out, a, peeks, filter, trace.get());
    }
    out.Close();

    // The messages go to standard error, which keeps a JSON report on standard output parseable.
    // Without --fail-on the list is empty and the status is kExitOk.
    const std::vector<std::string> met = Failures(a, o.fail_on);
    for (const std::string& m : met)
        std::fprintf(stderr, "kivsim: failing on %s\n", m.c_str());
    return met.empty() ? kExitOk : kExitFound;
}

}  // namespace

Runner SetupReport(CLI::App& app) {
    // Shared with the returned lambda, because parsing fills the fields only after this function
    // has returned.
    auto o = std::make_shared<ReportArgs>();
    AddBoardOption(app, o->board);
    app.add_flag("--json", o->json, "print the report as one JSON object");
    app.add_flag("--trace", o->trace,
                 "add every access and service call as it happened (the JSON key \"trace\", or "
                 "the text report's last section)");
    app.add_flag("--writes", o->writes,
                 "add every register write in order, with old and new value and task (the JSON "
                 "key \"writes\"); with --timeline, also as instant events there");
    app.add_flag("--resume", o->resume,
                 "after the boot and the board's calls, take the platform through an S3 resume "
                 "(devices at power-on, RAM kept) and replay the S3 script; the JSON key "
                 "\"resume\", or the text report's last section");
    // An option that fills a vector would otherwise take the following words too, so a board named
    // after --peek token:5 would be read as another request.
    app.add_option("--peek", o->peeks,
                   "read SPACE:ADDRESS after the run (smn:BUS:ADDRESS, token:N, flash8:OFFSET); "
                   "one value each time, repeat for more")
        ->allow_extra_args(false)
        ->type_name("SPACE:ADDRESS");
    app.add_option("--timeline", o->timeline,
                   "also write the boot as Chrome trace-event JSON to FILE (- : standard output)")
        ->type_name("FILE");
    app.add_option("--diff", o->diff,
                   "boot this board too and print only what differs (as `kivsim diff BOARD "
                   "OTHER`)")
        ->type_name("OTHER");
    AddFilterOptions(app, o->filters);
    // The value is split at commas and each piece checked, so "stray,halt" gives two conditions.
    // Failures passes over names it does not know, so a new condition has to be added there as
    // well as here.
    app.add_option("--fail-on", o->fail_on,
                   "exit with status 1 when the run had any of these, comma-separated: stray, "
                   "halt, reset, note, rule (a hardware ordering rule broken)")
        ->delimiter(',')
        ->check(CLI::IsMember({"stray", "halt", "reset", "note", "rule"}))
        ->type_name("CONDITION,...");
    app.add_flag("--dump-format", o->dump_format,
                 "print, in place of the report, the dump kivdump.efi would write on this board "
                 "after the boot (docs/kivdump.md), for kivsim compare");
    AddOutputOption(app, o->output, "the report");
    return [o] { return RunReport(*o); };
}

}  // namespace kivsim
