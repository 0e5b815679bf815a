// kivdump's reading, its dump format and `kivsim compare`: the dump made by
// kivdump's own code on the simulated platform after a boot, read back by
// the host reader, and held against the simulation as a user runs it.
#include <gtest/gtest.h>

#include "support/kivsim_process.h"

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "board/board.h"
#include "board/board_json.h"
#include "kivdump/dump.h"
#include "kivdump/options.h"
#include "kivdump/read.h"
#include "kivdump/writer.h"
#include "simulated_dump.h"

namespace {

using kiv::dump::Dump;
using kiv::dump::DumpError;
using kiv::dump::DumpParse;
using kiv::regmap::Space;
using nlohmann::json;

// --- running kivsim ---------------------------------------------------------------------------

using Result = kivtest::Process;

std::string Temp(const std::string& name) {
    return kivtest::TempPath(name);
}

// The stream is a temporary, so the file is closed at the end of that statement; a kivsim process
// started right after sees the whole text. Whoever calls this removes the file.
std::string WriteDumpInput(const std::string& name, const std::string& text) {
    const std::string path = Temp(name);
    std::ofstream(path) << text;
    return path;
}

// args is one string of words, so an empty board name between two of them, as in "report " + "" +
// " --dump-format", leaves only extra spaces and no argument.
Result Kivsim(const std::string& args) {
    return kivtest::KivsimCommand(args);
}

std::string Board(const std::string& name) {
    return std::string(KIV_BOARDS) + "/" + name;
}

// --- the dump on the simulated platform -----------------------------------------------------

struct Booted {
    // With the trace on when a test reads the dump's own accesses.
    explicit Booted(const sim::Board& board, bool trace = false)
        : platform(
              std::make_unique<sim::BoardPlatform>(board, sim::PlatformOptions{.trace = trace})) {
        // Booting in the constructor means a test never sees a platform before its boot; anything
        // the boot is to start from has to be set in the board beforehand.
        result = platform->Boot();
    }
    // Owns the memory the driver's record lies in. A test that reads the record through its
    // address needs this object alive for as long as it reads.
    std::unique_ptr<sim::BoardPlatform> platform;
    sim::BootResult result;
    sim::Machine& machine() { return platform->sim->machine; }
    sim::Platform& chip() { return platform->sim->platform; }
};

// Finds an entry by the text of its address, upper-case hex without leading zeros: 0x08 is looked
// up as "0x8" and 0x00A3002C as "0xA3002C". The bus is not compared. The pointer goes into dump,
// so dump must outlive it and stay unchanged.
const json* Entry(const json& dump, const std::string& space, uint64_t address) {
    // Room for the longest case: "0x", sixteen digits and the NUL take 19 bytes.
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(address));
    for (const json& r : dump["registers"]) {
        if (r["space"] == space && r["address"] == hex) return &r;
    }
    return nullptr;
}

// A register that is absent fails the test without stopping it and gives all ones, so the caller's
// own comparison still runs. Base 16 lets stoull take the "0x" in front of the digits.
uint64_t Value(const json& dump, const std::string& space, uint64_t address) {
    const json* r = Entry(dump, space, address);
    EXPECT_NE(r, nullptr) << space << " 0x" << std::hex << address << " is not in the dump";
    return r == nullptr ? ~0ull : std::stoull(r->at("value").get<std::string>(), nullptr, 16);
}

// Takes one dump after a boot and checks it from both sides: a sample of each space that must be
// there, and a sample of places where a read would have an effect or mean nothing, which must not
// be.
TEST(KivdumpReading, ReadsWhatTheMapAllowsAndNothingItForbids) {
    Booted b(sim::DefaultBoard());
    const json dump = json::parse(kivsim::SimulatedDump(*b.platform));
    // Registers read plainly, through each pair, and repeated instances.
    const std::pair<const char*, uint64_t> present[] = {
        {"mem", 0xFED80608}, {"mem", 0xFED80300},    {"mem", 0xFEC1001E}, {"mem", 0xFED80DFF},
        {"io", 0xCD6},       {"io", 0xC00},          {"io", 0xCD8},       {"io", 0xCF8},
        {"pci", 0x00A3002C}, {"pci", 0x3F0000B8},    {"smn", 0x03101000}, {"smn", 0x1631F884},
        {"bridge", 0x30},    {"bridge", 0xC0000208}, {"pm", 0x08},        {"irq", 0xF9},
        {"spiext", 0x05},    {"spiext", 0x06},
    };
    for (const auto& [space, address] : present) {
        EXPECT_NE(Entry(dump, space, address), nullptr) << space << " 0x" << std::hex << address;
    }
    // Data ports of pairs, FIFOs, status that clears on reading, write-only ports.
    const std::pair<const char*, uint64_t> absent[] = {
        {"io", 0x80},        {"io", 0xE0},        {"io", 0x64},        {"io", 0xB2},
        {"io", 0xCD7},       {"io", 0xC01},       {"io", 0xCDC},       {"io", 0xCFC},
        {"io", 0x3F8},       {"io", 0x3FD},       {"io", 0x3FE},       {"mem", 0xFEC1001F},
        {"mem", 0xFEC10080}, {"mem", 0xFEC100C6}, {"mem", 0xFEDC9008}, {"mem", 0xFEDCF008},
        {"pci", 0x000000BC}, {"pci", 0x3F0000BC}, {"bridge", 0x34},    {"bridge", 0x4000003C},
    };
    for (const auto& [space, address] : absent) {
        EXPECT_EQ(Entry(dump, space, address), nullptr) << space << " 0x" << std::hex << address;
    }
    // Entries are compared as their whole text. The JSON library keeps an object's keys sorted, so
    // two entries with the same keys and values give the same text and the second insert fails.
    std::set<std::string> seen;
    for (const json& r : dump["registers"]) {
        EXPECT_TRUE(seen.insert(r.dump()).second) << r.dump();
        if (r["space"] == "smn") {
            EXPECT_EQ(r["bus"], 0);
        }
    }
}

