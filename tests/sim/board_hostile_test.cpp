// Board files a careless or hostile user writes: each is refused with an
// error that names its key, or taken with a note when it is legal but has
// no effect; none crashes the reader or the platform built from it, and
// none loses input without a word.
#include <gtest/gtest.h>

#include <string>

#include "board/board_json.h"
#include "firmware/guid_text.h"

namespace kivtest {
namespace {

// Feeds board texts to sim::ParseBoard and pins what comes back: the exact message of a BoardError
// for a refused board, an entry in the board's notes for legal input without effect, or a board
// from which sim::BoardPlatform can be built. ErrorOf turns the exception into a string, and the
// empty string stands for acceptance, so one comparison serves both outcomes. It catches
// BoardError alone; another exception type escapes and fails the calling test. The GUID and file
// tests go round ErrorOf and call ParseGuid, GuidText and LoadBoardFile directly. No test leaves
// state for another, so they may run in any order.
std::string ErrorOf(const std::string& text) {
    try {
        sim::ParseBoard(text, "b.json");
    } catch (const sim::BoardError& e) {
        return e.what();
    }
    return "";
}

// Several cases sit one step past a limit. Seventeen bytes at flash offset 0x7FFFF0 end at
// 0x800000, the first offset outside the 8-MB part; seventeen at 0x6200F0 end at 0x620100 and so
// cover the settings block's last 16 bytes. A timer at port 0x7E takes 0x7E to 0x81 and so meets
// the post-code port 0x80.
TEST(BoardReader, RefusesHostileInputNamingTheKey) {
    // The HOB limit follows from its 24-byte header and the rounding to a multiple of 8: 24 +
    // 65504 is 65528, which fits 16 bits, while 24 + 65505 rounds up to 65536, one more than the
    // length field can hold.
    const struct {
        // A std::string and not a char pointer, because one case carries a NUL in its middle,
        // where a C string would end and hide the rest, and another is put together at run time.
        std::string text;
        std::string error;  // the whole message
    } cases[] = {
        // A power-on value where nothing answers used to abort the process.
        {R"({"registers": {"mem32": {"0x0": 1}}})",
         "b.json: registers.mem32.0x0: no device or RAM answers at this address"},
        {R"({"registers": {"io8": {"0x1234": 1}}})",
         "b.json: registers.io8.0x1234: no device claims this port"},
        {R"({"registers": {"io8": {"0xCF9": 6}}})",
         "b.json: registers.io8.0xCF9: writing it ends the run: reset (0xCF9)"},
        {R"({"registers": {"mem16": {"0xFED81FFF": 1}}})",
         "b.json: registers.mem16.0xFED81FFF: runs past the end of acpi-mmio"},
        {R"({"registers": {"mem8": {"0xFFFFFFFF": 1}}})",
         "b.json: registers.mem8.0xFFFFFFFF: the ROM takes no writes; give its bytes as "
         "flash.image"},
        {R"({"registers": {"pci32": {"0xFF000000": 1}}})",
         "b.json: registers.pci32.0xFF000000: bus 255 lies beyond the PCI configuration window "
         "(64 buses)"},
        {R"({"registers": {"pci32": {"0xF000": 1}}})",
         "b.json: registers.pci32.0xF000: bits 15..12 are no part of bus, device, function and "
         "register"},
        {R"({"registers": {"pci32": {"0xFFE": 1}}})",
         "b.json: registers.pci32.0xFFE: runs past the function's 4096 bytes of configuration "
         "space"},
        // An SMN value on a bus with no host bridge used to be taken and reach nothing.
        {R"({"registers": {"smn": {"5:0x16D80120": 1}}})",
         "b.json: registers.smn.5:0x16D80120: bus 5 has no host bridge, so no SMN space answers "
         "on it; give the die on it in cpu.dies"},
        {R"({"cpu": {"dies": [{"die": 1, "bus": 32}]}, "registers": {"smn": {"0:0x10": 1, "33:16": 1}}})",
         "b.json: registers.smn.33:0x10: bus 33 has no host bridge, so no SMN space answers on "
         "it; give the die on it in cpu.dies"},
        // Dies that would share a device or a host bridge.
        {R"({"cpu": {"dies": [{"die": 1, "bus": 32}, {"die": 1, "bus": 48}]}})",
         "b.json: cpu.dies.1.die: die 1 is given twice"},
        {R"({"cpu": {"dies": [{"die": 0, "bus": 0}, {"die": 1, "bus": 0}]}})",
         "b.json: cpu.dies.1.bus: bus 0 is die 0's; each die's host bridge has a bus of its own"},
        {R"({"cpu": {"dies": [{"bus": 32}]}})", "b.json: cpu.dies.0: a die needs its number (die)"},
        {R"({"cpu": {"dies": [{"die": 8, "bus": 32}]}})",
         "b.json: cpu.dies.0.die: 0x8 is out of range (at most 0x7)"},
        {R"({"cpu": {"dies": [{"die": 1, "bus": 64}]}})",
         "b.json: cpu.dies.0.bus: 0x40 is out of range (at most 0x3f)"},
        // GUID HOBs the list could not hold.
        {R"({"hobs": {"extra": [{"bytes": "00"}]}})",
         "b.json: hobs.extra.0: a HOB needs its GUID (guid)"},
        {R"({"hobs": {"extra": [{"guid": "12345678-1234-1234-1234-123456789012", "bytes": ")" +
             std::string(2 * 65505, '0') + R"("}]}})",
         "b.json: hobs.extra.0.bytes: 65505 bytes do not fit a HOB's 16-bit length (at most "
         "65504)"},
        {R"({"pm_timer": {"port": "0xCF8"}})",
         "b.json: pm_timer.port: port 0xcf8 belongs to pci-config-ports; the timer needs four "
         "free ports"},
        {R"({"pm_timer": {"port": "0x7E"}})",
         "b.json: pm_timer.port: port 0x80 belongs to post-code; the timer needs four free ports"},
        // The ROM: wrapping past the part, and one piece under the other.
        {R"({"flash": {"image": {"offset": "0x7FFFF0", "hex": "00112233445566778899AABBCCDDEEFF00"}}})",
         "b.json: flash.image: flash offsets 0x7ffff0 to 0x800000 run past the end of the 8-MB "
         "part"},
        {R"({"flash": {"size": "0x10000", "image": {"offset": "0x10000", "hex": "00"}}})",
         "b.json: flash.image: flash offsets 0x10000 to 0x10000 run past the end of the 64-KB "
         "part"},
        {R"({"flash": {"size": "0x10000", "settings_block": {"address": "0xFFE2FF80"}}})",
         "b.json: flash.settings_block: the block at 0xffe2ff80 is flash offset 0xff80 and runs "
         "past the end of the 64-KB part"},
        {R"({"flash": {"image": {"offset": "0x6200F0", "hex": "0011223344556677889900112233445566"}}})",
         "b.json: flash.image: flash offsets 0x6200f0 to 0x620100 overlap the settings block "
         "(0x620000 to 0x6200ff)"},
        // Bytes that would be dropped.
        {R"({"setup": {"size": 10, "bytes": {"300": 1}}})",
         "b.json: setup.bytes.300: lies past setup.size (10)"},
        {R"({"hobs": {"heap": [{"handle": 1, "kind": 8, "contents": "0102030405", "size": 2}]}})",
         "b.json: hobs.heap.0.size: 2 is less than the 5 bytes of contents, which would be cut "
         "short"},
        // Typed token values the driver's read would not return whole.
        {R"({"tokens": {"215": {"string": "x"}}})",
         "b.json: tokens.215.string: the driver reads token 215 as u8, so a string or bytes value "
         "would read as 0"},
        {R"({"tokens": {"215": {"u32": 256}}})",
         "b.json: tokens.215.u32: the driver reads token 215 as u8: 0x100 is out of range (at "
         "most 0xff)"},
        {R"({"tokens": {"362": {"u8": 1}}})",
         "b.json: tokens.362.u8: the driver reads token 362 as a pointer: give {\"bytes\": ...} or "
         "{\"string\": ...}"},
        // GUIDs in nothing but the registry form.
        {R"({"faults": {"fail_install": "+1234567-1234-1234-1234-123456789012"}})",
         "b.json: faults.fail_install: not a GUID: \"+1234567-1234-1234-1234-123456789012\" "
         "(expected 8-4-4-4-12 hex digits)"},
        {R"({"faults": {"fail_install": "1234567-01234-1234-1234-123456789012"}})",
         "b.json: faults.fail_install: not a GUID: \"1234567-01234-1234-1234-123456789012\" "
         "(expected 8-4-4-4-12 hex digits)"},
        {R"({"faults": {"fail_install": "12345678-1234-1234-1234-12345678901g"}})",
         "b.json: faults.fail_install: not a GUID: \"12345678-1234-1234-1234-12345678901g\" "
         "(expected 8-4-4-4-12 hex digits)"},
        {R"({"faults": {"fail_install": "12345678-1234-1234-1234-1234567890123"}})",
         "b.json: faults.fail_install: not a GUID: \"12345678-1234-1234-1234-1234567890123\" "
         "(expected 8-4-4-4-12 hex digits)"},
        // JSON the parser would take quietly.
        {R"({"name": "a", "name": "b"})", "b.json: name: the key is given twice in one object"},
        {R"({"cpu": {"msr": {"0x10": 1, "0x10": 2}}})",
         "b.json: cpu.msr.0x10: the key is given twice in one object"},
        {R"({"acpi": {"tables": ["FACP", {"signature": "HPET", "signature": "APIC"}]}})",
         "b.json: acpi.tables.1.signature: the key is given twice in one object"},
        {std::string("{\"name\": \"a\"}") + '\0' + "{\"cpu\": 1}",
         "b.json:1:14: a NUL byte; a board file is text"},
        {R"({"cpu": {"signature": 1e400}})", "b.json:1:23: number overflow parsing '1e400'"},
        // ACPI tables that do not fit or lie on each other.
        {R"({"acpi": {"tables": [{"signature": "HPET", "address": "0x100000"},
                                 {"signature": "APIC", "address": "0x100030"}]}})",
         "b.json: acpi.tables.1: the table at 0x100030 overlaps table 0 (HPET at 0x100000)"},
    };
    // A mismatch is recorded and the loop goes on, so one run shows all the messages that a change
    // to the reader has altered.
    for (const auto& c : cases) {
        // The comparison below is the same line for all cases, so the trace is what tells which
        // board failed. For the oversized HOB that trace is more than 131,000 characters long.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ErrorOf(c.text), c.error);
    }
}

