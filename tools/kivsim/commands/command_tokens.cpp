// kivsim tokens [BOARD]: every token the driver reads or writes, from the
// driver's own tables, with a board's values.
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "board/board_keys.h"
#include "board/driver_tokens.h"
#include "commands.h"
#include "explain.h"
#include "json_schema.h"
#include "kiv/field_readers.h"
#include "output.h"
#include "regmap/regmap.h"
#include "run.h"

namespace kivsim {
namespace {

using nlohmann::ordered_json;
namespace rm = kiv::regmap;

struct TokensArgs {
    std::string board;
    bool json = false;
    std::string output = "-";
};

// The tasks whose register writes each record byte feeds, as the register
// map's fields tell it.
const std::map<uint32_t, std::set<std::string>>& RecordByteTasks() {
    static const std::map<uint32_t, std::set<std::string>> kTasks = [] {
        std::map<uint32_t, std::set<std::string>> out;
        for (const rm::Row& row : rm::kRows) {
            for (uint32_t i = 0; i < row.count; ++i) {
                const std::optional<rm::Description> d =
                    rm::Describe(row.space, rm::InstanceAddress(row, i), row.width);
                if (!d) continue;
                for (const rm::FieldInfo& f : d->fields) {
                    if (f.record.empty()) continue;
                    for (uint32_t b = 0; b < std::max(f.recordSize, 1u); ++b)
                        out[f.recordOffset + b].insert(d->writers.begin(), d->writers.end());
                }
            }
        }
        return out;
    }();
    return kTasks;
}

struct TokenTasks {
    // The tasks the driver's field table names for the field, then any
    // other whose writes change in the board's boots; where neither names
    // one, those the register map's fields name.
    std::vector<std::string> tasks;
    std::vector<std::string> seen;  // whose register writes change in the boots
    std::string from;               // "driver", "boot", "register map", or ""
    std::optional<bool> effect;     // whether the boots change anything at all
};

std::string TokenValueText(const sim::BoardToken& t) {
    if (t.type == sim::TokenType::Pointer) return t.bytes.empty() ? "no buffer" : HexBytes(t.bytes);
    return Hex(t.value);
}

// The register writes of a boot, task by task, in order.
std::map<std::string, std::vector<std::string>> WritesByTask(const Analysis& a) {
    std::map<std::string, std::vector<std::string>> out;
    for (const WriteEntry& w : a.writes)
        out[w.task.empty() ? w.context : w.task].push_back(RegisterFactKey(w.key) + "=" +
                                                           w.key.ValueText(w.new_value));
    return out;
}

// What a boot of the board leaves that a token could change: each task's
// register writes, the record's bytes and how the boot ended.
struct BootFacts {
    std::map<std::string, std::vector<std::string>> writes;
    std::vector<uint8_t> record;
    std::string outcome;
    std::optional<uint64_t> status;
};

BootFacts BootFactsOf(const Analysis& a) {
    return BootFacts{WritesByTask(a), a.data_block, a.outcome, a.status};
}

struct BootChanges {
    std::set<std::string> tasks;  // whose register writes change
    bool any = false;             // a register, record byte or the outcome changes
};

// The boots of a few alternatives of the token (the lowest values and the
// extremes) compared with the board's own boot.
BootChanges ChangesByBoot(const sim::Board& board, const sim::DriverToken& t,
                          const BootFacts& base) {
    BootChanges out;
    std::string error;
    const std::optional<ExplainInput> in =
        FindExplainInput(fmt::format("token:{}", t.number), &error);
    if (!in) return out;
    std::vector<Alternative> some;
    for (const Alternative& a : Alternatives(*in, board)) {
        if (!a.value || *a.value <= 3 || *a.value == 0xFF || *a.value == sim::TokenTypeMax(t.type))
            some.push_back(a);
        if (some.size() == 4) break;
    }
    for (const Alternative& a : some) {
        const Run run(WithAlternative(board, *in, a), RunOptions{true, nullptr, false});
        const BootFacts facts = BootFactsOf(run.analysis());
        for (const auto& [task, list] : facts.writes) {
            const auto it = base.writes.find(task);
            if (it == base.writes.end() || it->second != list) out.tasks.insert(task);
        }
        for (const auto& [task, list] : base.writes) {
            if (facts.writes.count(task) == 0) out.tasks.insert(task);
        }
        out.any = out.any || facts.record != base.record || facts.outcome != base.outcome ||
                  facts.status != base.status;
    }
    out.any = out.any || !out.tasks.empty();
    return out;
}

// The tasks the driver's field table names for the record bytes a token
// fills, in the table's order.
std::vector<std::string> TableTasks(const sim::DriverToken& t) {
    std::vector<std::string> out;
    for (const kiv::FieldReaders& row : kiv::kFieldReaders) {
        for (uint16_t i = 0; i < row.count; ++i) {
            const kiv::FieldUse& f = row.fields[i];
            const bool overlaps =
                t.offset < uint32_t{f.offset} + f.size && f.offset < t.offset + t.width;
            if (overlaps && std::find(out.begin(), out.end(), row.task) == out.end())
                out.push_back(row.task);
        }
    }
    return out;
}

// The tasks that use the field a token feeds: those the driver's field
// table names, then those whose writes change with it in a boot of the
// board; where neither names one, those the register map's fields name.
TokenTasks TasksOf(const sim::DriverToken& t, const sim::Board& board, const BootFacts& base) {
    TokenTasks out;
    if (t.field.empty() || t.read.empty()) return out;
    const BootChanges changes = ChangesByBoot(board, t, base);
    out.effect = changes.any;
    out.seen.assign(changes.tasks.begin(), changes.tasks.end());
    out.tasks = TableTasks(t);
    if (!out.tasks.empty()) out.from = "driver";
    for (const std::string& task : out.seen) {
        if (std::find(out.tasks.begin(), out.tasks.end(), task) == out.tasks.end())
            out.tasks.push_back(task);
    }
    if (!out.tasks.empty()) {
        if (out.from.empty()) out.from = "boot";
        return out;
    }
    std::set<std::string> tasks;
    for (uint32_t b = 0; b < t.width; ++b) {
        const auto it = RecordByteTasks().find(t.offset + b);
        if (it != RecordByteTasks().end()) tasks.insert(it->second.begin(), it->second.end());
    }
    out.tasks.assign(tasks.begin(), tasks.end());
    if (!out.tasks.empty()) out.from = "register map";
    return out;
}

std::string DefaultText(const sim::DriverToken& t) {
    return t.default_value ? Hex(*t.default_value) : "-";
}

// A token on the board listed: its value there, whether that differs from
// the default, and what the driver wrote into it.
struct OnBoard {
    bool with_board = false;
    std::optional<std::string> value;
    bool differs = false;
    std::optional<std::string> written;
};

ordered_json TokenJson(const sim::DriverToken& t, const TokenTasks& tasks, const OnBoard& b) {
    ordered_json setup = ordered_json::array();
    for (const sim::SetupSource& s : t.setup) {
        setup.push_back(ordered_json{
            {"chip", s.chip}, {"byte", s.byte}, {"write", s.write}, {"condition", s.condition}});
    }
    ordered_json j{
        {"token", t.number},
        {"type", std::string(sim::TokenTypeName(t.type))},
        {"read", t.read.empty() ? ordered_json(nullptr) : ordered_json(t.read)},
        {"write", t.write.empty() ? ordered_json(nullptr) : ordered_json(t.write)},
        {"default", t.default_value ? ordered_json(Hex(*t.default_value)) : ordered_json(nullptr)},
        {"field", t.field.empty() ? ordered_json(nullptr) : ordered_json(t.field)},
        {"offset", t.field.empty() ? ordered_json(nullptr) : ordered_json(t.offset)},
        {"width", t.field.empty() ? ordered_json(nullptr) : ordered_json(t.width)},
        {"rule", t.rule},
        {"setup", setup},
        {"tasks", tasks.tasks},
        {"tasks_from", tasks.from},
        {"tasks_seen", tasks.seen},
        {"effect", tasks.effect ? ordered_json(*tasks.effect) : ordered_json(nullptr)}};
    if (b.with_board) {
        j["board"] = b.value ? ordered_json(*b.value) : ordered_json(nullptr);
        j["differs"] = b.differs;
    }
    j["written_on_board"] = b.written ? ordered_json(*b.written) : ordered_json(nullptr);
    return j;
}

}  // namespace

// The schema of what TokenJson writes, as the list `tokens --json` prints.
ordered_json TokensSchema() {
    using namespace schema;
    const ordered_json setup = Object(
        {{"chip", String()}, {"byte", Integer()}, {"write", String()}, {"condition", String()}});
    const ordered_json token = Object(
        {{"token", Integer()},
         {"type", String()},
         {"read", Described("the call that reads it; null when none does", OrNull(String()))},
         {"write", Described("the call that writes it; null when none does", OrNull(String()))},
         {"default", OrNull(String())},
         {"field", Described("the record field it fills; null when none", OrNull(String()))},
         {"offset", OrNull(Integer())},
         {"width", OrNull(Integer())},
         {"rule", String()},
         {"setup", ArrayOf(setup)},
         {"tasks", ArrayOf(String())},
         {"tasks_from", Described("driver (its field table), boot or register map; empty "
                                  "when no task is named",
                                  String())},
         {"tasks_seen", Described("the tasks whose register writes change in the board's boots "
                                  "with the token changed",
                                  ArrayOf(String()))},
         {"effect", Described("whether those boots change a register, a record byte or how the "
                              "boot ends; null for a token that fills no field",
                              OrNull(Boolean()))},
         {"board", Described("the board's value (with a board file); null where it sets none",
                             OrNull(String()))},
         {"differs", Boolean()},
         {"written_on_board", OrNull(String())}},
        {"board", "differs"});
    return Document("tokens.schema.json", "kivsim tokens --json",
                    "The list `kivsim tokens --json` prints: every token the driver reads or "
                    "writes. Made by `kivsim schema --of tokens`; do not edit by hand.",
                    ArrayOf(token));
}

namespace {

// The Setup bytes a token comes from, the chips that copy the same byte the
// same way on one line.
std::string SetupLines(const sim::DriverToken& t) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const sim::SetupSource& s : t.setup) {
        const std::string how = fmt::format("Setup byte {} ({}, {})", s.byte, s.write, s.condition);
        auto it =
            std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.first == how; });
        if (it == lines.end()) {
            lines.push_back({how, s.chip});
        } else {
            it->second += ", " + s.chip;
        }
    }
    std::string text;
    for (const auto& [how, chips] : lines)
        text += fmt::format("        {}: {}\n", chips, how);
    return text;
}

