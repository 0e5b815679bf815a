// SATA controller helpers shared by the environment and late tasks. The
// controller's registers (kiv/regs/smn.h) are reached through SMN on bus 0.
#pragma once

#include <stdint.h>

#include "kiv/data_block.h"
#include "kiv/regs/smn.h"

namespace kiv {

void SataRegisterUnlock();
void SataRegisterLock();
// Drops ports without a device (unless kept) when asked to, keeps at least
// port 0 implemented and sets CAP's port count from PI.
void SataPortPresenceUpdate(KivDataBlock* block);
void SataPortReset(uint8_t port);
void SataPortSetup(KivDataBlock* block);

// Waits t microseconds on the ACPI power-management timer (3.579545 MHz),
// whose I/O port the word KIV_PM_TIMER_PORT names; without a port, t / 2
// reads of the POST code port. A timer that never advances ends the wait after
// kPmTimerStallReadsPerMicrosecond reads per microsecond (plus a margin):
// no working port answers a read in less than 1/16 µs, so a working timer
// always reaches the time first.
void PmTimerStall(uint32_t microseconds);
inline constexpr uint32_t kPmTimerStallReadsPerMicrosecond = 16;
inline constexpr uint32_t kPmTimerStallReadMargin = 1024;

// The wait for an enclosure-management message to be sent: each read is
// two configuration accesses (about 1 µs on hardware, 0.2 µs simulated), so
// the bound is about 100 ms on hardware; a message takes microseconds.
inline constexpr uint32_t kSataEnclosurePolls = 100000;

}  // namespace kiv