// Checks both sides of the limit. 240 steps of 0x100 make 0xF000 bytes, so the area ends at
// 0x3FF10000. Indexes count from 0, so the 241st table is the one reported as acpi.tables.240.
TEST(BoardReader, AcpiTableAreaHoldsWhatFitsAndNoMore) {
    // 240 tables fill the area from 0x3FF01000 in steps of 0x100; the next
    // would lie past its end.
    std::string tables;
    // A comma goes before each entry except the first, as JSON allows none at either end of a
    // list. The same signature is repeated throughout: the reader refuses a key given twice in one
    // object, but not a table given twice in the list.
    for (int i = 0; i < 240; ++i)
        tables += std::string(i == 0 ? "" : ",") + "\"FACP\"";
    EXPECT_EQ(ErrorOf("{\"acpi\": {\"tables\": [" + tables + "]}}"), "");
    EXPECT_EQ(ErrorOf("{\"acpi\": {\"tables\": [" + tables + ",\"APIC\"]}}"),
              "b.json: acpi.tables.240: the ACPI table area holds at most 240 tables");
}

// Compare setup.bytes.300 with a size of 10 in the table above: a byte the user wrote past the
// size is an error, while one inherited from the default board is dropped with a note, since the
// user never asked for it.
TEST(BoardReader, LegalInputWithoutEffectIsANote) {
    // The default board's Setup byte 206 lies past a size of 100: it is no
    // part of the variable, which the board is told.
    const sim::Board b = sim::ParseBoard(R"({"setup": {"size": 100}})", "b.json");
    // Stops the test here if there is no Setup variable, because the next line reads through the
    // optional.
    ASSERT_TRUE(b.setup.has_value());
    EXPECT_EQ(b.setup->bytes.count(206), 0u);
    // Guards the index below, and also pins that shrinking the variable yields this one note and
    // no other.
    ASSERT_EQ(b.notes.size(), 1u);
    EXPECT_EQ(b.notes[0],
              "Setup byte 206 of the board below lies past setup.size (100) and is left out");
}

