// kivsim explain at scale: which inputs interact (--pairs), shards whose
// first line says which run they belong to, their merge, and a run spread
// over processes by GNU parallel. The expected interactions are worked out
// by hand from the driver's documented behaviour: on the Mirrane default
// board the setup bridge copies Setup byte 206 into token 316 unless the
// byte is 255 (nothing chosen); the build reads token 316 into HpetEnable;
// with HpetEnable 1 the ACPI task writes 0xFED80300 (bit 29 as token 317
// asks), with 0 it leaves it alone and renames the HPET table to "TEPH".
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/kivsim_process.h"

namespace {

using kivtest::BoardPath;
using kivtest::Process;
using kivtest::ReadFile;
using kivtest::RunKivsim;
using kivtest::TempPath;
using kivtest::WriteFile;
using nlohmann::json;

// The four inputs of the HPET: the Setup byte, the token it overwrites, the
// bit-29 token the ACPI task obeys only with the HPET on, and an ACPI bit
// (0xFED803ED bit 1) the same task writes whatever the HPET.
const std::vector<std::string> kHpet = {"--input", "token:316", "--input", "setup:206",
                                        "--input", "token:317", "--input", "token:321"};

std::vector<std::string> PairsArgs(const std::vector<std::string>& inputs,
                                   const std::vector<std::string>& more = {}) {
    std::vector<std::string> a{"explain", "--pairs", "--values", "4", "--jobs", "2"};
    a.insert(a.end(), inputs.begin(), inputs.end());
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

std::vector<json> Lines(const std::string& text) {
    std::vector<json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(json::parse(line));
    return out;
}

const json* Pair(const std::vector<json>& lines, const std::string& a, const std::string& b) {
    for (const json& l : lines) {
        if (l.contains("pair") && l["pair"][0] == a && l["pair"][1] == b) return &l;
    }
    return nullptr;
}

// Token 316 alone changes nothing (the bridge overwrites it from byte 206,
// which is 1 on the board); byte 206 at 255 alone changes only what the
// bridge writes. Together, token 316 at 0 stands: the HPET is off, so
// 0xFED80300 is no longer written and the HPET table's signature becomes
// "TEPH" (0x48504554). Byte 206 at 0 turns the HPET off, and token 317's
// bit 29 of 0xFED80300 is lost with the write.
TEST(KivsimExplainPairs, TheSetupByteAndTheTokenItOverwritesInteract) {
    const Process p = RunKivsim(PairsArgs(kHpet, {"--json"}));
    ASSERT_EQ(p.exit, 0) << p.err;
    const std::vector<json> lines = Lines(p.out);
    const json* hpet = Pair(lines, "token:316", "setup:206");
    ASSERT_NE(hpet, nullptr) << p.out;
    EXPECT_EQ((*hpet)["reason"], "token 316 only counts when Setup byte 206 is 0xFF");
    EXPECT_EQ((*hpet)["example"]["values"], json::array({"0x0", "0xFF"}));
    EXPECT_EQ((*hpet)["interacting"], 1);
    bool unwritten = false, teph = false;
    for (const json& d : (*hpet)["example"]["differences"]) {
        unwritten |=
            d["key"] == "mem32 0xFED80300" && d["together"].is_null() && d["apart"].is_string();
        teph |= d["section"] == "registers" && d["together"] == "0x48504554";
    }
    EXPECT_TRUE(unwritten && teph) << hpet->dump(1);

    const json* bit29 = Pair(lines, "setup:206", "token:317");
    ASSERT_NE(bit29, nullptr) << p.out;
    EXPECT_EQ((*bit29)["reason"], "token 317 does not count when Setup byte 206 is 0x00");
    EXPECT_EQ((*bit29)["example"]["values"], json::array({"0x00", "0x0"}));

    // Token 321's bit is written with the HPET on or off: no pair with it.
    for (const json& l : lines) {
        EXPECT_NE(l["pair"][0], "token:321") << l.dump();
        EXPECT_NE(l["pair"][1], "token:321") << l.dump();
    }
    EXPECT_EQ(lines.size(), 2u) << p.out;

    const Process text = RunKivsim(PairsArgs(kHpet));
    ASSERT_EQ(text.exit, 0) << text.err;
    EXPECT_NE(text.out.find("token:316 x setup:206  1 of 4 alternative pairs interact\n"
                            "    token 316 only counts when Setup byte 206 is 0xFF\n"),
              std::string::npos)
        << text.out;
}

// Tokens 317 and 321 meet (the ACPI task writes both their registers) and
// are booted together, but each sets its own bit: they do not interact.
TEST(KivsimExplainPairs, TwoIndependentInputsThatMeetAreNotReported) {
    const Process p =
        RunKivsim(PairsArgs({"--input", "token:317", "--input", "token:321"}, {"--json"}));
    ASSERT_EQ(p.exit, 0) << p.err;
    EXPECT_EQ(p.out, "");
    EXPECT_NE(
        p.err.find("1 pairs meet with 1 boots of both, 1 of them here with 1 boots, 0 interact"),
        std::string::npos)
        << p.err;
}

struct Shards {
    std::vector<std::string> paths;
};

Shards WriteShards(const std::vector<std::string>& args, unsigned n, const std::string& tag) {
    Shards s;
    for (unsigned k = 1; k <= n; ++k) {
        std::vector<std::string> a = args;
        a.insert(a.end(), {"--shard", fmt::format("{}/{}", k, n)});
        const Process p = RunKivsim(a);
        EXPECT_EQ(p.exit, 0) << p.err;
        s.paths.push_back(TempPath(fmt::format("{}-{}.jsonl", tag, k)));
        WriteFile(s.paths.back(), p.out);
    }
    return s;
}

Process Merge(const std::vector<std::string>& files) {
    std::vector<std::string> a{"explain", "--merge"};
    a.insert(a.end(), files.begin(), files.end());
    return RunKivsim(a);
}

std::string Sha256Sum(const std::string& path) {
    const std::string out = TempPath("sum");
    EXPECT_EQ(std::system(("sha256sum " + path + " > " + out).c_str()), 0);
    return ReadFile(out).substr(0, 64);
}

// Each shard's first line names its run: the digest of the board file is
// what sha256sum prints for it, and "lines" counts the lines that follow.
TEST(KivsimExplainPairs, AShardBeginsWithItsManifest) {
    const std::string board = BoardPath("default.json");
    std::vector<std::string> args = PairsArgs(kHpet);
    args.push_back(board);
    const Shards s = WriteShards(args, 2, "manifest");
    for (unsigned k = 1; k <= 2; ++k) {
        const std::vector<json> lines = Lines(ReadFile(s.paths[k - 1]));
        ASSERT_FALSE(lines.empty());
        const json& m = lines[0];
        EXPECT_EQ(m["kivsim_explain_shard"], 1);
        EXPECT_EQ(m["board"], "sha256:" + Sha256Sum(board));
        EXPECT_EQ(m["shard"], fmt::format("{}/2", k));
        EXPECT_EQ(m["mode"], "pairs");
        EXPECT_EQ(m["values"], "4");
        EXPECT_EQ(m["lines"].get<size_t>(), lines.size() - 1);
        for (const char* key : {"kivsim", "driver", "commit", "inputs"})
            EXPECT_FALSE(m[key].get<std::string>().empty()) << key;
    }
}

// A set of shards that is not one whole run is refused, naming the shard.
TEST(KivsimExplainPairs, MergeRefusesAMissingADuplicatedAndAForeignShard) {
    const std::vector<std::string> args = PairsArgs(kHpet);
    const Shards s = WriteShards(args, 3, "merge");
    std::vector<std::string> whole_args = args;
    whole_args.push_back("--json");
    const Process whole = RunKivsim(whole_args);
    ASSERT_EQ(whole.exit, 0);
    const Process good = Merge({s.paths[2], s.paths[0], s.paths[1]});
    ASSERT_EQ(good.exit, 0) << good.err;
    EXPECT_EQ(good.out, whole.out);

    const Process missing = Merge({s.paths[0], s.paths[2]});
    EXPECT_EQ(missing.exit, 2);
    EXPECT_NE(missing.err.find("kivsim: shard 2/3 is missing"), std::string::npos) << missing.err;

    const Process twice = Merge({s.paths[0], s.paths[1], s.paths[1], s.paths[2]});
    EXPECT_EQ(twice.exit, 2);
    EXPECT_NE(twice.err.find(s.paths[1] + ": shard 2/3 is there twice"), std::string::npos)
        << twice.err;

    // Shard 2 of the same inputs with every value is of another run.
    std::vector<std::string> other = args;
    other[3] = "3";
    const Shards foreign = WriteShards(other, 3, "foreign");
    const Process mixed = Merge({s.paths[0], foreign.paths[1], s.paths[2]});
    EXPECT_EQ(mixed.exit, 2);
    EXPECT_NE(mixed.err.find(foreign.paths[1] + ": shard 2/3 is of another run"), std::string::npos)
        << mixed.err;
    EXPECT_NE(mixed.err.find("its input set is"), std::string::npos) << mixed.err;

    // A shard cut short, and a file that is no shard.
    const std::string cut = TempPath("cut.jsonl");
    const std::string first = ReadFile(s.paths[0]);
    WriteFile(cut, first.substr(0, first.find('\n') + 1));
    const Process short_one = Merge({cut, s.paths[1], s.paths[2]});
    EXPECT_EQ(short_one.exit, 2);
    EXPECT_NE(short_one.err.find(cut + ": shard 1/3 is cut short: 0 of its"), std::string::npos)
        << short_one.err;
    const Process none = Merge({BoardPath("default.json")});
    EXPECT_EQ(none.exit, 2);
    EXPECT_NE(none.err.find("is not a shard's manifest"), std::string::npos) << none.err;
    for (const std::string& p : s.paths)
        std::remove(p.c_str());
    for (const std::string& p : foreign.paths)
        std::remove(p.c_str());
    std::remove(cut.c_str());
}

// GNU parallel runs 16 shards as separate processes; their merge (from
// standard input too) is the unsharded run byte for byte.
TEST(KivsimExplainPairs, SixteenShardsUnderGnuParallelMergeIntoTheUnshardedRun) {
    ASSERT_EQ(std::system("parallel --version > /dev/null 2>&1"), 0)
        << "GNU parallel is missing: scripts/ensure-tools.sh installs it";
    const std::string inputs =
        "--input token:316 --input setup:206 --input token:317 --input token:321 "
        "--input setup:207 --input hob:29 --input token:215";
    const std::string dir = TempPath("parallel");
    ASSERT_EQ(std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str()), 0);
    const std::string command = fmt::format(
        "parallel --will-cite --halt now,fail=1 -j 4 {} explain --pairs --values 3 {} --jobs 1 "
        "--shard {{}}/16 -o {}/part{{}}.jsonl ::: $(seq 16) 2> {}/log",
        KIVSIM, inputs, dir, dir);
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(dir + "/log");
    const Process whole =
        kivtest::KivsimCommand("explain --pairs --values 3 " + inputs + " --json --jobs 2");
    ASSERT_EQ(whole.exit, 0) << whole.err;
    EXPECT_GE(Lines(whole.out).size(), 3u) << whole.out;
    std::vector<std::string> parts;
    for (int k = 16; k >= 1; --k)
        parts.push_back(fmt::format("{}/part{}.jsonl", dir, k));
    const Process merged = Merge(parts);
    ASSERT_EQ(merged.exit, 0) << merged.err;
    EXPECT_EQ(merged.out, whole.out);
    const std::string all = dir + "/all.jsonl";
    ASSERT_EQ(std::system(fmt::format("cat {}/part*.jsonl > {}", dir, all).c_str()), 0);
    const Process stdin_merge = RunKivsim({"explain", "--merge"}, {all, "", 0});
    ASSERT_EQ(stdin_merge.exit, 0) << stdin_merge.err;
    EXPECT_EQ(stdin_merge.out, whole.out);
    EXPECT_EQ(std::system(("rm -rf " + dir).c_str()), 0);
}

TEST(KivsimExplainPairs, RefusesOptionsThatDoNotGoTogether) {
    EXPECT_EQ(RunKivsim({"explain", "--values", "3"}).exit, 2);
    EXPECT_EQ(RunKivsim({"explain", "--pairs", "--values", "0"}).exit, 2);
    EXPECT_EQ(RunKivsim({"explain", "--merge", "a.jsonl", "--pairs"}).exit, 2);
}

}  // namespace
