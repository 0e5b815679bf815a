// kivsim's command line as an engineer meets it: subcommands with their own
// help, options that belong to another command refused, every hostile
// request answered with a clear error and a distinct exit status, input
// files never overwritten, write failures never reported as success, and
// every form that worked before still working.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/kivsim_process.h"

namespace kivtest {
namespace {

using nlohmann::json;

// Runs kivsim through RunKivsim with a list of arguments and judges the Process that comes back by
// its exit status, its signal and the text of its two output streams. The constants below are the
// exit statuses the tests expect, so a changed number in the program shows up here. Tests that
// need other streams or a memory limit pass a Redirect along with the arguments. Boards that are
// to be damaged or are built by hand live at TempPath names and are removed at the end of their
// test, while the boards found through BoardPath are just read. The tests share no state, so they
// can run in any order.
constexpr int kOk = 0, kFound = 1, kUsage = 2, kOutput = 3, kInternal = 4;

// Runs a table of command lines through one loop. The loop and the clean-up after it use EXPECT
// checks and no ASSERT, so one failing row neither hides the later rows nor leaves the temporary
// files behind.
TEST(KivsimCli, AnswersEveryRequestWithItsExitStatusAndReason) {
    const std::string bad_board = TempPath("unbacked.json");
    // Sets a mem32 register at an address that nothing on the board answers. The row for this file
    // expects the error to give the path of the key, registers.mem32.0x0, after the file's name.
    WriteFile(bad_board, R"({"registers": {"mem32": {"0x0": 1}}})");
    const std::string raid = BoardPath("raid-sata.json");
    // Nesting far deeper than any parser's stack would take by recursion.
    const std::string deep = TempPath("deep.json"), deep_object = TempPath("deep-object.json");
    // The brackets balance, so this is well-formed JSON whose top value is an array. The expected
    // complaint is therefore "(top): expected an object" and not a syntax error.
    WriteFile(deep, std::string(200000, '[') + std::string(200000, ']'));
    std::string nested;
    // Each turn opens one more object under the key "a". The 100000 closing braces written below
    // match them, so the text is well formed and the refusal must come from the unknown outermost
    // key.
    for (int i = 0; i < 100000; ++i)
        nested += "{\"a\": ";
    WriteFile(deep_object, nested + "1" + std::string(100000, '}'));
    // Several rows sit on a boundary. A 32-bit read at io32 0xFFFE would touch 0xFFFE to 0x10001,
    // past the last port 0xFFFF. An 8-byte read at mem64 0xFFFFFFFFFFFFFFF9 needs its last byte at
    // that address plus 7, which no longer fits in 64 bits; one address lower would still fit. For
    // pci32 the bus is the top byte of the address: 0x40000000 >> 24 is 0x40, hence "bus 64" in
    // the message. The range 0x0+0 has no length and 0x10-0x1 ends before it starts.
    const struct {
        std::vector<std::string> args;
        int exit;
        std::string err;  // a part of standard error ("" for none at all)
        std::string out;  // a part of standard output
    } cases[] = {
        {{"--version"}, kOk, "", std::string("kivsim ") + KIV_VERSION + " (build "},
        {{"--version"},
         kOk,
         "",
         std::string("; driver ") + KIV_VERSION + ", KivInitProtocol revision 1"},
        {{"--help"}, kOk, "", "timeline"},
        {{"diff", "--help"}, kOk, "", "--exit-code"},
        {{"peek", "--help"}, kOk, "", "SPACE:ADDRESS"},
        {{"report", "--help"}, kOk, "", "--fail-on"},
        // Options of one command are not another's.
        {{"peek", "token:215", "--timeline", "t.json"}, kUsage, "--timeline", ""},
        {{"diff", raid, "--peek", "mem8:0"}, kUsage, "--peek", ""},
        {{"timeline", "--json"}, kUsage, "--json", ""},
        {{"report", "--exit-code"}, kUsage, "--exit-code", ""},
        {{"--diff", raid, "--peek", "token:215"},
         kUsage,
         "kivsim: --peek, --trace, --writes and --fail-on do not apply with --diff",
         ""},
        {{"--diff", raid, "--trace"}, kUsage, "do not apply with --diff", ""},
        // --peek takes one value: a board after it is the board.
        {{"--peek", "token:215", raid, "--only", "peek"}, kOk, "", "board \"raid-sata\""},
        {{"--peek", "mem8:-1"}, kUsage, "kivsim: --peek mem8:-1: \"-1\" is not an address", ""},
        {{"--peek", "pci32:0x100000000"},
         kUsage,
         "kivsim: --peek pci32:0x100000000: 0x100000000 lies outside pci32 (0x0 to 0xFFFFFFFF)",
         ""},
        {{"--peek", "pci32:0x40000000"},
         kUsage,
         "bus 64 lies beyond the PCI configuration window",
         ""},
        {{"--peek", "token:99999"},
         kUsage,
         "kivsim: --peek token:99999: token 99999 is not in the platform's database",
         ""},
        {{"--peek", "smn:0:0x10234401"}, kUsage, "SMN registers are 32 bits", ""},
        {{"--peek", "io32:0xFFFE"},
         kUsage,
         "kivsim: --peek io32:0xFFFE: a 32-bit read at 0xFFFE runs past the end of io32 (0xFFFF)",
         ""},
        {{"--peek", "mem64:0xFFFFFFFFFFFFFFF9"}, kUsage, "runs past the end of mem64", ""},
        {{"--peek", "spiext:0x100"}, kUsage, "0x100 lies outside spiext (0x0 to 0xFF)", ""},
        {{"--peek", "smn:99:0x0"}, kUsage, "bus 99 lies beyond the PCI configuration window", ""},
        {{"--peek", "token:"}, kUsage, "\"\" is not a token number", ""},
        {{"--range", "0x0+0"}, kUsage, "\"0x0+0\" is not a range", ""},
        {{"--peek", "flash8:0x800000"}, kUsage, "lies past the end of the part", ""},
        {{"--peek", "nowhere:1"}, kUsage, "unknown space \"nowhere\"", ""},
        {{"--peek", "mem8"}, kUsage, "expected SPACE:ADDRESS", ""},
        {{"--only", "everything"}, kUsage, "--only", ""},
        {{"--space", "nowhere"}, kUsage, "kivsim: --space: unknown space \"nowhere\"", ""},
        {{"--range", "0x10-0x1"}, kUsage, "kivsim: --range: \"0x10-0x1\" is not a range", ""},
        {{"--range", "-5"}, kUsage, "", ""},
        {{"--fail-on", "smoke"}, kUsage, "--fail-on", ""},
        {{"--task", ""}, kUsage, "", ""},
        {{"diff"}, kUsage, "boards", ""},
        {{"diff", "-", "-"}, kUsage, "kivsim: standard input can be read only once", ""},
        {{"--timeline", "-"}, kUsage, "kivsim: --timeline and the report would both go to", ""},
        {{bad_board},
         kUsage,
         bad_board + ": registers.mem32.0x0: no device or RAM answers at this address",
         ""},
        {{"/nonexistent/board.json"},
         kUsage,
         "/nonexistent/board.json: cannot be read: No such file or directory",
         ""},
        {{"/"}, kUsage, "/: is a directory, not a board file", ""},
        {{deep}, kUsage, deep + ": (top): expected an object", ""},
        {{deep_object}, kUsage, deep_object + ": a: unknown key", ""},
        {{"-o", "/nonexistent/dir/report.txt"},
         kOutput,
         "kivsim: /nonexistent/dir/report.txt: cannot be written: No such file or directory",
         ""},
    };
    // The arguments are joined into one line for SCOPED_TRACE, so that a failure names the command
    // that caused it; the rows have no other label.
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        const Process p = RunKivsim(c.args);
        // Checked apart from the exit status, so that a crash, such as a stack overflow on the
        // deeply nested files, is reported as a crash and not just as a wrong number.
        EXPECT_EQ(p.signal, 0);
        EXPECT_EQ(p.exit, c.exit) << p.err;
        EXPECT_NE(p.err.find(c.err), std::string::npos) << p.err;
        // The report can be long, so a failure prints no more than its first 400 characters.
        EXPECT_NE(p.out.find(c.out), std::string::npos) << p.out.substr(0, 400);
        // Holds for usage errors alone. Rows that expect kOutput are not held to it, because there
        // the request itself was accepted.
        if (c.exit == kUsage) {
            EXPECT_EQ(p.out, "") << "a refused request reports nothing";
        }
    }
    std::remove(bad_board.c_str());
    std::remove(deep.c_str());
    std::remove(deep_object.c_str());
}

// Works on a copy of the board, so that a kivsim that did overwrite its input would spoil the copy
// and not the file other tests read.
TEST(KivsimCli, NeverWritesOverAnInput) {
    const std::string board = TempPath("board.json");
    const std::string link = TempPath("board-link.json");
    const std::string text = ReadFile(BoardPath("raid-sata.json"));
    WriteFile(board, text);
    // A link left by an earlier run that stopped halfway would make link() fail because the name
    // exists.
    std::remove(link.c_str());
    // A hard link gives one file two unrelated names, so comparing paths, even resolved ones,
    // cannot tell that they are the same. The leading :: is needed because the local string named
    // link hides the function.
    ASSERT_EQ(::link(board.c_str(), link.c_str()), 0);
    // The output file comes last in each row, which is why args.back() serves as the trace label
    // below.
    const std::vector<std::vector<std::string>> refused = {
        {board, "--timeline", board},
        {board, "-o", board},
        {board, "--timeline", link},  // the same file under another name
        {"diff", BoardPath("default.json"), board, "-o", board},
        {"diff", BoardPath("default.json"), board, "--json", "-o", link},
        {"timeline", board, "-o", board},
        {"peek", board, "token:215", "-o", board},
    };
    for (const auto& args : refused) {
        SCOPED_TRACE(args.back());
        const Process p = RunKivsim(args);
        EXPECT_EQ(p.exit, kUsage);
        EXPECT_NE(p.err.find("writing it would destroy it"), std::string::npos) << p.err;
        // The message alone is not enough: a program could open the file for writing, and so empty
        // it, before it refuses.
        EXPECT_EQ(ReadFile(board), text);
    }
    // Standard output onto the board file (a redirection that does not
    // truncate, such as 1<>board.json).
    Redirect onto_board;
    onto_board.stdout_path = board;
    const Process p = RunKivsim({board}, onto_board);
    EXPECT_EQ(p.exit, kUsage);
    EXPECT_NE(p.err.find("kivsim: (standard output): is the input " + board), std::string::npos)
        << p.err;
    EXPECT_EQ(ReadFile(board), text);
    // Standard input is an input too.
    Redirect from_board;
    // The board arrives without any name and the timeline goes to its hard link, so the refusal
    // has to rest on the identity of the open file, not on the arguments.
    from_board.stdin_path = board;
    EXPECT_EQ(RunKivsim({"-", "--timeline", link}, from_board).exit, kUsage);
    EXPECT_EQ(ReadFile(board), text);
    std::remove(board.c_str());
    std::remove(link.c_str());
}

// On Linux /dev/full opens normally and then fails each write with "No space left on device". The
// error therefore appears after opening, possibly as late as the final flush, which a program that
// checks just the open would miss.
TEST(KivsimCli, AWriteThatFailsIsAnErrorWithItsReason) {
    struct stat st {};
    if (stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full";
    Redirect full;
    full.stdout_path = "/dev/full";
    // Each row carries its own Redirect. Rows with {} name /dev/full as an output file, and rows
    // with full send standard output there, so both ways of writing are covered.
    const struct {
        std::vector<std::string> args;
        Redirect io;
        std::string err;
    } cases[] = {
        {{"--timeline", "/dev/full"},
         {},
         "kivsim: /dev/full: cannot be written: No space left on device"},
        {{}, full, "kivsim: (standard output): cannot be written: No space left on device"},
        {{"--json", "--trace"}, full, "(standard output): cannot be written"},
        {{"diff", BoardPath("raid-sata.json")}, full, "(standard output): cannot be written"},
        {{"timeline"}, full, "(standard output): cannot be written"},
        {{"peek", "token:215", "-o", "/dev/full"}, {}, "/dev/full: cannot be written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        const Process p = RunKivsim(c.args, c.io);
        EXPECT_EQ(p.exit, kOutput);
        EXPECT_NE(p.err.find(c.err), std::string::npos) << p.err;
    }
}

// g++ and clang say in different ways that AddressSanitizer is on.
#if defined(__SANITIZE_ADDRESS__)
#define KIV_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in an #if of its own, because a preprocessor without __has_feature could
// not parse its argument if both were joined in one condition.
#define KIV_TEST_ASAN 1
#endif
#endif
#if defined(KIV_TEST_ASAN)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The board is valid, so the failure can come from nothing in the request. That sets the expected
// status apart from kUsage and kOutput.
TEST(KivsimCli, AFaultOfItsOwnIsAnInternalError) {
    // Out of memory is no board error and no usage error: kivsim says what
    // went wrong and exits with a status of its own.
    if (kSanitized) GTEST_SKIP() << "the sanitizers need more address space than the limit";
    // Two hex digits make one byte: the size 0x1000000 is 16 MB, so the image needs 32 << 20
    // digits to fill the part exactly.
    const std::string board = TempPath("huge.json");
    // A 16-MB part filled by its image: a legal board of 32 MB of text.
    WriteFile(board,
              "{\"flash\": {\"size\": \"0x1000000\", \"settings_block\": null, "
              "\"image\": {\"offset\": 0, \"hex\": \"" +
                  std::string(32u << 20, '0') + "\"}}}");
    Redirect limited;
    // 160 MB, five times the length of the hex text. Raising it, or making kivsim thriftier with
    // memory, could let the run succeed and this test fail.
    limited.address_space = size_t{160} << 20;
    const Process p = RunKivsim({board}, limited);
    // An allocation failure that nobody catches would end in abort() and show up here as a signal.
    EXPECT_EQ(p.signal, 0);
    EXPECT_EQ(p.exit, kInternal) << p.err;
    // rfind with position 0 can match at the very start and nowhere else, so this is a test for a
    // prefix.
    EXPECT_EQ(p.err.rfind("kivsim: internal error: ", 0), 0u) << p.err;
    std::remove(board.c_str());
}

// The argument "-" stands for standard input, both as the single board and as one side of a diff.
TEST(KivsimCli, ReadsBoardsFromStandardInput) {
    Redirect in;
    in.stdin_path = BoardPath("raid-sata.json");
    const Process p = RunKivsim({"-", "--json"}, in);
    // ASSERT, since json::parse would throw on the output of a failed run and hide the message in
    // p.err.
    ASSERT_EQ(p.exit, kOk) << p.err;
    EXPECT_EQ(json::parse(p.out)["data_block"]["fields"]["SataClass"], "0x1");
    // The board from standard input is the second one, so its value stands on the right: 0x2 from
    // the default board, then 0x1 from raid-sata.
    const Process d = RunKivsim({"diff", BoardPath("default.json"), "-"}, in);
    EXPECT_NE(d.out.find("field SataClass: 0x2 | 0x1"), std::string::npos) << d.out;
    Redirect bad;
    bad.stdin_path = TempPath("stdin.json");
    // The key is misspelt, so it must be refused and not silently ignored.
    WriteFile(bad.stdin_path, "{\"cpu\": {\"sigature\": 1}}");
    const Process e = RunKivsim({"-"}, bad);
    EXPECT_EQ(e.exit, kUsage);
    // Compares the whole of standard error, so any extra line fails too. With no file name to
    // show, the message uses "(standard input)".
    EXPECT_EQ(e.err, "kivsim: (standard input): cpu.sigature: unknown key\n");
    std::remove(bad.stdin_path.c_str());
}

TEST(KivsimCli, DiffExitCodeAndJson) {
    const std::string a = BoardPath("default.json"), b = BoardPath("raid-sata.json");
    // With --exit-code a difference gives 1, which stays distinct from the 2 of a refused request.
    // A board compared with itself gives 0.
    EXPECT_EQ(RunKivsim({"diff", a, b, "--exit-code"}).exit, kFound);
    EXPECT_EQ(RunKivsim({"diff", a, a, "--exit-code"}).exit, kOk);
    // Without --exit-code, as before: 0 whether or not they differ.
    EXPECT_EQ(RunKivsim({a, "--diff", b}).exit, kOk);
    EXPECT_EQ(RunKivsim({"diff", a, b}).exit, kOk);

    const Process p = RunKivsim({"diff", a, b, "--json"});
    ASSERT_EQ(p.exit, kOk);
    const json j = json::parse(p.out);
    EXPECT_EQ(j["a"], "default");
    EXPECT_EQ(j["b"], "raid-sata");
    EXPECT_TRUE(j["differs"].get<bool>());
    bool sata_class = false, class_code = false;
    // The flags gather with |=, so the two differences may stand at any place in the list and
    // others may stand beside them.
    for (const json& d : j["differences"]) {
        sata_class |= d["what"] == "field SataClass" && d["a"] == "0x2" && d["b"] == "0x1";
        // PCI class codes: 01 06 01 is SATA AHCI, 01 04 00 RAID.
        class_code |= d["what"] == "register smn 0:0x10234434" && d["a"] == "0x00010601" &&
                      d["b"] == "0x00010400";
    }
    EXPECT_TRUE(sata_class);
    EXPECT_TRUE(class_code);
    // The legacy form gives the same JSON.
    EXPECT_EQ(RunKivsim({a, "--diff", b, "--json"}).out, p.out);
    // Two equal boards still give a complete JSON object, with differs false and an empty list, so
    // a reader needs no special case.
    const json same = json::parse(RunKivsim({"diff", a, a, "--json"}).out);
    EXPECT_FALSE(same["differs"].get<bool>());
    EXPECT_TRUE(same["differences"].empty());
}

TEST(KivsimCli, FailOnForCi) {
    // With no board named, none of the four listed conditions may occur in the run, so this also
    // guards the built-in default.
    EXPECT_EQ(RunKivsim({"--fail-on", "stray,halt,reset,note"}).exit, kOk);
    const Process reset = RunKivsim({BoardPath("reset-request.json"), "--fail-on", "reset"});
    EXPECT_EQ(reset.exit, kFound);
    EXPECT_NE(reset.err.find("kivsim: failing on reset (the run ended in a reset)"),
              std::string::npos)
        << reset.err;
    EXPECT_NE(reset.out.find("outcome        reset"), std::string::npos) << "the report is printed";
    // The same run still ends in a reset, but reset is not in the list, so the status stays 0.
    EXPECT_EQ(RunKivsim({BoardPath("reset-request.json"), "--fail-on", "stray,halt"}).exit, kOk);

    const std::string noted = TempPath("noted.json");
    // Token 99999 is not in the platform's database. On a board that earns a note and the run goes
    // on, whereas --peek refuses the same number as a usage error.
    WriteFile(noted, R"({"tokens": {"99999": 1}})");
    EXPECT_EQ(RunKivsim({noted, "--fail-on", "note"}).exit, kFound);
    EXPECT_EQ(RunKivsim({noted, "--fail-on", "stray"}).exit, kOk);
    std::remove(noted.c_str());
}

TEST(KivsimCli, EveryFormThatWorkedBeforeStillWorks) {
    const std::string timeline = TempPath("legacy-timeline.json");
    const Process p =
        RunKivsim({BoardPath("raid-sata.json"), "--json", "--peek", "smn:0:0x10234434", "--peek",
                   "token:215", "--timeline", timeline});
    ASSERT_EQ(p.exit, kOk) << p.err;
    const json j = json::parse(p.out);
    // The keys are the --peek arguments as typed. The value has no leading zeros here, while the
    // diff prints the same register in full as 0x00010400.
    EXPECT_EQ(j["peek"]["smn:0:0x10234434"], "0x10400");
    EXPECT_EQ(j["peek"]["token:215"], "0x1");
    EXPECT_TRUE(json::parse(ReadFile(timeline))["traceEvents"].is_array());
    std::remove(timeline.c_str());
    // --trace without --json is the text report's last section.
    const Process text = RunKivsim({"--trace"});
    ASSERT_EQ(text.exit, kOk);
    // The search for the service line starts at this heading, so the same words earlier in the
    // report would not count.
    const size_t at = text.out.find("\ntrace (");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(text.out.find("service   InstallProtocolInterface(", at), std::string::npos);
    // report named or not: the same bytes.
    EXPECT_EQ(RunKivsim({"report", "--json"}).out, RunKivsim({"--json"}).out);
}

}  // namespace
}  // namespace kivtest
