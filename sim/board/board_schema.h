// The JSON Schema (draft 7) of board files, made from the key table
// (board_keys.h), so that editors complete and check board files. It
// states the shape of every key: its type, its bounds where a schema can
// say them, the keys an object may have. What only the reader knows (that
// a device answers at an address, that two ROM pieces do not overlap, that
// a number written as a string fits) the schema leaves to the reader:
// every file the reader accepts the schema accepts, and every file the
// schema refuses the reader refuses. docs/board.schema.json is this
// schema as `kivsim schema` prints it.
#pragma once

#include <nlohmann/json.hpp>

namespace sim {

nlohmann::ordered_json BoardSchema();

}  // namespace sim
