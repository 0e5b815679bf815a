// Shared by the fuzz targets: boot the driver on a board built from the
// input and check what must hold whatever the input was.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include "board/board.h"

namespace kivfuzz {

struct Expect {
    bool reset_allowed = false;  // the input asked for a reset at ReadyToBoot
};

// Boots the board and aborts (a finding) when the run crashed into a
// fatal stop or a runaway loop, made a stray access, broke an ordering
// rule of the hardware (sim/machine/rules.h), moved the data block,
// erased or programmed the flash outside the settings sector, or ran
// longer than a boot can.
void BootAndCheck(sim::Board board, const Expect& expect = {});

std::vector<uint8_t> Bytes(FuzzedDataProvider& in, size_t max);

}  // namespace kivfuzz
