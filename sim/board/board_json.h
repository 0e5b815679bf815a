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
// Reads and parses a board file; "-" is standard input.
Board LoadBoardFile(const std::string& path);
// The text of a board file ("-": standard input), at most kBoardFileLimit
// bytes; a BoardError when it cannot be read.
std::string ReadBoardText(const std::string& path);
inline constexpr size_t kBoardFileLimit = size_t{64} << 20;
// The one top-level key outside the key table: the file's JSON Schema, for
// editors; the reader passes over it.
inline constexpr const char* kSchemaKey = "$schema";
// The name errors give standard input by.
inline constexpr const char* kStandardInput = "(standard input)";

}  // namespace sim
