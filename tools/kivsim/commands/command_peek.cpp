// kivsim peek [BOARD] SPACE:ADDRESS...: boot a board and read registers,
// tokens or flash bytes after the run, each with its name and fields.
#include <fmt/format.h>

#include <memory>

#include "commands.h"
#include "output.h"
#include "regmap/lookup.h"
#include "run.h"

namespace kivsim {
namespace {

// Splits the command's words into an optional leading board and a list of requests, boots that
// board once, and reads each request from the platform as the run left it. The values are all
// gathered before the output is opened, so a request that cannot be read ends the command without
// a partial result. They are then printed as one JSON object or as the peek section of the text
// report.
struct PeekArgs {
    std::vector<std::string> words;
    bool json = false;
    std::string output = "-";
};

// A word that names a peek space before its colon.
bool IsRequest(const std::string& word) {
    // Only the text before the first colon counts, so smn:0:0x10 is judged by smn alone.
    const size_t colon = word.find(':');
    if (colon == std::string::npos) return false;
    const std::string space = word.substr(0, colon);
    return space == "token" || space == "flash8" || ParseSpaceName(space).has_value();
}

nlohmann::ordered_json PeekJson(const PeekValue& p) {
    nlohmann::ordered_json j{{"request", p.request}, {"value", p.text}, {"name", p.name}};
    // A value without a register key keeps just the three entries above.
    if (p.key) {
        j["space"] = p.key->SpaceText();
        j["address"] = p.key->AddressText();
        nlohmann::ordered_json fields = nlohmann::ordered_json::array();
        for (const AccessField& f : FieldsOf(*p.key, p.value)) {
            fields.push_back({{"msb", f.msb},
                              {"lsb", f.lsb},
                              {"name", f.name},
                              {"value", Hex(f.value)},
                              {"record", f.record}});
        }
        // Set before the fields because ordered_json keeps insertion order; a register without a
        // description gets no read entry.
        if (const kiv::regmap::Description* d = Describe(*p.key))
            j["read"] = std::string(kiv::regmap::ReadModeName(d->read));
        j["fields"] = fields;
    }
    return j;
}

int RunPeek(const PeekArgs& o) {
    std::string board;
    std::vector<std::string> requests = o.words;
    // Only the first word can be the board. With "b.json token:5" the board is b.json and token:5
    // remains; with "token:5" alone the board stays empty and nothing is erased.
    if (!requests.empty() && !IsRequest(requests.front())) {
        board = requests.front();
        requests.erase(requests.begin());
    }
    // The option is required, yet a lone board leaves no request once it is taken off.
    if (requests.empty()) throw UsageError("peek: give at least one SPACE:ADDRESS");
    Files files;
    if (!board.empty()) files.AddInput(board);
    files.CheckOutput(o.output);
    const Run run(LoadBoard(board, files), RunOptions{});
    Peeks peeks;
    for (const std::string& request : requests) {
        std::string error;
        const std::optional<PeekValue> value =
            Peek(const_cast<Run&>(run).platform(), request, &error);
        if (!value) throw UsageError(fmt::format("peek {}: {}", request, error));
        peeks.push_back(*value);
    }
    Output out(o.output);
    if (o.json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const PeekValue& p : peeks)
            list.push_back(PeekJson(p));
        out.Write(nlohmann::ordered_json{{"board", run.analysis().board}, {"peek", list}}.dump(2) +
                  "\n");
    } else {
        Filter only_peek;
        only_peek.only = {"peek"};
        std::string text = TextReport(run.analysis(), peeks, only_peek);
        // The peek section alone, without the report's heading.
        text.erase(0, text.find("\n\n") + 2);
        out.Write(text);
    }
    out.Close();
    return kExitOk;
}

}  // namespace

Runner SetupPeek(CLI::App& app) {
    // The options write into this object when the command line is parsed, after this function has
    // returned. The returned lambda shares ownership and so keeps it alive.
    auto o = std::make_shared<PeekArgs>();
    app.add_option("requests", o->words,
                   "[BOARD] SPACE:ADDRESS...: the board (the built-in default board without), "
                   "then what to read: mem8/16/32/64, io8/16/32, pci8/16/32 (bus << 24 | device "
                   "<< 19 | function << 16 | register), smn:BUS:ADDRESS, bridge, bridge0, "
                   "bridge2, pm, irq, spiext, flash8 (flash offset), token")
        ->required()
        ->type_name("[BOARD] SPACE:ADDRESS...")
        ->option_text("[BOARD] SPACE:ADDRESS...");
    app.add_flag("--json", o->json, "print the values as one JSON object");
    AddOutputOption(app, o->output, "");
    return [o] { return RunPeek(*o); };
}

}  // namespace kivsim
