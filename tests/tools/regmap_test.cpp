// The register map: names, places and read rules worked out by hand from
// the hardware documents; the map's own consistency; and that it knows
// every register the driver writes, on every board and on variants that
// take the driver down each of its paths.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "analysis.h"
#include "board/board_json.h"
#include "board/data_block_fields.h"
#include "firmware/boot.h"
#include "hw/access.h"
#include "kiv/guids.h"
#include "kiv/init_protocol.h"
#include "kiv/token_table.h"
#include "regmap/lookup.h"

namespace kivtest {
namespace {

namespace rm = kiv::regmap;
using rm::ReadMode;
using rm::Space;
using rm::TaskSet;

// --- names and places, from the documents ---------------------------------------

struct NameCase {
    // The access width is part of the space's spelling where a space takes several widths, as in
    // "mem8" or "pci16"; the spaces behind a pair, such as "smn" and "spiext", carry none.
    const char* space;
    // Hexadecimal with its 0x prefix; an SMN key also has a bus number and a colon in front, so
    // "5:0x310112C" is address 0x310112C behind bus 5.
    const char* key;
    // Empty for a register that has a row in the map but no name of its own.
    const char* name;
    ReadMode read;
    const char* block;
    uint32_t offset;  // byte of the access in the register
};

// AHCI 1.3.1, 3.1 and 3.3: CAP 0x00, GHC 0x04, PI 0x0C, EM_CTL 0x20, CAP2
// 0x24, BOHC 0x28; port x at 0x100 + 0x80 x with PxIS 0x10, PxCMD 0x18,
// PxSSTS 0x28, PxSCTL 0x2C, PxSERR 0x30; the controller's registers at SMN
// 0x03101000. PCI Local Bus 3.0, 6.1: Vendor ID 0x00, Device ID 0x02, Base
// Address 0 at 0x10, Subsystem Vendor ID 0x2C and Subsystem ID 0x2E; a
// type-1 header has its bus numbers at 0x18. kivsim's PCI key is bus << 24 |
// device << 19 | function << 16 | register: 00:14.3 register 0x2C is
// 0xA3002C. PCI Local Bus 3.0, 3.2.2.3.2: CONFIG_ADDRESS is 0xCF8 (32 bits
// only), CONFIG_DATA 0xCFC. PC16550D: RBR/THR at base + 0, LSR at base + 5.
const NameCase kNameCases[] = {
    {"smn", "0:0x3101000", "CAP", ReadMode::IndexData, "SATA AHCI registers", 0},
    {"smn", "0:0x3101004", "GHC", ReadMode::IndexData, "SATA AHCI registers", 0},
    {"smn", "0:0x310100C", "PI", ReadMode::IndexData, "SATA AHCI registers", 0},
    {"smn", "0:0x3101020", "EM_CTL", ReadMode::IndexData, "SATA AHCI registers", 0},
    {"smn", "0:0x3101024", "CAP2", ReadMode::IndexData, "SATA AHCI registers", 0},
    {"smn", "0:0x3101028", "BOHC", ReadMode::IndexData, "SATA AHCI registers", 0},
    {"smn", "0:0x3101110", "P0IS", ReadMode::IndexData, "SATA AHCI registers", 0},
    {"smn", "0:0x3101118", "P0CMD", ReadMode::IndexData, "SATA AHCI registers", 0},
    {"smn", "0:0x31011A8", "P1SSTS", ReadMode::IndexData, "SATA AHCI registers", 0},
    {"smn", "0:0x310142C", "P6SCTL", ReadMode::IndexData, "SATA AHCI registers", 0},
    {"smn", "0:0x31014B0", "P7SERR", ReadMode::IndexData, "SATA AHCI registers", 0},
    // Every die's SMN has the same layout.
    {"smn", "5:0x310112C", "P0SCTL", ReadMode::IndexData, "SATA AHCI registers", 0},
    {"pci16", "0x0", "Vendor ID", ReadMode::Plain, "host bridge 00:00.0", 0},
    {"pci16", "0x2", "Device ID", ReadMode::Plain, "host bridge 00:00.0", 0},
    {"pci8", "0xA00011", "Base Address Register 0", ReadMode::Plain, "SMBus controller 00:14.0", 1},
    {"pci32", "0xA3002C", "Subsystem Vendor ID and Subsystem ID", ReadMode::Plain,
     "LPC bridge 00:14.3", 0},
    {"pci16", "0xA6002E", "Subsystem Vendor ID and Subsystem ID", ReadMode::Plain,
     "SD host controller 00:14.6", 2},
    {"pci32", "0x420018", "bus numbers", ReadMode::Plain, "PCI-to-PCI bridge 00:08.2", 0},
    {"pci32", "0x390018", "bus numbers", ReadMode::Plain, "PCI-to-PCI bridge 00:07.1", 0},
    {"pci32", "0xC4015C", "boost configuration", ReadMode::Plain, "processor dies 00:18.0-00:1F.7",
     0},
    {"pci32", "0x20000B8", "SMN index (host bridge of bus 2)", ReadMode::Plain,
     "PCI configuration space", 0},
    {"pci8", "0xBE", "SMN data (host bridge of bus 0)", ReadMode::Never, "host bridge 00:00.0", 2},
    {"io32", "0xCF8", "CONFIG_ADDRESS", ReadMode::Plain, "PCI configuration ports", 0},
    {"io32", "0xCFC", "CONFIG_DATA", ReadMode::Never, "PCI configuration ports", 0},
    {"io8", "0xCF9", "reset control", ReadMode::Plain, "PCI configuration ports", 0},
    {"io8", "0xCD6", "PM index", ReadMode::Plain, "PM pair", 0},
    {"io8", "0xCD7", "PM data", ReadMode::Never, "PM pair", 0},
    {"io8", "0xC00", "interrupt-routing index", ReadMode::Plain, "interrupt-routing pair", 0},
    {"io32", "0xCD8", "internal bridge index", ReadMode::Plain, "internal bridge pair", 0},
    {"io8", "0x80", "POST code port", ReadMode::Never, "POST code port", 0},
    {"io8", "0x3F8", "RBR/THR (receive buffer, transmitter holding)", ReadMode::Never,
     "serial port", 0},
    {"io8", "0x3FD", "LSR (line status)", ReadMode::Never, "serial port", 0},
    {"mem32", "0xFEC10000", "SPI_Cntrl0", ReadMode::Plain, "SPI controller", 0},
    {"mem8", "0xFEC10000", "SPI_Cntrl0", ReadMode::Plain, "SPI controller", 0},
    {"mem8", "0xFEC10002", "SPI_Cntrl0", ReadMode::Plain, "SPI controller", 2},
    {"mem8", "0xFEC1001E", "SPI_ExtRegIndx", ReadMode::Plain, "SPI controller", 0},
    {"mem8", "0xFEC1001F", "SPI_ExtRegData", ReadMode::Never, "SPI controller", 0},
    {"mem8", "0xFEC100C6", "SPI FIFO byte 70", ReadMode::Never, "SPI controller", 0},
    {"spiext", "0x5", "TxByteCount", ReadMode::IndexData, "SPI extended registers", 0},
    {"spiext", "0x6", "RxByteCount", ReadMode::IndexData, "SPI extended registers", 0},
    {"mem8", "0xFED8060A", "DataBlockAddressRegister", ReadMode::Plain, "ACPI-MMIO region", 2},
    {"mem16", "0xFEDC0020", "peripheral slot map", ReadMode::Plain, "peripheral block", 0},
    // Pin n's function byte is 0xFED80D00 + n: pin 40 is 0xFED80D28.
    {"mem8", "0xFED80D28", "pin 40 function", ReadMode::Plain, "pin function block", 0},
    {"mem8", "0xFED81E72", "device state of peripheral 25", ReadMode::Plain, "device-state block",
     0},
    {"mem16", "0xFEDC9008", "", ReadMode::Never, "peripheral source 0", 0},
    // PC16550D: the FIFO control register is write-only; a read at its
    // address returns the interrupt identification and clears a pending
    // transmitter interrupt. Each source's UART has one, at register 0x08.
    {"mem16", "0xFEDCA008", "", ReadMode::Never, "peripheral source 1", 0},
    {"mem16", "0xFEDCE008", "", ReadMode::Never, "peripheral source 2", 0},
    {"mem16", "0xFEDCF008", "", ReadMode::Never, "peripheral source 3", 0},
    {"mem8", "0xFEDCF009", "", ReadMode::Never, "peripheral source 3", 1},
};

// Each case must have a row, not merely a block, because the name, the read rule and the offset
// checked here are those of a register the map lists itself.
TEST(RegisterMapNames, FromTheHardwareDocuments) {
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(std::string(c.space) + " " + c.key);
        const auto d = rm::Describe(c.space, c.key);
        ASSERT_TRUE(d.has_value());
        ASSERT_NE(d->row, nullptr);
        // A register without a name is still described by a text put together from its block, so
        // for an empty case name only the named flag is checked, not the words.
        if (*c.name != '\0') {
            EXPECT_EQ(d->name, c.name);
        }
        EXPECT_EQ(d->named, *c.name != '\0');
        EXPECT_EQ(d->read, c.read);
        EXPECT_EQ(d->blockName, c.block);
        // The offset is counted from the register's first byte, not from the key: a pci16 access
        // at 0xA6002E falls in the 32-bit register at 0x2C, so its offset is 2, and mem8
        // 0xFED8060A is byte 2 of a register that starts at 0xFED80608.
        EXPECT_EQ(d->offset, c.offset);
    }
}

// PC16550D: base + 2 is the FIFO control register on a write and the
// interrupt identification on a read, which clears a pending transmitter
// interrupt: the debug output's serial port is never read there.
TEST(RegisterMapNames, TheSerialPortsFifoControlIsNeverRead) {
    // 0x3FA is the port base 0x3F8 + 2. Its read mode matters to whatever reads registers back,
    // since a read here would change the device's state.
    const auto d = rm::Describe("io8", "0x3FA");
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->blockName, "serial port");
    EXPECT_EQ(d->read, ReadMode::Never);
}

