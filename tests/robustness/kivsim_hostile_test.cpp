// kivsim under hostile input, one row per class of fault across its
// commands: each row asserts the exit status, the message on standard
// error, and that every file the row hands kivsim is byte for byte as it
// was. A full disk is RLIMIT_FSIZE on the kivsim process.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/kivsim_process.h"

namespace kivtest {
namespace {

// Across these tests kUsage answers refused arguments and unreadable or malformed input; kOutput
// answers output that could not be written and, in the last test, a worker that was killed.
constexpr int kOk = 0, kUsage = 2, kOutput = 3;

// The contents of each file, to hold against after the run (a file that
// does not exist is "(none)").
std::map<std::string, std::string> Snapshot(const std::vector<std::string>& paths) {
    std::map<std::string, std::string> out;
    // Whole contents go in by path, so comparing two snapshots with one == catches a file that was
    // changed, created or deleted in between.
    for (const std::string& p : paths)
        out[p] = access(p.c_str(), F_OK) == 0 ? ReadFile(p) : "(none)";
    return out;
}

// The files in the directory of `path` whose names begin with its name:
// a temporary file left behind shows here.
std::vector<std::string> Beside(const std::string& path) {
    // The path must hold a slash, as the split is made at the last one: /tmp/x/golden.json gives
    // the directory /tmp/x and the name golden.json.
    const std::string dir = path.substr(0, path.rfind('/'));
    const std::string base = path.substr(path.rfind('/') + 1);
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    // A directory that cannot be opened makes e null at once, so the result is empty and the
    // caller's expectation of exactly one name fails instead of passing unnoticed.
    while (const dirent* e = d != nullptr ? readdir(d) : nullptr) {
        const std::string name = e->d_name;
        // rfind with position 0 can match at the start of the name alone. The file itself matches
        // too, so a tidy run gives one name, and golden.json.tmp beside golden.json would give
        // two.
        if (name.rfind(base, 0) == 0) out.push_back(name);
    }
    if (d != nullptr) closedir(d);
    return out;
}

// Makes a golden file and a dump with kivsim itself, plus a report with known text, so that the
// rows have valid files which a failing run could damage.
class KivsimHostile : public testing::Test {
  protected:
    void SetUp() override {
        golden_ = TempPath("golden.json");
        // A fatal failure in SetUp makes gtest skip the test body, so no row runs against a golden
        // file that was never made.
        ASSERT_EQ(RunKivsim({"check", BoardPath("default.json"), golden_, "--update"}).exit, kOk);
        dump_ = TempPath("dump.json");
        ASSERT_EQ(RunKivsim({"report", "--dump-format", "-o", dump_}).exit, kOk);
        report_ = TempPath("report.txt");
        // The text is known and short: the rows that fail to write a new report over it must leave
        // exactly this behind.
        WriteFile(report_, "an earlier report\n");
    }
    void TearDown() override {
        // The result of remove is ignored, so a path whose file was never made, after a SetUp that
        // stopped early, does no harm here.
        for (const std::string& p : {golden_, dump_, report_})
            std::remove(p.c_str());
    }
    std::string golden_, dump_, report_;
};

// Builds the malformed inputs first, then runs the table in one loop. The rows use EXPECT rather
// than ASSERT, so a failing row does not hide the ones after it.
TEST_F(KivsimHostile, EveryClassOfFaultIsAClearErrorAndLosesNoFile) {
    const std::string board = BoardPath("default.json");
    const std::string raid = BoardPath("raid-sata.json");
    const std::string dup_golden = TempPath("dup-golden.json");
    // Written as raw text because a nlohmann object holds each key once: a value built in memory
    // and dumped could not contain the repeated key.
    WriteFile(dup_golden, R"({"kivsim_check": 1, "board": "default", "board": "other"})");
    // The two bad dumps below are edits of one that kivsim wrote, so what gets them refused is the
    // edit and not some unrelated missing field.
    nlohmann::json dump = nlohmann::json::parse(ReadFile(dump_));
    const std::string dup_dump = TempPath("dup-dump.json");
    WriteFile(dup_dump, "{\"kivdump\": 1, \"kivdump\": 1}");
    const std::string block8 = TempPath("block8.json");
    // The outer braces make an array and the next pair the one object in it, which is why the
    // message names mmio_base[0]. Block 8 is the first number past the accepted limit of 7.
    dump["mmio_base"] = {{{"block", 8}, {"status", "0x0"}, {"base", "0x0"}}};
    WriteFile(block8, dump.dump());
    const std::string empty_dump = TempPath("empty-dump.json");
    // The same value is edited again, after block8.json has been written; the assignment replaces
    // the bad block with an empty list, so that fault does not carry over into this file.
    dump["mmio_base"] = nlohmann::json::array();
    dump["registers"] = nlohmann::json::array();
    dump["driver"].erase("record");
    WriteFile(empty_dump, dump.dump());
    const std::string spellings = TempPath("spellings.json");
    // As JSON the two keys differ, so a check for repeated text would let them through. 0x10 is
    // 16, so both name the same setup byte and their values, 1 and 2, conflict.
    WriteFile(spellings, R"({"setup": {"bytes": {"0x10": 1, "16": 2}}})");
    const std::string below = TempPath("below.json");
    // A 1-MB part mapped to end at 4 GB starts at 0xFFF00000; 0xFF800000 lies 7 MB below that.
    WriteFile(below,
              R"({"flash": {"size": "0x100000", "settings_block": {"address": "0xFF800000"}}})");
    // The byte 0xFF cannot occur in valid UTF-8, and the row expects it escaped in the message.
    // The hex escape in this literal ends at the dot, which is not a hex digit. The file is never
    // created.
    const std::string odd = TempPath("b\xFF.json");
    // With its extension the name has at least 305 bytes, over the 255 that Linux file systems
    // commonly allow, so opening it fails on the length and not because the file is absent.
    const std::string long_name = TempPath(std::string(300, 'a') + ".json");

    // Rows leave the last fields at their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
    const struct Case {
        const char* what;
        std::vector<std::string> args;
        int exit;
        std::string err;                 // a part of standard error
        std::vector<std::string> files;  // each unchanged by the run
        // A write past the limit fails with EFBIG, "File too large", but it also raises SIGXFSZ,
        // whose default action ends the process. The rows expect an exit status, so the signal has
        // to be ignored or handled in kivsim's process.
        size_t file_size = 0;            // RLIMIT_FSIZE; 0: none
        // Opening /dev/full works and writing to it fails with ENOSPC, so the rows that name it
        // pass only if kivsim notices that its standard output was lost, even for help or a status
        // line.
        std::string stdout_path;         // "": captured
    } cases[] = {
        // No file is ever lost.
        {"check --update over another board's golden file",
         {"check", raid, golden_, "--update"},
         kUsage,
         "the golden file of board \"default\"",
         {golden_}},
        {"check --update on a full disk, the board's own file",
         {"check", board, golden_, "--update", "--writes"},
         kOutput,
         "File too large",
         {golden_},
         4096},
        {"-o on a full disk",
         {"report", board, "--trace", "-o", report_},
         kOutput,
         "File too large",
         {report_},
         4096},
        {"--timeline on a full disk",
         {"report", board, "--timeline", report_},
         kOutput,
         "File too large",
         {report_},
         4096},
        // Nothing runs away.
        {"a device as the golden file",
         {"check", board, "/dev/zero"},
         kUsage,
         "kivsim: /dev/zero: is a character device, not a golden file",
         {}},
        {"a device as the dump",
         {"compare", "/dev/zero"},
         kUsage,
         "kivsim: /dev/zero: is a character device, not a dump",
         {}},
        {"a device as the board",
         {"report", "/dev/zero"},
         kUsage,
         "kivsim: /dev/zero: is a character device, not a board file",
         {}},
        // Bad input is refused.
        {"a key twice in a golden file",
         {"check", board, dup_golden},
         kUsage,
         "board: the key is given twice in one object",
         {dup_golden}},
        {"a key twice in a dump",
         {"compare", dup_dump},
         kUsage,
         "kivdump: the key is given twice in one object",
         {dup_dump}},
        {"MMIO block 8 in a dump",
         {"compare", block8},
         kUsage,
         "mmio_base[0].block: expected a whole number up to 7",
         {block8}},
        {"another board's golden file",
         {"check", raid, golden_},
         kUsage,
         "the golden file of board \"default\", not of board \"raid-sata\"",
         {golden_}},
        {"dump and board swapped",
         {"compare", dump_, board},
         kUsage,
         "is a dump and " + board + " is given as the dump",
         {dump_, board}},
        {"a dump with nothing in it",
         {"compare", empty_dump},
         kUsage,
         "the dump holds nothing",
         {empty_dump}},
        {"--dump-format with a filter",
         {"report", "--dump-format", "--only", "calls"},
         kUsage,
         "--only, --space, --range and --task do not apply",
         {}},
        {"one key in two spellings",
         {"report", spellings},
         kUsage,
         "setup.bytes.16: the key 16 is given twice (as \"0x10\" and \"16\")",
         {spellings}},
        {"a settings block below the part",
         {"report", below},
         kUsage,
         "0xff800000 lies below the 1-MB part",
         {below}},
        // Errors that say what happened.
        {"a non-UTF-8 file name",
         {"report", odd},
         kUsage,
         "b\\xFF.json: cannot be read: No such",
         {}},
        {"a directory", {"check", board, "/"}, kUsage, "kivsim: /: is a directory", {}},
        {"an over-long name", {"report", long_name}, kUsage, "File name too long", {}},
        {"a missing board",
         {"compare", TempPath("none.json"), dump_},
         kUsage,
         "No such file or directory",
         {dump_}},
        {"--version on a full device",
         {"--version"},
         kOutput,
         "kivsim: (standard output)",
         {},
         0,
         "/dev/full"},
        {"--help on a full device",
         {"check", "--help"},
         kOutput,
         "kivsim: (standard output)",
         {},
         0,
         "/dev/full"},
        {"the check --update status line on a full device",
         {"check", board, golden_, "--update"},
         kOutput,
         "kivsim: (standard output)",
         {},
         0,
         "/dev/full"},
        {"CLI11's own message",
         {"report", "--jsn"},
         kUsage,
         "kivsim: The following argument was not expected: --jsn; did you mean --json?",
         {}},
        {"a mistyped command",
         {"chek", board, golden_},
         kUsage,
         "kivsim: no command \"chek\"; did you mean \"check\"?",
         {golden_}},
        {"help for a mistyped command",
         {"help", "explian"},
         kUsage,
         "did you mean \"explain\"?",
         {}},
    };
#pragma GCC diagnostic pop
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the run and compared after it, so the row's files must exist by now; the
        // table was built after the setup code wrote them.
        const auto before = Snapshot(c.files);
        Redirect io;
        io.file_size = c.file_size;
        io.stdout_path = c.stdout_path;
        const Process p = RunKivsim(c.args, io);
        EXPECT_EQ(p.exit, c.exit) << p.err;
        EXPECT_NE(p.err.find(c.err), std::string::npos) << p.err;
        // The message must open standard error and, with the next check, end its line, so nothing
        // such as a library's own text may come before the prefix.
        EXPECT_EQ(p.err.rfind("kivsim: ", 0), 0u) << p.err;
        EXPECT_EQ(p.err.back(), '\n');
        EXPECT_EQ(Snapshot(c.files), before);
        for (const std::string& f : c.files)
            EXPECT_EQ(Beside(f).size(), 1u) << f << ": a temporary file left beside it";
    }
    // The files made in this test are removed here; the golden file, the dump and the report
    // belong to the fixture and go in TearDown.
    for (const std::string& p : {dup_golden, dup_dump, block8, empty_dump, spellings, below})
        std::remove(p.c_str());
}

// Feeds the same number rules through three ways in: a range, a peek request and an explain input.
TEST_F(KivsimHostile, OneNumberGrammarForRangesRequestsAndInputs) {
    // Decimal with a leading zero is decimal, not octal: 04275569408 is
    // 4275569408, which is 0xFED80300 (worked by hand), so both ranges name
    // one register.
    const Process dec = RunKivsim({"report", "--only", "registers", "--range", "04275569408"});
    const Process hex = RunKivsim({"report", "--only", "registers", "--range", "0xFED80300"});
    // Comparing the whole output shows that both spellings select the same register. Read as
    // octal, 04275569408 would break off at the digit 9.
    ASSERT_EQ(dec.exit, kOk) << dec.err;
    EXPECT_EQ(dec.out, hex.out);
    const Process octal_like = RunKivsim({"peek", "mem8:010", "--json"});
    ASSERT_EQ(octal_like.exit, kOk) << octal_like.err;
    // 010 read as decimal is ten, hence 0xA; a parser that takes a leading zero for octal would
    // give 0x8.
    EXPECT_EQ(nlohmann::json::parse(octal_like.out)["peek"][0]["address"], "0xA") << octal_like.out;
    // token:0xD7 is token 215.
    const Process input = RunKivsim({"explain", "--input", "token:0xD7", "--jobs", "2"});
    ASSERT_EQ(input.exit, kOk) << input.err;
    // The hexadecimal spelling comes back in decimal, so the output names a token the same way
    // whichever form was typed.
    EXPECT_EQ(input.out.rfind("token:215", 0), 0u) << input.out;
    // strtoull alone would accept the signs and the leading space, and would stop quietly at the
    // trailing space or the e. The last value is 2 to the power 64, one more than 64 bits hold,
    // and must be refused rather than wrapped or clamped.
    for (const char* bad : {"+5", "-5", " 5", "5 ", "0x", "0x-1", "1e3", "18446744073709551616"}) {
        const Process p = RunKivsim({"report", "--range", bad});
        EXPECT_EQ(p.exit, kUsage) << bad;
        EXPECT_NE(p.err.find("is not a range"), std::string::npos) << p.err;
    }
}

TEST_F(KivsimHostile, JsonOfASectionWithNothingToSayIsAnObject) {
    const Process p = RunKivsim({"report", "--json", "--only", "calls"});
    ASSERT_EQ(p.exit, kOk) << p.err;
    // A default nlohmann value dumps as null, so a report that adds no section to its result would
    // fail here unless it starts out as an object.
    EXPECT_TRUE(nlohmann::json::parse(p.out).is_object()) << p.out;
}

TEST_F(KivsimHostile, HelpNamesACommandsOptions) {
    const Process p = RunKivsim({"help", "check"});
    ASSERT_EQ(p.exit, kOk) << p.err;
    // --update is an option of check, so finding it shows that the command's own help was printed.
    EXPECT_NE(p.out.find("--update"), std::string::npos) << p.out;
    const Process top = RunKivsim({"help"});
    ASSERT_EQ(top.exit, kOk) << top.err;
    EXPECT_NE(top.out.find("explain"), std::string::npos) << top.out;
}

// The children of a process, from /proc.
std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> out;
    DIR* d = opendir("/proc");
    while (const dirent* e = d != nullptr ? readdir(d) : nullptr) {
        // atoi gives 0 for names that are not numbers, such as self or meminfo, and the next line
        // drops them.
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        // A process can end between the listing and this read; the line then stays empty, no
        // parenthesis is found and the entry is skipped.
        std::getline(stat, line);
        // The second field is the program name in parentheses and may itself hold spaces or
        // parentheses, so the fields are counted from the last closing one. From "120 (kivsim) S
        // 100 ..." the scan below reads state S and parent 100.
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
            out.push_back(pid);
    }
    if (d != nullptr) closedir(d);
    return out;
}

