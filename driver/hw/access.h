// Register access primitives: I/O ports, physical memory, PCI configuration
// space through the memory-mapped window, the system-management network
// (SMN) through a host bridge's index/data pair, and the two table-driven
// register programmers. Everything here reaches hardware through hw/cpu.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kiv/regs/acpi_mmio.h"
#include "kiv/regs/pci_config.h"

namespace kiv {

// Width code of the primitives: 1, 2, 3 (or 0x81, 0x82, 0x83) for 8, 16 and
// 32 bits. Any other code is a programming error and ends in FatalStop.
using AccessWidth = uint8_t;
inline constexpr AccessWidth kWidth8 = 1;
inline constexpr AccessWidth kWidth16 = 2;
inline constexpr AccessWidth kWidth32 = 3;

// Physical base of the memory-mapped PCI configuration window.
inline constexpr uint64_t kPciExpressBase = KIV_PCI_WINDOW_BASE;
// Fixed ACPI-MMIO register region, in 256-byte blocks.
inline constexpr uint32_t kAcpiMmioBase = KIV_ACPI_MMIO_BASE;

// Stop codes of the primitives for an unsupported width code.
inline constexpr uint32_t kStopIoRead = 0x10142;
inline constexpr uint32_t kStopIoWrite = 0x10179;
inline constexpr uint32_t kStopMemRead = 0x10323;
inline constexpr uint32_t kStopMemWrite = 0x10364;
inline constexpr uint32_t kStopMaskLoad = 0x10681;
inline constexpr uint32_t kStopMmioRead = 0xB3050106;
inline constexpr uint32_t kStopMmioWrite = 0xB3050142;

// PCI configuration address: bus << 24 | device << 19 | function << 16 | register.
constexpr uint32_t PciAddress(uint32_t bus, uint32_t device, uint32_t function, uint32_t reg) {
    return KIV_PCI_ADDRESS(bus, device, function, reg);
}
// Window offset of a configuration register: bus << 20 | device << 15 | function << 12 | register.
constexpr uint64_t PciWindowOffset(uint32_t bus, uint32_t device, uint32_t function, uint32_t reg) {
    return uint64_t{bus} << 20 | uint64_t{device} << 15 | uint64_t{function} << 12 | (reg & 0xFFF);
}
// A PciAddress as a window offset; bits 15..12 of the address are ignored.
constexpr uint64_t PciAddressToWindowOffset(uint32_t address) {
    return uint64_t{address >> 16} << 12 | (address & 0xFFF);
}

void IoRead(AccessWidth width, uint16_t port, void* buffer);
// The width-named 32-bit port read, for loops that poll a counter.
uint32_t IoRead32(uint16_t port);
void IoWrite(AccessWidth width, uint16_t port, const void* buffer);
void MemRead(AccessWidth width, uint64_t address, void* buffer);
void MemWrite(AccessWidth width, uint64_t address, const void* buffer);
// new = (old & ~*clearBits) | *setBits, both masks loaded at the access width.
void MemRmw(AccessWidth width, uint64_t address, const void* setBits, const void* clearBits);

// Width-named forms of MemRead and MemWrite, for register blocks reached by
// physical address.
uint8_t MemRead8(uint64_t address);
uint32_t MemRead32(uint64_t address);
void MemWrite8(uint64_t address, uint8_t value);
void MemWrite32(uint64_t address, uint32_t value);

void MmioRead(uint32_t address, AccessWidth width, void* buffer);
void MmioWrite(uint32_t address, AccessWidth width, const void* buffer);
// Read, (value & andMask) | orMask, write, then read back once.
void MmioRmw(uint32_t address, AccessWidth width, uint32_t andMask, uint32_t orMask);

uint8_t PciWindowRead8(uint64_t offset);
uint16_t PciWindowRead16(uint64_t offset);
uint32_t PciWindowRead32(uint64_t offset);
uint8_t PciWindowWrite8(uint64_t offset, uint8_t value);
uint32_t PciWindowWrite32(uint64_t offset, uint32_t value);
uint8_t PciWindowRmw8(uint64_t offset, uint8_t andMask, uint8_t orMask);
uint16_t PciWindowRmw16(uint64_t offset, uint16_t andMask, uint16_t orMask);
uint32_t PciWindowRmw32(uint64_t offset, uint32_t andMask, uint32_t orMask);

// An unsupported width makes PciRead do nothing at all.
void PciRead(uint32_t pciAddress, AccessWidth width, void* buffer);
void PciRmw(uint32_t pciAddress, AccessWidth width, uint32_t andMask, uint32_t orMask);

void SmnRead(uint32_t bus, uint32_t smnAddress, uint32_t* value);
void SmnWrite(uint32_t bus, uint32_t smnAddress, const uint32_t* value);
void SmnRmw(uint32_t bus, uint32_t smnAddress, uint32_t andMask, uint32_t orMask);
void SmnRead8(uint32_t bus, uint32_t smnAddress, uint8_t* value);
void SmnWrite8(uint32_t bus, uint32_t smnAddress, const uint8_t* value);
void SmnRmw8(uint32_t bus, uint32_t smnAddress, uint8_t andMask, uint8_t orMask);

// ACPI-MMIO register table: signature 00 00 B0 AC, then 4-byte entries
// (block, register, and-mask, or-mask) up to the first block number of 29
// or more.
inline constexpr uint8_t kAcpiMmioTableEnd = 29;
// A table that never ends (a platform's table is outside data) is applied
// up to this many entries.
inline constexpr uint32_t kAcpiMmioTableMaxEntries = 256;
void AcpiMmioTableProgram(const uint8_t* table);

// A byte of the ACPI-MMIO region as a table entry names it.
struct AcpiMmioByte {
    uint8_t block;
    uint8_t reg;
};
constexpr AcpiMmioByte AcpiMmioByteAt(uint32_t address) {
    const uint32_t offset = address - KIV_ACPI_MMIO_BASE;
    return {static_cast<uint8_t>(offset / KIV_ACPI_MMIO_BLOCK_SIZE),
            static_cast<uint8_t>(offset % KIV_ACPI_MMIO_BLOCK_SIZE)};
}
struct AcpiMmioTableEntry {
    AcpiMmioByte at;
    uint8_t andMask;
    uint8_t orMask;
};
static_assert(sizeof(AcpiMmioTableEntry) == 4);
inline constexpr AcpiMmioTableEntry kAcpiMmioTableSignature = {
    .at = {.block = 0x00, .reg = 0x00}, .andMask = 0xB0, .orMask = 0xAC};
inline constexpr AcpiMmioTableEntry kAcpiMmioTableStop = {
    .at = {.block = 0xFF, .reg = 0xFF}, .andMask = 0xFF, .orMask = 0xFF};
// A table of typed entries, applied as its bytes.
inline void AcpiMmioEntriesProgram(const AcpiMmioTableEntry* table) {
    AcpiMmioTableProgram(reinterpret_cast<const uint8_t*>(table));
}

// PCI register table: 3-byte units; a header (bus, device-function, skipped),
// register units (register, and-mask, or-mask) and FF FF FF markers each
// followed by a new header. The count covers every unit including headers
// after markers; the running count is 8 bits, so counts above 255 are taken
// as 255.
void PciTableProgram(const uint8_t* table, uint16_t count);

// A unit of a PCI register table: a register unit, or a header or marker.
struct PciTableUnit {
    uint8_t reg;
    uint8_t andMask;
    uint8_t orMask;
};
static_assert(sizeof(PciTableUnit) == 3);
// The header of the function at a configuration address (PciAddress form).
constexpr PciTableUnit PciTableHeader(uint32_t function) {
    return {static_cast<uint8_t>(function >> 24), static_cast<uint8_t>(function >> 16), 0x00};
}
inline constexpr PciTableUnit kPciTableMarker = {.reg = 0xFF, .andMask = 0xFF, .orMask = 0xFF};
// A table of typed units, applied as its bytes.
inline void PciUnitsProgram(const PciTableUnit* table, uint16_t count) {
    PciTableProgram(reinterpret_cast<const uint8_t*>(table), count);
}

// Copies length bytes, handling overlap; returns destination.
void* MemCopy(void* destination, const void* source, uint64_t length);

}  // namespace kiv
