// Host-side lookups over the register map: kivsim's space names and register
// keys, register names with their instance numbers, the description of an
// address that has no row of its own (its block and the tasks that write
// there), and a register's fields with the record fields that feed them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "regmap/regmap.h"

namespace kiv::regmap {

// A kivsim space name taken apart: "mem32" is Space::Mem at 32 bits, "smn"
// is Space::Smn at its only width, 32 bits.
struct Access {
    Space space;
    uint32_t bits;
};
std::optional<Access> ParseSpace(std::string_view name);
// kivsim's name of a space at an access width ("mem32", "smn").
std::string SpaceName(Space space, uint32_t bits);
// The space's name without a width ("mem", "smn").
std::string_view SpaceBaseName(Space space);

// A register as kivsim keys it: "0xFED80300" in mem32, "0:0x3101000"
// (bus:address) in smn.
struct Location {
    Access access;
    uint32_t bus = 0;
    uint64_t address = 0;
};
std::optional<Location> ParseLocation(std::string_view space, std::string_view key);

struct FieldInfo {
    uint32_t msb = 0;
    uint32_t lsb = 0;
    std::string name;
    // The configuration-record field that feeds the bits, or empty.
    std::string record;
    uint32_t recordOffset = 0;
    uint32_t recordSize = 0;
};

// What the map says about one access.
struct Description {
    // The register's name, or, for one without a name of its own, its block,
    // its place in the block and the tasks that write it.
    std::string name;
    // The name with its block, unique in the space ("LPC bridge 00:14.3:
    // Subsystem Vendor ID and Subsystem ID").
    std::string qualifiedName;
    bool named = false;
    const Row* row = nullptr;  // null: only a block knows the address
    uint32_t instance = 0;
    uint32_t offset = 0;  // byte of the access within the register
    uint32_t width = 0;   // bits: the register's; the access's without a row
    const Block* block = nullptr;
    std::string blockName;
    std::vector<std::string> writers;
    // Without a row: Never (only registers with a row are read).
    ReadMode read = ReadMode::Never;
    std::string pair;  // for ReadMode::IndexData, the pair to read through
    std::string note;
    std::vector<FieldInfo> fields;  // of this instance, lowest bits first
};

// Null when no row and no block holds the address.
std::optional<Description> Describe(Space space, uint64_t address, uint32_t bits);
std::optional<Description> Describe(const Location& location);
// From kivsim's space name and key; null as well for a key that is not one.
std::optional<Description> Describe(std::string_view space, std::string_view key);

// A row's name for an instance ('#' is the instance number), or its generic
// name ('#' is 'x': "PxSCTL"). Empty for a row without a name.
std::string RowName(const Row& row, uint32_t instance);
std::string RowName(const Row& row);
std::string RecordName(const RecordRef& record, uint32_t instance);
// The name of the task among `writers` that made a write the trace stamped
// with `context` (see WritingTask in regmap.h), or null.
std::optional<std::string> WritingTaskName(TaskSet writers, const std::string& context);
// The names of the tasks in the set, in the map's task order.
std::vector<std::string> TaskNames(TaskSet tasks);
std::string_view ReadModeName(ReadMode mode);  // "plain", "index-data", "never"

}  // namespace kiv::regmap
