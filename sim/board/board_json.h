// Board files: one JSON object laid over the default board. Every key is
// optional; maps replace only the entries they name; numbers are JSON
// numbers or strings ("0x1F", "31"); // and /* */ comments are allowed;
// unknown keys are errors. The keys are the rows of board_keys.h; the
// reference is docs/kivsim.md.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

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

// The text of any input file kivsim reads (a board file, a golden file, a
// dump; "-": standard input): a regular file or standard input, at most
// `limit` bytes; a BoardError naming the file, `what` it was to be and the
// system's reason when it cannot be read.
std::string ReadInputText(const std::string& path, std::string_view what,
                          size_t limit = kBoardFileLimit);
// JSON text as every input file is read: a key given twice in one object,
// a NUL byte or a syntax error is a BoardError naming the file and the
// line and column or the key path.
nlohmann::json ParseJsonText(const std::string& text, const std::string& file,
                             std::string_view what);
// A file name as messages and reports print it: valid UTF-8 as it is, any
// other byte (and a control byte) as \xNN.
std::string EscapedName(std::string_view name);
// The name errors give standard input by.
inline constexpr const char* kStandardInput = "(standard input)";

}  // namespace sim