// Holds the dump against the device models' own state instead of fixed numbers where the driver
// writes the register, so the test does not depend on which values the driver chooses.
TEST(KivdumpReading, ValuesAreWhatTheDeviceModelsHold) {
    // A copy to change: the power-on values must be in the board before Booted is made, since its
    // constructor already runs the boot.
    sim::Board board = sim::DefaultBoard();
    // Power-on values of registers the driver does not write.
    board.registers.smn[{0, 0x03101010}] = 0x00010300;  // VS
    board.registers.mem32[0xFED80364] = 0x0808;         // the PM timer's port
    Booted b(board);
    auto& chip = b.chip();
    // Read after the dump: its accesses leave every register as it was.
    const json dump = json::parse(kivsim::SimulatedDump(*b.platform));
    // These two come back as they were put into the board, which shows that the dump reads
    // registers the driver leaves alone.
    EXPECT_EQ(Value(dump, "smn", 0x03101010), 0x00010300u);
    EXPECT_EQ(Value(dump, "mem", 0xFED80364), 0x0808u);
    EXPECT_EQ(Value(dump, "pm", 0x08), chip.pm_index.Register(0x08));
    EXPECT_EQ(Value(dump, "irq", 0xF0), chip.irq_route.Register(0xF0));
    EXPECT_EQ(Value(dump, "bridge", 0xC0000208),
              chip.bridge.Register(sim::InternalBridge::Space::Direct, 0xC0000208));
    EXPECT_EQ(Value(dump, "smn", 0x03101000), chip.pci.Smn(0, 0x03101000));
    EXPECT_EQ(Value(dump, "spiext", 0x05), chip.spi.Extended(0x05));
    EXPECT_EQ(Value(dump, "mem", 0xFED80300), b.machine().Peek(0xFED80300, 4));
    // The record's address, as the driver published it.
    const auto& record = dump["driver"]["record"];
    // The dump gives addresses as hex text; the number is needed both for the register check and
    // for reading the record itself.
    const uint64_t address = std::stoull(record["address"].get<std::string>(), nullptr, 16);
    // The register is compared with the low 32 bits of the record's address only.
    EXPECT_EQ(Value(dump, "mem", 0xFED80608), address & 0xFFFFFFFF);
    EXPECT_EQ(record["address_register"], record["address"]);
    // The simulated platform's memory is memory of this process, so the address in the dump can be
    // used as a pointer here while b lives.
    const auto* bytes = reinterpret_cast<const uint8_t*>(address);
    std::string hex;
    // Two upper-case digits for each byte in memory order, 2754 characters for the 1377 bytes,
    // which is the form the dump uses.
    for (size_t i = 0; i < size_t{1377}; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        hex += pair;
    }
    EXPECT_EQ(record["bytes"], hex);
    EXPECT_EQ(dump["firmware"]["vendor"], "Kiv simulated platform");
    EXPECT_EQ(dump["mmio_base"].size(), 8u);
    EXPECT_EQ(dump["mmio_base"][0]["base"], "0xFED80000");
}

// Each index/data pair's index register, where a test can set and read it.
struct IndexRegister {
    const char* name;
    // True when address is an I/O port; it decides between PokePort and PeekPort on one side and
    // Poke and Peek on the other.
    bool port;
    uint64_t address;
    // In bytes; value has to fit in it.
    unsigned size;
    uint64_t value;  // what another user of the pair left in it
};
// The same five addresses are listed again as the writes the dump may make, so a pair added here
// must be added to that set in the test below.
constexpr IndexRegister kIndexes[] = {
    {"PM index", true, 0xCD6, 1, 0x42},
    {"routing index", true, 0xC00, 1, 0x17},
    {"bridge index", true, 0xCD8, 4, 0xC0000054},
    {"SMN index of bus 0", false, 0xF80000B8, 4, 0x12345678},
    {"SPI extended index", false, 0xFEC1001E, 1, 0x03},
};