// Starts kivsim directly with fork and exec because the test needs its process id, both to find
// the workers and to signal it while it runs.
TEST(KivsimExplainWorkers, DieWithKivsimOnSigterm) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // The list must end in a null of pointer type; the cast ensures that in a variadic call.
        execl(KIVSIM, KIVSIM, "explain", "--jobs", "3", static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit leaves out the exit handlers and stream flushing of
        // the test process this child was copied from.
        _exit(127);
    }
    // The workers, once kivsim has started them (bounded wait).
    std::vector<pid_t> workers;
    // Looks up to 300 times, 20 ms apart, so it gives up after about 6 seconds.
    for (int i = 0; i < 300 && workers.size() < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        workers = ChildrenOf(pid);
    }
    // Must come before the kill. If fork failed, pid is -1, no process has that parent and the
    // test stops here; kill with -1 would signal every process the test is allowed to signal.
    ASSERT_EQ(workers.size(), 3u) << "explain started no workers";
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    // Waiting for kivsim first means the workers are checked after it has ended. Signal 0 sends
    // nothing and only tests that a process exists, and it finds a zombie too, so a worker that
    // died without being reaped would still count.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // kivsim must be seen to die of SIGTERM itself; catching it and then exiting with a status
    // would fail.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // Reaped before kivsim ended: no process of theirs is left.
    for (const pid_t w : workers)
        EXPECT_NE(kill(w, 0), 0) << "worker " << w << " is still there";
}

