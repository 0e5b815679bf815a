// SATA environment task: ports, options, pins, identity, routing and
// tuning of the SATA controller.
#include "hw/access.h"
#include "hw/host_bridge.h"
#include "hw/post_code.h"
#include "hw/processor.h"
#include "tasks/sata/sata.h"
#include "tasks/tasks.h"

namespace kiv {
namespace {

struct TuningRow {
    uint32_t address;
    uint32_t value;
};

// The two sets differ only in the row for 0x1240B5CC; KivInitEnvSata chooses between them by
// processor signature.
constexpr TuningRow SataTuningTable[2][6] = {
    {{0x1240B5C8, 0x00182600},
     {0x1240B588, 0x00002000},
     {0x1240B548, 0x000F1A00},
     {0x1240B5CC, 0x00212600},
     {0x1240B58C, 0x00002000},
     {0x1240B54C, 0x000A1A00}},
    {{0x1240B5C8, 0x00182600},
     {0x1240B588, 0x00002000},
     {0x1240B548, 0x000F1A00},
     {0x1240B5CC, 0xA6212602},
     {0x1240B58C, 0x00002000},
     {0x1240B54C, 0x000A1A00}},
};
constexpr uint32_t kTuningSkip = 0x00FFFFFF;

constexpr uint32_t kSataIdentity = 0x10234400;
constexpr uint32_t kSataIdentityOptions = 0x1023440C;
constexpr uint32_t kSataClassCode = 0x10234434;
constexpr uint32_t kSataSubsystem = 0x1024204C;
constexpr uint32_t kSataOptions0000 = 0x03100000;
constexpr uint32_t kSataPinRouting = 0x031010F4;
constexpr uint32_t kSataKeepPorts = 0x031010F8;
constexpr uint32_t kSataOptionsFC = 0x031010FC;
constexpr uint32_t kSataCap2 = 0x03101024;

uint32_t Bit(bool on, uint32_t bit) {
    return on ? bit : 0;
}

void Rmw(uint32_t address, uint32_t andMask, uint32_t orMask) {
    SmnRmw(0, address, andMask, orMask);
}

// One option bit: cleared, then set when the field is nonzero.
void OptionBit(uint32_t address, uint32_t bit, uint8_t field) {
    Rmw(address, ~bit, field != 0 ? bit : 0);
}

// Byte p becomes bit p, so {1, 0, 0, 1, 0, 0, 0, 0} gives 0x09. Entries are expected to be 0 or 1,
// since a larger one would reach into the bits of later ports.
uint8_t PackBytes(const uint8_t bytes[8]) {
    uint8_t mask = 0;
    for (uint32_t p = 0; p < 8; ++p)
        mask = static_cast<uint8_t>(mask | bytes[p] << p);
    return mask;
}

// Switches one pin on or off and ties it to a port; port 2 sets 0x410 in the routing register and
// 0x2000 in the group register. Bit 4 of the routing register is shared by both pins, so it is
// cleared only when this pin and the other are both disabled.
void PinSetup(KivDataBlock* block, uint32_t pinByte, uint32_t control, uint8_t enable,
              uint8_t portField, uint8_t otherEnable, uint32_t groupRegister) {
    const uint32_t base = block->AcpiMmioBaseAddr;
    // Ports are 0 to 7 (the group register's field is three bits wide); a
    // larger value from the platform is taken in those three bits.
    const uint32_t port = portField & 7u;
    if (enable != 0) {
        MmioRmw(base + pinByte, kWidth8, 0x00, 0x01);
        MmioRmw(base + control, kWidth32, 0xFF0FFFFF, 0x00800000);
        Rmw(kSataPinRouting, 0xFFFFFFEF, (0x100u << port) + 0x10);
        Rmw(groupRegister, 0xFFFF8FFF, port << 12);
    } else {
        MmioRmw(base + pinByte, kWidth8, 0x00, 0x00);
        Rmw(kSataPinRouting, ~(0x100u << port), 0);
        if (otherEnable == 0) Rmw(kSataPinRouting, 0xFFFFFFEF, 0);
    }
}

// Pins, options and message bytes are prepared first, because setting bit 8 of the enclosure
// control register starts the transmission. The controller clears that bit when the message has
// gone out, which the poll waits for.
void EnclosureMessageSend(KivDataBlock* block) {
    const uint32_t base = block->AcpiMmioBaseAddr;
    MmioRmw(base + 0xD09, kWidth8, 0x00, 0x01);
    MmioRmw(base + 0xD0A, kWidth8, 0x00, 0x02);
    MmioRmw(base + 0xD17, kWidth8, 0x00, 0x01);
    MmioRmw(base + 0xD28, kWidth8, 0x00, 0x01);
    MmioRmw(base + 0x1524, kWidth32, 0xFFEFFFFF, 0x00100000);
    Rmw(kSataOptions0000, 0xFFFFFFF7, 0x8);
    Rmw(kSataOptionsFC, 0xF7FFFFFF, 0x08000000);
    SmnRmw8(0, 0x03101506, 0x00, 0x00);
    SmnRmw8(0, 0x03101507, 0x00, 0x00);
    SmnRmw8(0, 0x03101508, 0x00, 0x01);
    Rmw(0x0310150C, 0xFF7FFFFF, 0x00800000);
    Rmw(kSataEmCtl, 0xFFFFFEFF, 0x100);
    // Bounded: a message that is never sent leaves the transmit bit set and
    // the task goes on to lock the registers.
    for (uint32_t poll = 0; poll < kSataEnclosurePolls; ++poll) {
        uint32_t control = 0;
        SmnRead(0, kSataEmCtl, &control);
        if ((control & 0x100) == 0) break;
    }
}

void AhciIdentity(KivDataBlock* block) {
    Rmw(kSataClassCode, 0, 0x00010601);
    Rmw(kSataIdentity, 0xFFFF0000, block->SataClass == 5 ? 0x7904 : 0x7901);
    if (block->SataAhciSubsystemId != 0) Rmw(kSataSubsystem, 0, block->SataAhciSubsystemId);
}

// Package type 2 is narrowed to ports 2 and 3 (0x0C), and type 7 gets its own device ID.
// SataPortPresenceUpdate has to come after the narrowing, since it works out the final port count
// from that register.
void RaidIdentity(KivDataBlock* block) {
    Rmw(kSataClassCode, 0, 0x00010400);
    Rmw(kSataIdentity, 0xFFFF0000, 0x7916);
    const uint32_t package = ProcessorPackageType();
    if (package == 2) {
        Rmw(kSataPi, 0xFFFFFF00, 0x0C);
        Rmw(kSataCap, 0xFFFFFFE0, 1);
    }
    if (package == 7) Rmw(kSataIdentity, 0xFFFF0000, 0x7917);
    SataPortPresenceUpdate(block);
    if (block->SataRaidSubsystemId != 0) Rmw(kSataSubsystem, 0, block->SataRaidSubsystemId);
}

}  // namespace

void SataRegisterUnlock() {
    Rmw(kSataControl, 0xFFFFFFFE, 1);
}
void SataRegisterLock() {
    Rmw(kSataControl, 0xFFFFFFFE, 0);
}

void PmTimerStall(uint32_t microseconds) {
    uint16_t port = 0;
    MemRead(kWidth16, 0xFED80364, &port);
    if (port == 0) {
        for (uint32_t i = 0; i < microseconds / 2; ++i) {
            uint8_t ignored = 0;
            IoRead(kWidth8, 0x80, &ignored);
        }
        return;
    }
    uint32_t start = 0;
    IoRead(kWidth32, port, &start);
    // A wait of 1000 microseconds ends after at most 1000 * 16 + 1024 = 17024 reads; 64 bits keep
    // the product from overflowing.
    const uint64_t bound =
        uint64_t{microseconds} * kPmTimerStallReadsPerMicrosecond + kPmTimerStallReadMargin;
    for (uint64_t reads = 0; reads < bound; ++reads) {
        uint32_t now = 0;
        IoRead(kWidth32, port, &now);
        // Allows for one wrap of a 32-bit counter: 0xFFFFFFF0 to 0x10 counts as 31 ticks.
        const uint32_t elapsed = now >= start ? now - start : now + (0xFFFFFFFF - start);
        // A tick lasts about 0.28 microseconds, so whole-number arithmetic is enough; a wait of
        // 1000 ends at 3575 ticks.
        if (elapsed * 28 / 100 > microseconds) return;
    }
}

// Clears the port's disable bit, then holds DET in PxSCTL at 1 for the stall and returns it to 0,
// the AHCI way to reset a link.
void SataPortReset(uint8_t port) {
    Rmw(kSataControl, ~(0x10000u << port), 0);
    Rmw(SataPortRegister(port, kPxSCTL), 0xFFFFFFF0, 1);
    PmTimerStall(1000);
    Rmw(SataPortRegister(port, kPxSCTL), 0xFFFFFFF0, 0);
}

void SataPortPresenceUpdate(KivDataBlock* block) {
    if (block->SataDisableEmptyPorts != 0) {
        for (uint32_t p = 0; p < 8; ++p) {
            uint32_t status = 0;
            SmnRead(0, SataPortRegister(p, kPxSSTS), &status);
            // A DET of 3 means a device is present and its link is up. A port short of that is
            // disabled and dropped from PI, unless SataPortSetup packed a keep bit for it.
            if ((status & 0xF) != 3 && ((block->SataKeepPortMask >> p) & 1) == 0) {
                Rmw(kSataControl, ~(0x10000u << p), 0x10000u << p);
                Rmw(kSataPi, ~(1u << p), 0);
            }
        }
    }
    uint32_t implemented = 0;
    SmnRead(0, kSataPi, &implemented);
    if ((implemented & 0xFF) == 0) Rmw(kSataPi, 0xFFFFFF00, 1);
    SmnRead(0, kSataPi, &implemented);
    const uint32_t count = static_cast<uint32_t>(__builtin_popcount(implemented & 0xFF));
    // CAP holds the port count less one: a PI of 0x0C has two ports and gives 1.
    Rmw(kSataCap, 0xFFFFFFE0, count == 0 ? 0 : count - 1);
}

// Expects unlocked registers. The per-port fields are packed into masks first, because the later
// steps here and SataPortPresenceUpdate read the masks, not the fields.
void SataPortSetup(KivDataBlock* block) {
    // The packed masks.
    block->SataKeepPortMask = PackBytes(block->SataKeepPort);
    block->SataPortDisableMask = PackBytes(block->SataPortDisable);
    block->SataPortExtraMask = PackBytes(block->SataPortExtra);
    uint16_t speeds = 0;
    for (uint32_t p = 0; p < 8; ++p)
        speeds = static_cast<uint16_t>(speeds | block->SataPortSpeed[p] << (2 * p));
    block->SataPortSpeedMap = speeds;

    // Reset every enabled port.
    for (uint8_t p = 0; p < 8; ++p) {
        if (((block->SataPortDisableMask >> p) & 1) == 0) SataPortReset(p);
    }

    // Option bits of 0x03100000.
    OptionBit(kSataOptions0000, 1u << 2, block->Sata0000Bit2);
    OptionBit(kSataOptions0000, 1u << 3, block->Sata0000Bit3);
    OptionBit(kSataOptions0000, 1u << 1, block->Sata0000Bit1);
    OptionBit(kSataOptions0000, 1u << 24, block->Sata0000Bit24);

    // Options.
    constexpr uint32_t kFcBits = 1u << 1 | 1u << 10 | 1u << 11 | 1u << 19 | 1u << 26 | 1u << 27;
    // Clears the bits that fcOr may set, so a zero field turns its option off. Bit 12 is either
    // cleared or kept as found, not set.
    uint32_t fcAnd = ~kFcBits;
    if (block->SataFCBit12Keep == 0) fcAnd &= ~(1u << 12);
    const uint32_t fcOr =
        Bit(block->SataFCBit1 != 0, 1u << 1) | Bit(block->SataFCBit10 != 0, 1u << 10) |
        Bit(block->SataFCBit11 != 0, 1u << 11) | Bit(block->SataFCBit19 != 0, 1u << 19) |
        Bit(block->SataFCBit26 != 0, 1u << 26) | Bit(block->SataFCBit27 != 0, 1u << 27);
    Rmw(kSataOptionsFC, fcAnd, fcOr);
    Rmw(kSataKeepPorts, 0x00FFFFFF, Bit(block->SataFCBit10 != 0, 0xFF000000));
    Rmw(kSataCap2, 0xFFFFFFFE, Bit(block->SataBiosOsHandoff == 1, 1));
    Rmw(0x0310180C, 0xFF7FFFFF, 0xF000006A);
    Rmw(0x03101810, 0xFDFF3CFB, 0x0200C304);
    Rmw(0x03101814, 0xBFFFFE1F, 0x400001E0);
    Rmw(kSataControl, 0xFFFFDFFF, Bit(block->Sata1800Bit13 != 0, 0x2000));
    Rmw(kSataIdentityOptions, 0xFFFBFFFF, Bit(block->Sata440CBit18 != 0, 0x40000));
    // Replaces the whole disable field: a mask of 0x03 turns ports 0 and 1 off and the other six
    // on.
    Rmw(kSataControl, 0xFF00FFFF, uint32_t{block->SataPortDisableMask} << 16);

    // Keep-port bits.
    const uint32_t keep = block->SataKeepPortMask;
    // A mask of 0x05 clears bits 0 and 2 of the low byte and puts 0x05 into bits 23:16.
    if (keep != 0) {
        Rmw(kSataKeepPorts, ~keep, 0);
        Rmw(kSataKeepPorts, 0xFF00FFFF, keep << 16);
        Rmw(kSataOptionsFC, 0xFFEFFFFF, 0x00100000);
        Rmw(0x03101810, 0xDFFFFFFF, 0x20000000);
    } else {
        Rmw(kSataKeepPorts, 0xFF00FF00, 0);
        Rmw(0x03101810, 0xDFFFFFFF, 0);
    }

    // Pins 5 and 6.
    PinSetup(block, 0xD05, 0x1514, block->SataPin0Enable, block->SataPin0Port,
             block->SataPin1Enable, 0x0310188C);
    PinSetup(block, 0xD06, 0x1518, block->SataPin1Enable, block->SataPin1Port,
             block->SataPin0Enable, 0x031018AC);

    // Port-group numbers.
    for (uint32_t i = 0; i < 8; ++i)
        Rmw(0x0310188C + 32 * i, 0xFFFFF8FF, i << 8);

    // Slot bits, then clear the ports' error and interrupt status.
    if (block->SataSlotBits456 != 0) {
        for (uint32_t shift = 4; shift <= 6; ++shift) {
            for (uint32_t i = 0; i < 8; ++i)
                Rmw(0x03101888 + 32 * i, ~(1u << shift), 1u << shift);
        }
    }
    for (uint32_t p = 0; p < 8; ++p) {
        // Bits in both registers clear when 1 is written to them, so writing PxIS back unchanged
        // clears what was set. PxSERR goes first because some PxIS bits follow it.
        Rmw(SataPortRegister(p, kPxSERR), 0xFFFFFFFF, 0xFFFFFFFF);
        Rmw(SataPortRegister(p, kPxIS), 0xFFFFFFFF, 0);
    }

    // Speed limits.
    for (uint32_t p = 0; p < 8; ++p) {
        const uint32_t s = (speeds >> (2 * p)) & 3;
        // 1 and 2 cap the link at that SATA generation through bits 7:4; 0 and 3 set no limit. DET
        // then goes to 1 so that the link is negotiated again under the new limit.
        if (s == 1 || s == 2) {
            Rmw(SataPortRegister(p, kPxSCTL), 0xFFFFFF0F, s << 4);
            Rmw(SataPortRegister(p, kPxSCTL), 0xFFFFFFFF, 1);
        }
    }
    // One stall serves all limited ports together, instead of a millisecond for each.
    PmTimerStall(1000);
    for (uint32_t p = 0; p < 8; ++p) {
        const uint32_t s = (speeds >> (2 * p)) & 3;
        if (s == 1 || s == 2) Rmw(SataPortRegister(p, kPxSCTL), 0xFFFFFFFE, 0);
    }

    // Enclosure message.
    if (block->SataEnclosureMessage != 0) EnclosureMessageSend(block);
}

// Both early returns come before the unlock, so a return added after it would have to lock the
// registers itself. Port setup precedes the identity step because RaidIdentity uses the packed
// keep mask.
void KivInitEnvSata(KivDataBlock* block) {
    PostCode(kPostEnvSata);
    if (block->SataEnable == 0) {
        Rmw(kSataIdentity, 0xEFFFFFFF, 0);
        return;
    }
    if (!HostBridgeMatches()) return;
    SataRegisterUnlock();
    SataPortSetup(block);
    if (block->SataClass == 2 || block->SataClass == 5) {
        AhciIdentity(block);
    } else if (block->SataClass == 1) {
        RaidIdentity(block);
    }

    // The index selects what the data port then reads and writes. The low four bits are kept: 0x73
    // becomes 0x53 for class 3 and 0xF3 otherwise.
    const uint8_t index = 0x08;
    IoWrite(kWidth8, 0xC00, &index);
    uint8_t route = 0;
    IoRead(kWidth8, 0xC01, &route);
    route = static_cast<uint8_t>((route & 0x0F) | (block->SataClass == 3 ? 0x50 : 0xF0));
    IoWrite(kWidth8, 0xC01, &route);

    const uint32_t signature = ProcessorIdentify().signature;
    // The low four bits are masked off, so 0x00800F82 selects the second set just as 0x00800F80
    // does.
    const TuningRow* rows = SataTuningTable[(signature & 0x00FF0FF0) == 0x00800F80 ? 1 : 0];
    for (uint32_t i = 0; i < 6; ++i) {
        if (rows[i].value != kTuningSkip) Rmw(rows[i].address, 0xFF000000, rows[i].value);
    }

    SataRegisterLock();
}

}  // namespace kiv
