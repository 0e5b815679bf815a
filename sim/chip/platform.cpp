/*
 * Builds the simulated board from device models owned by the machine, maps them to addresses and
 * ports, and seeds the registers a driver reads. The constructor creates a model before those that
 * refer to it, then fills in power-on patterns, then writes specific values so that they win. Save
 * copies the models' state into one snapshot, and Restore puts it back on the same objects, so
 * references between models and the machine's mappings stay good. NoteWaits turns records kept by
 * the timer and the flash part into notes.
 */
#include "chip/platform.h"

#include <fmt/format.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace sim {

void Platform::NoteWaits() {
    unsigned dead = 0;
    // A single read has equal first and last counts by nature, so only stalls of two or more reads
    // count: 5 reads from 100 to 100 are dead, 5 reads from 100 to 180 are not.
    for (const TimerStall& st : pm_timer.Stalls())
        dead += st.reads > 1 && st.first_count == st.last_count;
    if (dead != 0) {
        machine.Note(fmt::format(
            "pm-timer: {} stall(s) ended by their bound; the timer never advanced", dead));
    }
    if (flash.IgnoredEnables() != 0) {
        machine.Note(
            fmt::format("flash: write enable sent {} time(s) and never latched; the "
                        "commands that needed it were abandoned",
                        flash.IgnoredEnables()));
    }
    // An ordinary write that was polled also leaves busy reads behind, so the part must still be
    // busy now for the note to hold.
    if (flash.BusyReads() != 0 && flash.Busy()) {
        machine.Note(
            fmt::format("flash: a write never finished; {} status read(s) found the part "
                        "busy",
                        flash.BusyReads()));
    }
}

RomPatch RomSettingsBlock(uint32_t address, uint8_t mode, uint8_t speed) {
    std::vector<uint8_t> bytes(256, 0xFF);
    bytes[0] = 0xAA;
    bytes[1] = 0x55;
    bytes[2] = 0xAA;
    bytes[3] = 0x55;
    bytes[0x43] = mode;
    bytes[0x44] = speed;
    return RomPatch{address, bytes, true};
}

