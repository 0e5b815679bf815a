// SATA environment task: ports, options, pins, identity, routing and
// tuning of the SATA controller.
#include "hw/access.h"
#include "hw/host_bridge.h"
#include "hw/post_code.h"
#include "hw/processor.h"
#include "kiv/regs/acpi_mmio.h"
#include "kiv/regs/io_ports.h"
#include "kiv/regs/smn.h"
#include "tasks/sata/sata.h"
#include "tasks/tasks.h"

namespace kiv {
namespace {

struct TuningRow {
    uint32_t address;
    uint32_t value;
};

constexpr TuningRow SataTuningTable[2][6] = {
    {{.address = KIV_SATA_TUNING_5C8, .value = 0x00182600},
     {.address = KIV_SATA_TUNING_588, .value = 0x00002000},
     {.address = KIV_SATA_TUNING_548, .value = 0x000F1A00},
     {.address = KIV_SATA_TUNING_5CC, .value = 0x00212600},
     {.address = KIV_SATA_TUNING_58C, .value = 0x00002000},
     {.address = KIV_SATA_TUNING_54C, .value = 0x000A1A00}},
    {{.address = KIV_SATA_TUNING_5C8, .value = 0x00182600},
     {.address = KIV_SATA_TUNING_588, .value = 0x00002000},
     {.address = KIV_SATA_TUNING_548, .value = 0x000F1A00},
     {.address = KIV_SATA_TUNING_5CC, .value = 0xA6212602},
     {.address = KIV_SATA_TUNING_58C, .value = 0x00002000},
     {.address = KIV_SATA_TUNING_54C, .value = 0x000A1A00}},
};
constexpr uint32_t kTuningSkip = 0x00FFFFFF;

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

void PinSetup(KivDataBlock* block, uint32_t pin, uint8_t enable, uint8_t portField,
              uint8_t otherEnable, uint32_t groupRegister) {
    const uint32_t base = block->AcpiMmioBaseAddr;
    // Ports are 0 to 7 (the group register's field is three bits wide); a
    // larger value from the platform is taken in those three bits.
    const uint32_t port = portField & 7u;
    if (enable != 0) {
        MmioRmw(base + KIV_PIN_FUNCTION_OFFSET(pin), kWidth8, 0x00, 0x01);
        MmioRmw(base + KIV_PIN_CONTROL_OFFSET(pin), kWidth32, 0xFF0FFFFF, 0x00800000);
        Rmw(KIV_SATA_PIN_ROUTING, 0xFFFFFFEF, (0x100u << port) + 0x10);
        Rmw(groupRegister, 0xFFFF8FFF, port << 12);
    } else {
        MmioRmw(base + KIV_PIN_FUNCTION_OFFSET(pin), kWidth8, 0x00, 0x00);
        Rmw(KIV_SATA_PIN_ROUTING, ~(0x100u << port), 0);
        if (otherEnable == 0) Rmw(KIV_SATA_PIN_ROUTING, 0xFFFFFFEF, 0);
    }
}

void EnclosureMessageSend(KivDataBlock* block) {
    const uint32_t base = block->AcpiMmioBaseAddr;
    MmioRmw(base + KIV_PIN_FUNCTION_OFFSET(0x09), kWidth8, 0x00, 0x01);
    MmioRmw(base + KIV_PIN_FUNCTION_OFFSET(0x0A), kWidth8, 0x00, 0x02);
    MmioRmw(base + KIV_PIN_FUNCTION_OFFSET(0x17), kWidth8, 0x00, 0x01);
    MmioRmw(base + KIV_PIN_FUNCTION_OFFSET(0x28), kWidth8, 0x00, 0x01);
    MmioRmw(base + KIV_PIN_CONTROL_OFFSET(9), kWidth32, 0xFFEFFFFF, 0x00100000);
    Rmw(KIV_SATA_OPTIONS, 0xFFFFFFF7, 0x8);
    Rmw(KIV_SATA_OPTIONS_FC, 0xF7FFFFFF, 0x08000000);
    SmnRmw8(0, KIV_SATA_506, 0x00, 0x00);
    SmnRmw8(0, KIV_SATA_507, 0x00, 0x00);
    SmnRmw8(0, KIV_SATA_508, 0x00, 0x01);
    Rmw(KIV_SATA_50C, 0xFF7FFFFF, 0x00800000);
    Rmw(KIV_SATA_EM_CTL, ~KIV_SATA_EM_CTL_TM, KIV_SATA_EM_CTL_TM);
    // Bounded: a message that is never sent leaves the transmit bit set and
    // the task goes on to lock the registers.
    for (uint32_t poll = 0; poll < kSataEnclosurePolls; ++poll) {
        uint32_t control = 0;
        SmnRead(0, KIV_SATA_EM_CTL, &control);
        if ((control & KIV_SATA_EM_CTL_TM) == 0) break;
    }
}

void AhciIdentity(KivDataBlock* block) {
    Rmw(KIV_SATA_CLASS_CODE, 0, 0x00010601);
    Rmw(KIV_SATA_IDENTITY, 0xFFFF0000, block->SataClass == 5 ? 0x7904 : 0x7901);
    if (block->SataAhciSubsystemId != 0) Rmw(KIV_SATA_SUBSYSTEM, 0, block->SataAhciSubsystemId);
}

void RaidIdentity(KivDataBlock* block) {
    Rmw(KIV_SATA_CLASS_CODE, 0, 0x00010400);
    Rmw(KIV_SATA_IDENTITY, 0xFFFF0000, 0x7916);
    const uint32_t package = ProcessorPackageType();
    if (package == 2) {
        Rmw(KIV_SATA_PI, 0xFFFFFF00, 0x0C);
        Rmw(KIV_SATA_CAP, 0xFFFFFFE0, 1);
    }
    if (package == 7) Rmw(KIV_SATA_IDENTITY, 0xFFFF0000, 0x7917);
    SataPortPresenceUpdate(block);
    if (block->SataRaidSubsystemId != 0) Rmw(KIV_SATA_SUBSYSTEM, 0, block->SataRaidSubsystemId);
}

}  // namespace

void SataRegisterUnlock() {
    Rmw(KIV_SATA_CONTROL, ~KIV_SATA_CONTROL_UNLOCK, KIV_SATA_CONTROL_UNLOCK);
}
void SataRegisterLock() {
    Rmw(KIV_SATA_CONTROL, ~KIV_SATA_CONTROL_UNLOCK, 0);
}

// Flattened: the polling loop's port reads are made in place, with no call
// between two reads of the counter.
[[gnu::flatten]] void PmTimerStall(uint32_t microseconds) {
    uint16_t port = 0;
    MemRead(kWidth16, KIV_PM_TIMER_PORT, &port);
    if (port == 0) {
        for (uint32_t i = 0; i < microseconds / 2; ++i) {
            uint8_t ignored = 0;
            IoRead(kWidth8, kPortPostCode, &ignored);
        }
        return;
    }
    const uint32_t start = IoRead32(port);
    const uint64_t bound =
        uint64_t{microseconds} * kPmTimerStallReadsPerMicrosecond + kPmTimerStallReadMargin;
    for (uint64_t reads = 0; reads < bound; ++reads) {
        const uint32_t now = IoRead32(port);
        const uint32_t elapsed = now >= start ? now - start : now + (0xFFFFFFFF - start);
        if (elapsed * 28 / 100 > microseconds) return;
    }
}

void SataPortReset(uint8_t port) {
    Rmw(KIV_SATA_CONTROL, ~(0x10000u << port), 0);
    Rmw(KIV_SATA_PORT(port, KIV_AHCI_PX_SCTL), 0xFFFFFFF0, 1);
    PmTimerStall(1000);
    Rmw(KIV_SATA_PORT(port, KIV_AHCI_PX_SCTL), 0xFFFFFFF0, 0);
}

void SataPortPresenceUpdate(KivDataBlock* block) {
    if (block->SataDisableEmptyPorts != 0) {
        for (uint32_t p = 0; p < 8; ++p) {
            uint32_t status = 0;
            SmnRead(0, KIV_SATA_PORT(p, KIV_AHCI_PX_SSTS), &status);
            if ((status & 0xF) != 3 && ((block->SataKeepPortMask >> p) & 1) == 0) {
                Rmw(KIV_SATA_CONTROL, ~(0x10000u << p), 0x10000u << p);
                Rmw(KIV_SATA_PI, ~(1u << p), 0);
            }
        }
    }
    uint32_t implemented = 0;
    SmnRead(0, KIV_SATA_PI, &implemented);
    if ((implemented & 0xFF) == 0) Rmw(KIV_SATA_PI, 0xFFFFFF00, 1);
    SmnRead(0, KIV_SATA_PI, &implemented);
    const uint32_t count = static_cast<uint32_t>(__builtin_popcount(implemented & 0xFF));
    Rmw(KIV_SATA_CAP, 0xFFFFFFE0, count == 0 ? 0 : count - 1);
}

namespace {

// The packed masks and the speed map, from the per-port bytes.
void PortMasksPack(KivDataBlock* block) {
    block->SataKeepPortMask = PackBytes(block->SataKeepPort);
    block->SataPortDisableMask = PackBytes(block->SataPortDisable);
    block->SataPortExtraMask = PackBytes(block->SataPortExtra);
    uint16_t speeds = 0;
    for (uint32_t p = 0; p < KIV_SATA_PORTS; ++p)
        speeds = static_cast<uint16_t>(speeds | block->SataPortSpeed[p] << (2 * p));
    block->SataPortSpeedMap = speeds;
}

void EnabledPortsReset(const KivDataBlock* block) {
    for (uint8_t p = 0; p < KIV_SATA_PORTS; ++p) {
        if (((block->SataPortDisableMask >> p) & 1) == 0) SataPortReset(p);
    }
}

void OptionBitsSet(const KivDataBlock* block) {
    OptionBit(KIV_SATA_OPTIONS, 1u << 2, block->Sata0000Bit2);
    OptionBit(KIV_SATA_OPTIONS, 1u << 3, block->Sata0000Bit3);
    OptionBit(KIV_SATA_OPTIONS, 1u << 1, block->Sata0000Bit1);
    OptionBit(KIV_SATA_OPTIONS, 1u << 24, block->Sata0000Bit24);
}

void OptionsSet(const KivDataBlock* block) {
    constexpr uint32_t kFcBits = 1u << 1 | 1u << 10 | 1u << 11 | 1u << 19 | 1u << 26 | 1u << 27;
    uint32_t fcAnd = ~kFcBits;
    if (block->SataFCBit12Keep == 0) fcAnd &= ~(1u << 12);
    const uint32_t fcOr =
        Bit(block->SataFCBit1 != 0, 1u << 1) | Bit(block->SataFCBit10 != 0, 1u << 10) |
        Bit(block->SataFCBit11 != 0, 1u << 11) | Bit(block->SataFCBit19 != 0, 1u << 19) |
        Bit(block->SataFCBit26 != 0, 1u << 26) | Bit(block->SataFCBit27 != 0, 1u << 27);
    Rmw(KIV_SATA_OPTIONS_FC, fcAnd, fcOr);
    Rmw(KIV_SATA_KEEP_PORTS, 0x00FFFFFF, Bit(block->SataFCBit10 != 0, 0xFF000000));
    Rmw(KIV_SATA_CAP2, ~KIV_SATA_CAP2_BOH, Bit(block->SataBiosOsHandoff == 1, KIV_SATA_CAP2_BOH));
    Rmw(KIV_SATA_80C, 0xFF7FFFFF, 0xF000006A);
    Rmw(KIV_SATA_810, 0xFDFF3CFB, 0x0200C304);
    Rmw(KIV_SATA_814, 0xBFFFFE1F, 0x400001E0);
    Rmw(KIV_SATA_CONTROL, ~KIV_SATA_CONTROL_BIT13,
        Bit(block->Sata1800Bit13 != 0, KIV_SATA_CONTROL_BIT13));
    Rmw(KIV_SATA_IDENTITY_OPTIONS, ~KIV_SATA_IDENTITY_OPTIONS_BIT18,
        Bit(block->Sata440CBit18 != 0, KIV_SATA_IDENTITY_OPTIONS_BIT18));
    Rmw(KIV_SATA_CONTROL, 0xFF00FFFF,
        uint32_t{block->SataPortDisableMask} << KIV_SATA_CONTROL_PORT_DISABLE_SHIFT);
}

void KeepPortsSet(const KivDataBlock* block) {
    const uint32_t keep = block->SataKeepPortMask;
    if (keep != 0) {
        Rmw(KIV_SATA_KEEP_PORTS, ~keep, 0);
        Rmw(KIV_SATA_KEEP_PORTS, 0xFF00FFFF, keep << 16);
        Rmw(KIV_SATA_OPTIONS_FC, 0xFFEFFFFF, 0x00100000);
        Rmw(KIV_SATA_810, 0xDFFFFFFF, 0x20000000);
    } else {
        Rmw(KIV_SATA_KEEP_PORTS, 0xFF00FF00, 0);
        Rmw(KIV_SATA_810, 0xDFFFFFFF, 0);
    }
}

// The two SATA pins, 5 and 6, routed through port groups 0 and 1.
void PinsSetup(KivDataBlock* block) {
    PinSetup(block, 5, block->SataPin0Enable, block->SataPin0Port, block->SataPin1Enable,
             KIV_SATA_PORT_GROUP_WORD3(0));
    PinSetup(block, 6, block->SataPin1Enable, block->SataPin1Port, block->SataPin0Enable,
             KIV_SATA_PORT_GROUP_WORD3(1));
}

void PortGroupsNumber() {
    for (uint32_t i = 0; i < KIV_SATA_PORT_GROUPS; ++i)
        Rmw(KIV_SATA_PORT_GROUP_WORD3(i), 0xFFFFF8FF, i << 8);
}

void SlotBitsSet(const KivDataBlock* block) {
    if (block->SataSlotBits456 == 0) return;
    for (uint32_t shift = 4; shift <= 6; ++shift) {
        for (uint32_t i = 0; i < KIV_SATA_PORT_GROUPS; ++i)
            Rmw(KIV_SATA_PORT_GROUP_WORD2(i), ~(1u << shift), 1u << shift);
    }
}

// The ports' error and interrupt status, cleared.
void PortStatusClear() {
    for (uint32_t p = 0; p < KIV_SATA_PORTS; ++p) {
        Rmw(KIV_SATA_PORT(p, KIV_AHCI_PX_SERR), 0xFFFFFFFF, 0xFFFFFFFF);
        Rmw(KIV_SATA_PORT(p, KIV_AHCI_PX_IS), 0xFFFFFFFF, 0);
    }
}

// A port with speed limit 1 or 2 takes it in SPD while DET holds the port in
// reset for a millisecond.
void SpeedLimitsApply(const KivDataBlock* block) {
    const uint16_t speeds = block->SataPortSpeedMap;
    for (uint32_t p = 0; p < KIV_SATA_PORTS; ++p) {
        const uint32_t s = (speeds >> (2 * p)) & 3;
        if (s == 1 || s == 2) {
            Rmw(KIV_SATA_PORT(p, KIV_AHCI_PX_SCTL), ~KIV_AHCI_PX_SCTL_SPD, s << 4);
            Rmw(KIV_SATA_PORT(p, KIV_AHCI_PX_SCTL), 0xFFFFFFFF, 1);
        }
    }
    PmTimerStall(1000);
    for (uint32_t p = 0; p < KIV_SATA_PORTS; ++p) {
        const uint32_t s = (speeds >> (2 * p)) & 3;
        if (s == 1 || s == 2) Rmw(KIV_SATA_PORT(p, KIV_AHCI_PX_SCTL), 0xFFFFFFFE, 0);
    }
}

}  // namespace

void SataPortSetup(KivDataBlock* block) {
    PortMasksPack(block);
    EnabledPortsReset(block);
    OptionBitsSet(block);
    OptionsSet(block);
    KeepPortsSet(block);
    PinsSetup(block);
    PortGroupsNumber();
    SlotBitsSet(block);
    PortStatusClear();
    SpeedLimitsApply(block);
    if (block->SataEnclosureMessage != 0) EnclosureMessageSend(block);
}

void KivInitEnvSata(KivDataBlock* block) {
    PostCode(kPostEnvSata);
    if (block->SataEnable == 0) {
        Rmw(KIV_SATA_IDENTITY, ~KIV_SATA_IDENTITY_ENABLE, 0);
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

    const uint8_t index = KIV_IRQ_ROUTE_SATA;
    IoWrite(kWidth8, KIV_PORT_IRQ_INDEX, &index);
    uint8_t route = 0;
    IoRead(kWidth8, KIV_PORT_IRQ_DATA, &route);
    route = static_cast<uint8_t>((route & 0x0F) | (block->SataClass == 3 ? 0x50 : 0xF0));
    IoWrite(kWidth8, KIV_PORT_IRQ_DATA, &route);

    const uint32_t signature = ProcessorIdentify().signature;
    const TuningRow* rows = SataTuningTable[(signature & 0x00FF0FF0) == 0x00800F80 ? 1 : 0];
    for (uint32_t i = 0; i < 6; ++i) {
        if (rows[i].value != kTuningSkip) Rmw(rows[i].address, 0xFF000000, rows[i].value);
    }

    SataRegisterLock();
}

}  // namespace kiv
