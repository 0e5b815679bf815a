// The keys of a board file, one row each: where the key sits, the shape and
// bounds of its value, a line saying what it means, and where in the Board
// it is stored. The reader (board_json.cpp) walks this table; a key that no
// row names is an error at every level. Everything that describes the board
// file's keys (its reader, a schema, a reference) derives from these rows.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "board/board.h"

namespace sim {

// How a key's value is written in the file.
enum class KeyShape {
    Object,      // an object of the keys below it
    Number,      // a JSON number, or a string in decimal or hex ("0x1F"), 0 to max
    Bool,        // true or false
    String,      // any string
    Hex,         // a string of hex byte pairs; white space between them is ignored
    Guid,        // a string in registry form, 8-4-4-4-12 hex digits
    ByteMap,     // an object of number (0 to key_max): byte
    NumberMap,   // an object of number (0 to key_max): number (0 to max)
    PairMap,     // an object of "A:B" (A 0 to pair_max, B 0 to key_max): number (0 to max)
    TokenMap,    // an object of token number (0 to key_max): a token value, see TokenForms()
    NumberList,  // a list of exactly `count` numbers, each 0 to max
    BitList,     // a list of bit numbers, each 0 to max: the set of those bits
    ObjectList,  // a list of objects of the keys below it (with `shorthand`, or strings)
};

// A further bound on a number, checked after `max`, with its own message.
struct NumberBound {
    uint64_t min = 0;
    uint64_t max = ~uint64_t{0};
    uint64_t multiple = 1;
    bool power_of_two = false;
    const char* message = nullptr;  // none: no further bound

    bool Holds(uint64_t v) const {
        return v >= min && v <= max && v % multiple == 0 && (!power_of_two || (v & (v - 1)) == 0);
    }
};

// What the rows store into: the board, and the objects of the file that
// become one entry of a list (a heap record, an ACPI table, a ROM patch)
// only once they are read whole.
struct BoardTarget {
    explicit BoardTarget(Board& b) : board(b), platform(b.platform) {}

    Board& board;
    PlatformConfig& platform;

    HeapRecord heap;
    DieConfig die{};
    GuidHob extra_hob;
    std::string table_signature;
    std::optional<uint32_t> table_address;
    uint64_t settings_address = 0;
    std::map<uint64_t, uint8_t> settings_bytes;
    uint64_t image_offset = 0;
    std::vector<uint8_t> image_bytes;
    std::vector<uint64_t> setup_named;  // the Setup offsets this file names
    DriverCall call;
    std::string call_name;
    std::vector<std::string> call_arguments;  // the arguments the item names
    // The message a Finish hook returns when it has to be made up, and the
    // key below the object it names ("bytes.300"; empty: the object).
    std::string problem;
    std::string problem_key;
};

struct BoardKey {
    using SetNumber = void (*)(BoardTarget&, uint64_t);
    using SetBool = void (*)(BoardTarget&, bool);
    using SetText = void (*)(BoardTarget&, const std::string&);
    using SetBytes = void (*)(BoardTarget&, std::vector<uint8_t>);
    using SetGuid = void (*)(BoardTarget&, const kiv::efi::Guid&);
    using SetEntry = void (*)(BoardTarget&, uint64_t key, uint64_t value);
    using SetPair = void (*)(BoardTarget&, uint64_t first, uint64_t second, uint64_t value);
    using SetToken = void (*)(BoardTarget&, uint64_t number, BoardToken token);
    using Hook = void (*)(BoardTarget&);
    // After an object (or each item of a list) is read whole: the message of
    // what is wrong with it, or nullptr.
    using Finish = const char* (*)(BoardTarget&);

    // Dotted, from the top of the file; "*" stands for every item of a list
    // ("hobs.heap.*.size").
    const char* path;
    KeyShape shape;
    const char* what;  // one line: what the key means

    uint64_t max = 0;            // numbers, map values and list entries
    uint64_t key_max = 0;        // map keys (the second part of a PairMap key)
    uint64_t pair_max = 0;       // PairMap: the first part of a key
    uint64_t count = 0;          // NumberList: the number of entries
    NumberBound bound = {};      // Number: a further bound on the value
    NumberBound key_bound = {};  // ByteMap: a further bound on every key, once all are read
    bool nullable = false;       // null is allowed: none
    // ObjectList: an item may be a string, standing for its first key.
    bool shorthand = false;
    // String: the values it may take (null-terminated list), or null: any.
    const char* const* choices = nullptr;
    // Map keys as errors name them ("offset", "address", "\"BUS:ADDRESS\"").
    const char* key_name = nullptr;
    // The message for a list of the wrong form; for a key every object must
    // hold, the message when it is missing.
    const char* expected = nullptr;
    const char* missing = nullptr;

    SetNumber number = nullptr;  // Number, BitList (the set of bits)
    SetBool flag = nullptr;
    SetText text = nullptr;
    SetBytes bytes = nullptr;
    SetGuid guid = nullptr;
    SetEntry entry = nullptr;  // ByteMap, NumberMap, NumberList (index: value)
    SetPair pair = nullptr;
    SetToken token = nullptr;
    Hook on_null = nullptr;   // the value is null
    Hook on_enter = nullptr;  // before an object's keys, or before a list's items
    Hook on_item = nullptr;   // before each item of a list
    Finish on_finish = nullptr;

    // The last part of the path: the key as the file writes it.
    std::string_view Name() const;
    // The path of the key's parent ("" at the top); for a list's items it
    // ends in "*".
    std::string_view Parent() const;
};

// Every key, parents before their children and siblings in the order they
// are read (which decides what is read first, and so which of two errors
// is reported).
std::span<const BoardKey> BoardKeys();

// The forms a token's value can take as an object of one key ({"u8": 3});
// a plain number is stored at the width the driver reads the token with.
struct TokenForm {
    const char* key;
    TokenType type;
    KeyShape shape;  // Number (bounded by the type), String (UTF-16 text) or Hex
};
std::span<const TokenForm> TokenForms();
// The largest value a token of the type holds.
uint64_t TokenTypeMax(TokenType type);

}  // namespace sim
