/*
 * Rebuilds a platform as after a power cycle and replays the recorded boot script on it. The
 * constructor applies the board's power-on state, takes over the RAM and flash the boot left, and
 * only then starts observing accesses. Replay handles one script entry at a time, and the observer
 * files each access under the entry being run. Resume guards the way in: it builds the platform
 * only for a boot that returned.
 */
#include "board/s3_resume.h"

#include <fmt/format.h>

#include <cstring>

#include "uefi/s3_save_state.h"

namespace sim {
namespace {

namespace efi = kiv::efi;

// Bytes of an item of a boot-script width code: 0 8 bits, 1 16, 2 32, 3 64;
// 0 for the FIFO and fill widths, which this executor does not replay.
unsigned ItemBytes(uint64_t width) {
    return width <= 3 ? 1u << width : 0;
}

// An item that does not fit wholly in the data reads as 0: with 6 bytes of data and 4-byte items,
// item 0 is read and item 1 is 0.
uint64_t Item(const S3Entry& e, size_t index, unsigned bytes) {
    uint64_t value = 0;
    if ((index + 1) * bytes <= e.data.size()) std::memcpy(&value, &e.data[index * bytes], bytes);
    return value;
}

}  // namespace

// The board's values go in before the RAM and flash contents are carried over, so what the boot
// left has the last word. The observer holds this object's address, which is why the class cannot
// be copied.
ResumedPlatform::ResumedPlatform(const Board& board, const SimPlatform& booted)
    : machine(false), platform(machine, board.platform) {
    for (const auto& [msr, value] : board.msr)
        machine.SetMsr(msr, value);
    {
        const Machine::Inspection setting_up(machine);
        ApplyPowerOnValues(machine, platform, board.registers);
    }
    machine.KeepRamOf(booted.machine);
    platform.flash.KeepArrayOf(booted.platform.flash);
    machine.AddObserver(
        [this](const TraceEntry& e) {
            // Null outside Replay, so accesses made at other times are not recorded.
            if (accesses_ != nullptr) accesses_->push_back({entry_, e});
        },
        KindBit(AccessKind::IoRead) | KindBit(AccessKind::IoWrite) | KindBit(AccessKind::MemRead) |
            KindBit(AccessKind::MemWrite));
}

ResumeResult ResumedPlatform::Replay(const std::vector<S3Entry>& script) {
    ResumeResult out;
    MachineScope scope(machine);
    machine.SetContext("resume");
    accesses_ = &out.accesses;
    try {
        for (size_t i = 0; i < script.size(); ++i) {
            const S3Entry& e = script[i];
            // Set before the entry's first access, because the observer reads it to label what
            // follows.
            entry_ = i + 1;
            const unsigned bytes = ItemBytes(e.width);
            // Only records the reason; the continue after it is what passes over the count of
            // replayed entries.
            auto skip = [&](const std::string& why) {
                out.skipped.push_back(fmt::format("entry {}: {}", entry_, why));
            };
            if (bytes == 0) {
                skip(fmt::format("width code {} is not replayed", e.width));
                continue;
            }
            switch (e.opcode) {
                case efi::kBootScriptIoWrite: {
                    // Checks the whole run before the first write, so an entry is never half
                    // replayed for this reason. Two bytes at 0xFFFE end exactly at 0x10000 and
                    // pass; four bytes there do not.
                    if (e.address + e.count * bytes > 0x10000) {
                        skip(fmt::format("port 0x{:X} lies past the I/O space", e.address));
                        continue;
                    }
                    for (uint64_t k = 0; k < e.count; ++k) {
                        const uint64_t value = Item(e, k, bytes);
                        const auto port = static_cast<uint16_t>(e.address + k * bytes);
                        if (bytes <= 4) {
                            machine.IoWrite(port, bytes, value);
                        } else {
                            // No 64-bit port access: the low half, then the high.
                            machine.IoWrite(port, 4, value & 0xFFFFFFFF);
                            machine.IoWrite(static_cast<uint16_t>(port + 4), 4, value >> 32);
                        }
                    }
                    break;
                }
                case efi::kBootScriptMemReadWrite: {
                    // The mask selects the bits to keep: old 0xAB, mask 0xF0 and data 0x05 write
                    // 0xA5. One item is handled, whatever the count says, and the read is recorded
                    // as an access too.
                    const uint64_t old = machine.MemRead(e.address, bytes);
                    machine.MemWrite(e.address, bytes, (old & e.mask) | Item(e, 0, bytes));
                    break;
                }
                case efi::kBootScriptPciConfigWrite: {
                    const BootScriptPciAddress at = BootScriptPciAddress::Decode(e.address);
                    // The last byte must lie in the window as well as the first; otherwise the
                    // writes would land on memory beyond it.
                    if (!at.InWindowForm() ||
                        at.WindowOffset() + e.count * bytes > PciSpace::kWindowSize) {
                        skip(
                            fmt::format("PCI address 0x{:X} lies outside the configuration "
                                        "window",
                                        e.address));
                        continue;
                    }
                    const uint64_t base = PciSpace::kWindowBase + at.WindowOffset();
                    for (uint64_t k = 0; k < e.count; ++k)
                        machine.MemWrite(base + k * bytes, bytes, Item(e, k, bytes));
                    break;
                }
                default:
                    skip(fmt::format("opcode {} is not replayed", e.opcode));
                    continue;
            }
            // Reached only through a break from the switch, so skipped entries are not counted.
            ++out.entries;
        }
        // The replay is one task of the platform's: it is held to the rules
        // that must hold when a task ends.
        platform.TaskEnded();
    } catch (const RunStopped& stopped) {
        // The remaining entries are dropped, and the one that stopped the run is not counted,
        // although its accesses up to then are kept.
        out.outcome = stopped.outcome;
    }
    // The vector belongs to this call's result, so the observer must let go of it before the
    // result is returned.
    accesses_ = nullptr;
    return out;
}

// The caller may pass null for why; it is written only when no platform is returned.
std::unique_ptr<ResumedPlatform> Resume(const BoardPlatform& booted, const BootResult& result,
                                        std::string* why) {
    if (result.outcome.kind != OutcomeKind::Returned) {
        if (why != nullptr) {
            *why = fmt::format("the run had ended ({}); the platform never suspended",
                               result.outcome.reason);
        }
        return nullptr;
    }
    return std::make_unique<ResumedPlatform>(booted.board, *booted.sim);
}

}  // namespace sim
