// kivsim schema: the JSON Schema of board files (docs/board.schema.json).
#include <memory>

#include "board/board_schema.h"
#include "commands.h"
#include "output.h"

namespace kivsim {

Runner SetupSchema(CLI::App& app) {
    auto output = std::make_shared<std::string>("-");
    AddOutputOption(app, *output, "the schema");
    return [output] {
        Output out(*output);
        out.Write(sim::BoardSchema().dump(2) + "\n");
        out.Close();
        return kExitOk;
    };
}

}  // namespace kivsim