// Leaves a known value in each index register, takes a dump and looks for the same values
// afterwards. The trace then shows what the dump did in between, which is why the platform is made
// with its trace on.
TEST(KivdumpReading, PutsBackEveryIndexWritesNothingElseAndBreaksNoRule) {
    Booted b(sim::DefaultBoard(), true);
    sim::Machine& m = b.machine();
    // Done after the boot, so the driver's own use of the pairs cannot replace these values before
    // the dump finds them.
    for (const IndexRegister& i : kIndexes) {
        if (i.port) {
            m.PokePort(static_cast<uint16_t>(i.address), i.size, i.value);
        } else {
            m.Poke(i.address, i.size, i.value);
        }
    }
    // The trace already holds the boot, so the loop below starts from here and judges the dump's
    // accesses alone. The violation count is taken at the same point for the same reason.
    const size_t before = m.Trace().size();
    const uint64_t violations = m.ViolationCount();
    // The text is dropped; only the accesses made while producing it matter here.
    kivsim::SimulatedDump(*b.platform);
    for (const IndexRegister& i : kIndexes) {
        const uint64_t now = i.port ? m.PeekPort(static_cast<uint16_t>(i.address), i.size)
                                    : m.Peek(i.address, i.size);
        EXPECT_EQ(now, i.value) << i.name;
    }
    // Counted so that the loop cannot pass by looking at nothing: the check for more than 600
    // reads fails if the trace stayed empty.
    size_t reads = 0;
    std::set<uint64_t> written;
    for (size_t n = before; n < m.Trace().size(); ++n) {
        const sim::TraceEntry& e = m.Trace()[n];
        if (e.kind == sim::AccessKind::IoRead || e.kind == sim::AccessKind::MemRead) ++reads;
        // Port and memory writes go into one set of addresses, so choosing an index many times
        // counts once.
        if (e.kind == sim::AccessKind::IoWrite || e.kind == sim::AccessKind::MemWrite) {
            written.insert(e.address);
        }
        EXPECT_FALSE(e.stray) << "stray access at 0x" << std::hex << e.address;
    }
    // Equality works both ways: each index register was written, and nothing else was. Data ports
    // such as 0xC01 and 0xCD7 are not in the set, so the dump may read them but not write them.
    EXPECT_EQ(written, (std::set<uint64_t>{0xC00, 0xCD6, 0xCD8, 0xF80000B8, 0xFEC1001E}));
    EXPECT_GT(reads, 600u);
    EXPECT_EQ(m.ViolationCount(), violations);
}

// Compares the list a dry run prints with the registers a real dump holds. Equal counts, and a
// line found for each register in the dump, tie the two together.
TEST(KivdumpReading, DryRunListsEveryRegisterItReadsAndThoseItNeverReads) {
    Booted b(sim::DefaultBoard());
    const json dump = json::parse(kivsim::SimulatedDump(*b.platform));
    std::string text;
    // The sink is a plain function with a context pointer, so the lambda captures nothing and gets
    // the string through c. text must live as long as the sink is used.
    const kiv::dump::Sink sink{
        [](void* c, const char* t, size_t n) { static_cast<std::string*>(c)->append(t, n); },
        &text};
    // With the machine in scope, as for the dump itself: any access would count.
    const uint64_t before = b.machine().AccessCount();
    // RunStage wants a result to fill in; this test does not look at it.
    sim::BootResult ignored;
    // Starts at zero, so a stage that never reaches the lambda fails the count below.
    uint32_t listed = 0;
    sim::RunStage(*b.platform->sim, ignored, "dry-run",
                  [&] { listed = kiv::dump::DryRunWrite(sink); });
    EXPECT_EQ(listed, dump["registers"].size());
    EXPECT_EQ(b.machine().AccessCount(), before) << "a dry run reads nothing";
    for (const json& r : dump["registers"]) {
        // Rebuilds the line the dry run prints for this register. An 8-bit pm register at "0x8"
        // becomes "pm", six spaces, then "0x08 8 bits"; an SMN one has its bus in front, as in
        // "0:0x3101000 32 bits".
        std::string place = r["space"].get<std::string>();
        // Pads to a column of eight. resize would also cut a longer name, but the names in use,
        // such as "bridge" and "spiext", are shorter.
        place.resize(8, ' ');
        if (r["space"] == "smn") place += "0:";
        const std::string a = r["address"];
        // A one-digit address such as "0x8" has three characters and gets a zero put in; longer
        // ones stay as the dump has them.
        place += a.size() < 4 ? "0x0" + a.substr(2) : a;
        EXPECT_NE(text.find(place + " " + std::to_string(r["width"].get<int>()) + " bits"),
                  std::string::npos)
            << place;
    }
    // The searches below start from this heading, so a name that appears only among the registers
    // to be read does not count.
    const size_t never = text.find("the registers it never reads:");
    ASSERT_NE(never, std::string::npos);
    EXPECT_NE(text.find("POST code port", never), std::string::npos);
    EXPECT_NE(text.find("SPI FIFO byte 70", never), std::string::npos);
    EXPECT_NE(text.find("PM data", never), std::string::npos);
}

// --- the command line -------------------------------------------------------------------------

// Load options as a shell hands them over: UCS-2, NUL-terminated.
std::u16string Ucs2(const std::string& text) {
    // Each char becomes one 16-bit unit, which is right for the ASCII lines these tests use and
    // for nothing beyond them.
    return std::u16string(text.begin(), text.end());
}

