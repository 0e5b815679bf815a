/*
 * Models the SATA controller's registers and the reads of the power-management timer. The
 * controller's reads and writes receive the held value and return the one to use, checking on the
 * way that registers are written only while unlocked. Enclosure messages finish by simulated time,
 * which a later read or lock compares with a stored deadline.
 */
#include "chip/ahci_model.h"

#include <fmt/format.h>

namespace sim {
namespace {

constexpr uint32_t kEmCtl = 0x03101020;
constexpr uint32_t kWriteUnlock = 1;

// Splits an address into a port and a register offset, the ports lying 0x80 apart: 0x03101228 is
// 0x128 past the first, so port 2, offset 0x28. The port is stored for any address in the range,
// even when the offset differs and the result is false.
bool PortRegister(uint32_t address, uint32_t offset, uint32_t* port) {
    if (address < 0x03101100 || address >= 0x03101500) return false;
    const uint32_t rel = address - 0x03101100;
    *port = rel / 0x80;
    return rel % 0x80 == offset;
}

}  // namespace

SataAhci::SataAhci(Machine& machine, PciSpace& pci, const SataConfig& config)
    : machine_(machine), pci_(pci), config_(config) {
    pci.AddSmnRegion(0, kOptionsBase, kBase - kOptionsBase, this);
    pci.AddSmnRegion(0, kBase, kSize, this);
    pci.SetSmn(0, 0x03101000, 0x00000007);  // CAP: eight ports
    pci.SetSmn(0, 0x0310100C, 0x000000FF);  // PI: all eight implemented
}

uint32_t SataAhci::Read(uint32_t address, uint32_t held) {
    uint32_t port = 0;
    if (PortRegister(address, 0x28, &port)) {
        // PxSSTS: device present and link up at first generation, active.
        return ((config_.ports_present >> port) & 1) ? 0x113 : 0x000;
    }
    // Completion is noticed only when this register is read; no event fires at the deadline.
    if (address == kEmCtl && transmitting_ && !config_.enclosure_never_sends &&
        machine_.NowNs() >= transmit_done_ns_) {
        transmitting_ = false;
    }
    if (address == kEmCtl) return transmitting_ ? held | 0x100 : held & ~0x100u;
    return held;
}

void SataAhci::TaskEnded() {
    if (!unlocked_by_driver_) return;
    // Cleared before the check, so one unlock is reported at most once.
    unlocked_by_driver_ = false;
    const uint32_t control = pci_.Smn(0, kControl);
    if ((control & kWriteUnlock) != 0) machine_.Violate(Rule::SataUnlockLeftSet, kControl, control);
}

uint32_t SataAhci::Write(uint32_t address, uint32_t held, uint32_t value) {
    // The unlock itself is a write of the control register that sets bit 0
    // and changes nothing else; every other write needs the unlock set.
    if (address == kControl) {
        if ((held & kWriteUnlock) == 0) {
            // From a held 0x10 only 0x11 counts as the unlock; 0x13 would change another bit and
            // breaks the rule.
            if (value != (held | kWriteUnlock)) {
                machine_.Violate(Rule::SataWriteLocked, address, value);
            } else {
                unlocked_by_driver_ = true;
            }
        } else if ((value & kWriteUnlock) == 0) {
            unlocked_by_driver_ = false;
        }
    } else if ((pci_.Smn(0, kControl) & kWriteUnlock) == 0) {
        machine_.Violate(Rule::SataWriteLocked, address, value);
    }
    uint32_t port = 0;
    if (PortRegister(address, 0x10, &port) || PortRegister(address, 0x30, &port)) {
        // Held 0x0F written with 0x05 leaves 0x0A.
        return held & ~value;  // write one to clear
    }
    // Setting the bit again during a transmission does not move the deadline.
    if (address == kEmCtl && (value & 0x100) != 0 && !transmitting_) {
        transmitting_ = true;
        transmit_done_ns_ = machine_.NowNs() + config_.enclosure_transmit_ns;
    }
    // The time is compared here too, since a finished message stays marked as transmitting until
    // the register is read.
    if (address == kControl && (held & 1) != 0 && (value & 1) == 0 && transmitting_ &&
        (config_.enclosure_never_sends || machine_.NowNs() < transmit_done_ns_)) {
        enclosure_timed_out_ = true;
        machine_.Note("sata: registers locked with an enclosure message still waiting to be sent");
    }
    return value;
}

// Shifts the counter so that the byte at the offset comes first, then cuts it to the access size:
// 0x00123456 read at offset 1 with size 2 gives 0x1234. Sizes from 4 up take their own branch
// because shifting a 32-bit 1 by 32 is undefined.
uint64_t PmTimer::Read(uint64_t offset, unsigned size) {
    const uint64_t value =
        uint64_t{counter_.Read(machine_.NowNs(), machine_.AccessCount())} >> (8 * offset);
    return size >= 4 ? value & 0xFFFFFFFF : value & ((1u << (8 * size)) - 1);
}

uint64_t PmTimer::StallNs() const {
    uint64_t total = 0;
    for (const TimerStall& s : Stalls())
        total += s.end_ns - s.start_ns;
    return total;
}

}  // namespace sim