std::string TokenText(const sim::DriverToken& t, const TokenTasks& tasks, const OnBoard& b) {
    std::string field = t.field.empty() ? "-" : fmt::format("{} (offset {})", t.field, t.offset);
    if (!tasks.tasks.empty()) {
        std::string names;
        for (const std::string& n : tasks.tasks)
            names += (names.empty() ? "" : ", ") + n;
        std::string notes;
        if (tasks.from == "register map") notes = "register map";
        if (tasks.effect == false) {
            notes += (notes.empty() ? "" : "; ") + std::string("no effect on this board");
        } else if (std::set<std::string>(tasks.seen.begin(), tasks.seen.end()) !=
                       std::set<std::string>(tasks.tasks.begin(), tasks.tasks.end()) &&
                   tasks.from != "register map") {
            std::string seen;
            for (const std::string& n : tasks.seen)
                seen += (seen.empty() ? "" : ", ") + n;
            notes = seen.empty() ? "this board's boots show no register change"
                                 : "this board's boots show " + seen;
        }
        field += "  <- " + names + (notes.empty() ? "" : " (" + notes + ")");
    }
    std::string text = fmt::format(
        "{:>6}  {:<7} {:<7} {:<6} {:<12} {}{}\n", t.number, sim::TokenTypeName(t.type),
        t.read.empty() ? "-" : t.read, t.write.empty() ? "-" : t.write, DefaultText(t),
        b.with_board ? fmt::format("{:<12}{}", b.value.value_or("not set"), b.differs ? "*" : " ")
                     : "",
        field);
    if (!t.rule.empty()) text += "        " + t.rule + "\n";
    text += SetupLines(t);
    if (b.written) text += fmt::format("        the driver wrote {} on this board\n", *b.written);
    return text;
}

