// kivsim timeline [BOARD]: the boot as Chrome trace-event JSON.
#include <fmt/format.h>

#include <memory>

#include "commands.h"
#include "output.h"
#include "run.h"
#include "timeline.h"

namespace kivsim {
namespace {

struct TimelineArgs {
    std::string board;
    bool writes = false;
    std::string output = "-";
};

int RunTimeline(const TimelineArgs& o) {
    Files files;
    // An empty path stands for the built-in board, which leaves no input file to register. A named
    // board is registered before CheckOutput is called on the same Files object.
    if (!o.board.empty()) files.AddInput(o.board);
    files.CheckOutput(o.output);
    Run run(LoadBoard(o.board, files), RunOptions{o.writes, nullptr});
    Output out(o.output);
    out.Write(
        Timeline(run.analysis(), run.recorder(), *run.platform().sim, TimelineOptions{o.writes})
            .dump(1) +
        "\n");
    out.Close();
    return kExitOk;
}

}  // namespace

Runner SetupTimeline(CLI::App& app) {
    // Parsing fills these fields only after this function has returned. The lambda shares
    // ownership, which keeps them alive until the command runs.
    auto o = std::make_shared<TimelineArgs>();
    AddBoardOption(app, o->board,
                   "board file (- for standard input); the built-in default board without");
    app.add_flag("--writes", o->writes, "add every register write as an instant event");
    AddOutputOption(app, o->output, "the timeline", ", the default");
    return [o] { return RunTimeline(*o); };
}

}  // namespace kivsim
