// `kivsim compare`: a board's dump (kivdump.efi) held against the simulated
// boot of the same board, by register name and record field.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis.h"
#include "kivdump/read.h"

namespace kivsim {

struct CompareEntry {
    enum class Verdict {
        Agrees,
        Differs,
        Missing,  // the dump lacks it
        Address,  // differs, but in an address in the firmware's memory
    };
    std::string section;  // "driver", "record", "mmio_base", "registers"
    std::string name;     // record field, "block 3", the register's qualified name
    std::string place;    // "offset 12, 1 byte", "mem32 0xFED80300"
    Verdict verdict = Verdict::Agrees;
    std::string dump;        // the dump's value, as text
    std::string simulation;  // what kivsim expects, as text
    // Registers only.
    kiv::regmap::Space space = kiv::regmap::Space::Mem;
    uint32_t bus = 0;
    uint64_t address = 0;
    uint32_t width = 0;
    // Record fields only.
    uint32_t offset = 0;
    uint32_t size = 0;
};

struct Comparison {
    std::string board;
    std::string dumpOrigin;
    kiv::dump::Dump dump;  // the board's
    bool all = false;
    std::vector<CompareEntry> entries;
    size_t registersInDump = 0;
    size_t registersCompared = 0;
    size_t unknownRegisters = 0;  // in the dump, not in this kivsim's map
    size_t Count(CompareEntry::Verdict verdict) const;
};

// `analysis` is the simulated boot (for the registers the driver wrote);
// `simulated` the dump kivdump's code made of it; `board` the board's dump.
// Registers the driver did not write are left out unless `all`.
Comparison CompareDump(const Analysis& analysis, const kiv::dump::Dump& simulated,
                       const kiv::dump::Dump& board, bool all);

// Every entry grouped by verdict, then the summary; `differences_only`: the
// summary first, then every group but those that agree.
std::string CompareText(const Comparison& c, bool differences_only = false);
nlohmann::ordered_json CompareJson(const Comparison& c);
const char* VerdictName(CompareEntry::Verdict verdict);

}  // namespace kivsim
