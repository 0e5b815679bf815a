// Board files as a user writes them: every key of the key table reaches the
// board, lists and blocks land where they belong, and a wrong key or value
// is named by its path.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "board/board_json.h"
#include "board/board_keys.h"
#include "board/driver_tokens.h"

namespace kivtest {
namespace {

using sim::BoardKey;
using sim::KeyShape;

// Compares whole paths row by row and returns the first match. The result points into the table
// itself, so it is good only as long as the table BoardKeys() hands out; null means no row has
// that path.
const BoardKey* Find(std::string_view path) {
    for (const BoardKey& k : sim::BoardKeys()) {
        if (k.path == path) return &k;
    }
    return nullptr;
}

// A row the reader cannot reach, or one that would store nowhere, is a key
// every board file is refused for (or a crash when it is read).
TEST(BoardKeys, EveryKeyHangsUnderAnObjectAndStoresItsValue) {
    std::set<std::string_view> paths;
    for (const BoardKey& k : sim::BoardKeys()) {
        SCOPED_TRACE(k.path);
        // The second member of insert's result is false when the path was already in the set. A
        // repeated path would also escape the parent check below, since Find stops at the first
        // match.
        EXPECT_TRUE(paths.insert(k.path).second) << "two rows for one key";
        EXPECT_NE(k.what, nullptr);
        const std::string_view parent = k.Parent();
        // A key at the top level has an empty parent and needs no row above it.
        if (!parent.empty()) {
            // A parent ending in ".*" stands for the items of a list, which have no shape of their
            // own to check. Cutting the two characters gives the list's row: "hobs.heap.*" becomes
            // "hobs.heap", and that row must be an ObjectList.
            const bool item = parent.ends_with(".*");
            const BoardKey* up = Find(item ? parent.substr(0, parent.size() - 2) : parent);
            // Fatal, unlike the checks around it, because the next line dereferences the pointer.
            ASSERT_NE(up, nullptr) << "no row for the parent";
            EXPECT_EQ(up->shape, item ? KeyShape::ObjectList : KeyShape::Object);
        }
        // A row that accepts null must also say what null does; a row that is not nullable passes
        // without on_null.
        EXPECT_TRUE(!k.nullable || k.on_null != nullptr) << "null has no meaning";
        // Each shape that carries a value is stored through one particular member, and that member
        // must be set. There is no default case, so a new shape needs its own case here to be
        // checked at all.
        switch (k.shape) {
            // Objects and lists of objects hold no value themselves; the rows beneath them do the
            // storing.
            case KeyShape::Object:
            case KeyShape::ObjectList:
                break;
            case KeyShape::Number:
            case KeyShape::BitList:
                EXPECT_NE(k.number, nullptr);
                break;
            case KeyShape::Bool:
                EXPECT_NE(k.flag, nullptr);
                break;
            case KeyShape::String:
                EXPECT_NE(k.text, nullptr);
                break;
            case KeyShape::Hex:
                EXPECT_NE(k.bytes, nullptr);
                break;
            case KeyShape::Guid:
                EXPECT_NE(k.guid, nullptr);
                break;
            case KeyShape::ByteMap:
            case KeyShape::NumberMap:
            case KeyShape::NumberList:
                EXPECT_NE(k.entry, nullptr);
                break;
            case KeyShape::PairMap:
                EXPECT_NE(k.pair, nullptr);
                break;
            case KeyShape::TokenMap:
                EXPECT_NE(k.token, nullptr);
                break;
        }
    }
}

TEST(DefaultBoard, IsBoardsDefaultJsonAsTheBuildEmbedsIt) {
    // Binary mode keeps line endings as they are on disk, so the comparison below is byte for
    // byte.
    std::ifstream in(std::string(KIV_BOARDS) + "/default.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A file that could not be opened also ends up as empty text, and would then equal an empty
    // embedded board.
    ASSERT_FALSE(text.str().empty());
    EXPECT_EQ(sim::DefaultBoardText(), text.str());
}

// The default board is the home of its own values: the file names every
// number token the driver reads, so none of them falls back to 0 unnoticed.
TEST(DefaultBoard, NamesEveryNumberTokenTheDriverReads) {
    const sim::Board b = sim::DefaultBoard();
    std::vector<uint64_t> missing;
    for (const sim::DriverToken& t : sim::DriverTokens()) {
        // Pointer tokens carry bytes rather than a number, so they are left out along with tokens
        // that have no reader.
        if (t.read.empty() || t.type == sim::TokenType::Pointer) continue;
        if (t.field.empty()) continue;  // read elsewhere than the data-block build
        // Collects the gaps instead of stopping at one, though the message below prints just the
        // first; the 0 there merely fills in when nothing is missing.
        if (b.tokens.count(t.number) == 0) missing.push_back(t.number);
    }
    EXPECT_TRUE(missing.empty()) << "first missing token: " << (missing.empty() ? 0 : missing[0]);
    ASSERT_TRUE(b.reset_data.has_value());
    // Three single bytes plus the run 145 to 396 with both ends included: 396 - 145 + 1 = 252, so
    // 255 in total.
    EXPECT_EQ(b.reset_data->bytes.size(), 3u + 252u);  // bytes 29, 43, 44 and 145 to 396
}

TEST(BoardFile, ListsAndBlocksLandWhereTheyBelong) {
    // Entries are written in every form at once: null to switch something off, a bare string or an
    // object for a table, numbers as decimals or as hex strings. The name passed last is the one
    // that error messages start with.
    const sim::Board b = sim::ParseBoard(R"({
        "tokens": {"1": {"string": "AB"}},
        "token_defaults": false,
        "hobs": {"heap": [{"handle": 7, "kind": 8, "contents": "AABB", "size": 4}],
                 "mmio_base": null},
        "acpi": {"rsdp": null, "tables": ["FACP", {"signature": "HPET", "address": "0x200000"}]},
        "flash": {"settings_block": null, "image": {"offset": "0x10", "hex": "01 02"}},
        "sata": {"present": [1, 3]},
        "cpu": {"dies": [{"die": 0, "bus": 0}, {"die": 1, "bus": 1}]},
        "registers": {"smn": {"1:0x10": "0x20"}}
    })",
                                         "b.json");
    // token_defaults is read before tokens, wherever the file writes it.
    ASSERT_EQ(b.tokens.size(), 1u);
    EXPECT_EQ(b.tokens.at(1).type, sim::TokenType::Pointer);
    // A string token is stored as 16-bit characters, low byte first, with a 16-bit zero at the
    // end: two letters make six bytes.
    EXPECT_EQ(b.tokens.at(1).bytes, (std::vector<uint8_t>{'A', 0, 'B', 0, 0, 0}));