int RunTokens(const TokensArgs& o) {
    Files files;
    if (!o.board.empty()) files.AddInput(o.board);
    files.CheckOutput(o.output);
    const sim::Board board = LoadBoard(o.board, files);
    const bool with_board = !o.board.empty();

    // What the driver wrote into the tokens on this board, and each task's
    // register writes.
    std::map<uint64_t, std::string> written;
    BootFacts base;
    {
        const Run run(board, RunOptions{true, nullptr, false});
        for (const auto& [number, view] : run.analysis().tokens) {
            if (view.written) written[number] = view.value;
        }
        base = BootFactsOf(run.analysis());
    }

    ordered_json list = ordered_json::array();
    std::string text = fmt::format(
        "kivsim tokens: {} tokens the driver reads or writes{}\n", sim::DriverTokens().size(),
        with_board ? fmt::format(", with the values of board \"{}\" (* differs from the default)",
                                 board.name)
                   : "");
    text += fmt::format("{:>6}  {:<7} {:<7} {:<6} {:<12} {}{}\n", "token", "type", "read", "write",
                        "default", with_board ? "board        " : "",
                        "record field  <- tasks that use it (as a boot shows)");
    for (const sim::DriverToken& t : sim::DriverTokens()) {
        const TokenTasks tasks = TasksOf(t, board, base);
        OnBoard b;
        b.with_board = with_board;
        if (const auto on_board = board.tokens.find(t.number); on_board != board.tokens.end()) {
            b.value = TokenValueText(on_board->second);
            b.differs = t.default_value.has_value() && on_board->second.value != *t.default_value;
        }
        if (const auto w = written.find(t.number); w != written.end()) b.written = w->second;
        list.push_back(TokenJson(t, tasks, b));
        text += TokenText(t, tasks, b);
    }
    Output out(o.output);
    out.Write(o.json ? list.dump(2) + "\n" : text);
    out.Close();
    return kExitOk;
}

}  // namespace

Runner SetupTokens(CLI::App& app) {
    auto o = std::make_shared<TokensArgs>();
    AddBoardOption(app, o->board,
                   "board file (JSON, laid over the default board; - for standard input): adds "
                   "its values and marks those that differ from the default");
    app.add_flag("--json", o->json, "print the list as JSON");
    AddOutputOption(app, o->output, "the list");
    app.footer(
        "Made from the driver's own tables: the configuration build's token table, the setup "
        "bridge's tables, the record layout and the tasks' field table. The tasks that use a "
        "field are those the field table names, then any other whose register writes change in "
        "a boot of the board (the default board without one) with the token changed. Where the "
        "boots show other tasks than the table, they are named in brackets; where they change no "
        "register, record byte or outcome, the field says \"no effect on this board\". A field "
        "no task names takes the tasks that write the registers the register map's fields say it "
        "feeds, marked \"(register map)\".");
    return [o] { return RunTokens(*o); };
}

}  // namespace kivsim
