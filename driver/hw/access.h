// Register access primitives: I/O ports, physical memory, PCI configuration
// space through the memory-mapped window, the system-management network
// (SMN) through a host bridge's index/data pair, and the two table-driven
// register programmers. Everything here reaches hardware through hw/cpu.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace kiv {

// Width code of the primitives: 1, 2, 3 (or 0x81, 0x82, 0x83) for 8, 16 and
// 32 bits. Any other code is a programming error and ends in FatalStop.
using AccessWidth = uint8_t;
inline constexpr AccessWidth kWidth8 = 1;
inline constexpr AccessWidth kWidth16 = 2;
inline constexpr AccessWidth kWidth32 = 3;

// Physical base of the memory-mapped PCI configuration window.
inline constexpr uint64_t kPciExpressBase = 0xF8000000;
// Fixed ACPI-MMIO register region, in 256-byte blocks.
inline constexpr uint32_t kAcpiMmioBase = 0xFED80000;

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
    return bus << 24 | device << 19 | function << 16 | (reg & 0xFFF);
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

// PCI register table: 3-byte units; a header (bus, device-function, skipped),
// register units (register, and-mask, or-mask) and FF FF FF markers each
// followed by a new header. The count covers every unit including headers
// after markers; the running count is 8 bits, so counts above 255 are taken
// as 255.
void PciTableProgram(const uint8_t* table, uint16_t count);

// Copies length bytes, handling overlap; returns destination.
void* MemCopy(void* destination, const void* source, uint64_t length);

}  // namespace kiv
