// SATA controller helpers shared by the environment and late tasks. The
// controller's registers are reached through SMN on bus 0.
#pragma once

#include <stdint.h>

#include "kiv/data_block.h"

namespace kiv {

void SataRegisterUnlock();
void SataRegisterLock();
// Drops ports without a device (unless kept) when asked to, keeps at least
// port 0 implemented and sets CAP's port count from PI.
void SataPortPresenceUpdate(KivDataBlock* block);
void SataPortReset(uint8_t port);
void SataPortSetup(KivDataBlock* block);

// Waits t microseconds on the ACPI power-management timer (3.579545 MHz),
// whose I/O port the word at 0xFED80364 names; without a port, t / 2 reads
// of port 0x80. A timer that never advances ends the wait after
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

inline constexpr uint32_t kSataAhciBase = 0x03101000;
inline constexpr uint32_t kSataCap = 0x03101000;
inline constexpr uint32_t kSataPi = 0x0310100C;
inline constexpr uint32_t kSataEmCtl = 0x03101020;
inline constexpr uint32_t kSataControl = 0x03101800;
constexpr uint32_t SataPortRegister(uint32_t port, uint32_t offset) {
    return 0x03101100 + 0x80 * port + offset;
}
inline constexpr uint32_t kPxIS = 0x10;
inline constexpr uint32_t kPxSSTS = 0x28;
inline constexpr uint32_t kPxSCTL = 0x2C;
inline constexpr uint32_t kPxSERR = 0x30;

}  // namespace kiv