    ASSERT_EQ(b.heap.size(), 1u);
    EXPECT_EQ(b.heap[0].handle, 7u);
    EXPECT_EQ(b.heap[0].kind, 8);
    EXPECT_EQ(b.heap[0].import, 1);  // not named: import
    // The contents give two bytes and the size asks for four, so the rest is filled with zeros.
    EXPECT_EQ(b.heap[0].contents, (std::vector<uint8_t>{0xAA, 0xBB, 0, 0}));
    EXPECT_EQ(b.heap[0].size, 4u);
    // An explicit null removes the value, while a key left out, such as reset_data below, keeps
    // what the default board has.
    EXPECT_FALSE(b.mmio_base.has_value());
    EXPECT_TRUE(b.reset_data.has_value());  // the default board's, untouched

    EXPECT_FALSE(b.platform.acpi.rsdp_address.has_value());
    ASSERT_EQ(b.platform.acpi.tables.size(), 2u);
    EXPECT_EQ(b.platform.acpi.tables[0].signature, "FACP");
    // A table given as a bare string has a signature and no address of its own.
    EXPECT_FALSE(b.platform.acpi.tables[0].address.has_value());
    EXPECT_EQ(b.platform.acpi.tables[1].signature, "HPET");
    EXPECT_EQ(b.platform.acpi.tables[1].address, 0x200000u);

    // No settings block any more; the image lies at its flash offset.
    ASSERT_EQ(b.platform.rom.size(), 1u);
    // The flash occupies the top 16 MB below 4 GB, so offset 0x10 becomes 0xFF000000 + 0x10.
    EXPECT_EQ(b.platform.rom[0].address, 0xFF000010u);
    EXPECT_EQ(b.platform.rom[0].bytes, (std::vector<uint8_t>{1, 2}));