// Members are initialised in the order the class declares them, whatever the order here: pci must
// stay declared before legacy_config and sata, and acpi_mmio and flash before spi. Throws
// std::invalid_argument for ROM bytes outside the window or a die bus beyond the PCI one.
Platform::Platform(Machine& m, const PlatformConfig& config)
    : machine(m),
      acpi_mmio(m.Own<RegisterBlock>(kAcpiMmioSize)),
      pci(m.Own<PciSpace>(&m)),
      diag(m.Own<DiagPorts>(m)),
      legacy_config(m.Own<LegacyConfigPorts>(m, pci)),
      serial(m.Own<SerialPort>()),
      peripheral_mmio(m.Own<RegisterBlock>(0x1000)),
      peripheral_blocks(m.Own<RegisterBlock>(0x7000)),
      pm_index(m.Own<IndexedPorts>(&m, 0xCD6)),
      irq_route(m.Own<IndexedPorts>(&m, 0xC00)),
      flash(m.Own<SpiFlashDevice>(m, config.flash).flash),
      spi(m.Own<SpiController>(m, flash, &acpi_mmio)),
      sata(m.Own<SataAhciDevice>(m, pci, config.sata).sata),
      pm_timer(m.Own<PmTimer>(m, config.pm_timer_dead)),
      bridge(m.Own<InternalBridge>(&m)),
      espi(m.Own<RegisterBlock>(0x200)),
      debugger_port(m.Own<RegisterBlock>(4)),
      debugger_append_port(m.Own<RegisterBlock>(2)),
      smi_command(m.Own<RegisterBlock>(2)) {
    // Filled before specific values are written: a later fill would wipe out, for one, the timer
    // port stored at 0x364.
    if (!config.power_on_pattern.empty()) {
        const std::vector<uint8_t>& p = config.power_on_pattern;
        acpi_mmio.Fill(p);
        peripheral_mmio.Fill(p);
        peripheral_blocks.Fill(p);
        espi.Fill(p);
        smi_command.Fill(p);
        pm_index.Fill(p);
        irq_route.Fill(p);
        pci.SetPowerOn(p);
        uint32_t word = 0;
        // Byte i lands at bit 8 * i, with a short pattern repeated: {0x12, 0x34} gives 0x34123412.
        for (size_t i = 0; i < 4; ++i)
            word |= uint32_t{p[i % p.size()]} << (8 * i);
        bridge.SetPowerOn(word);
    }
    m.MapDevice(kAcpiMmioBase, kAcpiMmioSize, "acpi-mmio", &acpi_mmio);
    m.MapDevice(PciSpace::kWindowBase, PciSpace::kWindowSize, "pci-window", &pci, Reach::PciConfig);
    m.MapDevice(0xFEDC0000, 0x1000, "peripheral-mmio", &peripheral_mmio);
    m.MapDevice(0xFEDD5800, 0x200, "espi", &espi);
    m.MapDevice(SpiController::kBase, SpiController::kSize, "spi-controller", &spi);
    m.MapDevice(RomWindow::kBase, RomWindow::kSize, "rom", &m.Own<RomWindow>(flash));
    for (const RomPatch& patch : config.rom) {
        if (patch.address < RomWindow::kBase ||
            patch.address + uint64_t{patch.bytes.size()} > RomWindow::kBase + RomWindow::kSize) {
            throw std::invalid_argument("ROM bytes must lie in the top 16 MB below 4 GB");
        }
        // Place masks the offset to the part's size: 0xFFE20000 is window offset 0xE20000, and
        // byte 0x620000 of an 8-MB part.
        flash.Place(static_cast<uint32_t>(patch.address - RomWindow::kBase), patch.bytes.data(),
                    patch.bytes.size());
    }
    m.MapDevice(0xFEDC9000, 0x7000, "peripheral-blocks", &peripheral_blocks);
    m.MapRam(kLowMemoryBase, kLowMemorySize, "low-memory");
    m.MapRam(kAcpiAreaBase, kAcpiAreaSize, "acpi-tables");
    pci.SetAbsentReads(config.pci_absent_reads);
    pci.AddFunction(0, 0x14, 0);  // SMBus controller
    pci.AddFunction(0, 0x14, 3);  // LPC bridge
    pci.AddFunction(0, 0x14, 6);  // SD host controller
    for (uint32_t p = 0; p < 4; ++p) {
        // Bit p moves to bit 28 of port p's register: 0x05 marks the registers at 0x10234800 and
        // 0x10234C00.
        pci.SetSmn(0, 0x10234800 + 0x200 * p, ((config.xgbe_ports_present >> p) & 1) << 28);
    }
    pci.AddHostBridge(0);
    pci.ConfigWrite(0, 0, 0, 0, 4, config.host_bridge_id);
    for (const DieConfig& die : config.dies) {
        // Each bus takes 1 MB of the window (32 devices of 8 functions of 4 KB), so the shift by
        // 20 gives the number of buses; 63 is the last one accepted.
        if (die.bus >= PciSpace::kWindowSize >> 20) {
            throw std::invalid_argument("die bus " + std::to_string(die.bus) +
                                        " lies beyond the PCI configuration window (64 buses)");
        }
        pci.AddFunction(0, 0x18u + die.die, 0);
        pci.ConfigWrite(0, 0x18u + die.die, 0, 0, 4, 0x14601022);  // vendor 0x1022
        pci.ConfigWrite(0, 0x18u + die.die, 0, 0x84, 4, die.bus);
        pci.AddHostBridge(die.bus);
        if (die.host_bridge_id || die.bus != 0) {
            pci.ConfigWrite(die.bus, 0, 0, 0, 4,
                            die.host_bridge_id.value_or(config.host_bridge_id));
        }
        for (const auto& [address, value] : die.smn)
            pci.SetSmn(die.bus, address, value);
    }

    m.MapPorts(DiagPorts::kPostPort, 4, "post-code", &m.Own<DiagPorts::Window>(diag, false));
    m.MapPorts(DiagPorts::kMarkerPort, 2, "stop-marker", &m.Own<DiagPorts::Window>(diag, true));
    m.MapPorts(0xCF8, 8, "pci-config-ports", &legacy_config);
    m.MapPorts(SerialPort::kBase, 8, "serial", &serial);
    m.MapPorts(0xCD6, 2, "pm-index", &pm_index);
    m.MapPorts(0xCD8, 8, "internal-bridge", &bridge);
    // This register tells the timer's port, so it must agree with the mapping below; 0 leaves the
    // timer unmapped.
    acpi_mmio.Write(0x364, 2, config.pm_timer_port);
    if (config.pm_timer_port != 0) {
        m.MapPorts(config.pm_timer_port, 4, "pm-timer", &pm_timer, &pm_timer.Counter());
    }
    m.MapPorts(0xC00, 2, "irq-route", &irq_route);
    m.MapPorts(0x64, 1, "keyboard-controller", &m.Own<KeyboardControllerPort>(m));
    m.MapPorts(0x99CC, 4, "debugger-port", &debugger_port);
    m.MapPorts(0xFFED, 2, "debugger-append-port", &debugger_append_port);
    m.MapPorts(0xB2, 2, "smi-command", &smi_command);

    m.SetCpuid(0x80000001, {config.cpu_signature, config.package_type << 28, 0, 0});
    m.SetMsr(0xC001001F, 0);
    m.SetMsr(0xC0010063, 0);
    for (uint32_t i = 0; i < 8; ++i)
        m.SetMsr(0xC0010064 + i, i == 0 ? config.pstate0 : 0);
    m.SetMsr(0xC001100A, 0);
    m.SetTscHz(config.tsc_hz);
    m.SetStopBypass(config.stop_bypass);
    acpi_tables = InstallAcpiTables(m, config.acpi);
}

