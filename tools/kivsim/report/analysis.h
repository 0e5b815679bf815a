// What a boot on a board did, gathered from the simulated platform after
// the run: the data behind every kivsim report.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "recorder.h"
#include "registers.h"

namespace sim {
struct DataBlockField;
}  // namespace sim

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

// One broken ordering rule of the hardware (sim/machine/rules.h).
struct RuleBreak {
    std::string rule;  // short name, "sata-write-locked"
    std::string text;
    std::string context;  // the phase or task
    uint64_t time_ns;
    uint64_t address;
    uint64_t value;
};

struct FlashOp {
    std::string kind;
    uint32_t offset;
    uint32_t length;
    uint64_t time_ns;
};

// Why something did or did not happen, in plain words. `source` says who
// noticed: "board" (the board file has input without effect), "run" (kivsim,
// from what the driver did), "model" (a device model, of a wait or a
// request).
struct Note {
    std::string source;
    std::string text;
};

// A register the driver wrote, with its value after the run and the phases
// and tasks that wrote it.
struct RegisterValue {
    RegisterKey key;
    uint64_t value = 0;
    std::vector<std::string> contexts;  // as the trace stamped the writes
    std::vector<std::string> tasks;     // the tasks that made them
};

// One write of the sequence, the context as text.
struct WriteEntry {
    uint64_t time_ns = 0;
    std::string context;
    std::string task;  // the task that made it
    RegisterKey key;
    std::optional<uint64_t> old_value;
    uint64_t new_value = 0;
};

// An S3 boot-script entry as an engineer reads it.
struct S3View {
    std::string operation;  // "I/O write", "memory read-modify-write", "PCI configuration write"
    unsigned bits = 0;      // 0: a width code the boot script does not define
    std::optional<RegisterKey> key;  // the register the entry writes (its first, for a count)
    std::string target;              // "0xFED80288", "port 0xB2", "00:08.1 register 0x18"
    std::string action;              // "<- 0x00393900", "(value & 0x7FFFFFFF) | 0x00000000"
};

// A call another driver made after the boot (the board's `calls`), with the
// register writes it made, in order.
struct CallView {
    std::string text;     // "UsbPortDisable (socket 0, first_map 0x0, second_map 0xf)"
    std::string context;  // "call/1"
    bool made = false;
    std::string why;  // when not made
    uint64_t status = 0;
    std::optional<uint64_t> base;  // GetMmioBase's result
    std::vector<WriteEntry> writes;
};

// One access of the S3 resume replay (sim/board/s3_resume.h).
struct ResumeAccessView {
    size_t entry = 0;      // the script entry that made it, from 1
    bool write = false;    // a read otherwise
    bool io = false;       // a port; memory otherwise
    uint64_t address = 0;  // the port or physical address
    unsigned bits = 0;
    uint64_t value = 0;
    RegisterKey key;     // the register it reaches (pci for the configuration window)
    std::string target;  // "00:08.1 register 0x18" in the configuration window, else ""
    bool stray = false;  // it reached no device
};

// The S3 resume after the boot: the platform back at power-on with its
// RAM, the recorded script replayed.
struct ResumeView {
    bool made = false;
    std::string why;     // not made, or ended early, or entries skipped
    size_t entries = 0;  // entries replayed
    std::vector<ResumeAccessView> accesses;
    std::vector<sim::TraceEntry> strays;
    std::vector<RuleBreak> violations;  // the first Machine::kViolationsKept
    uint64_t violation_count = 0;
};

struct TokenView {
    std::string value;  // final value, as text
    std::string type;   // "u8", "bool", "pointer", ...
    bool read = false;
    bool written = false;
    bool from_board = false;  // the board sets it
};

