// Every platform token the driver reads or writes, as its own tables give
// them: the data-block build's token table (how each token is read, the
// record bytes it fills, the rule of its row), the setup bridge's tables
// (the Setup option byte that overrides a token, for which chip, under which
// condition), the reset-data HOB's word that goes back into a token, and the
// chip-name token. Nothing here is a list of its own: each entry is worked
// out from those tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "firmware/pcd_database.h"

namespace sim {

// A Setup option byte the bridge copies into a token, for one chip.
struct SetupSource {
    std::string chip;  // "Oskel", "Mirrane", "Corvale"
    uint32_t byte = 0;
    std::string write;      // "Set8", "SetBool", "Set32 bit 13"
    std::string condition;  // when the byte reaches the token
};

struct DriverToken {
    uint64_t number = 0;
    // The width the driver reads it with, or writes it with when it only
    // writes it.
    TokenType type = TokenType::U8;
    std::string read;   // the PCD member that reads it ("Get8"); "" when never read
    std::string write;  // the member that writes it ("Set8", "Set64"); "" when never written
    // The configuration-record bytes it fills ("SataClass", "SataPortSpeed[2]"),
    // their offset and count; empty for a token that feeds no field.
    std::string field;
    uint32_t offset = 0;
    uint32_t width = 0;
    // The record's default-image value of those bytes: what the field holds
    // when the board leaves the token as the image implies (and what it keeps
    // without a PCD database). None where no single value applies.
    std::optional<uint64_t> default_value;
    std::string rule;  // the row's rule in words, or ""
    std::vector<SetupSource> setup;
};

// In the order the data-block build reads them, then the tokens the driver
// touches elsewhere (the chip name, the setup bridge's, the HOB word), by
// number.
const std::vector<DriverToken>& DriverTokens();
const DriverToken* FindDriverToken(uint64_t number);

// The record bytes [offset, offset + width) by name: the field, or an element
// of an array field ("SataPortSpeed[2]").
std::string RecordBytesName(uint32_t offset, uint32_t width);

}  // namespace sim