TEST(RegisterMapNames, AhciPortRegistersHaveTheirGenericNames) {
    const auto d = rm::Describe("smn", "0:0x310122C");  // port 2: 0x100 + 0x100 + 0x2C
    // Both the description and its row are asserted at once, because RowName dereferences the row
    // below and a null one would end the whole test program instead of this test.
    ASSERT_TRUE(d && d->row);
    EXPECT_EQ(d->name, "P2SCTL");
    // Instances count from 0, so instance 2 is the port at 0x100 + 2 * 0x80 = 0x200, and the same
    // number appears in the name P2SCTL, while RowName gives the text common to all ports.
    EXPECT_EQ(d->instance, 2u);
    EXPECT_EQ(rm::RowName(*d->row), "PxSCTL");
    EXPECT_EQ(d->width, 32u);
}

TEST(RegisterMapNames, PairsAreNamedWithTheirPorts) {
    const struct {
        const char* space;
        const char* key;
        const char* pair;
    } cases[] = {
        {"smn", "0:0x3101000", "0xB8/0xBC"},
        {"pm", "0x8", "0xCD6/0xCD7"},
        {"irq", "0xF4", "0xC00/0xC01"},
        {"bridge", "0xC0000054", "0xCD8/0xCDC"},
        {"spiext", "0x6", "SPI_ExtRegIndx/SPI_ExtRegData"},
    };
    // One register behind each kind of pair is enough here, as the pair belongs to the space and
    // not to the single register.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.space) + " " + c.key);
        const auto d = rm::Describe(c.space, c.key);
        ASSERT_TRUE(d && d->row);
        EXPECT_EQ(d->read, ReadMode::IndexData);
        // Only the two ports have to appear in the pair's text; looking for a substring leaves the
        // map free to say more around them.
        EXPECT_NE(d->pair.find(c.pair), std::string::npos) << d->pair;
    }
}

// An address with no name of its own is its block, its place there and the
// tasks that write it.
TEST(RegisterMapNames, AddressesWithoutANameAreTheirBlockAndTasks) {
    // The row flag tells two situations apart: an address with a row but no name lists that row's
    // writers, while one with only a block lists every task of the block. That is why 0xFED80241
    // shows one task and 0xFED80250, in the same block, shows four.
    const struct {
        const char* space;
        const char* key;
        const char* name;
        bool row;
    } cases[] = {
        {"mem8", "0xFED80241", "SMI block +0x41 (env/misc)", true},
        {"mem32", "0xFED803A0", "power-management block +0xA0 (late/acpi)", true},
        {"bridge", "0xC0000054", "internal bridge registers 0xC0000054 (env/bridge)", true},
        {"irq", "0xF4", "interrupt-routing registers 0xF4 (late/acpi)", true},
        {"pm", "0x8", "PM registers 0x8 (late/acpi)", true},
        {"pci32", "0xA30044", "LPC bridge 00:14.3 register 0x44 (env/espi)", true},
        {"smn", "0:0x1240B5CC", "SATA tuning block +0x5CC (env/sata)", true},
        {"smn", "0:0x3101234", "SATA AHCI registers +0x234 (env/sata, late/sata)", false},
        {"mem8", "0xFED80250", "SMI block +0x50 (env/misc, env/acpi, late/acpi, s3-script)", false},
        {"pci32", "0x5000010",
         "PCI configuration space 05:00.0 register 0x10 (env/acpi, env/rom/lpc-bridge, env/sd, "
         "env/subsystem-id, env/sata, env/xgbe, env/espi, late/sata, late/acpi, usb-services, "
         "s3-script)",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.space) + " " + c.key);
        const auto d = rm::Describe(c.space, c.key);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->name, c.name);
        EXPECT_FALSE(d->named);
        // The generated name alone does not show whether there is a row, so a caller that needs
        // one has to test the pointer.
        EXPECT_EQ(d->row != nullptr, c.row);
        // Only registers with a row of their own are ever read.
        if (!c.row) {
            EXPECT_EQ(d->read, ReadMode::Never);
        }
    }
}

// Memory the firmware itself uses gets a description with a null row, not an empty result. Code
// that takes a found description for a register must therefore look at the row as well.
TEST(RegisterMapNames, FirmwareMemoryIsNoRegister) {
    const auto d = rm::Describe("mem32", "0x3FF01200");
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->row, nullptr);
    EXPECT_EQ(d->blockName, "system memory");
}

