// The register map of the Kiv platform as the driver programs it: the tasks,
// the index/data pairs, the register blocks, one row for every register the
// driver writes or reads back, and the fields of those registers with the
// configuration-record fields that feed them. The names come from the
// hardware's public documents where they give one (AHCI 1.3.1 for the SATA
// controller, PCI Local Bus 3.0 and PCI-to-PCI Bridge Architecture 1.2 for
// configuration headers, the 16550 UART for the serial port, the SPI
// controller's register names), otherwise from the driver's own names; a row
// without a name is described by its block and the tasks that write it.
//
// Every address is named in the face's register headers (kiv/regs/), which
// the driver's tasks use too: a row names the register, never its number.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kiv/data_block.h"
#include "kiv/post_code.h"
#include "kiv/regs/acpi_mmio.h"
#include "kiv/regs/bridge.h"
#include "kiv/regs/espi.h"
#include "kiv/regs/io_ports.h"
#include "kiv/regs/pci_config.h"
#include "kiv/regs/peripheral.h"
#include "kiv/regs/smn.h"
#include "kiv/regs/spi.h"
#include "regmap/types.h"

namespace kiv::regmap {

// --- tasks ----------------------------------------------------------------

namespace task {
// Each constant in this group owns one bit, so the writers of a register are joined with | and
// tested with &: EnvMisc | LateAcpi is 0x4 | 0x8000 = 0x8004. Bits 0 to 20 are taken, and a new
// task needs a free bit and a row in kTasks. Entry itself is named by no register row directly; it
// comes in through PostCodes, which makes the POST code port its one register in the map.
inline constexpr TaskSet Entry = 1u << 0;
// Belongs to PostCodes although its own row in kTasks has post code 0: it can write to port 0x80
// without having a context of its own. That is why the row sets anyContext and carries the text
// "phases". Like Entry, it reaches the register rows only through the PostCodes group.
inline constexpr TaskSet Phases = 1u << 1;
// Covers most of the SMI block rows, several power-management and miscellaneous registers, and
// DataBlockAddressRegister. Three of its registers have a second writer: KIV_SMI_20C with
// LateAcpi, KIV_PM_377 with EnvAcpi and KIV_MISC_E40 with EnvBridge. What it leaves in KIV_SMI_279
// matters later, because the late ACPI task takes a bit number from bits 4:0 of it: 0x13 there
// selects bit 19 of KIV_SMI_20C, and 0 selects none. The task is in neither PciWindow nor
// SmnUsers.
inline constexpr TaskSet EnvMisc = 1u << 2;
// The one task listed as a writer of system memory, because it renames the HPET table there. It
// shares KIV_PM_377 with EnvMisc, KIV_PM_380 and the peripheral slot map with LateAcpi, the device
// states with EnvSd, and the pin functions with the SATA, Ethernet and eSPI tasks. In
// configuration space its own rows are the SMBus controller's Base Address Register 0 and
// subsystem IDs. It also applies the platform's register table, so a value found in the ACPI-MMIO
// region need not come from a row that names this task.
inline constexpr TaskSet EnvAcpi = 1u << 3;
// Has no register besides the POST code port, which it gets through PostCodes. The ROM window is
// something this task reads, so that block is listed with no writers. The writes to the SPI
// controller are kept under EnvRomSpi, a separate bit; a row for an SPI register should name that
// one and not this.
inline constexpr TaskSet EnvRom = 1u << 4;
// Its rows are all in the configuration header of the LPC bridge 00:14.3, apart from the POST code
// port. KIV_LPC_48 is shared with EnvEspi: the low byte is set to 0x07 here, and the whole
// register is cleared when eSPI takes the pins, so the value read back depends on which of the two
// wrote last. KIV_LPC_44 belongs to EnvEspi alone. The task is in PciWindow because it reaches the
// bridge through the configuration window.
inline constexpr TaskSet EnvLpcBridge = 1u << 5;
// Every row that names this task names no other: the SPI controller, the two byte counts behind
// the extended index, the ROM manufacturer byte and KIV_ACPI_MMIO_169. The field of that last
// register must be set before the SPI read mode changes. The task is left out of PostCodes, since
// it announces nothing itself and runs under the post code of EnvLpcBridge.
inline constexpr TaskSet EnvRomSpi = 1u << 6;
// Switches the SD controller in two power-management registers, KIV_PM_3D3 and KIV_PM_3E8; the
// second also holds the eSPI enable bit, so EnvEspi is a writer of it too. It shares the device
// states with EnvAcpi, where peripheral 25 has its power-on bit cleared for SdMode 0. The
// remaining rows are in the configuration header of 00:14.6, among them the writable copies of the
// Capabilities register, and account for its place in PciWindow.
inline constexpr TaskSet EnvSd = 1u << 7;
// Has two registers to itself, KIV_HOST_BRIDGE_4C and the SMN subsystem identity. It is in
// SmnUsers for the second one and in PciWindow for both, because the SMN index and data registers
// sit in the host bridge's configuration header. It is missing from PostCodes: it writes no code,
// and its row in kTasks borrows the SD task's.
inline constexpr TaskSet EnvSubsystemId = 1u << 8;
// The task with the widest reach: pin functions and pin controls in memory space, the
// interrupt-routing ports and one routing register behind them, and most of the SATA registers in
// SMN. CAP, PI and KIV_SATA_CONTROL are written again by LateSata, so what is read back after the
// boot is not necessarily what this task left. It is a member of PostCodes, PciWindow and SmnUsers
// alike.
inline constexpr TaskSet EnvSata = 1u << 9;
// Sole writer of the Ethernet registers in SMN. The port presence registers have no writer, since
// they are only read to tell which ports exist; an absent port has its disable bit set. The pin
// functions are shared: fields in kFields tie pins 0x0A, 0x28, 0x09, 0x17, 0x93 and 0x94 to the
// XgbePinSelect settings, and the last two also to peripheral 6.
inline constexpr TaskSet EnvXgbe = 1u << 10;
// Sole writer of the eSPI controller rows and of KIV_LPC_44. It shares KIV_LPC_48 with
// EnvLpcBridge, KIV_PM_3E8 with EnvSd, and the pin functions with the SATA, Ethernet and ACPI
// tasks. When EspiTakeLpcPins is set, fifteen pins get function 1, and the two LPC bridge
// registers are cleared. It needs PciWindow for the bridge registers, but it does not use SMN.
inline constexpr TaskSet EnvEspi = 1u << 11;
// Sole writer of the internal bridge ports and of the registers behind them. It also writes
// KIV_PM_306, KIV_MISC_E2E and KIV_MISC_E68, and shares KIV_MISC_E40 with EnvMisc. Bit 0 of
// KIV_PM_306 joins two settings: with MiscE2EBit0 = 0 and MiscE2EBit1 = 1 it is 1. The bridge is
// reached through I/O ports, so the task is not in PciWindow.
inline constexpr TaskSet EnvBridge = 1u << 12;
// Like EnvRom, listed nowhere but in PostCodes: the POST code port is the only register the map
// gives it.
inline constexpr TaskSet LateRom = 1u << 13;
// Goes back to three registers EnvSata wrote, CAP, PI and KIV_SATA_CONTROL, and adds
// KIV_SATA_OPTIONS_0008. Into that one it copies bits 19:17 of KIV_SATA_20A0 as bits 26:24, which
// is a shift left by 7: 0x000A0000 becomes 0x05000000. CAP.NP holds the number of implemented
// ports less one, so NP and PI have to agree: five ports left in PI mean an NP of 4.
inline constexpr TaskSet LateSata = 1u << 14;
// Reaches power-management registers by two routes: directly in memory, as with KIV_PM_37A and
// KIV_PM_3A0, and through the PM index/data ports for KIV_PM_INDEX_08. It is the writer of the
// keyboard controller command port, the reset control, the FIFO controls of the four peripheral
// sources, and all interrupt routes except the SATA one. Registers it shares with an earlier task
// are KIV_SMI_20C, KIV_PM_380 and the peripheral slot map; it shares KIV_SMI_2B0 with the S3
// script.
inline constexpr TaskSet LateAcpi = 1u << 15;
// Stands for two functions that run where they are called, so the row has post code 0 and
// anyContext. They write two SMN registers, on whichever die holds the controller: the die's bus
// comes from bits 7:0 of its bus register, and that bus selects the host bridge whose SMN index
// and data are used. This is why those two rows repeat once per bus. The services write no post
// code, so they are not in PostCodes.
inline constexpr TaskSet UsbServices = 1u << 16;
inline constexpr TaskSet S3Script = 1u << 17;
// Writes the stop marker port, which no other task uses, and the stop code to the POST code port
// through PostCodes. A stop can come from code in any phase, such as the heap's with
// kStopHeapInstall, hence anyContext in its row.
inline constexpr TaskSet FatalStop = 1u << 18;
// Listed for CONFIG_ADDRESS alone, and in none of the groups below. The driver writes the address
// there and then only reads CONFIG_DATA, so the data port's row has no writer. The register read
// this way is the boost configuration of die 0.
inline constexpr TaskSet Processor = 1u << 19;
// Writes the serial data port and the two debugger ports, and belongs to PostCodes as well. The
// line and modem status rows of the same UART have no writers; they are listed so that nobody
// reads them back, because the read itself clears bits. These writes depend on the debug level,
// and the serial port stays unused at level 0.
inline constexpr TaskSet DebugOutput = 1u << 20;

// Everything that writes a post code or a stop code to port 0x80.
inline constexpr TaskSet PostCodes = Entry | Phases | EnvMisc | EnvAcpi | EnvRom | EnvLpcBridge |
                                     EnvSd | EnvSata | EnvXgbe | EnvEspi | EnvBridge | LateRom |
                                     LateSata | LateAcpi | FatalStop | DebugOutput;
// Everything that reaches a register through the PCI configuration window.
inline constexpr TaskSet PciWindow = EnvAcpi | EnvLpcBridge | EnvSd | EnvSubsystemId | EnvSata |
                                     EnvXgbe | EnvEspi | LateSata | LateAcpi | UsbServices;
// Everything that reaches SMN.
inline constexpr TaskSet SmnUsers = EnvSubsystemId | EnvSata | EnvXgbe | LateSata | UsbServices;
}  // namespace task

// A task with post code 0 and `anyContext` runs wherever it is called;
// one with post code 0 and without it (the S3 script) writes nothing during
// the boot at all: the firmware replays its entries at resume.
struct TaskRow {
    // Filled by the inner braces of kTasks in this order: the task's bit, the function name, the
    // post code, a flag and a text. The flag is true in the rows whose task writes that post code
    // itself, and those rows have a null text; where the flag is false, the text names the task.
    // EnvRomSpi is such a case: it has the post code of EnvLpcBridge, a false flag and the text
    // "env/rom/spi".
    Task task;
    // Tells apart the rows with post code 0. It is true for Phases, UsbServices, FatalStop,
    // Processor and DebugOutput, whose writes may appear under any other task's post code, and
    // false for S3Script. In the rows with a real post code it is false, since the code gives the
    // context.
    bool anyContext;
};

// One row for each bit in namespace task, in bit order; a group such as PostCodes has no row. The
// post codes are not unique: EnvRomSpi repeats the one of EnvLpcBridge, and EnvSubsystemId the one
// of EnvSd, so a search by post code alone can meet two rows, of which the one with the true flag
// owns the code. A task bit used as a writer needs its row here, otherwise looking the bit up
// finds nothing.
inline constexpr TaskRow kTasks[] = {
    {{task::Entry, "KivImageEntry", kPostDriverMainStart, true, nullptr}, false},
    {{task::Phases, "KivTaskLauncher", 0, false, "phases"}, true},
    {{task::EnvMisc, "KivInitEnvMisc", kPostEnvMisc, true, nullptr}, false},
    {{task::EnvAcpi, "KivInitEnvAcpi", kPostEnvAcpi, true, nullptr}, false},
    {{task::EnvRom, "KivInitEnvRom", kPostEnvRom, true, nullptr}, false},
    {{task::EnvLpcBridge, "LpcBridgeInit", kPostEnvLpcBridge, true, nullptr}, false},
    // The ROM read-mode work follows the LPC bridge's post code without one
    // of its own, so the trace gives its writes the LPC bridge's context.
    {{task::EnvRomSpi, "SpiRomSetup", kPostEnvLpcBridge, false, "env/rom/spi"}, false},
    {{task::EnvSd, "KivInitEnvSd", kPostEnvSd, true, nullptr}, false},
    // The one environment task without a post code: its writes carry the
    // SD task's context.
    {{task::EnvSubsystemId, "KivInitEnvSubsystemId", kPostEnvSd, false, "env/subsystem-id"}, false},
    {{task::EnvSata, "KivInitEnvSata", kPostEnvSata, true, nullptr}, false},
    {{task::EnvXgbe, "KivInitEnvXgbe", kPostEnvXgbe, true, nullptr}, false},
    {{task::EnvEspi, "KivInitEnvEspi", kPostEnvEspi, true, nullptr}, false},
    {{task::EnvBridge, "KivInitEnvBridge", kPostEnvBridge, true, nullptr}, false},
    {{task::LateRom, "KivInitLateRom", kPostLateRom, true, nullptr}, false},
    {{task::LateSata, "KivInitLateSata", kPostLateSata, true, nullptr}, false},
    {{task::LateAcpi, "KivInitLateAcpi", kPostLateAcpi, true, nullptr}, false},
    {{task::UsbServices, "UsbPortDisable, UsbOverCurrentMap", 0, false, "usb-services"}, true},
    {{task::S3Script, "S3EntriesRecord", 0, false, "s3-script"}, false},
    {{task::FatalStop, "FatalStop", 0, false, "fatal-stop"}, true},
    {{task::Processor, "TscFrequency", 0, false, "processor"}, true},
    {{task::DebugOutput, "DebugOutput (debug levels 1 and 2)", 0, false, "debug-output"}, true},
};

// --- addresses --------------------------------------------------------------

// The last address of a block that starts at base.
constexpr uint64_t Last(uint64_t base, uint64_t size) {
    // Block bounds are inclusive, hence the - 1: base 0xFED80000 with size 0x100 ends at
    // 0xFED800FF, and the next block can start at 0xFED80100 without overlap. The size must not be
    // 0, which would put the end below the base.
    return base + size - 1;
}
// Shared by the serial block, which spans the eight ports from base to base + 7, and by the rows
// for offsets 0, 5 and 6. Moving the UART thus means changing KIV_PORT_SERIAL only, with block and
// rows staying in step.
constexpr uint16_t kSerialBase = KIV_PORT_SERIAL;

// --- index/data pairs ---------------------------------------------------------

inline constexpr PairInfo kPairs[] = {
    {Pair::Smn, "SMN index/data (host bridge 0xB8/0xBC)", Space::Pci,
     KIV_PCI_HOST_BRIDGE | KIV_HOST_BRIDGE_SMN_INDEX, 32, Space::Pci,
     KIV_PCI_HOST_BRIDGE | KIV_HOST_BRIDGE_SMN_DATA, 32, Space::Smn,
     "in the configuration header of the host bridge (device 0, function 0) of the die's bus: "
     "write the 4-byte-aligned SMN address to 0xB8, read 32 bits at 0xBC (a byte at 0xBC + "
     "address bits 1:0); read 0xB8 first and write it back after"},
    {Pair::Pm, "PM index/data (ports 0xCD6/0xCD7)", Space::Io, KIV_PORT_PM_INDEX, 8, Space::Io,
     KIV_PORT_PM_DATA, 8, Space::Pm,
     "write the register number to 0xCD6, read the byte at 0xCD7; a wider register takes "
     "consecutive numbers, lowest byte first, each with its own index write (the 8-bit "
     "number wraps); read 0xCD6 first and write it back after"},
    {Pair::Irq, "interrupt-routing index/data (ports 0xC00/0xC01)", Space::Io, KIV_PORT_IRQ_INDEX,
     8, Space::Io, KIV_PORT_IRQ_DATA, 8, Space::Irq,
     "write the routing index to 0xC00, read the byte at 0xC01; read 0xC00 first and write it "
     "back after"},
    {Pair::Bridge, "internal bridge index/data (ports 0xCD8/0xCDC)", Space::Io,
     KIV_PORT_BRIDGE_INDEX, 32, Space::Io, KIV_PORT_BRIDGE_DATA, 32, Space::Bridge,
     "write the 32-bit index to 0xCD8, read 32 bits at 0xCDC, then write 0 to 0xCD8: the "
     "driver leaves the index at 0 after every access"},
    {Pair::BridgeType0, "internal bridge type-0 pair (bridge indexes 0x30/0x34)", Space::Bridge,
     KIV_BRIDGE_TYPE0_SELECT, 32, Space::Bridge, KIV_BRIDGE_TYPE0_DATA, 32, Space::Bridge0,
     "through the bridge pair: write the register number to bridge index 0x30, read bridge "
     "index 0x34; read index 0x30 first and write it back after"},
    {Pair::BridgeType2, "internal bridge type-2 pair (bridge indexes 0x40000038/0x4000003C)",
     Space::Bridge, KIV_BRIDGE_TYPE2_SELECT, 32, Space::Bridge, KIV_BRIDGE_TYPE2_DATA, 32,
     Space::Bridge2,
     "through the bridge pair: write the register number to bridge index 0x40000038, read "
     "bridge index 0x4000003C; read index 0x40000038 first and write it back after"},
    {Pair::SpiExt, "SPI extended index/data (SPI_ExtRegIndx/SPI_ExtRegData)", Space::Mem,
     KIV_SPI_EXT_REG_INDX, 8, Space::Mem, KIV_SPI_EXT_REG_DATA, 8, Space::SpiExt,
     "write the extended register number to 0xFEC1001E, read the byte at 0xFEC1001F; read "
     "0xFEC1001E first and write it back after"},
    {Pair::PciConfig, "PCI configuration ports (CONFIG_ADDRESS/CONFIG_DATA, 0xCF8/0xCFC)",
     Space::Io, KIV_PORT_CONFIG_ADDRESS, 32, Space::Io, KIV_PORT_CONFIG_DATA, 32, Space::Pci,
     "PCI Local Bus 3.0, 3.2.2.3.2: a 32-bit write of bit 31 | bus << 16 | device << 11 | "
     "function << 8 | register to 0xCF8 (register bits 11:8 in bits 27:24 while bit 46 of MSR "
     "0xC001001F enables extended configuration), then a read at 0xCFC; the driver reads "
     "00:18.4 register 0x15C this way. The configuration window reaches the same registers "
     "without an index"},
};

// --- blocks -------------------------------------------------------------------

namespace detail {
// Builds the block of one PCI function, from its register 0 to KIV_PCI_FUNCTION_LAST. The name
// repeats bus, device and function as text, and nothing checks it against the numbers:
// PciFunction(0, 0x14, 3, ...) has to be labelled 00:14.3 by hand. There is no parameter for a
// note; a block that needs one is written out in full, as the SATA blocks are.
constexpr Block PciFunction(uint32_t bus, uint32_t device, uint32_t function, const char* name,
                            TaskSet writers) {
    // Both bounds use the same bus, device and function, so the block cannot spill into the
    // neighbouring function.
    return {Space::Pci, KIV_PCI_ADDRESS(bus, device, function, 0u),
            KIV_PCI_ADDRESS(bus, device, function, KIV_PCI_FUNCTION_LAST), name, writers};
}
}  // namespace detail

// Blocks overlap on purpose, and where they do, the wide one comes before its parts: 0xFED81500
// lies in the ACPI-MMIO region and in the pin control block, and every PCI function lies in the
// block that spans all configuration space. Keep that order when adding a block. Both bounds are
// inclusive. A writer set of 0, as for the ROM window and the processor dies, means that no task
// of the driver writes there. The writers of a narrow block should agree with the rows inside it,
// which nothing in this table checks.
inline constexpr Block kBlocks[] = {
    // Physical memory.
    {Space::Mem, 0x0, KIV_PCI_WINDOW_BASE - 1u, "system memory", task::EnvAcpi,
     "not registers: firmware memory below the PCI configuration window. The ACPI task finds "
     "the HPET table through the RSDP (scanned from 0xE0000 to 0xFFFF0) and the RSDT, and "
     "renames its signature TEPH when the HPET stays off"},
    {Space::Mem, KIV_PCI_WINDOW_BASE, Last(KIV_PCI_WINDOW_BASE, KIV_PCI_WINDOW_SIZE),
     "PCI configuration window", task::PciWindow,
     "configuration space of 64 buses at bus << 20 | device << 15 | function << 12 | "
     "register; kivsim reports these accesses in the pci spaces"},
    {Space::Mem, KIV_SPI_BASE, Last(KIV_SPI_BASE, KIV_SPI_SIZE), "SPI controller", task::EnvRomSpi},
    {Space::Mem, KIV_ACPI_MMIO_BASE, Last(KIV_ACPI_MMIO_BASE, KIV_ACPI_MMIO_SIZE),
     "ACPI-MMIO region",
     task::EnvMisc | task::EnvAcpi | task::EnvRomSpi | task::EnvSd | task::EnvSata | task::EnvXgbe |
         task::EnvEspi | task::EnvBridge | task::LateAcpi | task::S3Script,
     "256-byte blocks at 0xFED80000 + 0x100 n; the platform's register table "
     "(AcpiPlatformRegTable), which the ACPI task applies, may change any byte of blocks 0 "
     "to 28"},
    {Space::Mem, KIV_ACPI_MMIO_SMI, Last(KIV_ACPI_MMIO_SMI, KIV_ACPI_MMIO_BLOCK_SIZE), "SMI block",
     task::EnvMisc | task::EnvAcpi | task::LateAcpi | task::S3Script},
    {Space::Mem, KIV_ACPI_MMIO_PM, Last(KIV_ACPI_MMIO_PM, KIV_ACPI_MMIO_BLOCK_SIZE),
     "power-management block",
     task::EnvMisc | task::EnvAcpi | task::EnvSd | task::EnvEspi | task::EnvBridge |
         task::LateAcpi},
    {Space::Mem, KIV_ACPI_MMIO_PIN_FUNCTION,
     Last(KIV_ACPI_MMIO_PIN_FUNCTION, KIV_ACPI_MMIO_BLOCK_SIZE), "pin function block",
     task::EnvAcpi | task::EnvSata | task::EnvXgbe | task::EnvEspi,
     "one byte per pin selecting its function; the SATA and Ethernet tasks reach it at "
     "AcpiMmioBaseAddr + 0xD00"},
    {Space::Mem, KIV_ACPI_MMIO_MISC, Last(KIV_ACPI_MMIO_MISC, KIV_ACPI_MMIO_BLOCK_SIZE),
     "miscellaneous block", task::EnvMisc | task::EnvAcpi | task::EnvBridge},
    {Space::Mem, KIV_ACPI_MMIO_PIN_CONTROL,
     Last(KIV_ACPI_MMIO_PIN_CONTROL, KIV_ACPI_MMIO_BLOCK_SIZE), "pin control block",
     task::EnvAcpi | task::EnvSata,
     "four bytes per pin at 0xFED81500 + 4 pin, reached at AcpiMmioBaseAddr + 0x1500"},
    {Space::Mem, KIV_ACPI_MMIO_DEVICE_STATE,
     Last(KIV_ACPI_MMIO_DEVICE_STATE, KIV_ACPI_MMIO_BLOCK_SIZE), "device-state block",
     task::EnvAcpi | task::EnvSd,
     "two bytes per peripheral n at 0xFED81E40 + 2 n; the first turns the peripheral on"},
    {Space::Mem, KIV_PERIPHERAL_BASE, Last(KIV_PERIPHERAL_BASE, KIV_PERIPHERAL_SIZE),
     "peripheral block", task::EnvAcpi | task::LateAcpi},
    {Space::Mem, KIV_PERIPHERAL_SOURCE0, KIV_PERIPHERAL_SOURCES_LAST, "peripheral source blocks",
     task::LateAcpi},
    {Space::Mem, KIV_PERIPHERAL_SOURCE0, Last(KIV_PERIPHERAL_SOURCE0, KIV_PERIPHERAL_SOURCE_SIZE),
     "peripheral source 0", task::LateAcpi},
    {Space::Mem, KIV_PERIPHERAL_SOURCE1, Last(KIV_PERIPHERAL_SOURCE1, KIV_PERIPHERAL_SOURCE_SIZE),
     "peripheral source 1", task::LateAcpi},
    {Space::Mem, KIV_PERIPHERAL_SOURCE2, Last(KIV_PERIPHERAL_SOURCE2, KIV_PERIPHERAL_SOURCE_SIZE),
     "peripheral source 2", task::LateAcpi},
    {Space::Mem, KIV_PERIPHERAL_SOURCE3, Last(KIV_PERIPHERAL_SOURCE3, KIV_PERIPHERAL_SOURCE_SIZE),
     "peripheral source 3", task::LateAcpi},
    {Space::Mem, KIV_ESPI_BASE, Last(KIV_ESPI_BASE, KIV_ESPI_SIZE), "eSPI controller",
     task::EnvEspi,
     "registers reachable at any byte address; the driver writes 32 bits at 0xFA and 0xFE"},
    {Space::Mem, KIV_ROM_WINDOW_BASE, KIV_ROM_WINDOW_LAST, "ROM window", 0,
     "the SPI flash part mapped below 4 GB, read-only; the ROM task reads the settings block "
     "here"},

    // I/O ports.
    {Space::Io, KIV_PORT_KBC_DATA, KIV_PORT_KBC_COMMAND, "keyboard controller", task::LateAcpi},
    {Space::Io, KIV_PORT_POST_CODE, KIV_PORT_POST_CODE + 3, "POST code port", task::PostCodes},
    {Space::Io, KIV_PORT_SMI_COMMAND, KIV_PORT_SMI_STATUS, "SMI command ports", task::S3Script},
    {Space::Io, KIV_PORT_STOP_MARKER, KIV_PORT_STOP_MARKER + 1, "stop marker port",
     task::FatalStop},
    {Space::Io, kSerialBase, kSerialBase + 7u, "serial port", task::DebugOutput,
     "a 16550-compatible UART, the debug output's serial back-end (not used at the driver's "
     "debug level 0)"},
    {Space::Io, KIV_PORT_IRQ_INDEX, KIV_PORT_IRQ_DATA, "interrupt-routing pair",
     task::EnvSata | task::LateAcpi},
    {Space::Io, KIV_PORT_PM_INDEX, KIV_PORT_PM_DATA, "PM pair", task::LateAcpi},
    {Space::Io, KIV_PORT_BRIDGE_INDEX, KIV_PORT_BRIDGE_DATA + 3u, "internal bridge pair",
     task::EnvBridge},
    {Space::Io, KIV_PORT_CONFIG_ADDRESS, KIV_PORT_CONFIG_DATA + 3u, "PCI configuration ports",
     task::Processor | task::LateAcpi},
    {Space::Io, KIV_PORT_DEBUGGER, KIV_PORT_DEBUGGER + 3u, "debugger port", task::DebugOutput},
    {Space::Io, KIV_PORT_DEBUGGER_APPEND, KIV_PORT_DEBUGGER_APPEND + 1u, "debugger append port",
     task::DebugOutput},

    // PCI configuration space.
    {Space::Pci, 0x0, 0xFFFFFFFF, "PCI configuration space", task::PciWindow | task::S3Script},
    detail::PciFunction(0, 0, 0, "host bridge 00:00.0", task::EnvSubsystemId | task::SmnUsers),
    detail::PciFunction(0, 7, 1, "PCI-to-PCI bridge 00:07.1", task::S3Script),
    detail::PciFunction(0, 8, 1, "PCI-to-PCI bridge 00:08.1", task::S3Script),
    detail::PciFunction(0, 8, 2, "PCI-to-PCI bridge 00:08.2", task::S3Script),
    detail::PciFunction(0, 0x14, 0, "SMBus controller 00:14.0", task::EnvAcpi | task::LateAcpi),
    detail::PciFunction(0, 0x14, 3, "LPC bridge 00:14.3", task::EnvLpcBridge | task::EnvEspi),
    detail::PciFunction(0, 0x14, 6, "SD host controller 00:14.6", task::EnvSd),
    {Space::Pci, KIV_PCI_DIE0, KIV_PCI_ADDRESS(0u, 0x1Fu, 7u, KIV_PCI_FUNCTION_LAST),
     "processor dies 00:18.0-00:1F.7", 0},

    // SMN (the same layout on every die).
    {Space::Smn, 0x03100000, 0x03100FFF, "SATA controller options", task::EnvSata | task::LateSata},
    {Space::Smn, KIV_SATA_AHCI_BASE, Last(KIV_SATA_AHCI_BASE, KIV_SATA_AHCI_SIZE),
     "SATA AHCI registers", task::EnvSata | task::LateSata,
     "AHCI 1.3.1, 3: generic host control from 0x00, vendor registers from 0xA0, port x at "
     "0x100 + 0x80 x; the controller's own registers above the eight ports, from 0x500"},
    {Space::Smn, KIV_SATA_EM_BUFFER, Last(KIV_SATA_EM_BUFFER, KIV_SATA_EM_BUFFER_SIZE),
     "enclosure-management message buffer", task::EnvSata},
    {Space::Smn, 0x10143000, 0x10143FFF, "subsystem identity block", task::EnvSubsystemId},
    {Space::Smn, 0x10234000, 0x10234FFF, "function identity block", task::EnvSata},
    {Space::Smn, 0x10242000, 0x10242FFF, "SATA function block", task::EnvSata},
    {Space::Smn, 0x1240B000, 0x1240BFFF, "SATA tuning block", task::EnvSata},
    {Space::Smn, 0x1631F000, 0x1631FFFF, "10-gigabit Ethernet block", task::EnvXgbe},
    {Space::Smn, 0x16D80000, 0x16D80FFF, "USB controller block", task::UsbServices,
     "on every die: the USB services reach each controller through the host bridge of its "
     "die's bus"},

    // The spaces behind index/data pairs.
    {Space::Bridge, 0x0, 0xFFFFFFFF, "internal bridge registers", task::EnvBridge,
     "an index is type << 29 | register: the driver's registers are type 6 (0xC0000000 up); "
     "types 0 and 2 go through the pairs at 0x30/0x34 and 0x40000038/0x4000003C"},
    {Space::Bridge0, 0x0, 0x1FFFFFFF, "internal bridge type-0 registers", task::EnvBridge},
    {Space::Bridge2, 0x0, 0x1FFFFFFF, "internal bridge type-2 registers", task::EnvBridge},
    {Space::Pm, 0x00, 0xFF, "PM registers", task::LateAcpi},
    {Space::Irq, 0x00, 0xFF, "interrupt-routing registers", task::EnvSata | task::LateAcpi,
     "one byte per routing index: the interrupt a source is routed to"},
    {Space::SpiExt, 0x00, 0xFF, "SPI extended registers", task::EnvRomSpi},
};

// --- rows -------------------------------------------------------------------------

namespace detail {
// Row for a register at a physical address. The width is in bits, and the address is that of the
// first instance when the row repeats. The result can be extended in the table by chained calls:
// Never gives the reason a register must not be read back, With adds a note, and Times gives a
// count of instances and the distance between them. A null name is allowed.
constexpr Row Mem(uint64_t address, uint8_t width, const char* name, TaskSet writers) {
    // Plain means that the register is read at its own address, with no index to set first; this
    // is what separates these rows from those built by Behind.
    return {Space::Mem, address, width, name, writers, ReadMode::Plain};
}
// The same for an I/O port. Ports often have side effects on reads, which is why many rows built
// here end in Never. A port wider than 8 bits gets one row at its lowest port, such as the 32-bit
// POST code port.
constexpr Row Io(uint64_t port, uint8_t width, const char* name, TaskSet writers) {
    // An index port is plain like any other and can be read back. The data port beside it is
    // excluded with Never, not with a different read mode.
    return {Space::Io, port, width, name, writers, ReadMode::Plain};
}
// Takes the complete configuration address, so the caller joins function and register, as in
// KIV_PCI_LPC | KIV_LPC_40. The register offset must fit below the function's bits for the | to
// give the right address.
constexpr Row Pci(uint64_t address, uint8_t width, const char* name, TaskSet writers) {
    // Plain although configuration space also has an index/data pair, CONFIG_ADDRESS and
    // CONFIG_DATA: the configuration window reaches the same registers without an index, so
    // nothing has to be saved and restored.
    return {Space::Pci, address, width, name, writers, ReadMode::Plain};
}
// The spaces behind a pair are read through it.
constexpr Row Behind(Space space, uint64_t address, uint8_t width, const char* name,
                     TaskSet writers) {
    // IndexData tells a reader to go through the pair in kPairs that reaches this space. The
    // address stored here is therefore the number written to the index register, not something
    // that can be dereferenced. For Space::Pm, for example, it goes to port 0xCD6 and the byte
    // comes from 0xCD7. A space used here must have its pair in kPairs.
    return {space, address, width, name, writers, ReadMode::IndexData};
}
// Fixes the width at 32 bits, the size of one access at the SMN data register. The address has to
// be a multiple of 4, as the pair's index takes an aligned address.
constexpr Row Smn(uint64_t address, const char* name, TaskSet writers) {
    // The host bridge is not part of the address: the same SMN address exists on every die, and
    // the bus of the host bridge used for the access decides which die answers.
    return Behind(Space::Smn, address, 32, name, writers);
}
// Row for a register of the internal bridge, addressed by its full 32-bit index, in which the type
// is in the bits from 29 up: type 6 begins at 6 << 29 = 0xC0000000. The spaces Bridge0 and Bridge2
// have blocks and pairs but no rows.
constexpr Row Bridge(uint64_t index, const char* name, TaskSet writers) {
    // The two type pairs are rows of this space themselves, because their select and data
    // registers are bridge indexes. A type-0 access hence nests: the outer pair is used to reach
    // the inner one.
    return Behind(Space::Bridge, index, 32, name, writers);
}

// The reason for not reading a data register alone: it returns whatever register the index selects
// at that moment. It is used for the data side of all eight pairs in kPairs, in I/O, memory, PCI
// and bridge space. A new pair needs its data row marked with it as well.
constexpr const char* kPairData =
    "the data port of an index/data pair: read the registers behind it through the pair";
// Shared by the rows of the four peripheral sources. The read would not only return another
// register's contents but also change the state of the UART, so a dump of the map has to skip
// them.
constexpr const char* kFifoControl =
    "a UART's FIFO control: it reads back as the interrupt identification, and that read "
    "clears a pending transmitter interrupt";
}  // namespace detail

// A row describes one register or, with Times(count, stride), a series of them: the SATA ports are
// 0x80 apart, so register 0x28 of port 3 is at 0x100 + 3 * 0x80 + 0x28 = 0x2A8. The # in a name
// stands for the number of the instance. A writer set of 0 marks a register the tasks read or that
// is listed for reference. Before adding a row, check what a read does to the hardware: registers
// whose read has a side effect, or returns something other than the setting, carry Never. A new
// row must also lie in a block of kBlocks.
inline constexpr Row kRows[] = {
    // --- I/O ports.
    detail::Io(KIV_PORT_KBC_COMMAND, 8, "keyboard controller command port", task::LateAcpi)
        .Never("write-only command port: a read returns the controller's status"),
    detail::Io(KIV_PORT_POST_CODE, 32, "POST code port", task::PostCodes)
        .Never("write-only diagnostic port: a read does not return the code written"),
    detail::Io(KIV_PORT_SMI_COMMAND, 8, "SMI command port", task::S3Script)
        .Never("a write raises an SMI; the port holds no setting to read back"),
    detail::Io(KIV_PORT_STOP_MARKER, 16, "stop marker port", task::FatalStop)
        .Never("write-only diagnostic port"),
    detail::Io(kSerialBase + 0u, 8, "RBR/THR (receive buffer, transmitter holding)",
               task::DebugOutput)
        .Never("a read takes the next byte from the receive buffer"),
    detail::Io(kSerialBase + 5u, 8, "LSR (line status)", 0)
        .Never("a read clears the overrun, parity, framing and break bits"),
    detail::Io(kSerialBase + 6u, 8, "MSR (modem status)", 0).Never("a read clears the delta bits"),
    detail::Io(KIV_PORT_IRQ_INDEX, 8, "interrupt-routing index", task::EnvSata | task::LateAcpi),
    detail::Io(KIV_PORT_IRQ_DATA, 8, "interrupt-routing data", task::EnvSata | task::LateAcpi)
        .Never(detail::kPairData),
    detail::Io(KIV_PORT_PM_INDEX, 8, "PM index", task::LateAcpi),
    detail::Io(KIV_PORT_PM_DATA, 8, "PM data", task::LateAcpi).Never(detail::kPairData),
    detail::Io(KIV_PORT_BRIDGE_INDEX, 32, "internal bridge index", task::EnvBridge),
    detail::Io(KIV_PORT_BRIDGE_DATA, 32, "internal bridge data", task::EnvBridge)
        .Never(detail::kPairData),
    detail::Io(KIV_PORT_CONFIG_ADDRESS, 32, "CONFIG_ADDRESS", task::Processor)
        .Exact()
        .With("PCI Local Bus 3.0, 3.2.2.3.2: only a 32-bit access reaches it"),
    detail::Io(KIV_PORT_RESET_CONTROL, 8, "reset control", task::LateAcpi)
        .With("bit 2 starts the reset the bits 3:1 choose (0x06 CPU reset, 0x0E full reset)"),
    detail::Io(KIV_PORT_CONFIG_DATA, 32, "CONFIG_DATA", 0).Never(detail::kPairData),
    detail::Io(KIV_PORT_DEBUGGER, 32, "debugger port", task::DebugOutput)
        .Never("the debug output arms an I/O breakpoint on it: any access traps to the debugger"),
    detail::Io(KIV_PORT_DEBUGGER_APPEND, 16, "debugger append port", task::DebugOutput)
        .Never("watched by the external debugger"),

    // --- SPI controller.
    detail::Mem(KIV_SPI_CNTRL0, 32, "SPI_Cntrl0", task::EnvRomSpi),
    detail::Mem(KIV_SPI_EXT_REG_INDX, 8, "SPI_ExtRegIndx", task::EnvRomSpi),
    detail::Mem(KIV_SPI_EXT_REG_DATA, 8, "SPI_ExtRegData", task::EnvRomSpi)
        .Never(detail::kPairData),
    detail::Mem(KIV_SPI100_SPEED_CONFIG, 16, "SPI100 speed configuration", task::EnvRomSpi),
    detail::Mem(KIV_SPI_DUMMY_CONFIG, 16, "dummy-cycle configuration", task::EnvRomSpi),
    detail::Mem(KIV_SPI_FIFO, 8, "SPI FIFO byte #", task::EnvRomSpi)
        .Times(KIV_SPI_FIFO_BYTES, 1)
        .Never("the command FIFO: its bytes belong to the command in flight (the firmware's flash "
               "driver or SMM may be using the controller), and they hold no setting"),
    detail::Behind(Space::SpiExt, KIV_SPI_EXT_TX_BYTE_COUNT_INDEX, 8, "TxByteCount",
                   task::EnvRomSpi),
    detail::Behind(Space::SpiExt, KIV_SPI_EXT_RX_BYTE_COUNT_INDEX, 8, "RxByteCount",
                   task::EnvRomSpi),

    // --- ACPI-MMIO region.
    detail::Mem(KIV_ACPI_MMIO_169, 8, nullptr, task::EnvRomSpi),
    // SMI block.
    detail::Mem(KIV_SMI_208, 8, nullptr, task::EnvMisc),
    detail::Mem(KIV_SMI_20C, 32, nullptr, task::EnvMisc | task::LateAcpi)
        .With("at ReadyToBoot the bit that bits 4:0 of 0xFED80279 choose is set (none for 0)"),
    detail::Mem(KIV_SMI_241, 8, nullptr, task::EnvMisc),
    detail::Mem(KIV_SMI_243, 8, nullptr, task::EnvMisc),
    detail::Mem(KIV_SMI_244, 8, nullptr, task::EnvMisc),
    detail::Mem(KIV_SMI_245, 8, nullptr, task::EnvMisc),
    detail::Mem(KIV_SMI_246, 8, nullptr, task::EnvMisc),
    detail::Mem(KIV_SMI_248, 8, nullptr, task::EnvMisc),
    detail::Mem(KIV_SMI_257, 8, nullptr, task::EnvMisc),
    detail::Mem(KIV_SMI_25D, 8, nullptr, task::EnvMisc),
    detail::Mem(KIV_SMI_25E, 8, nullptr, task::EnvMisc),
    detail::Mem(KIV_SMI_265, 8, nullptr, task::EnvMisc),
    detail::Mem(KIV_SMI_266, 8, nullptr, task::EnvMisc),
    detail::Mem(KIV_SMI_26C, 8, nullptr, task::EnvMisc),
    detail::Mem(KIV_SMI_270, 8, nullptr, task::EnvMisc),
    detail::Mem(KIV_SMI_279, 8, nullptr, task::EnvMisc)
        .With("the late ACPI task reads it: its bits 4:0 choose the bit it sets in 0xFED8020C"),
    detail::Mem(KIV_SMI_288, 32, nullptr, task::S3Script),
    detail::Mem(KIV_SMI_298, 32, nullptr, task::S3Script),
    detail::Mem(KIV_SMI_2B0, 32, nullptr, task::LateAcpi | task::S3Script),
    // Power-management block.
    detail::Mem(KIV_PM_300, 32, nullptr, task::EnvAcpi),
    detail::Mem(KIV_PM_306, 8, nullptr, task::EnvBridge),
    detail::Mem(KIV_PM_30B, 8, nullptr, task::LateAcpi),
    detail::Mem(KIV_PM_35B, 8, nullptr, task::EnvAcpi),
    detail::Mem(KIV_PM_TIMER_PORT, 16, "ACPI PM timer port", 0)
        .With("names the I/O port of the ACPI PM timer, on which the SATA task waits"),
    detail::Mem(KIV_PM_374, 8, nullptr, task::EnvMisc),
    detail::Mem(KIV_PM_377, 8, nullptr, task::EnvMisc | task::EnvAcpi),
    detail::Mem(KIV_PM_37A, 16, nullptr, task::LateAcpi),
    detail::Mem(KIV_PM_380, 16, nullptr, task::EnvAcpi | task::LateAcpi),
    detail::Mem(KIV_PM_383, 8, nullptr, task::EnvAcpi),
    detail::Mem(KIV_PM_394, 8, nullptr, task::EnvAcpi),
    detail::Mem(KIV_PM_3A0, 32, nullptr, task::LateAcpi),
    detail::Mem(KIV_PM_3BA, 8, nullptr, task::EnvMisc),
    detail::Mem(KIV_PM_3BB, 8, nullptr, task::EnvAcpi),
    detail::Mem(KIV_PM_3BC, 8, nullptr, task::EnvMisc),
    detail::Mem(KIV_PM_3BE, 8, nullptr, task::LateAcpi),
    detail::Mem(KIV_PM_3CC, 8, nullptr, task::EnvMisc),
    detail::Mem(KIV_PM_3D3, 8, nullptr, task::EnvSd),
    detail::Mem(KIV_PM_3E8, 8, nullptr, task::EnvSd | task::EnvEspi),
    detail::Mem(KIV_PM_3ED, 8, nullptr, task::EnvAcpi),
    // Block 6.
    detail::Mem(KIV_DATA_BLOCK_ADDRESS, 32, "DataBlockAddressRegister", task::EnvMisc)
        .With("the physical address of the KivDataBlock, written a byte at a time"),
    detail::Mem(KIV_ROM_MANUFACTURER, 8, "ROM manufacturer", task::EnvRomSpi)
        .With("the JEDEC manufacturer byte of the SPI flash part"),
    // Pins, the miscellaneous block, block 16, pin control, device state.
    detail::Mem(KIV_ACPI_MMIO_PIN_FUNCTION, 8, "pin # function",
                task::EnvAcpi | task::EnvSata | task::EnvXgbe | task::EnvEspi)
        .Times(KIV_PIN_FUNCTION_PINS, 1),
    detail::Mem(KIV_MISC_E08, 32, nullptr, task::EnvMisc),
    detail::Mem(KIV_MISC_E10, 32, nullptr, task::EnvMisc),
    detail::Mem(KIV_MISC_E14, 32, nullptr, task::EnvMisc),
    detail::Mem(KIV_MISC_E18, 32, nullptr, task::EnvMisc),
    detail::Mem(KIV_MISC_E1C, 32, nullptr, task::EnvMisc),
    detail::Mem(KIV_MISC_E2E, 8, nullptr, task::EnvBridge),
    detail::Mem(KIV_MISC_E34, 32, nullptr, task::EnvMisc),
    detail::Mem(KIV_MISC_E40, 32, nullptr, task::EnvMisc | task::EnvBridge),
    detail::Mem(KIV_MISC_E68, 8, nullptr, task::EnvBridge),
    detail::Mem(KIV_MISC_E6E, 8, nullptr, task::EnvAcpi),
    detail::Mem(KIV_ACPI_MMIO_1000, 8, nullptr, task::LateAcpi),
    detail::Mem(KIV_PIN_CONTROL(5), 32, "pin 5 control", task::EnvSata),
    detail::Mem(KIV_PIN_CONTROL(6), 32, "pin 6 control", task::EnvSata),
    detail::Mem(KIV_PIN_CONTROL(9), 32, "pin 9 control", task::EnvSata),
    detail::Mem(KIV_DEVICE_STATE_FIRST, 8, "device state of peripheral #",
                task::EnvAcpi | task::EnvSd)
        .Times(KIV_DEVICE_STATE_PERIPHERALS, KIV_DEVICE_STATE_STRIDE),

    // --- Peripheral blocks.
    detail::Mem(KIV_PERIPHERAL_010, 8, nullptr, task::EnvAcpi),
    detail::Mem(KIV_PERIPHERAL_SLOT_MAP, 16, "peripheral slot map", task::EnvAcpi | task::LateAcpi),
    detail::Mem(KIV_PERIPHERAL_030, 8, nullptr, task::EnvAcpi),
    // The late ACPI task clears bits 0, 6 and 7 of register 0x08 of each
    // source: the FIFO enable and receive trigger of a 16550 UART's FIFO
    // control, at a 4-byte register stride. The same offset reads back as
    // the interrupt identification, and that read clears a pending
    // transmitter interrupt.
    detail::Mem(KIV_PERIPHERAL_SOURCE0 + KIV_PERIPHERAL_SOURCE_FIFO_CONTROL, 16, nullptr,
                task::LateAcpi)
        .Never(detail::kFifoControl),
    detail::Mem(KIV_PERIPHERAL_SOURCE1 + KIV_PERIPHERAL_SOURCE_FIFO_CONTROL, 16, nullptr,
                task::LateAcpi)
        .Never(detail::kFifoControl),
    detail::Mem(KIV_PERIPHERAL_SOURCE2 + KIV_PERIPHERAL_SOURCE_FIFO_CONTROL, 16, nullptr,
                task::LateAcpi)
        .Never(detail::kFifoControl),
    detail::Mem(KIV_PERIPHERAL_SOURCE3 + KIV_PERIPHERAL_SOURCE_FIFO_CONTROL, 16, nullptr,
                task::LateAcpi)
        .Never(detail::kFifoControl),

    // --- eSPI controller.
    detail::Mem(KIV_ESPI_A4, 32, nullptr, task::EnvEspi),
    detail::Mem(KIV_ESPI_A8, 32, nullptr, task::EnvEspi),
    detail::Mem(KIV_ESPI_B0, 32, nullptr, task::EnvEspi),
    detail::Mem(KIV_ESPI_D0, 32, nullptr, task::EnvEspi),
    detail::Mem(KIV_ESPI_FA, 32, nullptr, task::EnvEspi),
    detail::Mem(KIV_ESPI_FE, 32, nullptr, task::EnvEspi),
    detail::Mem(KIV_ESPI_116, 32, nullptr, task::EnvEspi),

    // --- PCI configuration: host bridges, dies.
    detail::Pci(KIV_PCI_HOST_BRIDGE | KIV_PCI_VENDOR_ID, 16, "Vendor ID", 0),
    detail::Pci(KIV_PCI_HOST_BRIDGE | KIV_PCI_DEVICE_ID, 16, "Device ID", 0),
    detail::Pci(KIV_PCI_HOST_BRIDGE | KIV_HOST_BRIDGE_4C, 8, nullptr, task::EnvSubsystemId),
    detail::Pci(KIV_PCI_HOST_BRIDGE | KIV_HOST_BRIDGE_SMN_INDEX, 32,
                "SMN index (host bridge of bus #)", task::SmnUsers)
        .Times(KIV_PCI_WINDOW_BUSES, KIV_PCI_BUS_STRIDE),
    detail::Pci(KIV_PCI_HOST_BRIDGE | KIV_HOST_BRIDGE_SMN_DATA, 32,
                "SMN data (host bridge of bus #)", task::SmnUsers)
        .Times(KIV_PCI_WINDOW_BUSES, KIV_PCI_BUS_STRIDE)
        .Never(detail::kPairData),
    detail::Pci(KIV_PCI_DIE0 | KIV_PCI_VENDOR_ID, 16, "Vendor ID (die #)", 0)
        .Times(KIV_PCI_DIES, KIV_PCI_DIE_STRIDE),
    detail::Pci(KIV_PCI_DIE0 | KIV_DIE_BUS, 32, "bus of die #", 0)
        .Times(KIV_PCI_DIES, KIV_PCI_DIE_STRIDE)
        .With("bits 7:0: the bus of the die's host bridge, which the USB services use"),
    detail::Pci(KIV_PCI_DIE0_FUNCTION4 | KIV_DIE_BOOST_CONFIG, 32, "boost configuration", 0)
        .With("bits 4:2: the boost P-states the frequency calculation skips; the driver reads "
              "it through 0xCF8/0xCFC"),
    // PCI-to-PCI bridges of the Mirrane and Corvale chips, restored by the
    // S3 script.
    detail::Pci(KIV_PCI_BRIDGE_07_1 | KIV_PCI_BRIDGE_BUS_NUMBERS, 32, "bus numbers",
                task::S3Script),
    detail::Pci(KIV_PCI_BRIDGE_08_1 | KIV_PCI_BRIDGE_BUS_NUMBERS, 32, "bus numbers",
                task::S3Script),
    detail::Pci(KIV_PCI_BRIDGE_08_2 | KIV_PCI_BRIDGE_BUS_NUMBERS, 32, "bus numbers",
                task::S3Script),
    // SMBus controller.
    detail::Pci(KIV_PCI_SMBUS | KIV_PCI_BAR0, 32, "Base Address Register 0", task::EnvAcpi),
    detail::Pci(KIV_PCI_SMBUS | KIV_PCI_SUBSYSTEM, 32, "Subsystem Vendor ID and Subsystem ID",
                task::EnvAcpi),
    detail::Pci(KIV_PCI_SMBUS | KIV_SMBUS_FC, 32, nullptr, task::LateAcpi),
    // LPC bridge.
    detail::Pci(KIV_PCI_LPC | KIV_PCI_SUBSYSTEM, 32, "Subsystem Vendor ID and Subsystem ID",
                task::EnvLpcBridge),
    detail::Pci(KIV_PCI_LPC | KIV_LPC_40, 8, nullptr, task::EnvLpcBridge),
    detail::Pci(KIV_PCI_LPC | KIV_LPC_44, 32, nullptr, task::EnvEspi),
    detail::Pci(KIV_PCI_LPC | KIV_LPC_48, 32, nullptr, task::EnvLpcBridge | task::EnvEspi),
    detail::Pci(KIV_PCI_LPC | KIV_LPC_78, 32, nullptr, task::EnvLpcBridge),
    detail::Pci(KIV_PCI_LPC | KIV_LPC_BB, 8, nullptr, task::EnvLpcBridge),
    // SD host controller.
    detail::Pci(KIV_PCI_SD | KIV_PCI_SUBSYSTEM, 32, "Subsystem Vendor ID and Subsystem ID",
                task::EnvSd),
    detail::Pci(KIV_PCI_SD | KIV_SD_CAPABILITIES, 32, "SD capabilities", task::EnvSd)
        .With("a writable copy of bits 31:0 of the SD host controller's Capabilities register "
              "(SD Host Controller Simplified, version 3.00)"),
    detail::Pci(KIV_PCI_SD | KIV_SD_CAPABILITIES_HIGH, 32, "SD capabilities (high)", task::EnvSd)
        .With("a writable copy of bits 63:32 of the Capabilities register"),
    detail::Pci(KIV_PCI_SD | KIV_SD_B0, 32, nullptr, task::EnvSd),
    detail::Pci(KIV_PCI_SD | KIV_SD_D0, 32, nullptr, task::EnvSd),

    // --- SMN: SATA.
    detail::Smn(KIV_SATA_OPTIONS, "SATA option bits", task::EnvSata),
    detail::Smn(KIV_SATA_OPTIONS_0008, nullptr, task::LateSata),
    detail::Smn(KIV_SATA_CAP, "CAP", task::EnvSata | task::LateSata),
    detail::Smn(KIV_SATA_GHC, "GHC", 0),
    detail::Smn(KIV_SATA_IS, "IS", 0)
        .With("write-one-to-clear bits; a read leaves them as they are"),
    detail::Smn(KIV_SATA_PI, "PI", task::EnvSata | task::LateSata),
    detail::Smn(KIV_SATA_VS, "VS", 0),
    detail::Smn(KIV_SATA_EM_LOC, "EM_LOC", 0),
    detail::Smn(KIV_SATA_EM_CTL, "EM_CTL", task::EnvSata),
    detail::Smn(KIV_SATA_CAP2, "CAP2", task::EnvSata),
    detail::Smn(KIV_SATA_BOHC, "BOHC", 0),
    detail::Smn(KIV_SATA_PIN_ROUTING, "SATA pin routing", task::EnvSata),
    detail::Smn(KIV_SATA_KEEP_PORTS, "SATA keep-port bits", task::EnvSata),
    detail::Smn(KIV_SATA_OPTIONS_FC, "SATA option bits (0xFC)", task::EnvSata),
    detail::Smn(KIV_SATA_PORT(0, KIV_AHCI_PX_IS), "P#IS", task::EnvSata)
        .Times(KIV_SATA_PORTS, KIV_SATA_PORT_STRIDE)
        .With("write-one-to-clear bits; a read leaves them as they are"),
    detail::Smn(KIV_SATA_PORT(0, KIV_AHCI_PX_CMD), "P#CMD", 0)
        .Times(KIV_SATA_PORTS, KIV_SATA_PORT_STRIDE),
    detail::Smn(KIV_SATA_PORT(0, KIV_AHCI_PX_SSTS), "P#SSTS", 0)
        .Times(KIV_SATA_PORTS, KIV_SATA_PORT_STRIDE)
        .With("read by the SATA tasks: DET = 3 is a device with a link"),
    detail::Smn(KIV_SATA_PORT(0, KIV_AHCI_PX_SCTL), "P#SCTL", task::EnvSata)
        .Times(KIV_SATA_PORTS, KIV_SATA_PORT_STRIDE),
    detail::Smn(KIV_SATA_PORT(0, KIV_AHCI_PX_SERR), "P#SERR", task::EnvSata)
        .Times(KIV_SATA_PORTS, KIV_SATA_PORT_STRIDE)
        .With("write-one-to-clear bits; a read leaves them as they are"),
    detail::Smn(KIV_SATA_504, nullptr, task::EnvSata),
    detail::Smn(KIV_SATA_508, nullptr, task::EnvSata),
    detail::Smn(KIV_SATA_50C, nullptr, task::EnvSata),
    detail::Smn(KIV_SATA_CONTROL, "SATA control", task::EnvSata | task::LateSata),
    detail::Smn(KIV_SATA_80C, nullptr, task::EnvSata),
    detail::Smn(KIV_SATA_810, nullptr, task::EnvSata),
    detail::Smn(KIV_SATA_814, nullptr, task::EnvSata),
    detail::Smn(KIV_SATA_PORT_GROUP_WORD2(0), "SATA port group # word 2", task::EnvSata)
        .Times(KIV_SATA_PORT_GROUPS, KIV_SATA_PORT_GROUP_STRIDE),
    detail::Smn(KIV_SATA_PORT_GROUP_WORD3(0), "SATA port group # word 3", task::EnvSata)
        .Times(KIV_SATA_PORT_GROUPS, KIV_SATA_PORT_GROUP_STRIDE),
    detail::Smn(KIV_SATA_IDENTITY, "SATA identity", task::EnvSata),
    detail::Smn(KIV_SATA_IDENTITY_OPTIONS, "SATA identity options", task::EnvSata),
    detail::Smn(KIV_SATA_CLASS_CODE, "SATA class code", task::EnvSata),
    detail::Smn(KIV_XGBE_PORT_PRESENCE_BASE, "Ethernet port # presence", 0)
        .Times(KIV_XGBE_PORTS, KIV_XGBE_PORT_PRESENCE_STRIDE),
    detail::Smn(KIV_SATA_SUBSYSTEM, "SATA subsystem ID", task::EnvSata),
    detail::Smn(KIV_SATA_20A0, nullptr, 0)
        .With("the late SATA task copies its bits 19:17 into bits 26:24 of SMN 0x03100008"),
    detail::Smn(KIV_SATA_TUNING_548, nullptr, task::EnvSata),
    detail::Smn(KIV_SATA_TUNING_54C, nullptr, task::EnvSata),
    detail::Smn(KIV_SATA_TUNING_588, nullptr, task::EnvSata),
    detail::Smn(KIV_SATA_TUNING_58C, nullptr, task::EnvSata),
    detail::Smn(KIV_SATA_TUNING_5C8, nullptr, task::EnvSata),
    detail::Smn(KIV_SATA_TUNING_5CC, nullptr, task::EnvSata),
    // --- SMN: subsystem identity, Ethernet, USB.
    detail::Smn(KIV_SMN_SUBSYSTEM_ID, "subsystem identity", task::EnvSubsystemId),
    detail::Smn(KIV_XGBE_PORT_FIELDS, "Ethernet port fields", task::EnvXgbe),
    detail::Smn(KIV_XGBE_PORT_FIELDS2, "Ethernet port fields (second)", task::EnvXgbe),
    detail::Smn(KIV_XGBE_PORT_DISABLE_BASE, "Ethernet port # disable", task::EnvXgbe)
        .Times(KIV_XGBE_PORTS, KIV_XGBE_PORT_DISABLE_STRIDE),
    detail::Smn(KIV_XGBE_PORT_CONFIG_BASE, "Ethernet port # configuration word", task::EnvXgbe)
        .Times(KIV_XGBE_PORTS, KIV_XGBE_PORT_CONFIG_STRIDE),
    detail::Smn(KIV_XGBE_PORT_WORD_0C(0), "Ethernet port # word 0x0C", task::EnvXgbe)
        .Times(KIV_XGBE_PORTS, KIV_XGBE_PORT_CONFIG_STRIDE),
    detail::Smn(KIV_XGBE_PORT_WORD_10(0), "Ethernet port # word 0x10", task::EnvXgbe)
        .Times(KIV_XGBE_PORTS, KIV_XGBE_PORT_CONFIG_STRIDE),
    detail::Smn(KIV_XGBE_PORT_MAC_LOW(0), "Ethernet port # MAC address (low)", task::EnvXgbe)
        .Times(KIV_XGBE_PORTS, KIV_XGBE_PORT_MAC_STRIDE),
    detail::Smn(KIV_XGBE_PORT_MAC_HIGH(0), "Ethernet port # MAC address (high)", task::EnvXgbe)
        .Times(KIV_XGBE_PORTS, KIV_XGBE_PORT_MAC_STRIDE),
    detail::Smn(KIV_USB_OVER_CURRENT, "USB over-current map", task::UsbServices),
    detail::Smn(KIV_USB_PORT_DISABLE, "USB port disable", task::UsbServices),

    // --- Internal bridge.
    detail::Bridge(KIV_BRIDGE_TYPE0_SELECT, "type-0 register select", task::EnvBridge),
    detail::Bridge(KIV_BRIDGE_TYPE0_DATA, "type-0 data", task::EnvBridge).Never(detail::kPairData),
    detail::Bridge(KIV_BRIDGE_TYPE2_SELECT, "type-2 register select", task::EnvBridge),
    detail::Bridge(KIV_BRIDGE_TYPE2_DATA, "type-2 data", task::EnvBridge).Never(detail::kPairData),
    detail::Bridge(KIV_BRIDGE_000, nullptr, task::EnvBridge),
    detail::Bridge(KIV_BRIDGE_054, nullptr, task::EnvBridge),
    detail::Bridge(KIV_BRIDGE_058, nullptr, task::EnvBridge),
    detail::Bridge(KIV_BRIDGE_080, nullptr, task::EnvBridge),
    detail::Bridge(KIV_BRIDGE_090, nullptr, task::EnvBridge),
    detail::Bridge(KIV_BRIDGE_094, nullptr, task::EnvBridge),
    detail::Bridge(KIV_BRIDGE_0BC, nullptr, task::EnvBridge),
    detail::Bridge(KIV_BRIDGE_180, nullptr, task::EnvBridge),
    detail::Bridge(KIV_BRIDGE_184, nullptr, task::EnvBridge),
    detail::Bridge(KIV_BRIDGE_208, nullptr, task::EnvBridge),
    detail::Bridge(KIV_BRIDGE_22C, nullptr, task::EnvBridge),
    detail::Bridge(KIV_BRIDGE_10050, nullptr, task::EnvBridge),
    detail::Bridge(KIV_BRIDGE_10054, nullptr, task::EnvBridge),
    detail::Bridge(KIV_BRIDGE_10060, nullptr, task::EnvBridge),
    detail::Bridge(KIV_BRIDGE_10090, nullptr, task::EnvBridge),

    // --- PM and interrupt-routing registers.
    detail::Behind(Space::Pm, KIV_PM_INDEX_08, 8, nullptr, task::LateAcpi),
    detail::Behind(Space::Irq, KIV_IRQ_ROUTE_SATA, 8, nullptr, task::EnvSata),
    detail::Behind(Space::Irq, KIV_IRQ_ROUTE_80, 8, nullptr, task::LateAcpi).Times(4, 1),
    detail::Behind(Space::Irq, KIV_IRQ_ROUTE_97, 8, nullptr, task::LateAcpi),
    detail::Behind(Space::Irq, KIV_IRQ_ROUTE_9A, 8, nullptr, task::LateAcpi),
    detail::Behind(Space::Irq, KIV_IRQ_ROUTE_C3, 8, nullptr, task::LateAcpi),
    detail::Behind(Space::Irq, KIV_IRQ_ROUTE_E2, 8, nullptr, task::LateAcpi),
    detail::Behind(Space::Irq, KIV_IRQ_ROUTE_F0, 8, nullptr, task::LateAcpi).Times(10, 1),
};

// --- fields -----------------------------------------------------------------------

// A record field, checked against the record's layout by the compiler.
#define KIV_RECORD(member)                                                  \
    ::kiv::regmap::RecordRef {                                              \
#member, offsetof(::kiv::KivDataBlock, member),                     \
            static_cast < uint16_t>(sizeof(::kiv::KivDataBlock::member)), 0 \
    }
// Element # of an array field, for the instances of a repeating register.
#define KIV_RECORD_EACH(member)                                              \
    ::kiv::regmap::RecordRef {                                               \
#member "[#]", offsetof(::kiv::KivDataBlock, member),                \
            static_cast < uint16_t>(sizeof(::kiv::KivDataBlock::member[0])), \
            static_cast < uint16_t>(sizeof(::kiv::KivDataBlock::member[0]))  \
    }
// Byte `byte` of element # of a two-dimensional byte array.
#define KIV_RECORD_EACH_BYTE(member, byte)                                           \
    ::kiv::regmap::RecordRef {                                                       \
#member "[#][" #byte "]", offsetof(::kiv::KivDataBlock, member) + (byte), 1, \
            static_cast < uint16_t>(sizeof(::kiv::KivDataBlock::member[0]))          \
    }
// Byte [element][byte] of a two-dimensional byte array.
#define KIV_RECORD_BYTE(member, element, byte)                               \
    ::kiv::regmap::RecordRef {                                               \
#member "[" #element "][" #byte "]",                                 \
            offsetof(::kiv::KivDataBlock, member) +                          \
                (element) * sizeof(::kiv::KivDataBlock::member[0]) + (byte), \
            1, 0                                                             \
    }

namespace detail {
// The high bit comes first and both ends are included: (3, 2) is a field of two bits, and (31, 0)
// a whole 32-bit register. The bit numbers count from the register's own bit 0, so they must stay
// below the width of its row. Leaving `record` out gives an empty reference, for a field that does
// not follow a configuration setting.
constexpr Field Bits(Space space, uint64_t address, uint8_t msb, uint8_t lsb, const char* name,
                     RecordRef record = {}) {
    // Nothing here checks the order of the two bit numbers; swapped arguments would compile and
    // describe an empty range.
    return {space, address, msb, lsb, name, record};
}
// For a field one bit wide. It takes one bit number where Bits takes two, so changing a field from
// one bit to several also means changing the function.
constexpr Field Bit(Space space, uint64_t address, uint8_t bit, const char* name,
                    RecordRef record = {}) {
    // The number serves as high and low end at once, so bit 19 becomes the range 19:19 and readers
    // of the table need no special case.
    return {space, address, bit, bit, name, record};
}
// A field named by its mask in the register headers: a contiguous run of bits.
constexpr Field Mask(Space space, uint64_t address, uint32_t mask, const char* name,
                     RecordRef record = {}) {
    // The highest set bit gives the upper end and the lowest set bit the lower one: for
    // 0x00000F00, clz is 20 and ctz is 8, so the field is 11:8. A mask with a gap would take in
    // the bits between, since 0x5 becomes 2:0; that is why SpiReadMode, split in its register, is
    // listed as two fields. The mask must not be 0, for which both builtins are undefined.
    return {space,
            address,
            static_cast<uint8_t>(31 - __builtin_clz(mask)),
            static_cast<uint8_t>(__builtin_ctz(mask)),
            name,
            record};
}
// Short names for the spaces most fields are in, to keep the table readable. The few fields behind
// the PM, interrupt-routing and SPI extended indexes spell out Space instead.
constexpr Space kMem = Space::Mem;
constexpr Space kPci = Space::Pci;
constexpr Space kSmn = Space::Smn;
constexpr Space kBridge = Space::Bridge;
}  // namespace detail

// A field is tied to its register by space and address, and for a repeating register by the
// address of instance 0. Of(n) narrows it to one instance: function 1 of the first SATA pin
// applies to pin 5 only. Several fields may cover the same bits when several settings feed them,
// as with pin 0x93, which the Ethernet and peripheral settings both choose. The record reference
// holds offset, size and stride, so port 2 of SataPortSpeed is found two elements past the array's
// start. Renaming a record member breaks the build here, but moving it does not.
inline constexpr Field kFields[] = {
    // SPI controller.
    detail::Mask(detail::kMem, KIV_SPI_CNTRL0, KIV_SPI_CNTRL0_OPCODE, "SpiOpCode"),
    detail::Mask(detail::kMem, KIV_SPI_CNTRL0, KIV_SPI_CNTRL0_EXECUTE, "ExecuteOpCode"),
    detail::Mask(detail::kMem, KIV_SPI_CNTRL0, KIV_SPI_CNTRL0_READ_MODE_LOW, "SpiReadMode[0]",
                 KIV_RECORD(SpiReadMode)),
    detail::Mask(detail::kMem, KIV_SPI_CNTRL0, KIV_SPI_CNTRL0_FIFO_PTR_CLR, "FifoPtrClr"),
    detail::Mask(detail::kMem, KIV_SPI_CNTRL0, KIV_SPI_CNTRL0_READ_MODE_HIGH, "SpiReadMode[2:1]",
                 KIV_RECORD(SpiReadMode)),
    detail::Mask(detail::kMem, KIV_SPI_CNTRL0, KIV_SPI_CNTRL0_BUSY, "SpiBusy"),
    detail::Bits(detail::kMem, KIV_SPI100_SPEED_CONFIG, 15, 12, "NormSpeed"),
    detail::Mask(detail::kMem, KIV_SPI100_SPEED_CONFIG, KIV_SPI100_SPEED_CONFIG_FAST_SPEED,
                 "FastSpeed (speed code - 1)", KIV_RECORD(SpiFastReadSpeed)),
    detail::Bits(detail::kMem, KIV_SPI100_SPEED_CONFIG, 7, 4, "AltSpeed"),
    detail::Bits(detail::kMem, KIV_SPI100_SPEED_CONFIG, 3, 0, "TpmSpeed"),
    detail::Mask(detail::kMem, KIV_SPI_DUMMY_CONFIG, KIV_SPI_DUMMY_CONFIG_CYCLES,
                 "dummy cycles: 0xA for read mode 5 on a manufacturer 0x20 part",
                 KIV_RECORD(SpiReadMode)),

    // ACPI-MMIO region.
    detail::Mask(detail::kMem, KIV_ACPI_MMIO_169, KIV_ACPI_MMIO_169_SPI_MODE_CHANGE,
                 "set before the SPI read mode changes"),
    detail::Bit(detail::kMem, KIV_SMI_20C, 19, "set"),
    detail::Bits(detail::kMem, KIV_SMI_2B0, 3, 2, "01 at ReadyToBoot"),
    detail::Bits(detail::kMem, KIV_SMI_2B0, 23, 22, "01 at S3 resume"),
    detail::Bit(detail::kMem, KIV_SMI_288, 11, "set at S3 resume"),
    detail::Bit(detail::kMem, KIV_SMI_298, 28, "set at S3 resume"),
    detail::Bit(detail::kMem, KIV_SMI_298, 31, "cleared at S3 resume"),
    detail::Mask(detail::kMem, KIV_PM_300, KIV_PM_300_HPET_ENABLE, "HPET on (HpetEnable = 1)",
                 KIV_RECORD(HpetEnable)),
    detail::Bit(detail::kMem, KIV_PM_300, 18, "set"),
    detail::Mask(detail::kMem, KIV_PM_300, KIV_PM_300_BIT29,
                 "set with the HPET unless HpetBit29Clear", KIV_RECORD(HpetBit29Clear)),
    detail::Bit(detail::kMem, KIV_PM_306, 0, "MiscE2EBit0 or MiscE2EBit1", KIV_RECORD(MiscE2EBit0)),
    detail::Bits(detail::kMem, KIV_PM_30B, 1, 0, "10 at ReadyToBoot"),
    detail::Bits(detail::kMem, KIV_PM_35B, 1, 0, "select", KIV_RECORD(AcpiReg35BSelect)),
    detail::Bit(detail::kMem, KIV_PM_35B, 2, "set"),
    detail::Bits(detail::kMem, KIV_PM_TIMER_PORT, 15, 0, "port of the ACPI PM timer"),
    detail::Bit(detail::kMem, KIV_PM_377, 0, "AcpiReg377Bit0 = 1", KIV_RECORD(AcpiReg377Bit0)),
    detail::Bit(detail::kMem, KIV_PM_377, 3, "set"),
    detail::Bit(detail::kMem, KIV_PM_377, 5, "cleared"),
    detail::Bits(detail::kMem, KIV_PM_37A, 3, 0, "1 with AcpiReg37AEnable",
                 KIV_RECORD(AcpiReg37AEnable)),
    detail::Bit(detail::kMem, KIV_PM_37A, 15, "set with AcpiReg37AEnable",
                KIV_RECORD(AcpiReg37AEnable)),
    detail::Bit(detail::kMem, KIV_PM_380, 7, "set with AcpiReg37AEnable",
                KIV_RECORD(AcpiReg37AEnable)),
    detail::Bits(detail::kMem, KIV_PM_380, 12, 11, "set"),
    detail::Bit(detail::kMem, KIV_PM_380, 13, "set with AcpiReg37AEnable",
                KIV_RECORD(AcpiReg37AEnable)),
    detail::Bit(detail::kMem, KIV_PM_3A0, 0, "AcpiReg3A0Bit0", KIV_RECORD(AcpiReg3A0Bit0)),
    detail::Bit(detail::kMem, KIV_PM_3A0, 1, "AcpiReg3A0Bit1", KIV_RECORD(AcpiReg3A0Bit1)),
    detail::Bits(detail::kMem, KIV_PM_3A0, 4, 2, "bits 2 to 4 with AcpiReg3A0Bits2346",
                 KIV_RECORD(AcpiReg3A0Bits2346)),
    detail::Bit(detail::kMem, KIV_PM_3A0, 6, "bit 6 with AcpiReg3A0Bits2346",
                KIV_RECORD(AcpiReg3A0Bits2346)),
    detail::Bit(detail::kMem, KIV_PM_3A0, 10, "AcpiReg3A0Bit10", KIV_RECORD(AcpiReg3A0Bit10)),
    detail::Bit(detail::kMem, KIV_PM_3A0, 13, "AcpiReg3A0Bit13", KIV_RECORD(AcpiReg3A0Bit13)),
    detail::Bit(detail::kMem, KIV_PM_3A0, 15, "AcpiReg3A0Bit15", KIV_RECORD(AcpiReg3A0Bit15)),
    detail::Bit(detail::kMem, KIV_PM_3A0, 23, "AcpiReg3A0Bit23", KIV_RECORD(AcpiReg3A0Bit23)),
    detail::Mask(detail::kMem, KIV_PM_3D3, KIV_PM_3D3_SD_ENABLE,
                 "SD controller on (SdMode other than 0 and 6)", KIV_RECORD(SdMode)),
    detail::Mask(detail::kMem, KIV_PM_3E8, KIV_PM_3E8_SD_ENABLE,
                 "SD controller on (SdMode other than 0 and 6)", KIV_RECORD(SdMode)),
    detail::Mask(detail::kMem, KIV_PM_3E8, KIV_PM_3E8_ESPI_ENABLE, "eSPI on (EspiProfile 1 to 11)",
                 KIV_RECORD(EspiProfile)),
    detail::Bit(detail::kMem, KIV_PM_3ED, 1, "AcpiReg3EDBit1", KIV_RECORD(AcpiReg3EDBit1)),
    detail::Bits(detail::kMem, KIV_DATA_BLOCK_ADDRESS, 31, 0,
                 "address of the configuration record"),
    detail::Bits(detail::kMem, KIV_ROM_MANUFACTURER, 7, 0,
                 "JEDEC manufacturer, as the part reports it"),
    // Pin functions: the SATA pins, the eSPI pins, the Ethernet pins and
    // the peripherals' pins.
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "function 1 for the SATA pin",
                 KIV_RECORD(SataPin0Enable))
        .Of(5),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "function 1 for the SATA pin",
                 KIV_RECORD(SataPin1Enable))
        .Of(6),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0,
                 "3 for the Ethernet pins, 2 for the enclosure message", KIV_RECORD(XgbePinSelect0))
        .Of(0x0A),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0,
                 "2 for the Ethernet pins, 1 for the enclosure message", KIV_RECORD(XgbePinSelect0))
        .Of(0x28),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0,
                 "2 for the Ethernet pins, 1 for the enclosure message", KIV_RECORD(XgbePinSelect1))
        .Of(0x09),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0,
                 "2 for the Ethernet pins, 1 for the enclosure message", KIV_RECORD(XgbePinSelect1))
        .Of(0x17),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0,
                 "1 for the Ethernet pins; 0 for peripheral 6 (PeripheralEnableMask bit 6)",
                 KIV_RECORD(XgbePinSelect2))
        .Of(0x93),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0,
                 "1 for the Ethernet pins; 0 for peripheral 6 (PeripheralEnableMask bit 6)",
                 KIV_RECORD(XgbePinSelect2))
        .Of(0x94),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "1 for eSPI (EspiTakeLpcPins)",
                 KIV_RECORD(EspiTakeLpcPins))
        .Of(0x15),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "1 for eSPI (EspiTakeLpcPins)",
                 KIV_RECORD(EspiTakeLpcPins))
        .Of(0x16),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "1 for eSPI (EspiTakeLpcPins)",
                 KIV_RECORD(EspiTakeLpcPins))
        .Of(0x20),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "1 for eSPI (EspiTakeLpcPins)",
                 KIV_RECORD(EspiTakeLpcPins))
        .Of(0x1F),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "1 for eSPI (EspiTakeLpcPins)",
                 KIV_RECORD(EspiTakeLpcPins))
        .Of(0x44),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "1 for eSPI (EspiTakeLpcPins)",
                 KIV_RECORD(EspiTakeLpcPins))
        .Of(0x46),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "1 for eSPI (EspiTakeLpcPins)",
                 KIV_RECORD(EspiTakeLpcPins))
        .Of(0x4A),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "1 for eSPI (EspiTakeLpcPins)",
                 KIV_RECORD(EspiTakeLpcPins))
        .Of(0x4B),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "1 for eSPI (EspiTakeLpcPins)",
                 KIV_RECORD(EspiTakeLpcPins))
        .Of(0x57),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "1 for eSPI (EspiTakeLpcPins)",
                 KIV_RECORD(EspiTakeLpcPins))
        .Of(0x58),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "1 for eSPI (EspiTakeLpcPins)",
                 KIV_RECORD(EspiTakeLpcPins))
        .Of(0x68),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "1 for eSPI (EspiTakeLpcPins)",
                 KIV_RECORD(EspiTakeLpcPins))
        .Of(0x69),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "1 for eSPI (EspiTakeLpcPins)",
                 KIV_RECORD(EspiTakeLpcPins))
        .Of(0x6A),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "1 for eSPI (EspiTakeLpcPins)",
                 KIV_RECORD(EspiTakeLpcPins))
        .Of(0x6B),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "1 for eSPI (EspiTakeLpcPins)",
                 KIV_RECORD(EspiTakeLpcPins))
        .Of(0x6D),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "1 for peripheral 7 (bit 7)",
                 KIV_RECORD(PeripheralEnableMask))
        .Of(0x71),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "1 for peripheral 7 (bit 7)",
                 KIV_RECORD(PeripheralEnableMask))
        .Of(0x72),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "1 for peripheral 8 (bit 8)",
                 KIV_RECORD(PeripheralEnableMask))
        .Of(0x13),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "1 for peripheral 8 (bit 8)",
                 KIV_RECORD(PeripheralEnableMask))
        .Of(0x14),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "0 for peripheral 11, 1 for 16",
                 KIV_RECORD(PeripheralEnableMask))
        .Of(0x87),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "0 for peripheral 11",
                 KIV_RECORD(PeripheralEnableMask))
        .Of(0x88),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "0 for peripheral 11, 1 for 16",
                 KIV_RECORD(PeripheralEnableMask))
        .Of(0x89),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "0 for peripheral 11",
                 KIV_RECORD(PeripheralEnableMask))
        .Of(0x8A),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "0 for peripheral 11",
                 KIV_RECORD(PeripheralEnableMask))
        .Of(0x8B),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "0 for peripheral 12, 1 for 26",
                 KIV_RECORD(PeripheralEnableMask))
        .Of(0x8C),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "0 for peripheral 12",
                 KIV_RECORD(PeripheralEnableMask))
        .Of(0x8D),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "0 for peripheral 12, 1 for 26",
                 KIV_RECORD(PeripheralEnableMask))
        .Of(0x8E),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "0 for peripheral 12",
                 KIV_RECORD(PeripheralEnableMask))
        .Of(0x8F),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "0 for peripheral 12",
                 KIV_RECORD(PeripheralEnableMask))
        .Of(0x90),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "0 for peripheral 5",
                 KIV_RECORD(PeripheralEnableMask))
        .Of(0x91),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "0 for peripheral 5",
                 KIV_RECORD(PeripheralEnableMask))
        .Of(0x92),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "0 for peripheral 9",
                 KIV_RECORD(PeripheralEnableMask))
        .Of(0x95),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "0 for peripheral 9",
                 KIV_RECORD(PeripheralEnableMask))
        .Of(0x96),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "0 for peripheral 10",
                 KIV_RECORD(PeripheralEnableMask))
        .Of(0x97),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "0 for peripheral 10",
                 KIV_RECORD(PeripheralEnableMask))
        .Of(0x98),
    detail::Bits(detail::kMem, KIV_ACPI_MMIO_PIN_FUNCTION, 7, 0, "1").Of(0x59),
    detail::Bit(detail::kMem, KIV_MISC_E08, 0, "MiscE08Bit0", KIV_RECORD(MiscE08Bit0)),
    detail::Bit(detail::kMem, KIV_MISC_E2E, 0, "MiscE2EBit0", KIV_RECORD(MiscE2EBit0)),
    detail::Bit(detail::kMem, KIV_MISC_E2E, 1, "MiscE2EBit1", KIV_RECORD(MiscE2EBit1)),
    detail::Bit(detail::kMem, KIV_MISC_E40, 1, "MiscE40Bit1", KIV_RECORD(MiscE40Bit1)),
    detail::Bit(detail::kMem, KIV_MISC_E40, 25, "set"),
    detail::Bit(detail::kMem, KIV_MISC_E40, 30, "set"),
    detail::Bit(detail::kMem, KIV_MISC_E68, 1, "set unless Bridge208Bits7And9",
                KIV_RECORD(Bridge208Bits7And9)),
    detail::Bit(detail::kMem, KIV_MISC_E68, 2, "set unless Bridge58Enable",
                KIV_RECORD(Bridge58Enable)),
    detail::Bit(detail::kMem, KIV_ACPI_MMIO_1000, 0, "AcpiReg1000Bits0And2 = 1",
                KIV_RECORD(AcpiReg1000Bits0And2)),
    detail::Bit(detail::kMem, KIV_ACPI_MMIO_1000, 2, "AcpiReg1000Bits0And2 = 1",
                KIV_RECORD(AcpiReg1000Bits0And2)),
    detail::Bits(detail::kMem, KIV_PIN_CONTROL(5), 23, 20, "0x8 for the SATA pin",
                 KIV_RECORD(SataPin0Enable)),
    detail::Bits(detail::kMem, KIV_PIN_CONTROL(6), 23, 20, "0x8 for the SATA pin",
                 KIV_RECORD(SataPin1Enable)),
    detail::Bit(detail::kMem, KIV_PIN_CONTROL(9), 20, "set for the enclosure message",
                KIV_RECORD(SataEnclosureMessage)),
    detail::Mask(detail::kMem, KIV_DEVICE_STATE_FIRST, KIV_DEVICE_STATE_TARGET,
                 "target state: 0 turns the peripheral on", KIV_RECORD(PeripheralEnableMask)),
    detail::Mask(detail::kMem, KIV_DEVICE_STATE_FIRST, KIV_DEVICE_STATE_POWER_ON, "power on",
                 KIV_RECORD(PeripheralEnableMask)),
    detail::Mask(detail::kMem, KIV_DEVICE_STATE_FIRST, KIV_DEVICE_STATE_POWER_ON,
                 "power on; cleared for SdMode 0", KIV_RECORD(SdMode))
        .Of(25),

    // Peripheral blocks.
    detail::Bit(detail::kMem, KIV_PERIPHERAL_010, 1, "set"),
    detail::Bits(detail::kMem, KIV_PERIPHERAL_SLOT_MAP, 15, 0,
                 "slots 1 to 4 in bits 3:0, sources above", KIV_RECORD(PeripheralSlotMap)),
    detail::Bit(detail::kMem, KIV_PERIPHERAL_030, 1, "set"),

    // eSPI controller: the profile's bits, and the four keep fields.
    detail::Bits(detail::kMem, KIV_ESPI_A4, 15, 8, "from the profile", KIV_RECORD(EspiProfile)),
    detail::Bit(detail::kMem, KIV_ESPI_A4, 19, "kept with EspiKeepA4Bit19, else cleared",
                KIV_RECORD(EspiKeepA4Bit19)),
    detail::Bit(detail::kMem, KIV_ESPI_A4, 20, "kept with EspiKeepA4Bit20, else cleared",
                KIV_RECORD(EspiKeepA4Bit20)),
    detail::Bit(detail::kMem, KIV_ESPI_A4, 22, "kept with EspiKeepA4Bit22, else cleared",
                KIV_RECORD(EspiKeepA4Bit22)),
    detail::Bit(detail::kMem, KIV_ESPI_A4, 28, "kept with EspiKeepA4Bit28, else cleared",
                KIV_RECORD(EspiKeepA4Bit28)),
    detail::Bits(detail::kMem, KIV_ESPI_A4, 31, 30, "from the profile", KIV_RECORD(EspiProfile)),
    detail::Bits(detail::kMem, KIV_ESPI_A8, 2, 0, "from the profile", KIV_RECORD(EspiProfile)),
    detail::Bits(detail::kMem, KIV_ESPI_A8, 15, 13, "from the profile", KIV_RECORD(EspiProfile)),
    detail::Bits(detail::kMem, KIV_ESPI_B0, 31, 24, "from the profile", KIV_RECORD(EspiProfile)),
    detail::Bits(detail::kMem, KIV_ESPI_D0, 18, 17, "from the profile", KIV_RECORD(EspiProfile)),
    detail::Bits(detail::kMem, KIV_ESPI_D0, 27, 26, "from the profile", KIV_RECORD(EspiProfile)),
    detail::Bits(detail::kMem, KIV_ESPI_FA, 15, 14, "from the profile", KIV_RECORD(EspiProfile)),
    detail::Bits(detail::kMem, KIV_ESPI_FE, 15, 14, "from the profile", KIV_RECORD(EspiProfile)),
    detail::Bits(detail::kMem, KIV_ESPI_116, 5, 4, "from the profile", KIV_RECORD(EspiProfile)),

    // PCI configuration.
    detail::Mask(detail::kPci, KIV_PCI_HOST_BRIDGE | KIV_HOST_BRIDGE_4C, KIV_HOST_BRIDGE_4C_BIT4,
                 "set"),
    detail::Mask(detail::kPci, KIV_PCI_DIE0 | KIV_DIE_BUS, KIV_DIE_BUS_NUMBER, "bus"),
    detail::Bits(detail::kPci, KIV_PCI_DIE0_FUNCTION4 | KIV_DIE_BOOST_CONFIG, 4, 2,
                 "boost P-states"),
    detail::Bits(detail::kPci, KIV_PCI_BRIDGE_07_1 | KIV_PCI_BRIDGE_BUS_NUMBERS, 7, 0,
                 "Primary Bus Number"),
    detail::Bits(detail::kPci, KIV_PCI_BRIDGE_07_1 | KIV_PCI_BRIDGE_BUS_NUMBERS, 15, 8,
                 "Secondary Bus Number"),
    detail::Bits(detail::kPci, KIV_PCI_BRIDGE_07_1 | KIV_PCI_BRIDGE_BUS_NUMBERS, 23, 16,
                 "Subordinate Bus Number"),
    detail::Bits(detail::kPci, KIV_PCI_BRIDGE_07_1 | KIV_PCI_BRIDGE_BUS_NUMBERS, 31, 24,
                 "Secondary Latency Timer"),
    detail::Bits(detail::kPci, KIV_PCI_BRIDGE_08_1 | KIV_PCI_BRIDGE_BUS_NUMBERS, 7, 0,
                 "Primary Bus Number"),
    detail::Bits(detail::kPci, KIV_PCI_BRIDGE_08_1 | KIV_PCI_BRIDGE_BUS_NUMBERS, 15, 8,
                 "Secondary Bus Number"),
    detail::Bits(detail::kPci, KIV_PCI_BRIDGE_08_1 | KIV_PCI_BRIDGE_BUS_NUMBERS, 23, 16,
                 "Subordinate Bus Number"),
    detail::Bits(detail::kPci, KIV_PCI_BRIDGE_08_1 | KIV_PCI_BRIDGE_BUS_NUMBERS, 31, 24,
                 "Secondary Latency Timer"),
    detail::Bits(detail::kPci, KIV_PCI_BRIDGE_08_2 | KIV_PCI_BRIDGE_BUS_NUMBERS, 7, 0,
                 "Primary Bus Number"),
    detail::Bits(detail::kPci, KIV_PCI_BRIDGE_08_2 | KIV_PCI_BRIDGE_BUS_NUMBERS, 15, 8,
                 "Secondary Bus Number"),
    detail::Bits(detail::kPci, KIV_PCI_BRIDGE_08_2 | KIV_PCI_BRIDGE_BUS_NUMBERS, 23, 16,
                 "Subordinate Bus Number"),
    detail::Bits(detail::kPci, KIV_PCI_BRIDGE_08_2 | KIV_PCI_BRIDGE_BUS_NUMBERS, 31, 24,
                 "Secondary Latency Timer"),
    detail::Bits(detail::kPci, KIV_PCI_SMBUS | KIV_PCI_BAR0, 15, 0, "cleared"),
    detail::Bits(detail::kPci, KIV_PCI_SMBUS | KIV_PCI_SUBSYSTEM, 15, 0, "Subsystem Vendor ID",
                 KIV_RECORD(PciDev14SubsystemId)),
    detail::Bits(detail::kPci, KIV_PCI_SMBUS | KIV_PCI_SUBSYSTEM, 31, 16, "Subsystem ID",
                 KIV_RECORD(PciDev14SubsystemId)),
    detail::Bits(detail::kPci, KIV_PCI_SMBUS | KIV_SMBUS_FC, 31, 28,
                 "bit 28 + the source of each slot the slot map enables",
                 KIV_RECORD(PeripheralSlotMap)),
    detail::Bits(detail::kPci, KIV_PCI_LPC | KIV_PCI_SUBSYSTEM, 15, 0, "Subsystem Vendor ID",
                 KIV_RECORD(LpcSubsystemId)),
    detail::Bits(detail::kPci, KIV_PCI_LPC | KIV_PCI_SUBSYSTEM, 31, 16, "Subsystem ID",
                 KIV_RECORD(LpcSubsystemId)),
    detail::Bit(detail::kPci, KIV_PCI_LPC | KIV_LPC_40, 2, "set"),
    detail::Bits(detail::kPci, KIV_PCI_LPC | KIV_LPC_44, 31, 0, "cleared for eSPI",
                 KIV_RECORD(EspiTakeLpcPins)),
    detail::Bits(detail::kPci, KIV_PCI_LPC | KIV_LPC_48, 31, 0,
                 "bits 7:0 0x07; all cleared for eSPI", KIV_RECORD(EspiTakeLpcPins)),
    detail::Bit(detail::kPci, KIV_PCI_LPC | KIV_LPC_78, 0, "cleared"),
    detail::Bit(detail::kPci, KIV_PCI_LPC | KIV_LPC_78, 1, "LpcReg78Bit1",
                KIV_RECORD(LpcReg78Bit1)),
    detail::Bits(detail::kPci, KIV_PCI_LPC | KIV_LPC_BB, 3, 2, "set"),
    detail::Bits(detail::kPci, KIV_PCI_SD | KIV_PCI_SUBSYSTEM, 15, 0, "Subsystem Vendor ID",
                 KIV_RECORD(SdSubsystemId)),
    detail::Bits(detail::kPci, KIV_PCI_SD | KIV_PCI_SUBSYSTEM, 31, 16, "Subsystem ID",
                 KIV_RECORD(SdSubsystemId)),
    detail::Bits(detail::kPci, KIV_PCI_SD | KIV_SD_CAPABILITIES, 15, 8,
                 "Base Clock Frequency: 50 MHz for SdMode 1", KIV_RECORD(SdMode)),
    detail::Bit(detail::kPci, KIV_PCI_SD | KIV_SD_CAPABILITIES, 19,
                "ADMA2 Support: cleared for SdDmaLimit 1 or 2", KIV_RECORD(SdDmaLimit)),
    detail::Bit(detail::kPci, KIV_PCI_SD | KIV_SD_CAPABILITIES, 20, "cleared for SdDmaLimit 1 or 2",
                KIV_RECORD(SdDmaLimit)),
    detail::Bit(detail::kPci, KIV_PCI_SD | KIV_SD_CAPABILITIES, 22,
                "SDMA Support: cleared for SdDmaLimit 2", KIV_RECORD(SdDmaLimit)),
    detail::Bits(detail::kPci, KIV_PCI_SD | KIV_SD_CAPABILITIES, 31, 30, "Slot Type",
                 KIV_RECORD(SdSlotType)),
    detail::Bit(detail::kPci, KIV_PCI_SD | KIV_SD_CAPABILITIES_HIGH, 0,
                "SDR50 Support: cleared for SdMode 1", KIV_RECORD(SdMode)),
    detail::Bit(detail::kPci, KIV_PCI_SD | KIV_SD_CAPABILITIES_HIGH, 1,
                "SDR104 Support: cleared for SdMode 1", KIV_RECORD(SdMode)),
    detail::Bit(detail::kPci, KIV_PCI_SD | KIV_SD_CAPABILITIES_HIGH, 2,
                "DDR50 Support: cleared for SdMode 1", KIV_RECORD(SdMode)),
    detail::Bits(detail::kPci, KIV_PCI_SD | KIV_SD_B0, 31, 24, "0x01 for SdMode 1",
                 KIV_RECORD(SdMode)),
    detail::Bit(detail::kPci, KIV_PCI_SD | KIV_SD_D0, 17, "SdD0Bit17", KIV_RECORD(SdD0Bit17)),

    // SMN: SATA.
    detail::Bit(detail::kSmn, KIV_SATA_OPTIONS, 1, "Sata0000Bit1", KIV_RECORD(Sata0000Bit1)),
    detail::Bit(detail::kSmn, KIV_SATA_OPTIONS, 2, "Sata0000Bit2", KIV_RECORD(Sata0000Bit2)),
    detail::Bit(detail::kSmn, KIV_SATA_OPTIONS, 3, "Sata0000Bit3; set for the enclosure message",
                KIV_RECORD(Sata0000Bit3)),
    detail::Bit(detail::kSmn, KIV_SATA_OPTIONS, 24, "Sata0000Bit24", KIV_RECORD(Sata0000Bit24)),
    detail::Bits(detail::kSmn, KIV_SATA_OPTIONS_0008, 26, 24,
                 "bits 19:17 of SMN 0x102420A0, with Sata440CBit18", KIV_RECORD(Sata440CBit18)),
    detail::Mask(detail::kSmn, KIV_SATA_CAP, KIV_SATA_CAP_NP, "NP: implemented ports - 1"),
    detail::Bits(detail::kSmn, KIV_SATA_PI, 7, 0,
                 "PI: ports without a device dropped with SataDisableEmptyPorts, unless kept",
                 KIV_RECORD(SataDisableEmptyPorts)),
    detail::Mask(detail::kSmn, KIV_SATA_EM_CTL, KIV_SATA_EM_CTL_TM,
                 "CTL.TM: an enclosure message is sent", KIV_RECORD(SataEnclosureMessage)),
    detail::Mask(detail::kSmn, KIV_SATA_CAP2, KIV_SATA_CAP2_BOH,
                 "BOH: BIOS/OS handoff (SataBiosOsHandoff = 1)", KIV_RECORD(SataBiosOsHandoff)),
    detail::Bit(detail::kSmn, KIV_SATA_PIN_ROUTING, 4, "a SATA pin is routed",
                KIV_RECORD(SataPin0Enable)),
    detail::Bits(detail::kSmn, KIV_SATA_PIN_ROUTING, 15, 8, "port of each routed pin",
                 KIV_RECORD(SataPin0Port)),
    detail::Bits(detail::kSmn, KIV_SATA_KEEP_PORTS, 7, 0, "cleared"),
    detail::Bits(detail::kSmn, KIV_SATA_KEEP_PORTS, 23, 16, "kept ports",
                 KIV_RECORD(SataKeepPortMask)),
    detail::Bits(detail::kSmn, KIV_SATA_KEEP_PORTS, 31, 24, "all set with SataFCBit10",
                 KIV_RECORD(SataFCBit10)),
    detail::Bit(detail::kSmn, KIV_SATA_OPTIONS_FC, 1, "SataFCBit1", KIV_RECORD(SataFCBit1)),
    detail::Bit(detail::kSmn, KIV_SATA_OPTIONS_FC, 10, "SataFCBit10", KIV_RECORD(SataFCBit10)),
    detail::Bit(detail::kSmn, KIV_SATA_OPTIONS_FC, 11, "SataFCBit11", KIV_RECORD(SataFCBit11)),
    detail::Bit(detail::kSmn, KIV_SATA_OPTIONS_FC, 12, "cleared unless SataFCBit12Keep",
                KIV_RECORD(SataFCBit12Keep)),
    detail::Bit(detail::kSmn, KIV_SATA_OPTIONS_FC, 19, "SataFCBit19", KIV_RECORD(SataFCBit19)),
    detail::Bit(detail::kSmn, KIV_SATA_OPTIONS_FC, 20, "set when any port is kept",
                KIV_RECORD(SataKeepPortMask)),
    detail::Bit(detail::kSmn, KIV_SATA_OPTIONS_FC, 26, "SataFCBit26", KIV_RECORD(SataFCBit26)),
    detail::Bit(detail::kSmn, KIV_SATA_OPTIONS_FC, 27, "SataFCBit27; set for the enclosure message",
                KIV_RECORD(SataFCBit27)),
    detail::Mask(detail::kSmn, KIV_SATA_PORT(0, KIV_AHCI_PX_SSTS), KIV_AHCI_PX_SSTS_DET,
                 "DET: device detection"),
    detail::Mask(detail::kSmn, KIV_SATA_PORT(0, KIV_AHCI_PX_SCTL), KIV_AHCI_PX_SCTL_DET,
                 "DET: 1 while the port resets or its speed changes"),
    detail::Mask(detail::kSmn, KIV_SATA_PORT(0, KIV_AHCI_PX_SCTL), KIV_AHCI_PX_SCTL_SPD,
                 "SPD: speed limit 1 or 2", KIV_RECORD_EACH(SataPortSpeed)),
    detail::Bits(detail::kSmn, KIV_SATA_504, 31, 16,
                 "bytes 0x506 and 0x507 cleared for the enclosure message",
                 KIV_RECORD(SataEnclosureMessage)),
    detail::Bits(detail::kSmn, KIV_SATA_508, 7, 0, "1 for the enclosure message",
                 KIV_RECORD(SataEnclosureMessage)),
    detail::Bit(detail::kSmn, KIV_SATA_50C, 23, "set for the enclosure message",
                KIV_RECORD(SataEnclosureMessage)),
    detail::Mask(detail::kSmn, KIV_SATA_CONTROL, KIV_SATA_CONTROL_UNLOCK,
                 "register unlock, while the SATA tasks write"),
    detail::Mask(detail::kSmn, KIV_SATA_CONTROL, KIV_SATA_CONTROL_BIT13, "Sata1800Bit13",
                 KIV_RECORD(Sata1800Bit13)),
    detail::Bits(detail::kSmn, KIV_SATA_CONTROL, 23, 16,
                 "disabled ports (and, with SataDisableEmptyPorts, those without a device)",
                 KIV_RECORD(SataPortDisableMask)),
    detail::Bit(detail::kSmn, KIV_SATA_810, 29, "set when any port is kept",
                KIV_RECORD(SataKeepPortMask)),
    detail::Bits(detail::kSmn, KIV_SATA_PORT_GROUP_WORD2(0), 6, 4, "set with SataSlotBits456",
                 KIV_RECORD(SataSlotBits456)),
    detail::Bits(detail::kSmn, KIV_SATA_PORT_GROUP_WORD3(0), 10, 8, "the group's number"),
    detail::Bits(detail::kSmn, KIV_SATA_PORT_GROUP_WORD3(0), 14, 12, "port of the first SATA pin",
                 KIV_RECORD(SataPin0Port))
        .Of(0),
    detail::Bits(detail::kSmn, KIV_SATA_PORT_GROUP_WORD3(0), 14, 12, "port of the second SATA pin",
                 KIV_RECORD(SataPin1Port))
        .Of(1),
    detail::Bits(detail::kSmn, KIV_SATA_IDENTITY, 15, 0,
                 "device ID: 0x7901 AHCI, 0x7904 (class 5), 0x7916 or 0x7917 RAID",
                 KIV_RECORD(SataClass)),
    detail::Mask(detail::kSmn, KIV_SATA_IDENTITY, KIV_SATA_IDENTITY_ENABLE,
                 "cleared when SATA is off", KIV_RECORD(SataEnable)),
    detail::Mask(detail::kSmn, KIV_SATA_IDENTITY_OPTIONS, KIV_SATA_IDENTITY_OPTIONS_BIT18,
                 "Sata440CBit18", KIV_RECORD(Sata440CBit18)),
    detail::Bits(detail::kSmn, KIV_SATA_CLASS_CODE, 23, 0,
                 "class code: 0x010601 AHCI, 0x010400 RAID", KIV_RECORD(SataClass)),
    detail::Mask(detail::kSmn, KIV_XGBE_PORT_PRESENCE_BASE, KIV_XGBE_PORT_PRESENT, "port present"),
    detail::Bits(detail::kSmn, KIV_SATA_SUBSYSTEM, 31, 0, "the subsystem identity of an AHCI class",
                 KIV_RECORD(SataAhciSubsystemId)),
    detail::Bits(detail::kSmn, KIV_SATA_20A0, 19, 17, "copied by the late SATA task"),
    detail::Bits(detail::kSmn, KIV_SATA_TUNING_548, 23, 0, "tuning value"),
    detail::Bits(detail::kSmn, KIV_SATA_TUNING_54C, 23, 0, "tuning value"),
    detail::Bits(detail::kSmn, KIV_SATA_TUNING_588, 23, 0, "tuning value"),
    detail::Bits(detail::kSmn, KIV_SATA_TUNING_58C, 23, 0, "tuning value"),
    detail::Bits(detail::kSmn, KIV_SATA_TUNING_5C8, 23, 0, "tuning value"),
    detail::Bits(detail::kSmn, KIV_SATA_TUNING_5CC, 23, 0,
                 "tuning value (bits 31:24 0xA6 on family 0x17 model 0x08)"),

    // SMN: subsystem identity, Ethernet, USB.
    detail::Bits(detail::kSmn, KIV_SMN_SUBSYSTEM_ID, 31, 0, "subsystem identity",
                 KIV_RECORD(Smn10143SubsystemId)),
    detail::Bits(detail::kSmn, KIV_XGBE_PORT_FIELDS, 3, 0, "port 0",
                 KIV_RECORD_BYTE(XgbePortSettings, 0, 26)),
    detail::Bits(detail::kSmn, KIV_XGBE_PORT_FIELDS, 7, 4, "port 0",
                 KIV_RECORD_BYTE(XgbePortSettings, 0, 25)),
    detail::Bits(detail::kSmn, KIV_XGBE_PORT_FIELDS, 11, 8, "port 1",
                 KIV_RECORD_BYTE(XgbePortSettings, 1, 26)),
    detail::Bits(detail::kSmn, KIV_XGBE_PORT_FIELDS, 15, 12, "port 1",
                 KIV_RECORD_BYTE(XgbePortSettings, 1, 25)),
    detail::Bits(detail::kSmn, KIV_XGBE_PORT_FIELDS, 19, 16, "port 2",
                 KIV_RECORD_BYTE(XgbePortSettings, 2, 26)),
    detail::Bits(detail::kSmn, KIV_XGBE_PORT_FIELDS, 23, 20, "port 2",
                 KIV_RECORD_BYTE(XgbePortSettings, 2, 25)),
    detail::Bits(detail::kSmn, KIV_XGBE_PORT_FIELDS, 27, 24, "port 3",
                 KIV_RECORD_BYTE(XgbePortSettings, 3, 26)),
    detail::Bits(detail::kSmn, KIV_XGBE_PORT_FIELDS, 31, 28, "port 3",
                 KIV_RECORD_BYTE(XgbePortSettings, 3, 25)),
    detail::Bits(detail::kSmn, KIV_XGBE_PORT_FIELDS2, 3, 0, "port 0",
                 KIV_RECORD_BYTE(XgbePortSettings, 0, 24)),
    detail::Bits(detail::kSmn, KIV_XGBE_PORT_FIELDS2, 11, 8, "port 1",
                 KIV_RECORD_BYTE(XgbePortSettings, 1, 24)),
    detail::Bits(detail::kSmn, KIV_XGBE_PORT_FIELDS2, 19, 16, "port 2",
                 KIV_RECORD_BYTE(XgbePortSettings, 2, 24)),
    detail::Bits(detail::kSmn, KIV_XGBE_PORT_FIELDS2, 27, 24, "port 3",
                 KIV_RECORD_BYTE(XgbePortSettings, 3, 24)),
    detail::Bit(detail::kSmn, KIV_XGBE_PORT_DISABLE_BASE, 0, "set for an absent port"),
    detail::Bits(detail::kSmn, KIV_XGBE_PORT_CONFIG_BASE, 7, 0,
                 "port number, in order of the present ports", KIV_RECORD(XgbeNextPortNumber)),
    detail::Bits(detail::kSmn, KIV_XGBE_PORT_CONFIG_BASE, 11, 8, "setting",
                 KIV_RECORD_EACH_BYTE(XgbePortSettings, 1)),
    detail::Bits(detail::kSmn, KIV_XGBE_PORT_CONFIG_BASE, 19, 16, "setting (mode 2)",
                 KIV_RECORD_EACH_BYTE(XgbePortSettings, 4)),
    detail::Bits(detail::kSmn, KIV_XGBE_PORT_CONFIG_BASE, 26, 23, "setting",
                 KIV_RECORD_EACH_BYTE(XgbePortSettings, 2)),
    detail::Bits(detail::kSmn, KIV_XGBE_PORT_CONFIG_BASE, 31, 28, "mode",
                 KIV_RECORD_EACH_BYTE(XgbePortSettings, 3)),
    detail::Bits(detail::kSmn, KIV_XGBE_PORT_WORD_0C(0), 31, 0,
                 "bytes 8 to 13 in mode 1, bytes 5 to 7 in mode 2",
                 KIV_RECORD_EACH_BYTE(XgbePortSettings, 3)),
    detail::Bits(detail::kSmn, KIV_XGBE_PORT_WORD_10(0), 15, 0, "bytes 14 and 15 in mode 1",
                 KIV_RECORD_EACH_BYTE(XgbePortSettings, 3)),
    detail::Bits(detail::kSmn, KIV_XGBE_PORT_WORD_10(0), 31, 16,
                 "bytes 20 to 23 when byte 16 is set", KIV_RECORD_EACH_BYTE(XgbePortSettings, 16)),
    detail::Bits(detail::kSmn, KIV_XGBE_PORT_MAC_LOW(0), 31, 0, "MAC address bytes 0 to 3",
                 KIV_RECORD_EACH(XgbePortMac)),
    detail::Bits(detail::kSmn, KIV_XGBE_PORT_MAC_HIGH(0), 15, 0, "MAC address bytes 4 and 5",
                 KIV_RECORD_EACH(XgbePortMac)),
    detail::Mask(detail::kSmn, KIV_XGBE_PORT_MAC_HIGH(0), KIV_XGBE_PORT_MAC_VALID, "address valid"),
    detail::Bits(detail::kSmn, KIV_USB_OVER_CURRENT, 15, 0,
                 "over-current pin of local ports 0 to 3, 4 bits each"),
    detail::Bits(detail::kSmn, KIV_USB_OVER_CURRENT, 31, 16, "the same pins again"),
    detail::Bits(detail::kSmn, KIV_USB_PORT_DISABLE, 15, 0,
                 "ports disabled, second map (bit p: local port p)"),
    detail::Bits(detail::kSmn, KIV_USB_PORT_DISABLE, 31, 16, "ports disabled, first map"),

    // Internal bridge.
    detail::Bits(detail::kBridge, KIV_BRIDGE_000, 7, 0, "all set"),
    detail::Bit(detail::kBridge, KIV_BRIDGE_054, 0, "set unless Bridge54Bit2Select",
                KIV_RECORD(Bridge54Bit2Select)),
    detail::Bit(detail::kBridge, KIV_BRIDGE_054, 2, "Bridge54Bit2Select",
                KIV_RECORD(Bridge54Bit2Select)),
    detail::Bit(detail::kBridge, KIV_BRIDGE_054, 4, "Bridge54Enable", KIV_RECORD(Bridge54Enable)),
    detail::Bits(detail::kBridge, KIV_BRIDGE_054, 23, 16, "0x10 with Bridge54Enable",
                 KIV_RECORD(Bridge54Enable)),
    detail::Bit(detail::kBridge, KIV_BRIDGE_054, 24, "Bridge54Enable", KIV_RECORD(Bridge54Enable)),
    detail::Bit(detail::kBridge, KIV_BRIDGE_058, 29, "Bridge58Enable", KIV_RECORD(Bridge58Enable)),
    detail::Bit(detail::kBridge, KIV_BRIDGE_058, 31, "Bridge58Enable", KIV_RECORD(Bridge58Enable)),
    detail::Bit(detail::kBridge, KIV_BRIDGE_080, 0, "set"),
    detail::Bits(detail::kBridge, KIV_BRIDGE_080, 18, 17, "set"),
    detail::Bit(detail::kBridge, KIV_BRIDGE_090, 21, "set"),
    detail::Bits(detail::kBridge, KIV_BRIDGE_094, 11, 0, "0xFEE set"),
    detail::Bit(detail::kBridge, KIV_BRIDGE_094, 20, "set"),
    detail::Bit(detail::kBridge, KIV_BRIDGE_0BC, 4, "Bridge58Enable", KIV_RECORD(Bridge58Enable)),
    detail::Bit(detail::kBridge, KIV_BRIDGE_180, 0, "Bridge180Bit0", KIV_RECORD(Bridge180Bit0)),
    detail::Bit(detail::kBridge, KIV_BRIDGE_180, 5, "Bridge180Bit5", KIV_RECORD(Bridge180Bit5)),
    detail::Bits(detail::kBridge, KIV_BRIDGE_180, 12, 8, "Bridge180Field8",
                 KIV_RECORD(Bridge180Field8)),
    detail::Bit(detail::kBridge, KIV_BRIDGE_184, 2, "Bridge184Bit2", KIV_RECORD(Bridge184Bit2)),
    detail::Bit(detail::kBridge, KIV_BRIDGE_208, 4, "Bridge208Bits4To22",
                KIV_RECORD(Bridge208Bits4To22)),
    detail::Bit(detail::kBridge, KIV_BRIDGE_208, 7, "Bridge208Bits7And9",
                KIV_RECORD(Bridge208Bits7And9)),
    detail::Bit(detail::kBridge, KIV_BRIDGE_208, 9, "Bridge208Bits7And9",
                KIV_RECORD(Bridge208Bits7And9)),
    detail::Bit(detail::kBridge, KIV_BRIDGE_208, 15, "Bridge208Bits4To22",
                KIV_RECORD(Bridge208Bits4To22)),
    detail::Bit(detail::kBridge, KIV_BRIDGE_208, 22, "Bridge208Bits4To22",
                KIV_RECORD(Bridge208Bits4To22)),
    detail::Bit(detail::kBridge, KIV_BRIDGE_22C, 11, "Bridge22CBit11", KIV_RECORD(Bridge22CBit11)),
    detail::Bit(detail::kBridge, KIV_BRIDGE_22C, 14, "Bridge22CBit14", KIV_RECORD(Bridge22CBit14)),
    detail::Bit(detail::kBridge, KIV_BRIDGE_10050, 2, "Bridge10050Bit2",
                KIV_RECORD(Bridge10050Bit2)),
    detail::Bits(detail::kBridge, KIV_BRIDGE_10054, 15, 0, "0x07FF"),
    detail::Bits(detail::kBridge, KIV_BRIDGE_10054, 23, 16, "0x10 with Bridge54Enable, else 0",
                 KIV_RECORD(Bridge54Enable)),
    detail::Bits(detail::kBridge, KIV_BRIDGE_10054, 25, 24, "set with Bridge54Enable",
                 KIV_RECORD(Bridge54Enable)),
    detail::Bit(detail::kBridge, KIV_BRIDGE_10060, 25, "set; every other bit but 26 cleared"),
    detail::Bit(detail::kBridge, KIV_BRIDGE_10090, 16, "set"),

    // PM and interrupt routing.
    detail::Mask(Space::Pm, KIV_PM_INDEX_08, KIV_PM_INDEX_08_BITS_6_5,
                 "cleared on processors of base model 0"),
    detail::Bits(Space::Irq, KIV_IRQ_ROUTE_SATA, 7, 4, "0x5 for SATA class 3, else 0xF",
                 KIV_RECORD(SataClass)),
    detail::Bits(Space::SpiExt, KIV_SPI_EXT_TX_BYTE_COUNT_INDEX, 7, 0,
                 "bytes the command transmits after the opcode"),
    detail::Bits(Space::SpiExt, KIV_SPI_EXT_RX_BYTE_COUNT_INDEX, 7, 0, "bytes it receives"),
};

#undef KIV_RECORD
#undef KIV_RECORD_EACH
#undef KIV_RECORD_EACH_BYTE
#undef KIV_RECORD_BYTE

}  // namespace kiv::regmap
