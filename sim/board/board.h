// A board: everything the simulated platform needs to stand in for one
// real platform, and the default board. A board file (JSON) is laid over
// the default board; see board_json.h.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/calls.h"
#include "firmware/boot.h"
#include "firmware/pcd_database.h"

namespace sim {

struct BoardToken {
    TokenType type = TokenType::U8;
    uint64_t value = 0;
    std::vector<uint8_t> bytes;  // Pointer tokens
};

// The hand-over record's signature, the ASCII bytes "HEAP".
inline constexpr uint32_t kHeapSignature = 0x50414548;

// A GUID HOB another driver of the earlier phase leaves: its GUID and data.
struct GuidHob {
    kiv::efi::Guid guid{};
    std::vector<uint8_t> data;
};

struct SetupVariable {
    uint64_t size = 439;
    uint8_t fill = 255;
    std::map<uint64_t, uint8_t> bytes;
};

struct ResetDataHob {
    // The HOB's GUID; none: the reset-data HOB's own. Another GUID (a
    // lookalike differing in one byte) stands for a HOB the driver must not
    // take for it.
    std::optional<kiv::efi::Guid> guid;
    uint8_t fill = 0;
    size_t data_size = 397 - 24;        // bytes after the GUID; less than 373: a short HOB
    std::map<uint64_t, uint8_t> bytes;  // by HOB byte, from the HOB's first byte (24 on is data)
};

struct HeapRecord {
    std::optional<kiv::efi::Guid> guid;   // the HOB's GUID; none: the heap HOB's own
    uint32_t signature = kHeapSignature;  // "HEAP"; another is passed over
    uint32_t handle = 0;
    uint8_t kind = 0;
    uint8_t import = 1;
    std::vector<uint8_t> contents;
    std::optional<uint32_t> size;  // the record's size field; default the contents' size
};

struct RegisterInit {
    std::map<uint64_t, uint64_t> mem8, mem16, mem32, io8, io32, pci8, pci32, bridge, pm, irq;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> smn;  // (bus, address)
};

struct Protocols {
    bool pcd = true;
    bool s3_save_state = true;
    bool debug_print = true;
    bool platform_hook = true;
    std::map<uint64_t, uint8_t> platform_hook_patch;  // data-block offset -> byte
};

struct Faults {
    std::optional<unsigned> fail_allocation;
    std::optional<kiv::efi::Guid> fail_install;
};

struct Board {
    std::string name = "default";
    std::string description;
    uint32_t system_table_revision = kiv::efi::kRevision2_70;
    PlatformConfig platform;
    std::map<uint32_t, uint64_t> msr;
    std::map<uint64_t, BoardToken> tokens;
    std::optional<SetupVariable> setup;
    std::optional<ResetDataHob> reset_data;
    std::optional<std::array<uint64_t, 8>> mmio_base;
    std::vector<HeapRecord> heap;
    // Further GUID HOBs, laid into the list first and in this order, before
    // the reset-data, MMIO-base and heap HOBs.
    std::vector<GuidHob> extra_hobs;
    RegisterInit registers;
    Protocols protocols;
    BootOptions events;
    Faults faults;
    // The calls other drivers make after the boot, in order.
    std::vector<DriverCall> calls;
    // What the reader noticed: input that is legal but has no effect (a
    // Setup byte of the board below that a smaller size leaves out), in
    // the order it was read.
    std::vector<std::string> notes;
};

// The default board: a plausible platform on which every task does its
// main work (see docs/kivsim.md). It is boards/default.json, which the
// build embeds, and nothing else: the file gives a value to every token the
// driver reads and the bytes of the reset-data HOB.
Board DefaultBoard();
// The text of boards/default.json as the build embedded it.
std::string_view DefaultBoardText();

// How the driver reads a token (its width, or a pointer), or none for a
// token the driver does not read.
std::optional<TokenType> DriverTokenRead(uint64_t token);
// The width the driver reads a token with, for a plain number in a board
// file; tokens the driver does not read are stored as 64-bit values.
TokenType DriverTokenType(uint64_t token);

// A power-on register value the platform cannot take, named by its space
// ("mem32", "io8", "pci8", ...) and address.
struct PowerOnError {
    std::string space;
    uint64_t address;
    std::string message;
    // The key below `registers` as a board file writes it, where it is not
    // SPACE.ADDRESS ("smn.5:0x10").
    std::string key = {};
};
// Writes the board's power-on register values into the platform: no device
// or RAM answering at an address, a value that runs past the end of its
// device, a PCI address beyond the window, an SMN value on a bus with no
// host bridge and a write that ends the run (a reset port) are a
// PowerOnError.
void ApplyPowerOnValues(Machine& machine, Platform& platform, const RegisterInit& registers);

// Why the simulated platform cannot be built as the board describes it:
// the key and the message, or none when it can. Builds a scratch platform
// (no firmware) and applies the power-on values to it.
struct PlatformProblem {
    std::string key;
    std::string message;
};
std::optional<PlatformProblem> CheckPlatform(const Board& board);

// A simulated platform set up as the board describes, ready to boot.
struct BoardPlatform {
    explicit BoardPlatform(Board board, PlatformOptions options = {});
    // Puts the platform back as the board describes it, as at power-on: the
    // machine, chips and firmware are put back as they were when built, before
    // any board's values, and the board's values are applied again. A board
    // whose platform differs from the one built (`board.platform`, the system
    // table's revision, the options) gets a new platform instead.
    void Reset();
    // Boots the driver, then makes the board's calls.
    BootResult Boot();

    Board board;
    PlatformOptions options;
    // The board's calls as the last boot made them.
    std::vector<CallResult> calls;
    std::unique_ptr<SimPlatform> sim;
    std::unique_ptr<PlatformHook> hook;

  private:
    void Build();
    // Lays the board's values over a bare platform.
    void ApplyBoard();
    bool BuiltAsBoardDescribes() const;

    // The bare platform as built, and what it was built from.
    std::shared_ptr<const SimPlatform::Saved> bare_;
    PlatformConfig bare_config_;
    uint32_t bare_revision_ = 0;
    bool bare_trace_ = false;
    AccessKinds bare_sink_kinds_ = 0;
};

}  // namespace sim
