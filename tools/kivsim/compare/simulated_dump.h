// The dump kivdump.efi would write on a simulated board: kivdump's own
// freestanding code, run on the simulated platform after the boot, so a
// simulated dump and a board's have one format and one reading of the map.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "board/board.h"

namespace kivsim {

// Runs the dump as a stage of its own ("kivdump") after the boot; its
// accesses are traced and held to the hardware's rules like the driver's.
std::string SimulatedDump(sim::BoardPlatform& platform);

// The JSON Schema of a dump, kivdump.efi's or the simulation's
// (docs/dump.schema.json), from the format's own key names.
nlohmann::ordered_json DumpSchema();

}  // namespace kivsim