// The table fixes how words are split and judged: tabs and repeated blanks separate them, the
// program's name is no error, an option may stand first, and an empty line is still a command
// line.
TEST(KivdumpOptions, TheShellsCommandLine) {
    struct Case {
        const char* line;
        bool dryRun, help;
        const char* out;
        // The word the parser should complain about, or nullptr when the line is in order. It is
        // the option itself when its value is missing, as with "--out".
        const char* bad;
    };
    const Case cases[] = {
        {"kivdump.efi", false, false, "kivdump.json", nullptr},
        {"fs0:\\kivdump.efi --dry-run", true, false, "kivdump.json", nullptr},
        {"kivdump.efi  -o\tboard7.json  ", false, false, "board7.json", nullptr},
        {"kivdump.efi --out dumps\\a.json -n", true, false, "dumps\\a.json", nullptr},
        {"--help", false, true, "kivdump.json", nullptr},
        {"kivdump.efi --out", false, false, "kivdump.json", "--out"},
        {"kivdump.efi --verbose", false, false, "kivdump.json", "--verbose"},
        {"kivdump.efi board.json", false, false, "kivdump.json", "board.json"},
        {"", false, false, "kivdump.json", nullptr},
    };
    for (const Case& c : cases) {
        const std::u16string text = Ucs2(c.line);
        // Made anew for each line, so a flag set by one case cannot make the next one pass.
        kiv::dump::Options o;
        // The size is in bytes and counts the NUL: "--help" has 6 characters and is passed as 14
        // bytes, the empty line as 2.
        kiv::dump::OptionsParse(text.c_str(), static_cast<uint32_t>(2 * (text.size() + 1)), o);
        // Expected even for lines with a bad word: the flag says that the data was text, not that
        // the options were right.
        EXPECT_TRUE(o.commandLine) << c.line;
        EXPECT_EQ(o.dryRun, c.dryRun) << c.line;
        EXPECT_EQ(o.help, c.help) << c.line;
        EXPECT_STREQ(o.out, c.out) << c.line;
        if (c.bad == nullptr) {
            EXPECT_EQ(o.bad, nullptr) << c.line;
        } else {
            ASSERT_NE(o.bad, nullptr) << c.line;
            EXPECT_STREQ(o.bad, c.bad) << c.line;
        }
    }
}

// Gives the parser data that must be turned down as a whole, then two lines at the edge of what it
// accepts. The GUID has an even size, so its size alone cannot rule it out; its content has to.
TEST(KivdumpOptions, WhatIsNoCommandLineMeansNoOptions) {
    // A boot manager's auto-created option hands over 16 bytes of a GUID.
    const uint8_t guid[16] = {0x21, 0xAA, 0x2C, 0x46, 0x14, 0x76, 0x03, 0x45,
                              0x83, 0x6E, 0x8A, 0xB6, 0xF4, 0x66, 0x23, 0x31};
    const std::u16string text = Ucs2("kivdump.efi --dry-run");
    // 18 characters and 2000 more, so 2018 units or 4036 bytes.
    const std::u16string longLine = Ucs2("kivdump.efi --out " + std::string(2000, 'x'));
    // Becomes 41 words, the program's name and forty times "-n", each of them a valid option by
    // itself, so only their number can be wrong.
    std::u16string words = Ucs2("kivdump.efi");
    for (int i = 0; i < 40; ++i)
        words += u" -n";
    struct Case {
        const char* what;
        const void* data;
        uint32_t size;
    };
    // The two cases with odd sizes point at text that is a good command line, so nothing but the
    // size can be the reason for refusing it.
    const Case cases[] = {
        {"none", nullptr, 0},
        {"a GUID", guid, sizeof guid},
        {"an odd size", text.c_str(), 7},
        {"one byte", text.c_str(), 1},
        {"a line too long", longLine.c_str(), static_cast<uint32_t>(2 * longLine.size())},
    };
    for (const Case& c : cases) {
        kiv::dump::Options o;
        // Set beforehand so that the check below shows the parser putting the option back to its
        // default, not just leaving a fresh object alone.
        o.dryRun = true;
        kiv::dump::OptionsParse(c.data, c.size, o);
        EXPECT_FALSE(o.commandLine) << c.what;
        EXPECT_FALSE(o.dryRun) << c.what;
        EXPECT_EQ(o.bad, nullptr) << c.what;
        EXPECT_STREQ(o.out, "kivdump.json") << c.what;
    }
    // Without its NUL the text ends with the size; more words than any use
    // has is an error, not a cut line.
    kiv::dump::Options o;
    // 42 bytes for 21 characters, with the NUL left out of the size.
    kiv::dump::OptionsParse(text.c_str(), static_cast<uint32_t>(2 * text.size()), o);
    EXPECT_TRUE(o.dryRun);
    kiv::dump::OptionsParse(words.c_str(), static_cast<uint32_t>(2 * words.size()), o);
    ASSERT_NE(o.bad, nullptr);
    // The word named is a valid option: here it marks a word past the limit, not an unknown one.
    EXPECT_STREQ(o.bad, "-n");
}

// --- the writer and the reader ----------------------------------------------------------------