// The first two keys are well formed but lie in no block. The others break the key syntax one way
// each: a width that does not exist, an SMN key without its bus, a missing 0x, a digit that is not
// hexadecimal, an empty key, a negative one, a bus number of 256 and an unknown space.
TEST(RegisterMapNames, UnknownPlacesAndMalformedKeysAreNotFound) {
    const struct {
        const char* space;
        const char* key;
    } cases[] = {
        {"io8", "0x1234"},
        {"smn", "0:0x20000000"},
        {"mem33", "0xFED80300"},
        {"smn", "0x3101000"},
        {"mem32", "FED80300"},
        {"mem32", "0xFED8030G"},
        {"mem32", ""},
        {"pm", "-1"},
        {"smn", "256:0x3101000"},
        {"pcie32", "0xA3002C"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(rm::Describe(c.space, c.key).has_value()) << c.space << " " << c.key;
    }
}

// --- fields, with the record fields that feed them -----------------------------------

std::vector<std::string> FieldLines(const rm::Description& d) {
    // Each line is "msb:lsb record@offset". A field that no record field feeds keeps the space
    // after its bits and has no offset, so bits 3:0 of such a field come out as "3:0 " with the
    // blank at the end.
    std::vector<std::string> lines;
    for (const rm::FieldInfo& f : d.fields) {
        lines.push_back(std::to_string(f.msb) + ":" + std::to_string(f.lsb) + " " + f.record +
                        (f.record.empty() ? "" : "@" + std::to_string(f.recordOffset)));
    }
    return lines;
}

// Offsets of the record's fields, from its published layout: SataPortSpeed
// 274 (one byte a port), LpcSubsystemId 368, SpiReadMode 379, XgbePortMac
// 1078 (eight bytes a port), XgbePortSettings 966 (28 bytes a port),
// SataPin0Enable 315, PeripheralEnableMask 4, SdMode 435.
TEST(RegisterMapFields, NameTheRecordFieldsThatFeedThem) {
    // The expected offsets follow from base + stride * instance + byte. SMN 0x31012AC is port 3's
    // PxSCTL, since 0x100 + 3 * 0x80 + 0x2C = 0x2AC, and its speed comes from 274 + 3 = 277.
    // XgbePortMac[2] is 1078 + 2 * 8 = 1094, and XgbePortSettings[3][1] is 966 + 3 * 28 + 1 =
    // 1051.
    const struct {
        const char* space;
        const char* key;
        std::vector<std::string> fields;
    } cases[] = {
        {"smn", "0:0x31012AC", {"3:0 ", "7:4 SataPortSpeed[3]@277"}},
        {"pci32", "0xA3002C", {"15:0 LpcSubsystemId@368", "31:16 LpcSubsystemId@368"}},
        {"smn", "0:0x1631F890", {"31:0 XgbePortMac[2]@1094"}},
        {"smn",
         "0:0x1631F860",
         {"7:0 XgbeNextPortNumber@1113", "11:8 XgbePortSettings[3][1]@1051",
          "19:16 XgbePortSettings[3][4]@1054", "26:23 XgbePortSettings[3][2]@1052",
          "31:28 XgbePortSettings[3][3]@1053"}},
        {"mem8", "0xFED80D05", {"7:0 SataPin0Enable@315"}},
        {"mem8", "0xFED80D07", {}},
        {"mem8", "0xFED81E4E", {"1:0 PeripheralEnableMask@4", "3:3 PeripheralEnableMask@4"}},
        // Peripheral 25's power bit is the SD controller's.
        {"mem8", "0xFED81E72", {"1:0 PeripheralEnableMask@4", "3:3 SdMode@435"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.space) + " " + c.key);
        const auto d = rm::Describe(c.space, c.key);
        ASSERT_TRUE(d && d->row);
        // The comparison includes the order, so the fields of a register have to come lowest bits
        // first, and a register without fields has to give an empty list.
        EXPECT_EQ(FieldLines(*d), c.fields);
    }
}

TEST(RegisterMapFields, SpiReadModeSplitsAcrossTheControlRegister) {
    const auto d = rm::Describe("mem32", "0xFEC10000");
    ASSERT_TRUE(d && d->row);
    // Other fields share this register, so only those fed by SpiReadMode are collected. The
    // value's bit 0 and its bits 2:1 sit in separate places, and each part has to say which bits
    // of the value it holds.
    std::vector<std::string> fed;
    for (const rm::FieldInfo& f : d->fields) {
        if (f.record == "SpiReadMode") fed.push_back(f.name);
    }
    EXPECT_EQ(fed, (std::vector<std::string>{"SpiReadMode[0]", "SpiReadMode[2:1]"}));
}

// The trace stamps a task without a post code of its own with the context
// of the one before it; the map still names the task.
TEST(RegisterMapTasks, TheTaskThatMadeAWrite) {
    // A context alone does not identify the task: the SPI task's writes are traced under
    // env/rom/lpc-bridge, the context of the task before it. The expected task is found by
    // combining that context with the tasks the register's row allows.
    const struct {
        const char* space;
        const char* key;
        const char* context;
        std::optional<std::string> task;
    } cases[] = {
        {"mem32", "0xFEC10000", "env/rom/lpc-bridge", "env/rom/spi"},
        {"pci8", "0x4C", "env/sd", "env/subsystem-id"},
        {"pci32", "0xA3002C", "env/rom/lpc-bridge", "env/rom/lpc-bridge"},
        {"smn", "0:0x3101800", "late/sata", "late/sata"},
        {"smn", "0:0x3101800", "env/xgbe", std::nullopt},
        {"io32", "0x80", "ready-to-boot", "phases"},
        {"smn", "1:0x16D80128", "usb", "usb-services"},
        // The S3 script's entries are replayed at resume, never written at boot.
        {"mem32", "0xFED80288", "late/acpi", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.space) + " " + c.key + " in " + c.context);
        const auto d = rm::Describe(c.space, c.key);
        ASSERT_TRUE(d && d->row);
        // No task comes back when none of the row's writers can run under the given context, as
        // for a SATA register written during env/xgbe. CheckBoot below relies on this to notice a
        // writer missing from a row.
        EXPECT_EQ(rm::WritingTaskName(d->row->writers, c.context), c.task);
    }
}

// --- the pairs ----------------------------------------------------------------