TEST(KivsimExplainWorkers, AKilledWorkerNamesTheSignalAndTheInputsLeftUnbooted) {
    const std::string err = TempPath("explain-err");
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        // Standard error goes to a file so that the message can be read once kivsim has ended.
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, 0);
        dup2(null, 1);
        dup2(e, 2);
        execl(KIVSIM, KIVSIM, "explain", "--shard", "1/20", "--jobs", "2",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    std::vector<pid_t> workers;
    for (int i = 0; i < 300 && workers.size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        workers = ChildrenOf(pid);
    }
    ASSERT_EQ(workers.size(), 2u);
    // Process ids are handed out in rising order until they wrap, so after sorting the second
    // entry is taken for the worker started second, the one the message calls worker 2.
    std::sort(workers.begin(), workers.end());
    // SIGKILL cannot be caught, so the worker gets no chance to report anything and kivsim has to
    // learn of the death by itself.
    ASSERT_EQ(kill(workers[1], SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The worker died of a signal, but kivsim must outlive it and exit with a status.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kOutput);
    // Read after waitpid, when kivsim can write no more to it.
    const std::string text = ReadFile(err);
    std::remove(err.c_str());
    EXPECT_EQ(text.rfind("kivsim: explain: worker 2 ended on signal 9 (SIGKILL, Killed); ", 0), 0u)
        << text;
    EXPECT_NE(text.find("input(s) left unbooted: token:"), std::string::npos) << text;
    EXPECT_EQ(text.find("internal error"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace kivtest