// Acceptance by the parser is half of the promise; the platform's constructor must then take the
// same board without throwing. The platforms are built but not booted.
TEST(BoardReader, EveryBoardItAcceptsBuildsAPlatform) {
    // Some of these are the near side of limits refused above: an image at 0x620100 starts right
    // after the settings block, a block at 0xFFFFFF00 fills the last 256 bytes of the 64-KB part,
    // a table at 0x100040 clears the HPET that one at 0x100030 overlaps, and 255 fits the u8 token
    // that 256 does not.
    const char* accepted[] = {
        "{}",
        R"({"registers": {"mem32": {"0xFED80300": 1}, "io8": {"0xCD6": 5}, "pci32": {"0x390018": "0x20200"}}})",
        R"({"registers": {"mem8": {"0x3FF00010": 1}, "pm": {"0x10": 1}, "smn": {"0:0x100": 1}}})",
        R"({"pm_timer": {"port": "0x1000"}, "registers": {"io32": {"0x1000": 5}}})",
        R"({"flash": {"size": "0x10000", "settings_block": {"address": "0xFFFFFF00"}}})",
        R"({"flash": {"image": {"offset": "0x620100", "hex": "00"}}})",
        R"({"acpi": {"tables": [{"signature": "HPET", "address": "0x100000"}, {"signature": "APIC", "address": "0x100040"}]}})",
        R"({"faults": {"fail_install": "db4a79ac-5bbb-4625-a69e-febf9d6d95eb"}})",
        R"({"tokens": {"215": {"u32": 255}, "99999": {"string": "x"}}})",
    };
    for (const char* text : accepted) {
        SCOPED_TRACE(text);
        // Declared outside the macro, which runs its statement in a scope of its own; a board
        // declared in there would be gone before the platform is built.
        sim::Board b;
        ASSERT_NO_THROW(b = sim::ParseBoard(text, "b.json"));
        // The braces matter: with parentheses this statement would declare a new variable named b
        // instead of building a platform from the parsed board. The temporary is also destroyed
        // within the statement.
        EXPECT_NO_THROW(sim::BoardPlatform{b});
    }
}