TEST(RegisterMapPairs, IndexAndDataPortsAreTheHardwares) {
    // The two BridgeType pairs are nested: their index and data registers are themselves registers
    // of the Bridge space, so reaching Bridge0 or Bridge2 takes the 0xCD8/0xCDC pair first. The
    // other pairs have their index and data in ports, memory or PCI configuration space.
    const struct {
        rm::Pair pair;
        Space index_space;
        uint64_t index;
        Space data_space;
        uint64_t data;
        Space reaches;
    } cases[] = {
        {rm::Pair::Smn, Space::Pci, 0xB8, Space::Pci, 0xBC, Space::Smn},
        {rm::Pair::Pm, Space::Io, 0xCD6, Space::Io, 0xCD7, Space::Pm},
        {rm::Pair::Irq, Space::Io, 0xC00, Space::Io, 0xC01, Space::Irq},
        {rm::Pair::Bridge, Space::Io, 0xCD8, Space::Io, 0xCDC, Space::Bridge},
        {rm::Pair::BridgeType0, Space::Bridge, 0x30, Space::Bridge, 0x34, Space::Bridge0},
        {rm::Pair::BridgeType2, Space::Bridge, 0x40000038, Space::Bridge, 0x4000003C,
         Space::Bridge2},
        {rm::Pair::SpiExt, Space::Mem, 0xFEC1001E, Space::Mem, 0xFEC1001F, Space::SpiExt},
        {rm::Pair::PciConfig, Space::Io, 0xCF8, Space::Io, 0xCFC, Space::Pci},
    };
    for (const auto& c : cases) {
        // Asserted before the trace line, which already reads the pair's name.
        const rm::PairInfo* p = rm::FindPair(c.pair);
        ASSERT_NE(p, nullptr);
        SCOPED_TRACE(p->name);
        EXPECT_EQ(p->indexSpace, c.index_space);
        EXPECT_EQ(p->indexAddress, c.index);
        EXPECT_EQ(p->dataSpace, c.data_space);
        EXPECT_EQ(p->dataAddress, c.data);
        EXPECT_EQ(p->reaches, c.reaches);
        // The index reads back; the data port alone is never read.
        const auto index = rm::Describe(p->indexSpace, p->indexAddress, p->indexWidth);
        const auto data = rm::Describe(p->dataSpace, p->dataAddress, p->dataWidth);
        ASSERT_TRUE(index && index->row && data && data->row);
        // The index may be Plain or, for the nested bridge pairs, IndexData, so the check excludes
        // Never instead of asking for one mode.
        EXPECT_NE(index->read, ReadMode::Never);
        EXPECT_EQ(data->read, ReadMode::Never);
        EXPECT_NE(p->use, nullptr);
    }
}

// --- the map's own consistency --------------------------------------------------------

struct Span {
    // Points into the map's own table rm::kRows, so it stays valid while the spans are sorted and
    // moved about.
    const rm::Row* row;
    uint32_t instance;
    // Both ends are inclusive: a 32-bit register at 0xCF8 spans 0xCF8 to 0xCFB.
    uint64_t first, last;
};

// Used in failure messages about rows that may themselves be wrong, so a row that Describe cannot
// find gives "?" and does not dereference an empty result.
std::string RowText(const rm::Row& row, uint32_t instance) {
    const auto d = rm::Describe(row.space, rm::InstanceAddress(row, instance), row.width);
    return std::string(rm::SpaceBaseName(row.space)) + " " + (d ? d->qualifiedName : "?");
}

// Every instance of every row becomes a span of bytes in its space; after sorting, neighbours are
// compared. Spaces are kept apart because the same number in two spaces is two different
// registers.
TEST(RegisterMapConsistency, NoTwoRowsShareAByte) {
    std::map<Space, std::vector<Span>> spans;
    for (const rm::Row& row : rm::kRows) {
        for (uint32_t i = 0; i < row.count; ++i) {
            const uint64_t first = rm::InstanceAddress(row, i);
            spans[row.space].push_back({&row, i, first, first + row.width / 8 - 1});
        }
    }
    std::vector<std::string> overlaps;
    for (auto& [space, list] : spans) {
        // The order by first byte is what lets the inner loop below stop early: once a span starts
        // after the current one ends, all later ones do too.
        std::sort(list.begin(), list.end(),
                  [](const Span& a, const Span& b) { return a.first < b.first; });
        for (size_t i = 0; i < list.size(); ++i) {
            // Looks past the immediate neighbour, since a wide register can cover several narrow
            // ones that start inside it.
            for (size_t j = i + 1; j < list.size() && list[j].first <= list[i].last; ++j) {
                const rm::Row& a = *list[i].row;
                const rm::Row& b = *list[j].row;
                // A register only an access of its own width reaches shares
                // its bytes with registers of other widths (0xCF8 and 0xCF9).
                if ((a.exact || b.exact) && a.width != b.width) continue;
                // Overlaps are gathered and reported by one check at the end, so a single run
                // shows all the clashing rows.
                overlaps.push_back(RowText(a, list[i].instance) + " and " +
                                   RowText(b, list[j].instance));
            }
        }
    }
    EXPECT_TRUE(overlaps.empty()) << ::testing::PrintToString(overlaps);
}

TEST(RegisterMapConsistency, RowsAreWellFormed) {
    for (const rm::Row& row : rm::kRows) {
        SCOPED_TRACE(RowText(row, 0));
        EXPECT_TRUE(row.width == 8 || row.width == 16 || row.width == 32 || row.width == 64);
        EXPECT_GE(row.count, 1u);
        if (row.count > 1) {
            // The stride is a distance in bytes, so it is compared with the width in bytes;
            // anything smaller would make an instance run into the next one.
            EXPECT_GE(row.stride, row.width / 8u);
        }
        // A name has an instance number exactly when there are instances
        // (a row without a name is told by its address).
        if (row.name != nullptr) {
            // The '#' is where the instance number goes. Without it, all instances of a row would
            // share one name; with it in a row of a single instance, the name would promise a
            // number that tells nothing apart.
            EXPECT_EQ(std::string(row.name).find('#') != std::string::npos, row.count > 1);
        }
        // Registers behind a pair are read through it; the others directly.
        if (row.read != ReadMode::Never) {
            // Compares two truths, so it fails both for a paired register marked Plain and for a
            // direct one marked IndexData. PCI rows are Plain although the PciConfig pair reaches
            // them as well, so PairOf has to give None for that space.
            EXPECT_EQ(row.read == ReadMode::IndexData, rm::PairOf(row.space) != rm::Pair::None);
        } else {
            EXPECT_NE(row.note, nullptr) << "a register never read says why";
        }
        // Collects the bits of all the tasks the map knows; a writer bit outside this set would
        // belong to no task and could not be named.
        TaskSet known = 0;
        for (const rm::TaskRow& t : rm::kTasks)
            known |= t.task.bit;
        EXPECT_EQ(row.writers & ~known, 0u);
    }
}

// Every row has to be wholly inside a block, tested over all its bytes and for each instance,
// because the last instance of a long row is the one most easily left outside.
TEST(RegisterMapConsistency, EveryRowLiesInABlockThatNamesItsWriters) {
    for (const rm::Row& row : rm::kRows) {
        for (uint32_t i = 0; i < row.count; ++i) {
            SCOPED_TRACE(RowText(row, i));
            const uint64_t first = rm::InstanceAddress(row, i);
            const rm::Block* block = rm::FindBlock(row.space, first, first + row.width / 8 - 1);
            ASSERT_NE(block, nullptr);
            // The expression leaves the writers the row has and the block lacks. Addresses without
            // a row are described by the block's writers, so a task missing there would be missing
            // from their names too.
            EXPECT_EQ(row.writers & ~block->writers, 0u) << block->name;
        }
    }
}

