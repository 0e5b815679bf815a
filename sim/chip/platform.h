// The Kiv platform as the simulated machine models it: the register regions
// the driver programs, the PCI window with its host bridges, the diagnostic
// and configuration ports, and a processor answering CPUID and the P-state
// registers. Later device models hang off the same object.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "chip/acpi_tables.h"
#include "chip/ahci_model.h"
#include "chip/bridge_index_space.h"
#include "chip/diag_ports.h"
#include "chip/pci.h"
#include "chip/ports.h"
#include "chip/registers.h"
#include "chip/serial.h"
#include "chip/spi_nor.h"
#include "machine/machine.h"

namespace sim {

struct DieConfig {
    DieConfig(uint8_t die_in = 0, uint8_t bus_in = 0) : die(die_in), bus(bus_in) {}

    uint8_t die;  // answers at bus 0, device 0x18 + die, function 0
    uint8_t bus;  // the bus of its host bridge (register 0x84, bits 7..0)
    // The identity register (vendor and device) of the host bridge on the
    // die's bus; none: a die on a bus of its own reads as bus 0's bridge,
    // and die 0 on bus 0 leaves bus 0's identity as it is.
    std::optional<uint32_t> host_bridge_id;
    // Power-on values of SMN registers on the die's bus: address, value.
    std::map<uint32_t, uint32_t> smn;

    bool operator==(const DieConfig&) const = default;
};

// Bytes placed in the ROM image at a physical address in the top 16 MB.
struct RomPatch {
    uint32_t address;
    std::vector<uint8_t> bytes;
    bool settings_block = false;  // made by RomSettingsBlock

    bool operator==(const RomPatch&) const = default;
};

// A ROM settings block: signature 0x55AA55AA, read mode at 0x43, speed code
// at 0x44, the rest of its first 256 bytes erased.
RomPatch RomSettingsBlock(uint32_t address, uint8_t mode, uint8_t speed);

struct PlatformConfig {
    // Processor signature (CPUID 0x80000001 EAX).
    uint32_t cpu_signature = 0x00A70F52;
    // Package type: bits 31..28 of CPUID 0x80000001 EBX.
    uint32_t package_type = 0;
    // The dies of the package; each has a host bridge with an SMN pair.
    std::vector<DieConfig> dies = {{0, 0}};
    // Identity register (vendor and device) of bus 0 device 0 function 0.
    uint32_t host_bridge_id = 0x14501022;
    // P-state 0 register; enabled, frequency ID 0x50 and divisor 8 (2000 MHz).
    uint64_t pstate0 = uint64_t{1} << 63 | 8 << 8 | 0x50;
    uint64_t tsc_hz = 2000000000;
    uint16_t stop_bypass = 0;
    AcpiLayout acpi;
    FlashConfig flash;
    SataConfig sata;
    // The ACPI PM timer's I/O port, as the word at 0xFED80364 gives it
    // (0: none), and a timer that never advances.
    // Bit p: Ethernet port p is present (bit 28 of SMN 0x10234800 + 0x200 p).
    uint8_t xgbe_ports_present = 0x00;
    uint16_t pm_timer_port = 0x0808;
    bool pm_timer_dead = false;
    // Power-on contents of every register the models give no value of their
    // own (the pattern repeated); empty: zeros.
    std::vector<uint8_t> power_on_pattern;
    // What every byte of a PCI function that is not present reads: all ones
    // on a PCI bus; 0 where nothing decodes the configuration window at all
    // (an emulated machine whose window lies elsewhere).
    uint8_t pci_absent_reads = 0xFF;
    // The default ROM holds a settings block at 0xFFE20000 with read mode 5
    // and speed code 0.
    std::vector<RomPatch> rom = {RomSettingsBlock(0xFFE20000, 5, 0)};

    bool operator==(const PlatformConfig&) const = default;
};

class Platform {
  public:
    static constexpr uint64_t kAcpiMmioBase = 0xFED80000;
    static constexpr uint64_t kAcpiMmioSize = 0x2000;

    explicit Platform(Machine& machine, const PlatformConfig& config = {});

    // Adds to the machine's notes the waits of the run that ended by their
    // bound instead of by the hardware (a dead timer, a flash part that
    // never latches or never finishes).
    void NoteWaits();
    // A task of the driver has ended: records the rules that must hold
    // between tasks (machine/rules.h) that it left broken.
    void TaskEnded() { sata.TaskEnded(); }

    // Every model's state as it is now (registers, internal state machines,
    // records, the flash array), and put back on the same objects.
    struct Saved;
    std::shared_ptr<const Saved> Save() const;
    void Restore(const Saved& saved);

    Machine& machine;
    RegisterBlock& acpi_mmio;
    PciSpace& pci;
    DiagPorts& diag;
    LegacyConfigPorts& legacy_config;
    SerialPort& serial;
    RegisterBlock& peripheral_mmio;    // 0xFEDC0000-0xFEDC0FFF
    RegisterBlock& peripheral_blocks;  // 0xFEDC9000-0xFEDCFFFF
    IndexedPorts& pm_index;            // 0xCD6/0xCD7
    IndexedPorts& irq_route;           // 0xC00/0xC01
    AcpiPlacement acpi_tables;
    SpiFlash& flash;
    SpiController& spi;
    SataAhci& sata;
    PmTimer& pm_timer;
    InternalBridge& bridge;               // 0xCD8/0xCDC
    RegisterBlock& espi;                  // 0xFEDD5800
    RegisterBlock& debugger_port;         // 0x99CC, watched by an external debugger
    RegisterBlock& debugger_append_port;  // 0xFFED
    // 0xB2/0xB3, the software SMI command and status ports: they hold what
    // is written (the SMI a command write raises is not modelled).
    RegisterBlock& smi_command;
};

}  // namespace sim
