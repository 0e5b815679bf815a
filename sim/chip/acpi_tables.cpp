/*
 * Builds ACPI tables as byte vectors and pokes them into the machine's memory. InstallAcpiTables
 * works from the leaves up, because each level holds the address of the one below: first the
 * listed tables, then the RSDT with their addresses, then the RSDP with the RSDT's address. A
 * table is filled in completely before its checksum byte is set.
 */
#include "chip/acpi_tables.h"

#include <cstring>
#include <stdexcept>

namespace sim {
namespace {

void PokeBytes(Machine& m, uint64_t address, const std::vector<uint8_t>& bytes) {
    m.PokeBytes(address, bytes.data(), bytes.size());
}

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    std::memcpy(&v[at], &x, 4);
}

// Returns the byte that brings the sum of the table to 0 modulo 256, so the checksum field must
// still be 0 when this runs. Bytes adding up to 0x1F3 leave 0xF3 in sum, and the result is 0x0D.
uint8_t Checksum(const std::vector<uint8_t>& v) {
    uint8_t sum = 0;
    for (uint8_t b : v)
        sum = static_cast<uint8_t>(sum + b);
    return static_cast<uint8_t>(0x100 - sum);
}

std::vector<uint8_t> Header(const std::string& signature, uint32_t length) {
    if (signature.size() != 4) throw std::invalid_argument("ACPI signature must be 4 characters");
    std::vector<uint8_t> t(length, 0);
    std::memcpy(&t[0], signature.data(), 4);
    Put32(t, 4, length);
    t[8] = 1;                            // revision
    std::memcpy(&t[10], "KIVSIM", 6);    // OEM ID
    std::memcpy(&t[16], "KIVBOARD", 8);  // OEM table ID
    Put32(t, 24, 1);
    std::memcpy(&t[28], "KIVS", 4);
    Put32(t, 32, 1);
    return t;
}

}  // namespace

AcpiPlacement InstallAcpiTables(Machine& m, const AcpiLayout& layout) {
    AcpiPlacement placed;
    uint64_t next = kAcpiAreaBase + kAcpiAreaFirstTable;
    for (const AcpiTable& wanted : layout.tables) {
        std::vector<uint8_t> table = Header(wanted.signature, kAcpiTableSize);
        table[9] = Checksum(table);
        uint64_t at = next;
        if (wanted.address) {
            at = *wanted.address;
            if (at < 0x100000 || at + kAcpiTableSize > kAcpiAreaBase || at % 16 != 0) {
                throw std::invalid_argument(
                    "an ACPI table address must be 16-byte aligned between 1 MiB and 0x3FF00000");
            }
            // Several tables may share a page, so it is mapped only while no region covers it. A
            // table at 0x12345670 needs the page at 0x12345000.
            const uint64_t page = at & ~uint64_t{0xFFF};
            if (m.RegionName(page).empty())
                m.MapRam(page, 0x1000, "acpi-table " + wanted.signature);
        } else {
            // Only tables without an address of their own use up a slot in the area.
            next += kAcpiAreaTableStep;
        }
        PokeBytes(m, at, table);
        placed.tables.push_back(static_cast<uint32_t>(at));
    }
    // Three tables give 36 + 12 = 48 bytes.
    const uint32_t length = static_cast<uint32_t>(36 + 4 * placed.tables.size());
    std::vector<uint8_t> rsdt = Header("RSDT", length);
    for (size_t i = 0; i < placed.tables.size(); ++i)
        Put32(rsdt, 36 + 4 * i, placed.tables[i]);
    rsdt[9] = Checksum(rsdt);
    // One more than the right value makes the table sum to 1 instead of 0.
    if (layout.rsdt_checksum_broken) rsdt[9] = static_cast<uint8_t>(rsdt[9] + 1);
    placed.rsdt = static_cast<uint32_t>(kAcpiAreaBase);
    PokeBytes(m, kAcpiAreaBase, rsdt);

    if (layout.rsdp_address) {
        const uint32_t at = *layout.rsdp_address;
        if (at < kLowMemoryBase || at > 0xFFFF0) {
            throw std::invalid_argument("the RSDP must lie between 0xE0000 and 0xFFFFF");
        }
        std::vector<uint8_t> rsdp(20, 0);
        std::memcpy(&rsdp[0], "RSD PTR ", 8);
        std::memcpy(&rsdp[9], "KIVSIM", 6);
        Put32(rsdp, 16, layout.rsdt_address_zero ? 0 : placed.rsdt);
        // Taken after the address is stored, so an RSDP with a zero RSDT address still has a valid
        // checksum.
        rsdp[8] = Checksum(rsdp);
        PokeBytes(m, at, rsdp);
    }
    return placed;
}

}  // namespace sim