// Blocks in one space may be apart or one inside the other, but may not overlap in part; otherwise
// an address in the shared piece would have two blocks with neither being the narrower. Each pair
// is visited in both orders, so one bad pair is reported twice.
TEST(RegisterMapConsistency, BlocksNest) {
    for (const rm::Block& a : rm::kBlocks) {
        EXPECT_LE(a.first, a.last) << a.name;
        for (const rm::Block& b : rm::kBlocks) {
            if (&a == &b || a.space != b.space) continue;
            // Strict comparisons, as first and last are both inclusive: a block ending at 0x1F and
            // one starting at 0x20 are disjoint, while two that share byte 0x20 are not.
            const bool disjoint = a.last < b.first || b.last < a.first;
            const bool a_in_b = b.first <= a.first && a.last <= b.last;
            const bool b_in_a = a.first <= b.first && b.last <= a.last;
            EXPECT_TRUE(disjoint || a_in_b || b_in_a) << a.name << " and " << b.name;
            if (a_in_b && !b_in_a) {
                // An outer block has to list at least the writers of what it contains, in the same
                // way as a block does for its rows.
                EXPECT_EQ(a.writers & ~b.writers, 0u) << a.name << " inside " << b.name;
            }
            // Two blocks with the same range pass the nesting test above in both directions, yet
            // nothing would decide which of them describes an address, so that case is failed
            // separately.
            if (a_in_b && b_in_a) ADD_FAILURE() << a.name << " and " << b.name << " are the same";
        }
    }
}

TEST(RegisterMapConsistency, FieldsBelongToTheirRegisters) {
    for (const rm::Field& f : rm::kFields) {
        SCOPED_TRACE(std::string(rm::SpaceBaseName(f.space)) + " " + std::to_string(f.address) +
                     " " + f.name);
        // A field is tied to its row by the row's base address, even when it is meant for a later
        // instance; the instance is kept in the field itself.
        const rm::Row* row = nullptr;
        for (const rm::Row& r : rm::kRows) {
            if (r.space == f.space && r.address == f.address) row = &r;
        }
        ASSERT_NE(row, nullptr) << "a field of a register with no row";
        EXPECT_LE(f.lsb, f.msb);
        EXPECT_LT(f.msb, row->width);
        // Compared as signed numbers because a negative instance stands for all instances of the
        // row and has to pass; converted to unsigned it would become a huge number and fail.
        EXPECT_LT(f.instance, static_cast<int>(row->count));
        for (const rm::Field& g : rm::kFields) {
            // Both fields are elements of one array, so comparing their addresses takes each pair
            // once and never a field with itself.
            if (&f >= &g || g.space != f.space || g.address != f.address) continue;
            // Different instances are different registers, and a field given for a single instance
            // may cover the same bits as one given for all of them, as peripheral 25's power bit
            // does with SdMode in place of the common mask.
            if (g.instance != f.instance) continue;
            EXPECT_TRUE(g.msb < f.lsb || f.msb < g.lsb) << "overlaps " << g.name;
        }
    }
}

// Ties the map's fields to the layout that sim::DataBlockFields reports, so a record field that is
// renamed, moved or resized there shows up here as a wrong name or offset.
TEST(RegisterMapConsistency, RecordFieldsAreTheRecordsOwn) {
    std::map<std::string, sim::DataBlockField> fields;
    for (const sim::DataBlockField& f : sim::DataBlockFields())
        fields.emplace(f.name, f);
    for (const rm::Field& f : rm::kFields) {
        // Some fields have a fixed or computed value and no source in the record, so there is no
        // name to look up.
        if (f.record.name == nullptr) continue;
        SCOPED_TRACE(f.record.name);
        const std::string name(f.record.name);
        // The map may name one element, with an index in brackets, while the layout lists the
        // whole array. The text is cut at the first '['; without a bracket, find gives npos and
        // substr keeps the whole name.
        const auto it = fields.find(name.substr(0, name.find('[')));
        ASSERT_NE(it, fields.end());
        const rm::Row* row = nullptr;
        for (const rm::Row& r : rm::kRows) {
            if (r.space == f.space && r.address == f.address) row = &r;
        }
        ASSERT_NE(row, nullptr);
        // Every instance's element lies inside the record field.
        const uint32_t first = f.instance >= 0 ? static_cast<uint32_t>(f.instance) : 0;
        // A field for one instance checks just that element, and a field for all instances checks
        // from 0 up to the row's last one, count - 1.
        const uint32_t last = f.instance >= 0 ? first : row->count - 1u;
        for (uint32_t i = first; i <= last; ++i) {
            const uint32_t offset = rm::RecordOffset(f.record, i);
            EXPECT_GE(offset, it->second.offset);
            // The end is compared as one past the last byte, so an element may finish exactly
            // where the record field does. With a stride, the highest instance is the one that
            // would run over into the next field.
            EXPECT_LE(offset + f.record.size, it->second.offset + it->second.width);
            // With a stride of 0 every instance takes the same bytes of the record, so the first
            // check covers them all.
            if (f.record.stride == 0) break;
        }
        // A field whose source moves with the instance needs the '#' in its record name to show
        // which element is meant, and one with a fixed source must not have it.
        EXPECT_EQ(f.record.stride != 0, name.find('#') != std::string::npos);
    }
}

// Names are compared within one space and after the instance number is filled in, using the
// qualified name, so registers that share a short name are accepted as long as the qualified text
// tells them apart.
TEST(RegisterMapConsistency, NamesAreUniqueInTheirSpace) {
    std::map<std::pair<Space, std::string>, std::string> seen;
    for (const rm::Row& row : rm::kRows) {
        for (uint32_t i = 0; i < row.count; ++i) {
            const auto d = rm::Describe(row.space, rm::InstanceAddress(row, i), row.width);
            ASSERT_TRUE(d.has_value());
            const auto [it, added] = seen.emplace(std::make_pair(row.space, d->qualifiedName), "");
            // emplace leaves the map unchanged and reports false when the key is there already,
            // which marks a second register with the same name.
            EXPECT_TRUE(added) << d->qualifiedName;
        }
    }
}

TEST(RegisterMapConsistency, TasksAreTheDriversOwn) {
    std::set<TaskSet> bits;
    std::set<std::string> names;
    std::set<std::string> contexts;
    // The contexts the driver's own post code table can produce, against which the map's tasks are
    // held below.
    for (const kiv::PostCodeRow& p : kiv::kPostCodeTable)
        contexts.insert(p.context);
    for (const rm::TaskRow& t : rm::kTasks) {
        SCOPED_TRACE(t.task.function);
        // A TaskSet is a union of such bits, so a task with two bits, or one sharing its bit with
        // another task, could not be told from a set of tasks.
        EXPECT_EQ(__builtin_popcount(t.task.bit), 1);
        EXPECT_TRUE(bits.insert(t.task.bit).second);
        ASSERT_NE(rm::TaskName(t.task), nullptr);
        EXPECT_TRUE(names.insert(rm::TaskName(t.task)).second);
        // A task with a post code of its own sets the trace context, so its context has to be in
        // the driver's table and it may not claim to run under any other. Tasks without one keep
        // the context of an earlier task and are not held to this.
        if (t.task.postCode != 0) {
            EXPECT_FALSE(t.anyContext);
            EXPECT_EQ(contexts.count(rm::TraceContext(t.task)), 1u);
        }
    }
}

// --- completeness: every register the driver writes ----------------------------------

struct Variant {
    // Put in front of every problem found in this variant's boot, so it has to be enough to find
    // the setting that caused the failure.
    std::string name;
    sim::Board board;
};

sim::Board Overlay(const std::string& json) {
    return sim::ParseBoard(json, "variant");
}

// Two capital digits a byte with nothing between them, so A5 5A 00 3C becomes "A55A003C". The
// Ethernet overlays use it for their "bytes" values and the power-on variants for their names.
std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (uint8_t b : bytes)
        out += fmt::format("{:02X}", b);
    return out;
}

