// kivsim diff [A] B: boot two boards and print only what differs.
#include <fmt/format.h>

#include <memory>

#include "commands.h"
#include "output.h"
#include "run.h"
#include "timeline.h"

namespace kivsim {

// Boots A, then B, and reports the differences that `filter` selects. Filters, clashing outputs
// and both boards are dealt with before the first boot, so a mistake in B does not cost a run of
// A.
int RunDiff(const DiffArgs& o) {
    const Filter filter = MakeFilter(o.filters);
    if (o.a == "-" && o.b == "-") throw UsageError("standard input can be read only once");
    // Two equal names would mix the timeline with the report; this also covers both being "-".
    if (!o.timeline.empty() && o.timeline == o.output) {
        throw UsageError(
            fmt::format("--timeline and the report would both go to {}", OutputName(o.output)));
    }
    Files files;
    // An empty `a` is the built-in default board, which has no file to register as an input.
    if (!o.a.empty()) files.AddInput(o.a);
    files.AddInput(o.b);
    files.CheckOutput(o.output);
    if (!o.timeline.empty()) files.CheckOutput(o.timeline);
    const sim::Board a = LoadBoard(o.a, files);
    const sim::Board b = LoadBoard(o.b, files);

    // Declared outside the block because the analysis must outlive the Run it is taken from.
    Analysis first;
    {
        // The first platform goes first, so the second boots at the same
        // addresses and only real differences show.
        Run run(a, RunOptions{});
        first = run.analysis();
        if (!o.timeline.empty()) {
            // Written inside the block, since the timeline needs the recorder and the platform,
            // which belong to `run`. It covers board A only.
            Output t(o.timeline);
            t.Write(Timeline(first, run.recorder(), *run.platform().sim).dump(1) + "\n");
            t.Close();
        }
    }
    const Run second(b, RunOptions{});
    Output out(o.output);
    if (o.json) {
        out.Write(DiffJson(first, second.analysis(), filter).dump(2) + "\n");
    } else {
        out.Write(DiffReport(first, second.analysis(), filter));
    }
    out.Close();
    if (!o.exit_code) return kExitOk;
    // Uses the same filter as the report, so a difference the filter leaves out does not change
    // the status either.
    return Compare(first, second.analysis(), filter).empty() ? kExitOk : kExitFound;
}

Runner SetupDiff(CLI::App& app) {
    // Shared with the returned Runner, because parsing fills them only after SetupDiff has
    // returned.
    auto o = std::make_shared<DiffArgs>();
    auto boards = std::make_shared<std::vector<std::string>>();
    app.add_option("boards", *boards,
                   "A B: the boards to compare (- for standard input); with one board, the "
                   "built-in default board against it")
        ->required()
        ->expected(1, 2)
        ->type_name("BOARD")
        ->option_text("[A] B");
    app.add_flag("--json", o->json, "print the differences as one JSON object");
    app.add_flag("--exit-code", o->exit_code,
                 "exit with status 1 when the boards differ, 0 when they do not");
    AddFilterOptions(app, o->filters);
    AddOutputOption(app, o->output, "the report");
    return [o, boards] {
        DiffArgs args = *o;
        // A single board is B; `a` then keeps its initial value and RunDiff loads the default
        // board for it.
        if (boards->size() == 1) {
            args.b = (*boards)[0];
        } else {
            args.a = (*boards)[0];
            args.b = (*boards)[1];
        }
        return RunDiff(args);
    };
}

}  // namespace kivsim