namespace {

// A model whose state is all values (and references to the objects around
// it, which stay where they are): its saved copy is the object itself, put
// back by making the object again from the copy, at the same address, so
// that no field can be left out.
template <typename T>
void PutBack(T& live, const T& saved) {
    // Destroying and remaking also works for models with reference members, such as PmTimer, which
    // cannot be assigned. saved must be another object than live, because it is read after live is
    // gone.
    std::destroy_at(&live);
    std::construct_at(&live, saved);
}

}  // namespace

struct Platform::Saved {
    RegisterBlock::Saved acpi_mmio, peripheral_mmio, peripheral_blocks, espi, debugger_port,
        debugger_append_port, smi_command;
    std::shared_ptr<const PciSpace::Saved> pci;
    DiagPorts diag;
    LegacyConfigPorts legacy_config;
    SerialPort serial;
    IndexedPorts pm_index, irq_route;
    AcpiPlacement acpi_tables;
    SpiFlash flash;
    SpiController spi;
    SataAhci sata;
    PmTimer pm_timer;
    InternalBridge bridge;
};

// The initialisers follow the order of Saved's fields, so a new model needs its place in Saved,
// here and in Restore. The flash copy has an array of its own.
std::shared_ptr<const Platform::Saved> Platform::Save() const {
    return std::make_shared<const Saved>(
        Saved{acpi_mmio.Save(), peripheral_mmio.Save(), peripheral_blocks.Save(), espi.Save(),
              debugger_port.Save(), debugger_append_port.Save(), smi_command.Save(), pci.Save(),
              diag, legacy_config, serial, pm_index, irq_route, acpi_tables, flash, spi, sata,
              pm_timer, bridge});
}

// The snapshot is only read, so it can be put back many times, but only on the platform it came
// from: its copies refer to that platform's models.
void Platform::Restore(const Saved& s) {
    acpi_mmio.Restore(s.acpi_mmio);
    peripheral_mmio.Restore(s.peripheral_mmio);
    peripheral_blocks.Restore(s.peripheral_blocks);
    espi.Restore(s.espi);
    debugger_port.Restore(s.debugger_port);
    debugger_append_port.Restore(s.debugger_append_port);
    smi_command.Restore(s.smi_command);
    pci.Restore(*s.pci);
    PutBack(diag, s.diag);
    PutBack(legacy_config, s.legacy_config);
    PutBack(serial, s.serial);
    PutBack(pm_index, s.pm_index);
    PutBack(irq_route, s.irq_route);
    acpi_tables = s.acpi_tables;
    // When both arrays are complemented this rewrites only the sectors either side has written,
    // where PutBack would give the array back and take another.
    flash.RestoreFrom(s.flash);
    PutBack(spi, s.spi);
    PutBack(sata, s.sata);
    PutBack(pm_timer, s.pm_timer);
    PutBack(bridge, s.bridge);
}

}  // namespace sim