// An Ethernet settings record: enabled, with the given mode bytes.
std::string XgbeRecord(uint8_t mode, uint8_t submode, uint8_t link) {
    // Everything not set here stays zero. The highest index used is 16, so kXgbePortSettingsSize
    // must be larger than that; the layout gives 28 bytes a port.
    std::vector<uint8_t> r(kiv::kXgbePortSettingsSize, 0);
    r[0] = 1;
    r[3] = mode;
    r[5] = submode;
    r[16] = link;
    return Hex(r);
}

// A platform register table that touches a byte in each of the 29 blocks
// it may reach.
std::vector<uint8_t> PlatformTable() {
    std::vector<uint8_t> t = {0x00, 0x00, 0xB0, 0xAC};
    // The bound is exclusive, and each block gets one four-byte entry that starts with its number
    // and has 0x20 as the second byte in every case.
    for (uint8_t block = 0; block < kiv::kAcpiMmioTableEnd; ++block) {
        t.insert(t.end(), {block, 0x20, 0xFF, 0x00});
    }
    // Closes the table with an entry of four 0xFF bytes, which no block number below the loop's
    // bound can be mistaken for.
    t.insert(t.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    return t;
}

std::vector<Variant> BoardFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(KIV_BOARDS)) {
        // The iterator does not go into subfolders, so the JSON files under expected/, which are
        // outputs and not boards, are not loaded as boards.
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    }
    // The order in which a directory is listed is not defined; sorting makes the variants come in
    // the same order on every machine.
    std::sort(files.begin(), files.end());
    std::vector<Variant> out;
    for (const auto& path : files)
        out.push_back({path.filename().string(), sim::LoadBoardFile(path.string())});
    return out;
}

// The bytes of the record the token table fills.
std::set<size_t> TokenFedBytes() {
    // Kept byte by byte and not by row, so that HookVariants can ask about a field's offset even
    // where the token table's widths and the record's fields do not line up.
    std::set<size_t> bytes;
    for (const kiv::TokenRow& row : kiv::kTokenTable) {
        for (size_t b = 0; b < row.width; ++b)
            bytes.insert(row.offset + b);
    }
    return bytes;
}

// Every token the record's build reads, at values that take each branch of
// the tasks that use it (zero and not, the small selector values, all
// ones); the default board's own value is the default board's boot.
std::vector<Variant> TokenVariants() {
    // Each variant is the default board with one token changed, so a problem points to that token.
    // Tokens are not tried in combination; the paths that need several at once are in
    // PlatformVariants.
    const sim::Board base = sim::DefaultBoard();
    std::vector<Variant> out;
    for (const kiv::TokenRow& row : kiv::kTokenTable) {
        std::vector<uint64_t> values;
        // The way the driver reads a token decides which values are worth a boot: a boolean has
        // only two, a byte gets the small selectors and all ones, and the wider ones only zero and
        // all ones.
        switch (row.read) {
            case kiv::Read::GetBool:
                values = {0, 1};
                break;
            case kiv::Read::Get8:
                values = {0, 1, 2, 3, 5, 0xFF};
                break;
            case kiv::Read::Get32:
                values = {0, 0xFFFFFFFF};
                break;
            case kiv::Read::Get64:
                values = {0, 0xFFFFFFFFFFFFFFFF};
                break;
            case kiv::Read::GetPtr: {
                sim::Board board = base;
                board.tokens[row.token] =
                    sim::BoardToken{sim::TokenType::Pointer, 0, PlatformTable()};
                out.push_back(
                    {fmt::format("token {} = a table for every block", row.token), board});
                // Inside the switch this continues the loop over the token table, so a pointer
                // token gets its one table variant and skips the loop over plain values below.
                continue;
            }
        }
        for (uint64_t v : values) {
            const auto held = base.tokens.find(row.token);
            // A value the default board already holds would repeat the default boot. A token the
            // board does not hold is tried even at 0, because a token that is set to zero and one
            // that is absent are different inputs to the driver.
            if (held != base.tokens.end() && held->second.value == v) continue;
            sim::Board board = base;
            board.tokens[row.token] = sim::BoardToken{sim::DriverTokenType(row.token), v, {}};
            out.push_back({fmt::format("token {} = {:#x}", row.token, v), board});
        }
    }
    return out;
}

// Every record field no token fills, through the platform hook, which
// writes the record after the reset-data HOB. AcpiMmioBaseAddr is left
// alone: it moves the pin registers the SATA and Ethernet tasks write, and
// the map describes them at the fixed base 0xFED80000.
std::vector<Variant> HookVariants() {
    const std::set<size_t> token_fed = TokenFedBytes();
    std::vector<Variant> out;
    for (const sim::DataBlockField& f : sim::DataBlockFields()) {
        // A field is taken as token-fed when its first byte is. Those fields are left to
        // TokenVariants, so that the two lists together cover the record without booting twice for
        // the same field.
        if (token_fed.count(f.offset) != 0 || std::string(f.name) == "AcpiMmioBaseAddr") continue;
        for (uint8_t v : {0, 1, 2, 3, 5, 0xFF}) {
            sim::Board board = sim::DefaultBoard();
            // Keyed by the field's offset alone, so a field of several bytes is varied through its
            // first byte. The values are the same six that byte tokens get.
            board.protocols.platform_hook_patch[f.offset] = v;
            out.push_back({fmt::format("{} = {:#x}", f.name, v), board});
        }
    }
    return out;
}

