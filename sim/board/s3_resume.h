// An S3 resume of a booted board. The platform comes back as at power-on,
// as the board describes it (a new machine, chips and processor state),
// with the RAM and the flash array the boot left; then the S3 boot script
// the boot recorded runs as a PI boot-script executor runs it (PI 1.8,
// volume 5, the S3 resume boot script): entries in order, an I/O write
// item by item, a memory read-modify-write as a read and a write of
// (old & mask) | data, a PCI configuration write through the configuration
// window at the offset its boot-script PCI address names. The accesses go
// through the machine as the driver's do, so strays and broken hardware
// rules are recorded as in a boot; they carry the context "resume".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"

namespace sim {

// One access of the replay, as the machine saw it.
struct ResumeAccess {
    size_t entry = 0;  // the script entry that made it, from 1
    TraceEntry access;
};

struct ResumeResult {
    size_t entries = 0;  // entries replayed
    std::vector<ResumeAccess> accesses;
    // Entries the executor could not replay (a width code or opcode it does
    // not know, a port past 0xFFFF, a PCI address the window cannot reach),
    // each with its number and why.
    std::vector<std::string> skipped;
    // Running: the script ran to its end; otherwise how an access ended
    // the replay (a reset port).
    Outcome outcome;
};

// The platform after the power cycle of a suspend to RAM. It maps the
// booted platform's pool arena (Machine::KeepRamOf), so it must not outlive
// the booted platform.
class ResumedPlatform {
  public:
    ResumedPlatform(const Board& board, const SimPlatform& booted);
    ResumedPlatform(const ResumedPlatform&) = delete;
    ResumedPlatform& operator=(const ResumedPlatform&) = delete;

    // Runs the script once.
    ResumeResult Replay(const std::vector<S3Entry>& script);

    Machine machine;
    Platform platform;

  private:
    size_t entry_ = 0;
    std::vector<ResumeAccess>* accesses_ = nullptr;
};

// Resumes a board whose boot (and calls) ran: none when the run had ended
// (a halt or a reset: the platform never reached a sleep state), with
// `why` saying so.
std::unique_ptr<ResumedPlatform> Resume(const BoardPlatform& booted, const BootResult& result,
                                        std::string* why);

}  // namespace sim
