// kivsim as a user runs it: a process, board files, its reports.
#include <gtest/gtest.h>

#include "support/kivsim_process.h"

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace {

using nlohmann::json;

using Result = kivtest::Process;

std::string Slurp(const std::string& path) {
    return kivtest::ReadFile(path);
}

// Only builds a path: the tests that write there remove the file themselves once they are done.
std::string Temp(const std::string& name) {
    return kivtest::TempPath(name);
}

// The command line goes in as one string, so whatever is appended after a board path has to bring
// its own leading space, as in `Board("default.json") + " --json"`.
Result Kivsim(const std::string& args) {
    return kivtest::KivsimCommand(args);
}

std::string Board(const std::string& name) {
    return std::string(KIV_BOARDS) + "/" + name;
}

// The stream is a temporary that dies at the end of its statement, which flushes and closes the
// file before the path is returned. With a named stream still open, kivsim could read a file that
// is not yet complete.
std::string WriteBoard(const std::string& name, const std::string& text) {
    const std::string path = Temp(name);
    std::ofstream(path) << text;
    return path;
}

// An empty `args` runs the default board. The exit check does not stop the test: after a failed
// run the parse still happens, and empty output makes it throw, which also fails the calling test.
json Report(const std::string& args) {
    const Result r = Kivsim(args + " --json");
    EXPECT_EQ(r.exit, 0) << r.err;
    return json::parse(r.out);
}

TEST(Kivsim, DefaultBoardReportHasExactlyTheDocumentedKeys) {
    const Result r = Kivsim("--json");
    ASSERT_EQ(r.exit, 0);
    // ordered_json keeps the keys as kivsim wrote them. Plain json would sort them by name, and
    // the comparison below could no longer see their order.
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(r.out);
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    // The parentheses around the vector are needed: the preprocessor does not treat braces as
    // grouping, so the commas would split it into extra macro arguments.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "outcome",   "status",     "post_codes", "messages",        "protocols",
                        "mmio_base", "data_block", "tokens",     "s3_script",       "flash",
                        "registers", "peek",       "stall_us",   "sim_time_us",     "accesses",
                        "stray",     "reset",      "halt",       "rule_violations", "notes",
                        "resume"}));
    // The S3 resume runs only when asked for (--resume).
    EXPECT_TRUE(j["resume"].is_null());
    EXPECT_EQ(j["outcome"], "returned");
    EXPECT_EQ(j["status"], "0x0");
    // The conversion to plain json gives both sides one type. Arrays compare element by element,
    // so a code that moves fails the test just as a missing one does.
    EXPECT_EQ(
        json(j["post_codes"]),
        (json{"0xB000AF14", "0xB000AF06", "0xB000AF5F", "0xB000AF50", "0xB000AF53", "0xB000AF52",
              "0xB000AF55", "0xB000AF57", "0xB000AF49", "0xB000AF56", "0xB000AF51", "0xB000AF15",
              "0xB000AF07", "0xB000AF08", "0xB000AF73", "0xB000AF77", "0xB000AF70"}));
    EXPECT_EQ(j["s3_script"].size(), 9u);       // a Mirrane platform
    EXPECT_TRUE(j["flash"]["erases"].empty());  // steady state: nothing written to the ROM
    EXPECT_TRUE(j["flash"]["programs"].empty());
    EXPECT_TRUE(j["stray"].empty());
    // Two hex digits a byte: a block of 1377 bytes prints as 2754 characters.
    EXPECT_EQ(j["data_block"]["hex"].get<std::string>().size(), 1377u * 2);
    EXPECT_EQ(j["data_block"]["fields"]["HpetEnable"], "0x1");
    // Nine stalls of 998.7 us make 8988.3 us, and the sum may be off by 9 us, one for each stall.
    // The timeline test below counts the same nine.
    EXPECT_NEAR(j["stall_us"].get<double>(), 9 * 998.7, 9.0);
    EXPECT_TRUE(j["reset"].is_null());
    EXPECT_TRUE(j["halt"].is_null());
    // Compared as text because the two sides are different json types. The expected side sorts its
    // keys, so the report has to write `count` before `kept`.
    EXPECT_EQ(j["rule_violations"].dump(), (json{{"count", 0}, {"kept", json::array()}}).dump());
    EXPECT_FALSE(j.contains("trace"));
}

TEST(Kivsim, DefaultBoardFileIsTheBuiltInBoard) {
    // The raw output is compared, not parsed values, so key order and number formatting have to
    // agree too. A change to the built-in board needs the same change in default.json.
    EXPECT_EQ(Kivsim("--json").out, Kivsim(Board("default.json") + " --json").out);
}

