// The boards the benchmarks boot: the default board and a heavy one.
#pragma once

#include "board/board.h"
#include "board/board_json.h"

namespace kivbench {

// boards/rom-first-boot.json: the first boot after a flash update, whose
// ROM task erases and reprograms the settings sector.
inline sim::Board RomFirstBootBoard() {
    return sim::LoadBoardFile(KIV_BOARDS "/rom-first-boot.json");
}

// All SATA ports with devices, a ROM whose settings must be rewritten, a
// Setup variable with choices, four Ethernet ports.
inline sim::Board HeavyBoard() {
    sim::Board b = sim::DefaultBoard();
    b.name = "heavy";
    b.platform.sata.ports_present = 0xFF;
    b.platform.xgbe_ports_present = 0x0F;
    b.platform.rom = {sim::RomSettingsBlock(0xFFE20000, 0, 1)};
    b.setup->bytes[206] = 1;
    b.setup->bytes[165] = 1;
    b.setup->bytes[150] = 2;
    for (uint64_t port = 2; port < 4; ++port) {
        b.tokens[358 + port] = b.tokens[358];
        b.tokens[362 + port] = b.tokens[362];
        b.tokens[366 + port] =
            sim::BoardToken{sim::TokenType::U64, 0x0000563412000A00ull + port, {}};
    }
    return b;
}

}  // namespace kivbench