// Platforms that take the hardware-dependent paths.
std::vector<Variant> PlatformVariants() {
    // The names describe the path each overlay is meant to open. Several settings go together
    // where one alone would not reach the code, as with Ethernet ports that have to be present,
    // enabled and given a settings record.
    const std::pair<const char*, std::string> overlays[] = {
        {"model 1 stepping 2, four slots",
         R"({"cpu": {"signature": "0x00800F12"},
             "tokens": {"323": "0x04011800", "224": 1, "225": 2, "226": 3, "227": 4}})"},
        {"base model 0", R"({"cpu": {"signature": "0x00800F02"}})"},
        {"package 2, RAID", R"({"cpu": {"package_type": 2}, "tokens": {"215": 1}})"},
        {"package 7, RAID", R"({"cpu": {"package_type": 7}, "tokens": {"215": 1}})"},
        {"every Ethernet port in every mode",
         R"({"xgbe": {"present": [0, 1, 2, 3]},
             "tokens": {"355": {"bool": 1}, "356": {"bool": 1}, "357": {"bool": 1},
                        "358": {"bool": 1}, "362": {"bytes": ")" +
             XgbeRecord(1, 0, 1) + R"("},
                        "359": {"bool": 1}, "363": {"bytes": ")" +
             XgbeRecord(2, 1, 0) + R"("},
                        "360": {"bool": 1}, "364": {"bytes": ")" +
             XgbeRecord(2, 2, 1) + R"("},
                        "361": {"bool": 1}, "365": {"bytes": ")" +
             XgbeRecord(0, 0, 1) + R"("},
                        "368": {"u64": "0x0000563412000A02"},
                        "369": {"u64": "0x0000563412000A03"}}})"},
        {"manufacturer 0x20 part, first boot",
         R"({"flash": {"jedec": ["0x20", "0xBA", "0x17"],
                       "settings_block": {"address": "0xFFE20000",
                                          "bytes": {"0x43": 0, "0x44": 1}}}})"},
        {"host bridge of another identity", R"({"registers": {"pci32": {"0x0": "0x1"}}})"},
        {"enclosure message never sent",
         R"({"sata": {"em_never_clears": true}, "tokens": {"742": 1}})"},
        {"every SATA port present, speeds and pins",
         R"({"sata": {"present": [0, 1, 2, 3, 4, 5, 6, 7]},
             "tokens": {"216": {"bool": 1}, "217": {"bool": 1}, "218": {"bool": 1},
                        "219": {"bool": 1}, "330": 3, "331": 9, "742": 1,
                        "297": 1, "298": 2, "333": 1, "334": 2}})"},
        {"Corvale", R"({"tokens": {"1": {"string": "Corvale"}}})"},
        {"Oskel", R"({"tokens": {"1": {"string": "Oskel"}}})"},
        {"no PCD protocol", R"({"protocols": {"pcd": false}})"},
        {"no reset-data HOB", R"({"hobs": {"reset_data": null}})"},
        {"no PM timer", R"({"pm_timer": {"port": 0}})"},
        {"dead PM timer", R"({"pm_timer": {"dead": true}})"},
        {"system table 1.10", R"({"system_table_revision": "0x0001000A"})"},
    };
    std::vector<Variant> out;
    // The overlays become complete boards here, one by one, so a mistake in the JSON text ends the
    // list being built and is not passed on as a variant.
    for (const auto& [name, json] : overlays)
        out.push_back({name, Overlay(json)});
    // What the driver writes can depend on what it reads first. Starting the registers at all
    // ones, and at a mixed four-byte pattern, sends such decisions a different way from the
    // default contents.
    for (const std::vector<uint8_t>& pattern :
         {std::vector<uint8_t>{0xFF}, std::vector<uint8_t>{0xA5, 0x5A, 0x00, 0x3C}}) {
        sim::Board board = sim::DefaultBoard();
        board.platform.power_on_pattern = pattern;
        out.push_back({"registers power on with " + Hex(pattern), board});
    }
    return out;
}

// One register write as the driver made it: the register (an index/data
// pair's register, decoded from the index written before), its width, and
// the context the trace gave it.
struct Written {
    Space space;
    // Width of the access, or of the register behind a pair; the two can differ, since a data port
    // write is noted at the port's width and again at the register's.
    uint32_t bits;
    // Set only for SMN registers, where the address does not say which bus's host bridge was used.
    // For the other spaces it is 0; a PCI address already has its bus in the top bits.
    uint32_t bus;
    uint64_t address;
    std::string context;

    // Compares the members in the order they are declared. std::set needs it in CheckBoot, where
    // it makes repeated writes of one register in one context count as one.
    auto operator<=>(const Written&) const = default;
};

// The writes of a run, in order: each access itself (the ports, the
// configuration window's registers) and, for an index/data pair's data
// port, the register it reached.
std::vector<Written> WriteSequence(const sim::Machine& m) {
    std::vector<Written> out;
    // Each bus's host bridge has its own index register, so a write to bus 2's index must not
    // change where bus 0's data port points. A bus without an index write so far counts as index
    // 0.
    std::map<uint32_t, uint32_t> smn_index;
    // The last value written to each index, kept across the entries of the trace. A data port
    // write means nothing by itself, so the entries have to be walked in the order they were made.
    uint32_t pm = 0, irq = 0, bridge = 0, select0 = 0, select2 = 0, spi_ext = 0;
    for (const sim::TraceEntry& e : m.Trace()) {
        const std::string& context = m.ContextNames()[e.context];
        // The trace counts bytes and the map counts bits: a 4-byte write becomes 32.
        const uint32_t bits = e.size * 8u;
        const uint32_t v = static_cast<uint32_t>(e.value);
        if (e.kind == sim::AccessKind::MemWrite) {
            const uint64_t window = kiv::kPciExpressBase;
            // Memory writes inside the PCI Express window are configuration writes and are
            // recorded as such, not as memory. The bus is bits 20 and up of the offset, the device
            // bits 19:15, the function 14:12 and the register 11:0. Offset 0xA302C is thus 00:14.3
            // register 0x2C, key 0xA3002C.
            if (e.address >= window && e.address < window + sim::PciSpace::kWindowSize) {
                const uint64_t off = e.address - window;
                const uint32_t bus = static_cast<uint32_t>(off >> 20);
                const uint32_t dev = (off >> 15) & 0x1F, fn = (off >> 12) & 7;
                const uint32_t reg = off & 0xFFF;
                out.push_back({Space::Pci, bits, 0, kiv::PciAddress(bus, dev, fn, reg), context});
                if (dev == 0 && fn == 0 && reg == 0xB8) smn_index[bus] = v;
                // The whole range 0xBC to 0xBF is the data port, so a narrow write to one of its
                // upper bytes also counts as a write of the SMN register.
                if (dev == 0 && fn == 0 && reg >= 0xBC && reg < 0xC0) {
                    // The register is noted as a full 32-bit one at a four-byte boundary, so an
                    // index of 0x3101002 is looked up as 0x3101000.
                    out.push_back({Space::Smn, 32, bus, smn_index[bus] & ~3u, context});
                }
                continue;
            }
            out.push_back({Space::Mem, bits, 0, e.address, context});
            if (e.address == 0xFEC1001E) spi_ext = v & 0xFF;
            if (e.address == 0xFEC1001F) out.push_back({Space::SpiExt, 8, 0, spi_ext, context});
        } else if (e.kind == sim::AccessKind::IoWrite) {
            out.push_back({Space::Io, bits, 0, e.address, context});
            // The port write itself has been recorded by now; the cases add the register behind it
            // or remember an index. A port with no case is recorded as a port only.
            switch (e.address) {
                case 0xCD6:
                    pm = v & 0xFF;
                    break;
                case 0xCD7:
                    out.push_back({Space::Pm, 8, 0, pm, context});
                    break;
                case 0xC00:
                    irq = v & 0xFF;
                    break;
                case 0xC01:
                    out.push_back({Space::Irq, 8, 0, irq, context});
                    break;
                case 0xCD8:
                    bridge = v;
                    break;
                case 0xCDC:
                    out.push_back({Space::Bridge, 32, 0, bridge, context});
                    // The bridge's registers 0x30 and 0x40000038 are indexes in turn, so the value
                    // sent to them is remembered for the second level. Writing 0x30 to 0xCD8, 0x10
                    // to 0xCDC, 0x34 to 0xCD8 and then a value to 0xCDC records Bridge 0x30,
                    // Bridge 0x34 and Bridge0 0x10.
                    if (bridge == 0x30) select0 = v;
                    if (bridge == 0x40000038) select2 = v;
                    if (bridge == 0x34) out.push_back({Space::Bridge0, 32, 0, select0, context});
                    if (bridge == 0x4000003C) {
                        out.push_back({Space::Bridge2, 32, 0, select2, context});
                    }
                    break;
                default:
                    break;
            }
        }
    }
    return out;
}