TEST(BoardReader, GuidsAreReadAsWritten) {
    const kiv::efi::Guid g = sim::ParseGuid("DB4A79AC-5BBB-4625-A69E-FEBF9D6D95EB");
    EXPECT_EQ(g.data1, 0xDB4A79ACu);
    EXPECT_EQ(g.data2, 0x5BBB);
    EXPECT_EQ(g.data3, 0x4625);
    // The first three groups are read as numbers, but the last two fill data4 byte by byte in the
    // order written: A69E gives bytes 0 and 1, and the final EB is byte 7.
    EXPECT_EQ(g.data4[0], 0xA6);
    EXPECT_EQ(g.data4[1], 0x9E);
    EXPECT_EQ(g.data4[7], 0xEB);
    // The round trip covers the bytes not checked singly above. It matches because the input is in
    // upper case, the form GuidText writes.
    EXPECT_EQ(sim::GuidText(g), "DB4A79AC-5BBB-4625-A69E-FEBF9D6D95EB");
}

TEST(BoardReader, FilesAreReadWholeAndBounded) {
    EXPECT_THROW(sim::LoadBoardFile("/nonexistent/board.json"), sim::BoardError);
    try {
        sim::LoadBoardFile("/");
        // Without this the test would pass when nothing is thrown, since the check on the message
        // sits in the catch block.
        ADD_FAILURE() << "a directory was read";
    } catch (const sim::BoardError& e) {
        // Compares characters; what() returns a pointer, and a plain equality check would compare
        // addresses.
        EXPECT_STREQ(e.what(), "/: is a directory, not a board file");
    }
}

}  // namespace
}  // namespace kivtest