TEST(Kivsim, ExampleBoards) {
    const json setup = Report(Board("mirrane-setup.json"));
    EXPECT_EQ(setup["data_block"]["fields"]["HpetEnable"], "0x0");
    // The bytes in memory, lowest address first, are 0x54 0x45 0x50 0x48.
    EXPECT_EQ(setup["registers"]["mem32"]["0x3FF01200"], "0x48504554");  // "TEPH"

    const json rom = Report(Board("rom-first-boot.json"));
    ASSERT_EQ(rom["flash"]["erases"].size(), 1u);
    EXPECT_EQ(rom["flash"]["erases"][0]["offset"], "0x620000");
    EXPECT_FALSE(rom["flash"]["programs"].empty());

    // A peek's key in the report repeats the address as typed: 0x0310100C keeps its leading zero
    // here, while the registers section prints the same address as 0x310100C.
    const json raid =
        Report(Board("raid-sata.json") + " --peek smn:0:0x10234434 --peek smn:0:0x0310100C");
    EXPECT_EQ(raid["peek"]["smn:0:0x10234434"], "0x10400");
    // One bit for each port: 0x8 is 1 << 3, where the default board reads 0xF.
    EXPECT_EQ(raid["peek"]["smn:0:0x0310100C"], "0x8");  // only port 3 stays

    // Report expects exit code 0 here as well: a run that ends in a reset is an outcome to report,
    // not a failure of kivsim.
    const json reset = Report(Board("reset-request.json"));
    EXPECT_EQ(reset["outcome"], "reset");
    EXPECT_EQ(reset["reset"]["port"], "0xCF9");
    EXPECT_EQ(reset["reset"]["value"], "0xE");
}

TEST(Kivsim, BoardErrorsNameTheirPlace) {
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"{\n  \"name\": \"x\",\n  \"cpu\": {\"signature\": 5,, }\n}\n", ":3:26: syntax error"},
        {"{\"cpu\": {\"sigature\": 5}}", ": cpu.sigature: unknown key"},
        {"{\"tokens\": {\"316\": 7}}", ": tokens.316: 0x7 is out of range"},
        {"{\"setup\": {\"bytes\": {\"10\": \"0x100\"}}}",
         ": setup.bytes.10: 0x100 is out of range"},
        {"{\"flash\": {\"size\": 3}}", ": flash.size: must be a power of two"},
        {"{\"pci\": {\"absent_reads\": 256}}", ": pci.absent_reads: 0x100 is out of range"},
        {"// a comment\n{\"faults\": {\"fail_install\": \"not-a-guid\"}}",
         ": faults.fail_install: "},
        // Well-formed JSON, but no double holds it (found by fuzz_board).
        {"{\n  \"flash\": {\"size\": 1e999}\n}", ":2:21: number overflow parsing '1e999'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = WriteBoard("bad.json", c.text);
        const Result r = Kivsim(path);
        EXPECT_EQ(r.exit, 2);
        EXPECT_TRUE(r.out.empty());
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with the program's name and the board's path.
        EXPECT_EQ(r.err.rfind("kivsim: " + path, 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        std::remove(path.c_str());
    }
}

// What another driver gets from KivMmioBaseProtocol after the boot: block 0
// is the ACPI-MMIO region whatever the HOB says, blocks 1 to 7 come from the
// default board's HOB, 8 is past the blocks; without the HOB every block but
// 0 is unsupported.
TEST(Kivsim, ReportsTheGetMmioBaseAnswers) {
    const json j = Report("");
    const json expected = json::parse(R"([
        {"block": 0, "status": "0x0", "base": "0xFED80000"},
        {"block": 1, "status": "0x0", "base": "0xFED80000"},
        {"block": 2, "status": "0x0", "base": "0xFEC10000"},
        {"block": 3, "status": "0x0", "base": "0xFEDD5800"},
        {"block": 4, "status": "0x0", "base": "0xFEDC0000"},
        {"block": 5, "status": "0x0", "base": "0xFEDC9000"},
        {"block": 6, "status": "0x0", "base": "0xFED00000"},
        {"block": 7, "status": "0x0", "base": "0xFEC00000"},
        {"block": 8, "status": "0x8000000000000002", "base": "0x0"}])");
    EXPECT_EQ(json(j["mmio_base"]), expected);

    const std::string path = WriteBoard("no-mmio-hob.json", R"({"hobs": {"mmio_base": null}})");
    const json none = Report(path);
    // Stops the test if answers are missing, since indexing a const json array does not check its
    // bounds.
    ASSERT_EQ(none["mmio_base"].size(), 9u);
    EXPECT_EQ(none["mmio_base"][0]["base"], "0xFED80000");
    EXPECT_EQ(none["mmio_base"][3]["status"], "0x8000000000000003");
    EXPECT_EQ(none["mmio_base"][3]["base"], "0x0");
    std::remove(path.c_str());
}

