// The dump format's reader, for host tools: a dump written by kivdump.efi
// on a board or by `kivsim report --dump-format`, taken back into data.
// The keys are format.h's, the same the writer uses.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "regmap/types.h"

namespace kiv::dump {

// A text that is not a dump this reader reads, with the file and the place
// in it ("kivdump.json: registers[3].value: ...").
class DumpError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct DumpRegister {
    regmap::Space space;
    uint32_t bus = 0;  // SMN only
    uint64_t address = 0;
    uint32_t width = 0;  // bits
    uint64_t value = 0;
};

struct DumpMmioAnswer {
    uint32_t block = 0;
    uint64_t status = 0;
    uint64_t base = 0;
};

struct DumpRecord {
    uint64_t address = 0;
    std::vector<uint8_t> bytes;  // kRecordSize of them
    uint32_t addressRegister = 0;
};

struct Dump {
    uint32_t version = 0;
    std::string tool;
    std::string vendor;
    uint64_t revision = 0;
    uint64_t uefiRevision = 0;
    bool loaded = false;
    std::optional<DumpRecord> record;
    std::vector<DumpMmioAnswer> mmio;
    std::vector<DumpRegister> registers;
};

// `origin` names the text in errors.
Dump DumpParse(std::string_view text, const std::string& origin);
Dump DumpLoad(const std::string& path);

}  // namespace kiv::dump