    // Ports 1 and 3 set bits 1 and 3: 0x02 + 0x08 = 0x0A.
    EXPECT_EQ(b.platform.sata.ports_present, 0x0A);
    // The text "1:0x10" is split at the colon into bus 1 and address 0x10, which together form the
    // map key.
    EXPECT_EQ(b.registers.smn.at({1, 0x10}), 0x20u);
}

// Each row is a small file with one mistake and the full message it must give. List positions in a
// path count from 0, so heap.1 is the second record. Limits are tried just beyond the edge: an
// image of two bytes at offset 0xFFFFFF would end at 0x1000001, one byte past 16 MB, and bus 64 is
// one above 0x3f.
TEST(BoardFile, ErrorsNameTheKeyPath) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {R"([1])", "b.json: (top): expected an object"},
        {R"({"hobs": {"heap": [{"handle": 1}, {"handel": 2}]}})",
         "b.json: hobs.heap.1.handel: unknown key"},
        {R"({"hobs": {"heap": {}}})", "b.json: hobs.heap: expected a list of hand-over records"},
        {R"({"hobs": {"reset_data": {"bytes": {"0x10": 1}}}})",
         "b.json: hobs.reset_data.bytes.16: HOB bytes 0 to 23 are the HOB's header and GUID"},
        {R"({"hobs": {"mmio_base": [1, 2]}})",
         "b.json: hobs.mmio_base: expected eight 64-bit values"},
        {R"({"acpi": {"tables": ["FACP", {"address": "0x100000"}]}})",
         "b.json: acpi.tables.1: a table needs its signature"},
        {R"({"acpi": {"tables": ["FACP", "HPETX"]}})",
         "b.json: acpi.tables.1: a signature has four characters"},
        {R"({"acpi": {"tables": [{"signature": "HPET", "address": "0x100008"}]}})",
         "b.json: acpi.tables.0.address: must be 16-byte aligned between 0x100000 and "
         "0x3FEFFFC0"},
        {R"({"acpi": {"rsdp": "0xD0000"}})",
         "b.json: acpi.rsdp: must lie between 0xE0000 and 0xFFFF0"},
        {R"({"registers": {"smn": {"64:0x10": 1}}})",
         "b.json: registers.smn.64:0x10: 64 is out of range (at most 0x3f)"},
        {R"({"registers": {"smn": {"0x10": 1}}})",
         "b.json: registers.smn.0x10: expected \"BUS:ADDRESS\""},
        {R"({"registers": {"io8": {"0x80": 256}}})",
         "b.json: registers.io8.0x80: 0x100 is out of range (at most 0xff)"},
        {R"({"tokens": {"362": 5}})",
         "b.json: tokens.362: a pointer token needs {\"bytes\": ...} or {\"string\": ...}"},
        {R"({"tokens": {"5": {"u8": 1, "u16": 2}}})",
         "b.json: tokens.5: give exactly one of bool, u8, u16, u32, u64, string, bytes"},
        {R"({"tokens": {"5": {"u9": 1}}})", "b.json: tokens.5.u9: unknown key"},
        {R"({"tokens": {"5": {"u16": 65536}}})",
         "b.json: tokens.5.u16: 0x10000 is out of range (at most 0xffff)"},
        {R"({"flash": {"image": {"offset": "0xFFFFFF", "hex": "0011"}}})",
         "b.json: flash.image: runs past 16 MB"},
        {R"({"flash": {"status": [0, 2]}})", "b.json: flash.status: expected three status bytes"},
        {R"({"flash": {"settings_block": {"address": "0xFE000000"}}})",
         "b.json: flash.settings_block.address: must lie in the top 16 MB below 4 GB"},
        {R"({"sata": {"present": [8]}})",
         "b.json: sata.present.0: 0x8 is out of range (at most 0x7)"},
        {R"({"setup": {"bytes": {"x": 1}}})", "b.json: setup.bytes.x: \"x\" is not a number"},
        {R"({"cpu": {"tsc_hz": 0}})", "b.json: cpu.tsc_hz: must not be 0"},
        {R"({"events": {"pci_io": 1}})", "b.json: events.pci_io: expected true or false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Only BoardError is caught, so an exception of another type is not mistaken for the
        // expected refusal.
        try {
            sim::ParseBoard(c.text, "b.json");
            // Reached only when the parser accepted the bad text. The failure is not fatal, so the
            // remaining rows still run.
            ADD_FAILURE() << "no error";
        } catch (const sim::BoardError& e) {
            // Compares the characters; both sides are C strings, and a plain EXPECT_EQ would
            // compare their addresses.
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

}  // namespace
}  // namespace kivtest
