// kivsim html [BOARD]: one self-contained HTML page of a boot. The page
// holds its data as one JSON object (the JSON report with the write
// sequence and the S3 resume, the registers with their names, fields and
// writing tasks, the timeline's events, and, when asked, the comparison
// with another board or a dump and explain's results) in a script element
// of type application/json; a small inline script draws it. No network, no
// external script or font.
#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <thread>

#include "commands.h"
#include "compare.h"
#include "explain.h"
#include "html/page.h"
#include "kivdump/read.h"
#include "output.h"
#include "run.h"
#include "simulated_dump.h"
#include "timeline.h"

namespace kivsim {
namespace {

using nlohmann::ordered_json;

struct HtmlArgs {
    std::string board;
    std::string diff;
    std::string compare;
    bool explain = false;
    std::vector<std::string> inputs;
    unsigned jobs = 0;
    std::string output = "-";
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError(fmt::format("{}: cannot be read", path));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The boot's own part: the JSON report as `kivsim report --json --writes
// --resume` prints it, what the page adds from the same section rows, and
// the timeline's events as `kivsim timeline` makes them.
void BootData(const sim::Board& board, ordered_json& data) {
    Filter filter;
    AddSection(filter, "writes");
    AddSection(filter, "resume");
    Run run(board, RunOptions{true, nullptr, true, true});
    const Analysis& a = run.analysis();
    data["board"] = a.board;
    data["description"] = a.description;
    data["report"] = JsonReport(a, {}, filter);
    data["page"] = PageReport(a, {}, filter);
    const nlohmann::json timeline = Timeline(a, run.recorder(), *run.platform().sim);
    data["timeline"] = ordered_json::parse(timeline["traceEvents"].dump());
}

// As `kivsim diff BOARD OTHER --json`: the first platform goes first, so
// the second boots at the same addresses.
ordered_json DiffData(const sim::Board& a, const sim::Board& b) {
    Analysis first;
    {
        const Run run(a, RunOptions{});
        first = run.analysis();
    }
    const Run second(b, RunOptions{});
    return DiffJson(first, second.analysis());
}

// As `kivsim compare BOARD DUMP --json`.
ordered_json CompareData(const sim::Board& board, const std::string& path) {
    kiv::dump::Dump dump;
    try {
        dump = kiv::dump::DumpParse(ReadFile(path), InputName(path));
    } catch (const kiv::dump::DumpError& e) {
        throw UsageError(e.what());
    }
    Run run(board, RunOptions{});
    const kiv::dump::Dump simulated =
        kiv::dump::DumpParse(SimulatedDump(run.platform()), "the simulated dump");
    Comparison c = CompareDump(run.analysis(), simulated, dump, false);
    c.dumpOrigin = InputName(path);
    return CompareJson(c);
}

// explain's lines (as `kivsim explain --json` prints them), and the block
// and name of every register they reach, for the matrix's columns.
ordered_json ExplainData(const sim::Board& board, const HtmlArgs& o) {
    std::vector<ExplainInput> inputs;
    if (o.inputs.empty()) {
        inputs = ExplainInputs();
    } else {
        for (const std::string& id : o.inputs) {
            std::string error;
            const std::optional<ExplainInput> in = FindExplainInput(id, &error);
            if (!in) throw UsageError("--input " + id + ": " + error);
            inputs.push_back(*in);
        }
    }
    const unsigned jobs = o.jobs != 0 ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
    ordered_json lines = ordered_json::array();
    std::map<RegisterKey, std::string> reached;
    for (const InputResult& r : ExplainBoard(board, inputs, jobs)) {
        ordered_json line = InputJson(r);
        for (const ordered_json& reg : line["reaches"]["registers"]) {
            const std::string key = reg["key"].get<std::string>();
            if (const std::optional<RegisterKey> k = ParseRegisterFactKey(key)) reached[*k] = key;
        }
        lines.push_back(std::move(line));
    }
    ordered_json registers = ordered_json::array();
    for (const auto& [k, key] : reached) {
        const kiv::regmap::Description* d = Describe(k);
        registers.push_back(ordered_json{
            {"key", key}, {"name", RegisterName(k)}, {"block", d != nullptr ? d->blockName : ""}});
    }
    return ordered_json{{"inputs", lines}, {"registers", registers}};
}

// The data as the text of a script element: "<" never appears raw, so no
// "</script>" or "<!--" inside a string can end it.
std::string ScriptText(const ordered_json& data) {
    const std::string text = data.dump();
    std::string out;
    out.reserve(text.size() + 64);
    for (const char c : text) {
        if (c == '<') {
            out += "\\u003c";
        } else {
            out += c;
        }
    }
    return out;
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The template with its two marks filled: the title and the data.
std::string Page(const std::string& title, const ordered_json& data) {
    std::string page(ReportPageTemplate());
    const auto fill = [&](const std::string& mark, const std::string& with) {
        const size_t at = page.find(mark);
        if (at == std::string::npos) throw std::logic_error("the page template lacks " + mark);
        page.replace(at, mark.size(), with);
    };
    fill("@TITLE@", Escaped(title));
    fill("@DATA@", ScriptText(data));
    return page;
}

int RunHtml(const HtmlArgs& o) {
    if (!o.inputs.empty() && !o.explain) throw UsageError("--input applies only with --explain");
    if (o.jobs != 0 && !o.explain) throw UsageError("--jobs applies only with --explain");
    if (o.board == "-" && o.diff == "-") throw UsageError("standard input can be read only once");
    if (o.compare == "-") throw UsageError("--compare: the dump must be a file");
    Files files;
    if (!o.board.empty()) files.AddInput(o.board);
    if (!o.diff.empty()) files.AddInput(o.diff);
    if (!o.compare.empty()) files.AddInput(o.compare);
    files.CheckOutput(o.output);
    const sim::Board board = LoadBoard(o.board, files);

    ordered_json data = ordered_json::object();
    data["tool"] = VersionText();
    BootData(board, data);
    data["diff"] = nullptr;
    data["compare"] = nullptr;
    data["explain"] = nullptr;
    if (!o.diff.empty()) data["diff"] = DiffData(board, LoadBoard(o.diff, files));
    if (!o.compare.empty()) data["compare"] = CompareData(board, o.compare);
    if (o.explain) data["explain"] = ExplainData(board, o);

    Output out(o.output);
    out.Write(Page(fmt::format("kivsim: board \"{}\"", data["board"].get<std::string>()), data));
    out.Close();
    return kExitOk;
}

}  // namespace

Runner SetupHtml(CLI::App& app) {
    auto o = std::make_shared<HtmlArgs>();
    AddBoardOption(app, o->board);
    app.add_option("--diff", o->diff,
                   "boot this board too and show what differs, side by side (as `kivsim diff "
                   "BOARD OTHER`)")
        ->type_name("OTHER");
    app.add_option("--compare", o->compare,
                   "hold this dump (kivdump.efi) against the simulation, side by side (as "
                   "`kivsim compare BOARD DUMP`)")
        ->type_name("DUMP");
    app.add_flag("--explain", o->explain,
                 "add the inputs x registers matrix: boot the alternatives of every input (as "
                 "`kivsim explain`)");
    AddExplainOptions(app, o->inputs, o->jobs,
                      "with --explain, only this input (token:N, setup:OFFSET, hob:BYTE); "
                      "repeat for more",
                      "with --explain, boot on this many processes");
    AddOutputOption(app, o->output, "the page");
    return [o] { return RunHtml(*o); };
}

}  // namespace kivsim
