// The SATA controller's AHCI register set in SMN space on bus 0
// (0x03101000-0x03101FFF): port presence in PxSSTS from the board, PxIS and
// PxSERR cleared by writing ones, EM_CTL bit 8 (transmit) clearing itself
// after the message's transmit time, or never.
#pragma once

#include <cstdint>

#include "chip/pci.h"
#include "machine/machine.h"

namespace sim {

struct SataConfig {
    uint8_t ports_present = 0x01;  // bit p: a device on port p
    bool enclosure_never_sends = false;
    uint64_t enclosure_transmit_ns = 20000;
};

class SataAhci : public SmnRegion {
  public:
    static constexpr uint32_t kBase = 0x03101000;
    static constexpr uint32_t kSize = 0x1000;

    SataAhci(Machine& machine, PciSpace& pci, const SataConfig& config);
    uint32_t Read(uint32_t address, uint32_t held) override;
    uint32_t Write(uint32_t address, uint32_t held, uint32_t value) override;

    // Whether a message was still waiting to be sent when the registers were
    // locked (the driver's bounded wait ran out).
    bool EnclosureTimedOut() const { return enclosure_timed_out_; }
    void SetPortsPresent(uint8_t ports) { config_.ports_present = ports; }

  private:
    Machine& machine_;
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
// by the simulated clock, read at its I/O port. The machine's run keeps the
// stalls made on it: runs of consecutive timer reads.
struct TimerStall {
    uint64_t start_ns;
    uint64_t end_ns;
    uint32_t first_count;
    uint32_t last_count;
    uint32_t reads;
};

class PmTimer final : public Device {
  public:
    static constexpr uint64_t kHz = 3579545;
    PmTimer(Machine& machine, bool dead) : machine_(machine), dead_(dead) {}
    uint64_t Read(uint64_t offset, unsigned size) override;
    void Write(uint64_t, unsigned, uint64_t) override {}
    uint32_t CountAt(uint64_t ns) const;
    const std::vector<TimerStall>& Stalls() const { return stalls_; }
    uint64_t StallNs() const;

  private:
    // ns * kHz stays within 64 bits for about 85 simulated minutes.
    static constexpr uint64_t kShortCountNs = 5000000000000ull;
    [[gnu::noinline]] uint64_t ReadAnyhow(uint64_t offset, unsigned size);

    Machine& machine_;
    bool dead_;
    // The access count of the last read (none yet: no count is one past it).
    uint64_t last_access_ = ~uint64_t{0} - 1;
    std::vector<TimerStall> stalls_;
};

}  // namespace sim
