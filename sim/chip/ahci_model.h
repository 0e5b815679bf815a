// The SATA controller's AHCI register set in SMN space on bus 0
// (0x03101000-0x03101FFF): port presence in PxSSTS from the board, PxIS and
// PxSERR cleared by writing ones, EM_CTL bit 8 (transmit) clearing itself
// after the message's transmit time, or never. The controller's registers
// (its option registers from 0x03100000 and the AHCI set) take writes only
// while the write unlock, bit 0 of 0x03101800, is set; a write while it is
// clear, and a task that ends with the unlock it set still set, are
// recorded as broken rules.
#pragma once

#include <cstdint>

#include "chip/pci.h"
#include "machine/machine.h"

namespace sim {

struct SataConfig {
    uint8_t ports_present = 0x01;  // bit p: a device on port p
    bool enclosure_never_sends = false;
    uint64_t enclosure_transmit_ns = 20000;

    bool operator==(const SataConfig&) const = default;
};

class SataAhci : public SmnRegion {
  public:
    static constexpr uint32_t kBase = 0x03101000;
    static constexpr uint32_t kSize = 0x1000;
    // The controller's option registers below the AHCI set.
    static constexpr uint32_t kOptionsBase = 0x03100000;
    static constexpr uint32_t kControl = 0x03101800;

    SataAhci(Machine& machine, PciSpace& pci, const SataConfig& config);
    uint32_t Read(uint32_t address, uint32_t held) override;
    uint32_t Write(uint32_t address, uint32_t held, uint32_t value) override;

    // Whether a message was still waiting to be sent when the registers were
    // locked (the driver's bounded wait ran out).
    bool EnclosureTimedOut() const { return enclosure_timed_out_; }
    void SetPortsPresent(uint8_t ports) { config_.ports_present = ports; }
    // A task has ended: the write unlock it set must be clear again.
    void TaskEnded();

  private:
    Machine& machine_;
    PciSpace& pci_;
    bool unlocked_by_driver_ = false;
    SataConfig config_;
    uint64_t transmit_done_ns_ = 0;
    bool transmitting_ = false;
    bool enclosure_timed_out_ = false;
};

// Owns the AHCI model on the machine.
struct SataAhciDevice : Device {
    SataAhciDevice(Machine& machine, PciSpace& pci, const SataConfig& config)
        : sata(machine, pci, config) {}
    uint64_t Read(uint64_t, unsigned) override { return 0; }
    void Write(uint64_t, unsigned, uint64_t) override {}
    SataAhci sata;
};

// The ACPI power-management timer: a 32-bit counter at 3.579545 MHz driven
// by the simulated clock, read at its I/O port. The machine reads its
// counter itself (see ClockCounter); this device serves the other widths.
// The counter keeps the stalls made on it: runs of consecutive reads.
class PmTimer final : public Device {
  public:
    static constexpr uint64_t kHz = ClockCounter::kHz;
    PmTimer(Machine& machine, bool dead) : machine_(machine), counter_(dead) {}
    uint64_t Read(uint64_t offset, unsigned size) override;
    void Write(uint64_t, unsigned, uint64_t) override {}
    uint32_t CountAt(uint64_t ns) const { return counter_.CountAt(ns); }
    const std::vector<TimerStall>& Stalls() const {
        machine_.SettleClockCounter();
        return counter_.Stalls();
    }
    uint64_t StallNs() const;
    ClockCounter& Counter() { return counter_; }

  private:
    Machine& machine_;
    ClockCounter counter_;
};

}  // namespace sim