// The S3 entries that restore a bridge's bus numbers carry the value the
// register held at boot; on a board whose configuration window decodes
// nothing (an emulated machine), a bridge the board does not have reads 0
// instead of the all-ones of an absent function. The default board has the
// two bridges of a Mirrane platform (00:07.1 and 00:08.1); a Corvale
// platform's entries name 00:08.2, which it does not have.
TEST(Kivsim, AbsentPciFunctionsReadWhatTheBoardSays) {
    const std::string corvale =
        WriteBoard("corvale.json", R"({"tokens": {"1": {"string": "Corvale"}}})");
    const json ones = Report(corvale);
    // One bridge gives two bus number entries after the five others, so 7 where a Mirrane board
    // has 9. Entry 5 writes the fixed value and entry 6 what the register read at boot.
    ASSERT_EQ(ones["s3_script"].size(), 7u);
    // 00:08.2 register 0x18 as a boot-script PCI address: 0x08 << 16 | 0x2 << 8 | 0x18.
    EXPECT_EQ(ones["s3_script"][5]["address"], "0x80218");
    EXPECT_EQ(ones["s3_script"][5]["target"], "00:08.2 register 0x18");
    EXPECT_EQ(ones["s3_script"][6]["data"], "0xFFFFFFFF");

    const std::string path = WriteBoard(
        "pci-zero.json", R"({"tokens": {"1": {"string": "Corvale"}}, "pci": {"absent_reads": 0}})");
    const json zero = Report(path);
    ASSERT_EQ(zero["s3_script"].size(), 7u);
    // The fixed value does not depend on what the board reads; only the restored one follows
    // `absent_reads`.
    EXPECT_EQ(zero["s3_script"][5]["data"], "0x00393900");
    EXPECT_EQ(zero["s3_script"][6]["data"], "0x00000000");
    std::remove(path.c_str());
    std::remove(corvale.c_str());
}

TEST(Kivsim, PeekPrintsSpaceAddressAndValue) {
    const Result r = Kivsim("--peek mem8:0xFED8060C --peek token:215 --peek pm:8");
    EXPECT_EQ(r.exit, 0);
    EXPECT_NE(r.out.find("mem8:0xFED8060C = 0xEF\n"), std::string::npos);
    EXPECT_NE(r.out.find("token:215 = 0x2\n"), std::string::npos);
    EXPECT_NE(r.out.find("pm:8 = "), std::string::npos);
    EXPECT_EQ(Kivsim("--peek nowhere:1").exit, 2);
}

TEST(Kivsim, DiffShowsOnlyWhatDiffers) {
    // The board named first is on the left of the bar, the one after --diff on the right.
    const Result r = Kivsim(Board("mirrane-setup.json") + " --diff " + Board("default.json"));
    EXPECT_EQ(r.exit, 0);
    EXPECT_NE(r.out.find("field HpetEnable: 0x0 | 0x1"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("field SataClass"), std::string::npos);
    EXPECT_EQ(r.out.find("ResetDataPointer"), std::string::npos);  // same addresses in both
    const Result same = Kivsim(Board("default.json") + " --diff " + Board("default.json"));
    // Equal boards leave the heading line and nothing else.
    EXPECT_EQ(same.out, "kivsim: \"default\" against \"default\"\n");
}

TEST(Kivsim, TimelineIsTraceEventJson) {
    const std::string path = Temp("timeline.json");
    // The option writes the trace to the named file, whereas the `timeline` command prints it.
    ASSERT_EQ(Kivsim("--timeline " + path).exit, 0);
    const json t = json::parse(Slurp(path));
    ASSERT_TRUE(t["traceEvents"].is_array());
    size_t spans = 0, stalls = 0;
    for (const json& e : t["traceEvents"]) {
        ASSERT_TRUE(e.contains("name") && e.contains("ph") && e.contains("pid"));
        // "X" is a complete event, the kind that carries its own duration; instants have no `dur`
        // to check.
        if (e["ph"] == "X") {
            ++spans;
            EXPECT_TRUE(e["ts"].is_number());
            EXPECT_GE(e["dur"].get<double>(), 0.0);
            stalls += e["cat"] == "stall";
        }
    }
    EXPECT_GT(spans, 10u);
    EXPECT_EQ(stalls, 9u);
    std::remove(path.c_str());
}

TEST(Kivsim, TraceListsEveryEventWithItsContext) {
    const json j = Report("--trace");
    ASSERT_TRUE(j["trace"].is_array());
    // Greater than accesses - 1 means at least one event for each access; service calls may add
    // more. The subtraction is unsigned, so a count of 0 would wrap to the largest size_t and fail
    // the check.
    EXPECT_GT(j["trace"].size(), j["accesses"].get<size_t>() - 1);
    bool sata = false;
    for (const json& e : j["trace"])
        sata |= e["context"] == "env/sata";
    EXPECT_TRUE(sata);
}

}  // namespace
