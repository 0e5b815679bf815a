// kivsim schema: the JSON Schema of board files (docs/board.schema.json), or
// with --of, of one of kivsim's JSON outputs (docs/NAME.schema.json).
#include <memory>

#include "board/board_schema.h"
#include "commands.h"
#include "facts.h"
#include "output.h"
#include "report.h"
#include "simulated_dump.h"

namespace kivsim {
namespace {

// One value of --of and the function that builds its schema. The table holds function pointers, so
// a schema is built only when its row is chosen.
struct SchemaRow {
    const char* name;
    nlohmann::ordered_json (*make)();
};

// clang-format off
const SchemaRow kSchemas[] = {
    {"board", sim::BoardSchema},
    {"golden", GoldenSchema},
    {"explain", ExplainSchema},
    {"tokens", TokensSchema},
    {"report", ReportSchema},
    {"dump", DumpSchema},
};
// clang-format on

}  // namespace

// The command line is parsed after this function returns, so the strings the options write to are
// held by shared pointers. The returned lambda owns copies of them and reads the parsed values
// when it runs; plain locals would be gone by then.
Runner SetupSchema(CLI::App& app) {
    auto output = std::make_shared<std::string>("-");
    auto of = std::make_shared<std::string>("board");
    std::vector<std::string> names;
    for (const SchemaRow& row : kSchemas)
        names.push_back(row.name);
    app.add_option("--of", *of,
                   "the schema of: board (board files), golden (check's golden file), explain "
                   "(a line of explain --json), tokens (tokens --json), report (the report's "
                   "--json) or dump "
                   "(report --dump-format, kivdump.efi's dump)")
        ->check(CLI::IsMember(names))
        ->type_name("WHAT");
    AddOutputOption(app, *output, "the schema");
    return [output, of] {
        Output out(*output);
        for (const SchemaRow& row : kSchemas) {
            // The check on --of takes only names from this same table, and no name repeats, so one
            // row matches and one document is written.
            if (*of == row.name) out.Write(row.make().dump(2) + "\n");
        }
        out.Close();
        return kExitOk;
    };
}

}  // namespace kivsim
