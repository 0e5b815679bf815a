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
    std::vector<std::string> tasks;
    std::string from;  // "register map", "boot", or ""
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

// The tasks whose register writes change when the token changes on the
// board: a few alternatives (the lowest values and the extremes) booted and
// each task's writes compared with the board's own boot.
std::vector<std::string> TasksByBoot(const sim::Board& board, const sim::DriverToken& t,
                                     const std::map<std::string, std::vector<std::string>>& base) {
    std::string error;
    const std::optional<ExplainInput> in =
        FindExplainInput(fmt::format("token:{}", t.number), &error);
    if (!in) return {};
    std::vector<Alternative> some;
    for (const Alternative& a : Alternatives(*in, board)) {
        if (!a.value || *a.value <= 3 || *a.value == 0xFF || *a.value == sim::TokenTypeMax(t.type))
            some.push_back(a);
        if (some.size() == 4) break;
    }
    std::set<std::string> tasks;
    for (const Alternative& a : some) {
        const Run run(WithAlternative(board, *in, a), RunOptions{true, nullptr, false});
        const auto writes = WritesByTask(run.analysis());
        for (const auto& [task, list] : writes) {
            const auto it = base.find(task);
            if (it == base.end() || it->second != list) tasks.insert(task);
        }
        for (const auto& [task, list] : base) {
            if (writes.count(task) == 0) tasks.insert(task);
        }
    }
    return std::vector<std::string>(tasks.begin(), tasks.end());
}

// The tasks that use the field a token feeds: those whose writes change
// with it in a boot of the board; where none does (the field does nothing
// on this board), those the register map's fields name.
TokenTasks TasksOf(const sim::DriverToken& t, const sim::Board& board,
                   const std::map<std::string, std::vector<std::string>>& base) {
    TokenTasks out;
    if (t.field.empty() || t.read.empty()) return out;
    out.tasks = TasksByBoot(board, t, base);
    if (!out.tasks.empty()) {
        out.from = "boot";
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
        {"tasks_from", tasks.from}};
    if (b.with_board) {
        j["board"] = b.value ? ordered_json(*b.value) : ordered_json(nullptr);
        j["differs"] = b.differs;
    }
    j["written_on_board"] = b.written ? ordered_json(*b.written) : ordered_json(nullptr);
    return j;
}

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
        field += "  <- " + names + (tasks.from == "register map" ? " (register map)" : "");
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
    std::map<std::string, std::vector<std::string>> base;
    {
        const Run run(board, RunOptions{true, nullptr, false});
        for (const auto& [number, view] : run.analysis().tokens) {
            if (view.written) written[number] = view.value;
        }
        base = WritesByTask(run.analysis());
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
        "bridge's tables and the record layout. The tasks that use a field come from a boot of "
        "the board (the default board without one) with the token changed: the tasks whose "
        "register writes change. For a field without effect on that board, from the register "
        "map: the tasks that write the registers its fields say the field feeds, marked "
        "\"(register map)\".");
    return [o] { return RunTokens(*o); };
}

}  // namespace kivsim
