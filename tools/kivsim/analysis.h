// What a boot on a board did, gathered from the simulated platform after
// the run: the data behind every kivsim report.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"

namespace kivsim {

struct FieldValue {
    std::string name;
    size_t offset;
    size_t width;
    std::vector<uint8_t> bytes;
    bool differs;  // from the default image
};

struct PostCodeEntry {
    uint64_t time_ns;
    uint32_t value;
    std::string context;
};

// One answer of KivMmioBaseProtocol's GetMmioBase, asked after the run.
struct MmioBaseAnswer {
    uint8_t block;
    uint64_t status;
    uint64_t base;
};

struct FlashOp {
    std::string kind;
    uint32_t offset;
    uint32_t length;
    uint64_t time_ns;
};

// One broken ordering rule of the hardware (sim/machine/rules.h).
struct RuleBreak {
    std::string rule;  // short name, "sata-write-locked"
    std::string text;
    std::string context;  // the phase or task
    uint64_t time_ns;
    uint64_t address;
    uint64_t value;
};

// Register spaces: "mem8", "mem16", "mem32", "mem64", "io8", "io16", "io32",
// "pci8", "pci16", "pci32", "smn", "bridge", "bridge0", "bridge2", "pm", "irq".
using RegisterMap = std::map<std::string, std::map<std::string, uint64_t>>;

struct Analysis {
    std::string board;
    std::string outcome;  // returned, halted, reset
    std::string reason;
    std::optional<uint64_t> status;
    std::string stage;
    std::vector<PostCodeEntry> post_codes;
    std::vector<std::string> messages;
    std::vector<std::pair<std::string, std::string>> protocols;  // guid, name
    // GetMmioBase for every block number and the first one past them, as
    // another driver would ask after the boot; empty without the protocol.
    std::vector<MmioBaseAnswer> mmio_base;
    uint64_t data_block_address = 0;
    std::vector<uint8_t> data_block;
    std::vector<FieldValue> fields;
    std::map<uint64_t, std::string> tokens;  // number -> final value, as text
    std::vector<sim::S3Entry> s3;
    std::vector<FlashOp> flash;
    RegisterMap registers;
    double stall_us = 0;
    double sim_time_us = 0;
    uint64_t accesses = 0;
    std::vector<sim::TraceEntry> strays;
    std::vector<RuleBreak> violations;  // the first Machine::kViolationsKept
    uint64_t violation_count = 0;       // all of them
    std::optional<std::pair<uint16_t, uint64_t>> reset;
    std::optional<uint32_t> halt;
    std::vector<std::string> notes;
};

Analysis Analyze(sim::BoardPlatform& platform, const sim::BootResult& result);

// Reads one register after the run: "SPACE:ADDRESS" (smn:BUS:ADDRESS).
// Returns the value, or sets `error` for a request it cannot serve.
std::optional<uint64_t> Peek(sim::BoardPlatform& platform, const std::string& request,
                             std::string* error);

std::string Hex(uint64_t value);
std::string HexBytes(const std::vector<uint8_t>& bytes);

}  // namespace kivsim