struct Analysis {
    std::string board;
    std::string description;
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
    std::vector<CallView> calls;
    uint64_t data_block_address = 0;
    std::vector<uint8_t> data_block;
    std::vector<FieldValue> fields;
    std::map<uint64_t, TokenView> tokens;  // every token read or written
    std::vector<sim::S3Entry> s3;
    std::vector<S3View> s3_views;  // one per entry of s3
    std::vector<FlashOp> flash;
    std::vector<RegisterValue> registers;  // sorted by space, bus and address
    bool writes_kept = false;
    std::vector<WriteEntry> writes;  // in order, when kept
    double stall_us = 0;
    double sim_time_us = 0;
    uint64_t accesses = 0;
    std::vector<sim::TraceEntry> strays;
    std::vector<std::string> stray_contexts;  // one per stray
    std::vector<RuleBreak> violations;        // the first Machine::kViolationsKept
    uint64_t violation_count = 0;             // all of them
    std::optional<std::pair<uint16_t, uint64_t>> reset;
    std::optional<uint32_t> halt;
    std::vector<Note> notes;
    // The S3 resume, when asked for (report --resume, check).
    std::optional<ResumeView> resume;
};

// From a platform booted with its machine's trace on: the registers come
// from the trace (the values before each write are not known then).
Analysis Analyze(sim::BoardPlatform& platform, const sim::BootResult& result);
// From a platform the recorder watched during the boot.
Analysis Analyze(sim::BoardPlatform& platform, const sim::BootResult& result,
                 const Recorder& recorder);

// The same, GetMmioBase already asked (AskMmioBase).
Analysis Analyze(sim::BoardPlatform& platform, const sim::BootResult& result,
                 const Recorder& recorder, std::vector<MmioBaseAnswer> mmio_base);

// Pieces of the analysis, for kivsim explain, which compares boot after
// boot with one and builds only what differs.
// GetMmioBase for every block number and the first one past them, as
// another driver would ask after the boot (a stage of its own, "readout";
// asked once per boot); empty without the protocol.
std::vector<MmioBaseAnswer> AskMmioBase(sim::SimPlatform& s);
// The record KivInitProtocol hands out (kiv::kKivDataBlockSize bytes), or
// nullptr without the protocol.
const uint8_t* RecordBytes(const sim::SimPlatform& s);
// A field of the record.
FieldValue FieldOf(const sim::DataBlockField& field, const uint8_t* record);
// A token's final value as text; "0x0" for one the database does not hold.
std::string TokenValueText(const sim::Token* token);
// An S3 boot-script entry as an engineer reads it.
S3View S3ViewOf(const sim::S3Entry& e);
// An erase or program of the flash.
FlashOp FlashOpOf(const sim::FlashOperation& op);

// Takes the booted platform through an S3 resume and replays its script.
ResumeView ResumeOf(const sim::BoardPlatform& platform, const sim::BootResult& result);
// An access of the replay as the report prints it:
// "write  mem32 0xF8041018  0x00393900  00:08.1 register 0x18".
std::string ResumeAccessText(const ResumeAccessView& a);

// One register, token or flash byte read after the run.
struct PeekValue {
    std::string request;             // as given: "mem8:0xFED8060C"
    std::optional<RegisterKey> key;  // a register's
    uint64_t value = 0;
    std::string text;  // the value as the report prints it
    std::string name;  // what it is, or ""
};

// Reads one register after the run: "SPACE:ADDRESS" (smn:BUS:ADDRESS,
// token:NUMBER, flash8:OFFSET). Returns it, or sets `error` for a request it
// cannot serve: an unknown space, an address that is not a number or lies
// outside the space, a token the platform does not have.
std::optional<PeekValue> Peek(sim::BoardPlatform& platform, const std::string& request,
                              std::string* error);
// The spaces Peek reads, for messages.
std::string PeekSpaces();

std::string Hex(uint64_t value);
std::string HexBytes(const std::vector<uint8_t>& bytes);
// A status as its name and value: "EFI_SUCCESS (0x0)".
std::string StatusText(uint64_t status);

}  // namespace kivsim