TEST(KivdumpFormat, WriterGivesJsonWithEscapesAndOneLineObjects) {
    std::string text;
    // The writer hands its text to the function piece by piece and the string collects it, so the
    // string must outlive the writer.
    kiv::dump::JsonWriter w(
        {[](void* c, const char* t, size_t n) { static_cast<std::string*>(c)->append(t, n); },
         &text});
    w.BeginObject();
    w.Key("text");
    w.Text("a \"quoted\" \\ path\n");
    w.Key("vendor");
    // The number is a limit in 16-bit units, not the length: these five end at their NUL, well
    // before 16.
    w.Text16(u"Fïrm\u2122", 16);
    w.Key("cut");
    // Here the limit applies: three of the six units are written, with no NUL needed after them.
    w.Text16(u"abcdef", 3);
    w.Key("list");
    w.BeginArray();
    // true asks for the object on one line, which only the search in the raw text below can
    // confirm.
    w.BeginObject(true);
    w.Key("status");
    // Written as quoted hex text, so all 64 bits survive a reader that keeps numbers as doubles;
    // such a reader would lose the final 2 of this value.
    w.Hex(0x8000000000000002);
    w.Key("n");
    w.Number(1377);
    w.Key("ok");
    w.Bool(false);
    w.EndObject();
    w.BeginObject(true);
    w.Key("bytes");
    // The length is passed because the first byte is zero, which would end the data if it were
    // taken as a C string.
    w.HexBytes(reinterpret_cast<const uint8_t*>("\x00\xAB\x7F"), 3);
    w.EndObject();
    w.EndArray();
    w.Key("empty");
    w.BeginArray();
    w.EndArray();
    w.EndObject();
    w.Finish();
    // Parsing the text shows that commas, brackets and escapes are right, but it hides the layout,
    // which the checks on text itself cover.
    const json j = json::parse(text);
    EXPECT_EQ(j["text"], "a \"quoted\" \\ path\n");
    EXPECT_EQ(j["vendor"], "F\u00efrm\u2122");
    EXPECT_EQ(j["cut"], "abc");
    EXPECT_EQ(j["list"][0], (json{{"status", "0x8000000000000002"}, {"n", 1377}, {"ok", false}}));
    EXPECT_EQ(j["list"][1]["bytes"], "00AB7F");
    EXPECT_EQ(j["empty"], json::array());
    EXPECT_NE(text.find("{\"status\": \"0x8000000000000002\", \"n\": 1377, \"ok\": false}"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.back(), '\n');
}

// Reads the same text twice, with the dump reader and with the plain JSON parser, so the number of
// registers is checked against the text and not against a constant.
TEST(KivdumpFormat, ReaderTakesBackTheSimulatedDump) {
    Booted b(sim::DefaultBoard());
    const std::string text = kivsim::SimulatedDump(*b.platform);
    const Dump d = DumpParse(text, "sim.json");
    const json j = json::parse(text);
    EXPECT_EQ(d.version, 1u);
    // rfind with position 0 tests only the start of the text; what follows the tool's name is left
    // open.
    EXPECT_EQ(d.tool.rfind("kivsim ", 0), 0u);
    EXPECT_EQ(d.vendor, "Kiv simulated platform");
    EXPECT_EQ(d.revision, 0x10000u);
    EXPECT_TRUE(d.loaded);
    // Stops the test if there is no record, since the next lines look inside it. The size of mmio
    // is asserted for the same reason.
    ASSERT_TRUE(d.record.has_value());
    EXPECT_EQ(d.record->bytes.size(), size_t{1377});
    EXPECT_EQ(d.record->addressRegister, d.record->address & 0xFFFFFFFF);
    ASSERT_EQ(d.mmio.size(), 8u);
    EXPECT_EQ(d.mmio[0].base, 0xFED80000u);
    ASSERT_EQ(d.registers.size(), j["registers"].size());
    for (const auto& r : d.registers) {
        if (r.space == Space::Pm) {
            EXPECT_EQ(r.width, 8u);
        }
        if (r.space == Space::Smn) {
            EXPECT_EQ(r.bus, 0u);
            EXPECT_EQ(r.width, 32u);
        }
    }
}

// Starts from a dump that reads well and breaks one thing for each case, so the error can only
// come from that change. An exception of another type is not caught here and fails the test.
TEST(KivdumpFormat, ReaderNamesTheFileAndThePlaceOfWhatIsWrong) {
    Booted b(sim::DefaultBoard());
    const json good = json::parse(kivsim::SimulatedDump(*b.platform));
    struct Case {
        const char* what;
        std::function<void(json&)> change;
        // A part of the expected message; the file's name in front of it is checked separately for
        // all cases.
        const char* message;
    };
    const Case cases[] = {
        {"no version", [](json& j) { j.erase("kivdump"); }, "not a dump"},
        {"a newer version", [](json& j) { j["kivdump"] = 2; }, "format version 2"},
        {"a value as a number", [](json& j) { j["registers"][0]["value"] = 12; },
         "registers[0].value: expected hex text"},
        {"a value without 0x", [](json& j) { j["registers"][3]["value"] = "FF"; },
         "registers[3].value"},
        {"an unknown space", [](json& j) { j["registers"][1]["space"] = "memory"; },
         "registers[1].space: no space is named \"memory\""},
        {"a width of 12 bits", [](json& j) { j["registers"][2]["width"] = 12; },
         "registers[2].width"},
        {"a value wider than its register",
         [](json& j) {
             j["registers"][0]["width"] = 8;
             // 256 needs nine bits, one more than the width set just above.
             j["registers"][0]["value"] = "0x100";
         },
         "does not fit in 8 bits"},
        {"an SMN register without its bus",
         [](json& j) {
             for (json& r : j["registers"]) {
                 if (r["space"] == "smn") {
                     r.erase("bus");
                     // One entry without its bus is enough; the others stay valid.
                     break;
                 }
             }
         },
         "\"bus\" is missing"},
        {"a register twice", [](json& j) { j["registers"].push_back(j["registers"][0]); },
         "appears twice"},
        {"a short record",
         [](json& j) {
             std::string bytes = j["driver"]["record"]["bytes"];
             // Drops two hex digits, which is one byte: 1376 remain while the record's size still
             // says 1377.
             j["driver"]["record"]["bytes"] = bytes.substr(2);
         },
         "driver.record.bytes: expected 1377 bytes"},
        {"a record of another size", [](json& j) { j["driver"]["record"]["size"] = 1376; },
         "a record is 1377 bytes, not 1376"},
        {"a block answered twice", [](json& j) { j["mmio_base"][1]["block"] = 0; },
         "mmio_base[1]: block 0 is answered twice"},
        {"no firmware", [](json& j) { j.erase("firmware"); }, "\"firmware\" is missing"},
        {"loaded as text", [](json& j) { j["driver"]["loaded"] = "yes"; },
         "driver.loaded: expected true or false"},
    };
    for (const Case& c : cases) {
        // A fresh copy, so that the changes do not add up from case to case.
        json j = good;
        c.change(j);
        try {
            DumpParse(j.dump(), "board.json");
            ADD_FAILURE() << c.what << ": read without an error";
        } catch (const DumpError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind("board.json: ", 0), 0u) << c.what << ": " << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        }
    }
    // Text that ends in the middle must come out as the reader's own error, not as the JSON
    // parser's exception.
    EXPECT_THROW(DumpParse("{\"kivdump\": 1, ", "cut.json"), DumpError);
    // A number past what a double holds (fuzz_dump's first finding).
    EXPECT_THROW(DumpParse("{\"kivdump\": 1" + std::string(400, '0') + "}", "big.json"), DumpError);
    // Valid JSON, but a list where the dump has to be an object.
    EXPECT_THROW(DumpParse("[]", "list.json"), DumpError);
}