// An access the map must know: a row holding all of it, or a block with no
// row touching it.
std::string Unknown(Space space, uint64_t address, uint32_t bits) {
    // An empty answer means the map accounts for the access; any other text is the reason it does
    // not, ready to follow the register's name in a message.
    const auto d = rm::Describe(space, address, bits);
    if (!d) return "in no block";
    if (d->row == nullptr) {
        for (const rm::Row& row : rm::kRows) {
            // An access that no single row holds may still overlap one, for instance by being
            // wider than the register. Falling back on the block would hide that, so it is
            // reported with the row it touches, named by its first instance.
            if (row.space == space && rm::RowTouches(row, address, bits / 8)) {
                return "partly in " + RowText(row, 0);
            }
        }
    }
    return "";
}

// Boots the variant and checks the map twice: against the final registers that the analysis
// reports and against the writes in the trace. The second also sees ports and index registers and
// knows the context of each write. Problems go into the caller's set, and the count shows that
// something was looked at.
void CheckBoot(const Variant& v, std::set<std::string>& problems, size_t& checked) {
    // Without the trace there would be no writes for WriteSequence to decode and the second half
    // would check nothing.
    sim::BoardPlatform platform(v.board, {.trace = true});
    const sim::BootResult result = platform.Boot();
    const kivsim::Analysis analysis = kivsim::Analyze(platform, result);
    // The final register state kivsim reports.
    for (const kivsim::RegisterValue& r : analysis.registers) {
        // Goes through the text form on purpose: the keys kivsim prints have to be ones that
        // ParseLocation accepts, or a user could not look up a register from a report.
        const std::string space = r.key.SpaceText(), key = r.key.AddressText();
        const auto location = rm::ParseLocation(space, key);
        if (!location) {
            problems.insert(v.name + ": " + space + " " + key + ": not a key");
            continue;
        }
        const std::string why =
            Unknown(location->access.space, location->address, location->access.bits);
        if (!why.empty()) problems.insert(v.name + ": " + space + " " + key + " " + why);
        ++checked;
    }
    // The write sequence, with the context of each write (each register
    // and context once).
    const std::vector<Written> sequence = WriteSequence(platform.sim->machine);
    for (const Written& w : std::set<Written>(sequence.begin(), sequence.end())) {
        // Written the way a key is, with the bus in decimal before an SMN address, so the text in
        // a failure can be given to a lookup as it stands.
        const std::string where =
            rm::SpaceName(w.space, w.bits) + " " +
            (w.space == Space::Smn ? fmt::format("{}:0x{:X}", w.bus, w.address)
                                   : fmt::format("0x{:X}", w.address));
        const std::string why = Unknown(w.space, w.address, w.bits);
        if (!why.empty()) {
            problems.insert(v.name + ": written " + where + " " + why);
            continue;
        }
        // Has a value here, since Unknown returned empty only after finding a description. Its row
        // may still be null, in which case the block answers for the writers.
        const auto d = rm::Describe(w.space, w.address, w.bits);
        const TaskSet writers = d->row != nullptr ? d->row->writers : d->block->writers;
        // The register is known but none of its listed writers fits the context, so either the
        // row's tasks or the context of a task is incomplete.
        if (!rm::WritingTaskName(writers, w.context)) {
            problems.insert(v.name + ": " + where + " (" + d->qualifiedName + ") written in " +
                            w.context);
        }
        ++checked;
    }
}

std::string Lines(const std::set<std::string>& problems) {
    std::string out;
    for (const std::string& p : problems)
        out += "  " + p + "\n";
    return out;
}

void CheckAll(const std::vector<Variant>& variants) {
    std::set<std::string> problems;
    // Runs over all variants, so it proves that the group as a whole checked something, not that
    // each boot did.
    size_t checked = 0;
    for (const Variant& v : variants)
        CheckBoot(v, problems, checked);
    EXPECT_FALSE(variants.empty());
    EXPECT_GT(checked, 0u);
    // One report for the whole group; as the set is sorted and each line starts with its variant's
    // name, the problems of one variant stand together.
    EXPECT_TRUE(problems.empty()) << problems.size() << " registers the map lacks:\n"
                                  << Lines(problems);
}

TEST(RegisterMapCompleteness, BoardsOfTheBoardsFolder) {
    const std::vector<Variant> boards = BoardFiles();
    // A wrong or nearly empty boards folder would otherwise pass with little or nothing checked.
    EXPECT_GE(boards.size(), 5u);
    CheckAll(boards);
}

TEST(RegisterMapCompleteness, EveryTokenTheRecordBuildReads) {
    CheckAll(TokenVariants());
}

TEST(RegisterMapCompleteness, EveryOtherRecordFieldThroughThePlatformHook) {
    CheckAll(HookVariants());
}

TEST(RegisterMapCompleteness, PlatformsThatTakeTheirOwnPaths) {
    CheckAll(PlatformVariants());
}

// The USB services, as other drivers call them after the boot, reach the
// controllers on the dies' buses.
TEST(RegisterMapCompleteness, UsbServicesOfOtherDrivers) {
    std::set<std::string> problems;
    size_t checked = 0;
    // The package type changes which controllers the services address, so the same calls are
    // repeated on a fresh board for each type, with dies on both sockets' side of the system
    // present.
    for (uint32_t package : {0u, 1u, 7u}) {
        sim::Board board = sim::DefaultBoard();
        board.platform.package_type = package;
        board.platform.dies = {{0, 0}, {1, 0x20}, {4, 0x30}, {5, 0x38}};
        sim::BoardPlatform platform(board, {.trace = true});
        sim::BootResult result = platform.Boot();
        kiv::KivInitProtocol* init = nullptr;
        // The driver publishes the protocol on its image handle during the boot, so the search has
        // to come after Boot, and the pointer is good only while this platform exists.
        for (const auto& i : platform.sim->firmware.InstallationsOn(platform.sim->image_handle)) {
            if (kiv::efi::GuidEqual(i.protocol, kiv::efi::kKivInitProtocolGuid)) {
                init = static_cast<kiv::KivInitProtocol*>(i.interface);
            }
        }
        ASSERT_NE(init, nullptr);
        // The stage's name becomes the context of the writes made inside it, which is how they are
        // picked out of the trace below.
        sim::RunStage(*platform.sim, result, "usb", [&] {
            for (uint8_t socket : {0, 1}) {
                init->usbPortDisable(init, socket, 0xFE, 0xFE);
                init->usbOverCurrentMap(init, socket, 1, 1);
                init->usbOverCurrentMap(init, socket, 5, 5);
            }
        });
        size_t before = 0;
        for (const Written& w : WriteSequence(platform.sim->machine)) {
            // The boot's own writes are covered by the tests above. The sequence is still decoded
            // from its start, so an index written earlier is not lost.
            if (w.context != "usb") continue;
            ++before;
            // Only the place is checked here, not which task wrote it. The message leaves out the
            // bus, so the same SMN address missing on several dies gives one line for each package
            // type.
            const std::string why = Unknown(w.space, w.address, w.bits);
            if (!why.empty()) {
                problems.insert(fmt::format("package {}: {} 0x{:X} {}", package,
                                            rm::SpaceName(w.space, w.bits), w.address, why));
            }
        }
        // Checked for each package type, so a type for which the calls write nothing at all fails
        // and is not covered up by the others.
        EXPECT_GT(before, 0u) << "package " << package;
        checked += before;
    }
    EXPECT_GT(checked, 0u);
    EXPECT_TRUE(problems.empty()) << Lines(problems);
}

}  // namespace
}  // namespace kivtest
