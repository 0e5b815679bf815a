// Board files: one JSON object laid over the default board. Every key is
// optional; maps replace only the entries they name; numbers are JSON
// numbers or strings ("0x1F", "31"); // and /* */ comments are allowed;
// unknown keys are errors. The keys are the rows of board_keys.h; the
// reference is docs/kivsim.md.
#pragma once

#include <stdexcept>
#include <string>

#include "board/board.h"

namespace sim {

// A board file that cannot be used: "FILE:LINE:COLUMN: message" for JSON
// syntax, "FILE: KEY.PATH: message" for a wrong key or value.
struct BoardError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Board ParseBoard(const std::string& text, const std::string& file);
// The same, laid over `base` instead of the default board.
Board ParseBoardOver(Board base, const std::string& text, const std::string& file);
Board LoadBoardFile(const std::string& path);

}  // namespace sim