// --- kivsim compare ----------------------------------------------------------------------------

std::string SimulatedDumpFile(const std::string& board, const std::string& name) {
    const Result r = Kivsim("report " + board + " --dump-format");
    EXPECT_EQ(r.exit, 0) << r.err;
    return WriteDumpInput(name, r.out);
}

json CompareJson(const std::string& board, const std::string& dump, int exit,
                 const std::string& more = "") {
    // more is appended as it is, so it has to begin with a space, as " --all" does.
    const Result r = Kivsim("compare " + board + " " + dump + " --json" + more);
    EXPECT_EQ(r.exit, exit) << r.err;
    // The JSON parser throws on empty text, so a run that printed nothing gives a null value
    // instead.
    return r.out.empty() ? json() : json::parse(r.out);
}

// Gives the first entry with this section and name, or nullptr when the comparison does not list
// it. The pointer goes into c and is good only while c lives.
const json* CompareEntry(const json& c, const std::string& section, const std::string& name) {
    for (const json& e : c["entries"]) {
        if (e["section"] == section && e["name"] == name) return &e;
    }
    return nullptr;
}

class CompareBoards : public testing::TestWithParam<const char*> {};

// Dump and comparison both come from simulating the same board, so any entry that differs or is
// missing points at the dump format, its reader or the comparison.
TEST_P(CompareBoards, TheSimulatedDumpOfTheSameBoardAgreesOnEverything) {
    const std::string board = Board(GetParam());
    // The board's name is part of the file's name, so the instances of this test do not write over
    // each other's dumps.
    const std::string dump = SimulatedDumpFile(board, std::string(GetParam()) + ".dump");
    for (const char* all : {"", " --all"}) {
        const json c = CompareJson(board, dump, 0, all);
        EXPECT_EQ(c["summary"]["differs"], 0) << all;
        EXPECT_EQ(c["summary"]["missing"], 0) << all;
        EXPECT_EQ(c["summary"]["address"], 0) << all;
        // Guards against a comparison that finds no differences because it compared next to
        // nothing.
        EXPECT_GT(c["summary"]["agrees"], 100) << all;
        EXPECT_GT(c["summary"]["registers_compared"], 0) << all;
    }
    const Result text = Kivsim("compare " + board + " " + dump);
    EXPECT_EQ(text.exit, 0);
    // The space in front of the 0 matters: without it "10 differ" would match as well.
    EXPECT_NE(text.out.find(" 0 differ, 0 missing from the dump"), std::string::npos) << text.out;
    std::remove(dump.c_str());
}

INSTANTIATE_TEST_SUITE_P(Boards, CompareBoards,
                         testing::Values("default.json", "mirrane-setup.json", "raid-sata.json",
                                         "reset-request.json", "rom-first-boot.json"));

// The default board's dump with one change.
std::string ChangedDump(const std::string& name, const std::function<void(json&)>& change) {
    // Built in this process and not by running kivsim, so change can edit the dump as JSON before
    // it is written out.
    Booted b(sim::DefaultBoard());
    json j = json::parse(kivsim::SimulatedDump(*b.platform));
    change(j);
    return WriteDumpInput(name, j.dump(1));
}

// The address must be the dump's own text, so "0x3101000" without a leading zero. The first entry
// that matches is changed.
void SetRegister(json& j, const std::string& space, const std::string& address,
                 const std::string& value) {
    for (json& r : j["registers"]) {
        if (r["space"] == space && r["address"] == address) {
            r["value"] = value;
            return;
        }
    }
    // Without this a mistyped address would leave the dump as it was, and the test would go on
    // with a change that never happened.
    ADD_FAILURE() << space << " " << address << " is not in the dump";
}

