// ACPI tables in simulated RAM, as earlier firmware leaves them: an RSDP in
// the 0xE0000-0xFFFFF area pointing at an RSDT whose entries name tables in
// the ACPI table area.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace sim {

struct AcpiTable {
    AcpiTable(const char* s) : signature(s) {}  // NOLINT: a signature alone is a table
    AcpiTable(std::string s, std::optional<uint32_t> at) : signature(std::move(s)), address(at) {}
    std::string signature;
    // Where the table lies (between 1 MiB and the ACPI area, 16-byte
    // aligned); none: in the ACPI table area.
    std::optional<uint32_t> address;

    bool operator==(const AcpiTable&) const = default;
};

struct AcpiLayout {
    // Where the RSDP lies; none: no RSDP at all.
    std::optional<uint32_t> rsdp_address = 0xF0000;
    bool rsdt_checksum_broken = false;
    bool rsdt_address_zero = false;
    // Signatures of the tables the RSDT lists, in order.
    std::vector<AcpiTable> tables = {"FACP", "APIC", "HPET"};

    bool operator==(const AcpiLayout&) const = default;
};

inline constexpr uint64_t kAcpiAreaBase = 0x3FF00000;
inline constexpr uint64_t kAcpiAreaSize = 0x00010000;
// The RSDT opens the area; the tables without an address of their own
// follow from kAcpiAreaFirstTable on, one every kAcpiAreaTableStep bytes,
// each kAcpiTableSize bytes long.
inline constexpr uint64_t kAcpiAreaFirstTable = 0x1000;
inline constexpr uint64_t kAcpiAreaTableStep = 0x100;
inline constexpr uint64_t kAcpiTableSize = 64;
inline constexpr uint64_t kAcpiAreaTables =
    (kAcpiAreaSize - kAcpiAreaFirstTable) / kAcpiAreaTableStep;
// The RSDT (36 bytes and four per entry) must end before the first table.
inline constexpr uint64_t kAcpiRsdtEntries = (kAcpiAreaFirstTable - 36) / 4;
inline constexpr uint64_t kLowMemoryBase = 0xE0000;
// Up to 1 MiB and a page beyond, so that an RSDP in the last paragraph
// below 1 MiB has its whole 20 bytes in memory.
inline constexpr uint64_t kLowMemorySize = 0x21000;

struct AcpiPlacement {
    uint32_t rsdt = 0;
    std::vector<uint32_t> tables;  // addresses, in the order of the layout
};

// Writes the structures into the machine's low memory and ACPI area.
AcpiPlacement InstallAcpiTables(Machine& machine, const AcpiLayout& layout);

}  // namespace sim