TEST(KivsimCompare, AChangedRegisterIsReportedUnderItsNameAndExitsOne) {
    // One register in memory and one behind the SMN pair, so the report is checked both with and
    // without a bus.
    const std::string dump = ChangedDump("changed-register", [](json& j) {
        SetRegister(j, "mem", "0xFED80300", "0x1234");
        SetRegister(j, "smn", "0x3101000", "0x0");
    });
    const json c = CompareJson(Board("default.json"), dump, 1);
    EXPECT_EQ(c["summary"]["differs"], 2);
    const json* pm = CompareEntry(c, "registers", "power-management block +0x0 (env/acpi)");
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ((*pm)["verdict"], "differs");
    EXPECT_EQ((*pm)["dump"], "0x1234");
    EXPECT_EQ((*pm)["space"], "mem");
    EXPECT_EQ((*pm)["address"], "0xFED80300");
    EXPECT_EQ((*pm)["width"], 32);
    const json* cap = CompareEntry(c, "registers", "SATA AHCI registers: CAP");
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ((*cap)["verdict"], "differs");
    EXPECT_EQ((*cap)["bus"], 0);
    const Result text = Kivsim("compare " + Board("default.json") + " " + dump);
    EXPECT_EQ(text.exit, 1);
    // The search for the register's line starts at this heading, so a line printed earlier in the
    // output cannot satisfy it.
    const size_t differs = text.out.find("differs:\n");
    ASSERT_NE(differs, std::string::npos) << text.out;
    EXPECT_NE(text.out.find("power-management block +0x0 (env/acpi) (mem32 0xFED80300): dump "
                            "0x1234, simulation ",
                            differs),
              std::string::npos)
        << text.out;
    std::remove(dump.c_str());
}

TEST(KivsimCompare, DifferencesPrintsTheSummaryFirstAndLeavesOutWhatAgrees) {
    const std::string dump = ChangedDump(
        "differences-only", [](json& j) { SetRegister(j, "mem", "0xFED80300", "0x1234"); });
    const Result full = Kivsim("compare " + Board("default.json") + " " + dump);
    const Result only = Kivsim("compare " + Board("default.json") + " " + dump + " --differences");
    EXPECT_EQ(full.exit, 1);
    EXPECT_EQ(only.exit, 1);
    // Makes sure the full output has this section at all; otherwise its absence from the short one
    // would prove nothing.
    ASSERT_NE(full.out.find("\nagrees:\n"), std::string::npos) << full.out;
    EXPECT_EQ(only.out.find("agrees:"), std::string::npos) << only.out;
    // The dump's header, then the summary, then the one register that differs.
    const size_t summary = only.out.find(" agree, 1 differ, 0 missing from the dump");
    const size_t differs = only.out.find("\ndiffers:\n  registers power-management block +0x0");
    ASSERT_NE(summary, std::string::npos) << only.out;
    ASSERT_NE(differs, std::string::npos) << only.out;
    EXPECT_LT(summary, differs);
    // Covers a missing line too: find then gives npos, which is not less than differs.
    EXPECT_LT(only.out.find("\nregisters: "), differs);
    // Every line it prints is one of the full output's.
    for (size_t at = 0, end; (end = only.out.find('\n', at)) != std::string::npos; at = end + 1)
        EXPECT_NE(full.out.find(only.out.substr(at, end - at + 1)), std::string::npos);
    std::remove(dump.c_str());
}

TEST(KivsimCompare, RecordFieldsByNameWithAddressesNoFault) {
    const std::string changed = ChangedDump("changed-field", [](json& j) {
        std::string bytes = j["driver"]["record"]["bytes"];
        // Two hex digits for each byte, so the byte at offset 61 starts at character 122.
        bytes.replace(2 * 61, 2, "07");  // MiscE08Bit0
        j["driver"]["record"]["bytes"] = bytes;
    });
    const json c = CompareJson(Board("default.json"), changed, 1);
    const json* field = CompareEntry(c, "record", "MiscE08Bit0");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ((*field)["verdict"], "differs");
    EXPECT_EQ((*field)["dump"], "0x7");
    EXPECT_EQ((*field)["offset"], 61);
    EXPECT_EQ(c["summary"]["differs"], 1);

    // Another platform: the record elsewhere, its pointer fields elsewhere,
    // and the register holding the record's new address.
    const std::string moved = ChangedDump("moved-record", [](json& j) {
        // A reference, so that the assignments below change j itself.
        auto& record = j["driver"]["record"];
        record["address"] = "0x7E5A1018";
        record["address_register"] = "0x7E5A1018";
        std::string bytes = record["bytes"];
        // The last 8 of the record's 1377 bytes, 1369 + 8, lowest byte first: 0x7E5A1018 is
        // written as 18 10 5A 7E and four zero bytes.
        bytes.replace(2 * 1369, 16, "18105A7E00000000");  // ResetDataPointer
        record["bytes"] = bytes;
        // The register has to move together with the record; the stale case below shows that it
        // counts as a difference otherwise.
        SetRegister(j, "mem", "0xFED80608", "0x7E5A1018");
    });
    // Exit code 0 is part of the check: a pointer that only has another address gets a verdict of
    // its own and does not count as a difference.
    const json m = CompareJson(Board("default.json"), moved, 0);
    EXPECT_EQ((*CompareEntry(m, "record", "ResetDataPointer"))["verdict"], "address");
    const json* holds = CompareEntry(m, "registers", "ACPI-MMIO region: DataBlockAddressRegister");
    ASSERT_NE(holds, nullptr);
    EXPECT_EQ((*holds)["verdict"], "agrees");
    EXPECT_EQ(m["summary"]["differs"], 0);
    EXPECT_EQ(m["summary"]["address"], 1);

    // The register not holding the record's address is a difference.
    const std::string stale = ChangedDump(
        "stale-register", [](json& j) { j["driver"]["record"]["address"] = "0x7E5A1018"; });
    // Only the record's address was changed, so the register still holds the old one and the
    // command exits with 1.
    const json s = CompareJson(Board("default.json"), stale, 1);
    EXPECT_EQ(
        (*CompareEntry(s, "registers", "ACPI-MMIO region: DataBlockAddressRegister"))["verdict"],
        "differs");
    for (const std::string& path : {changed, moved, stale})
        std::remove(path.c_str());
}

TEST(KivsimCompare, WhatTheDumpLacksAndRegistersTheDriverDidNotWrite) {
    const std::string dump = ChangedDump("lacking", [](json& j) {
        // Copies every register but one into a new list, so the dump stays well formed and simply
        // lacks it.
        json kept = json::array();
        for (const json& r : j["registers"]) {
            if (!(r["space"] == "irq" && r["address"] == "0xF0")) kept.push_back(r);
        }
        j["registers"] = kept;
        // The last of the eight answers, which is the one for block 7.
        j["mmio_base"].erase(7);
        SetRegister(j, "smn", "0x3101010", "0x10300");  // VS: the driver never writes it
    });
    // Exits with 0: what the dump lacks is counted as missing, and that alone is not a difference.
    const json c = CompareJson(Board("default.json"), dump, 0);
    // The routing register and the MMIO block taken out above.
    EXPECT_EQ(c["summary"]["missing"], 2);
    EXPECT_EQ(c["summary"]["differs"], 0);
    EXPECT_EQ((*CompareEntry(c, "mmio_base", "GetMmioBase block 7"))["verdict"], "missing");
    bool routing = false;
    for (const json& e : c["entries"]) {
        // The section is tested first because entries of other sections need not have a space or
        // an address, and a const JSON object must not be indexed with a key it lacks.
        if (e["section"] == "registers" && e["space"] == "irq" && e["address"] == "0xF0") {
            routing = true;
            EXPECT_EQ(e["verdict"], "missing");
        }
        // The changed VS register must not be listed here, since without --all the registers the
        // driver did not write are left out.
        EXPECT_FALSE(e["section"] == "registers" && e["address"] == "0x3101010");
    }
    EXPECT_TRUE(routing);
    // The same dump, now with those registers included: VS differs from the simulation, so the
    // exit code goes from 0 to 1.
    const json all = CompareJson(Board("default.json"), dump, 1, " --all");
    const json* vs = CompareEntry(all, "registers", "SATA AHCI registers: VS");
    ASSERT_NE(vs, nullptr);
    EXPECT_EQ((*vs)["verdict"], "differs");
    EXPECT_GT(all["summary"]["registers_compared"], c["summary"]["registers_compared"]);
    std::remove(dump.c_str());
}

// Exit code 2 keeps a dump that cannot be used apart from one that was read and differs, which
// gives 1. Both a malformed file and one that does not exist are tried.
TEST(KivsimCompare, ADumpThatCannotBeReadIsAnErrorOfTwo) {
    // Has a version the reader accepts, so reading goes on to the first part that is missing.
    const std::string bad = WriteDumpInput("bad.json", "{\"kivdump\": 1}");
    const Result r = Kivsim("compare " + Board("default.json") + " " + bad);
    EXPECT_EQ(r.exit, 2);
    EXPECT_NE(r.err.find(bad + ": \"firmware\" is missing"), std::string::npos) << r.err;
    const Result none = Kivsim("compare " + Board("default.json") + " " + Temp("nothing.json"));
    EXPECT_EQ(none.exit, 2);
    EXPECT_NE(none.err.find("cannot be read"), std::string::npos) << none.err;
    std::remove(bad.c_str());
}

TEST(KivsimCompare, UsageErrorsOfTheCommandAndOfDumpFormat) {
    const Result three = Kivsim("compare a.json b.json c.json");
    EXPECT_EQ(three.exit, 2);
    const Result none = Kivsim("compare");
    EXPECT_EQ(none.exit, 2);
    // From here to the end of the test the name json means this result and hides the JSON type.
    const Result json = Kivsim("report --dump-format --json");
    EXPECT_EQ(json.exit, 2);
    EXPECT_NE(json.err.find("--dump-format is a report of its own"), std::string::npos) << json.err;
    // The refusal must come before any output, so that nobody takes half a report for a dump.
    EXPECT_TRUE(json.out.empty());
    // One file is the dump, against the built-in default board.
    const std::string dump = SimulatedDumpFile("", "default-board.dump");
    const Result one = Kivsim("compare " + dump);
    EXPECT_EQ(one.exit, 0) << one.err;
    EXPECT_NE(one.out.find("kivsim compare: board default against " + dump), std::string::npos)
        << one.out;
    std::remove(dump.c_str());
}

}  // namespace
