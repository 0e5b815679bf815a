// kivsim report --resume: after the boot the platform goes through an S3
// resume (devices at power-on, RAM kept) and the recorded S3 script is
// replayed; the report lists the replay's accesses by register.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/kivsim_process.h"

namespace kivtest {
namespace {

using nlohmann::json;

json Resume(const std::vector<std::string>& board) {
    std::vector<std::string> args = board;
    args.insert(args.end(), {"--resume", "--json"});
    const Process p = RunKivsim(args);
    EXPECT_EQ(p.exit, 0) << p.err;
    return json::parse(p.out);
}

struct ReplayedAccess {
    int entry;
    const char* op;
    const char* space;
    const char* address;
    int bits;
    const char* value;
    const char* target;  // "" for none
};

// The replay of a Mirrane board's nine entries. Entries 1 to 4 read a
// register of the ACPI-MMIO region and write (value & mask) | data back:
// 0xFED80288 | 0x800, 0xFED802B0 & 0xFF3FFFFF | 0x400000, 0xFED80298 &
// 0x7FFFFFFF, then | 0x10000000. Entry 5 writes 0xB3 to port 0xB2. Entries
// 6 to 9 are the bridges' bus numbers through the configuration window at
// 0xF8000000: 00:08.1 register 0x18 is offset 8 << 15 | 1 << 12 | 0x18 =
// 0x41018, 00:07.1 is 7 << 15 | 1 << 12 | 0x18 = 0x39018; 0x393900 first,
// then what the register held at boot.
TEST(KivsimResume, ReplaysTheScriptOnThePlatformAtPowerOn) {
    const std::string powered = TempPath("power-on.json");
    // Power-on values for the script's registers, and bus numbers an
    // earlier phase left in the bridges.
    WriteFile(powered, R"({"registers": {
        "mem32": {"0xFED80288": "0x00000001", "0xFED802B0": "0x00C0000C",
                  "0xFED80298": "0x80000002"},
        "pci32": {"0x410018": "0x00020200", "0x390018": "0x00030300"}}})");
    const struct {
        const char* name;
        std::vector<std::string> board;
        std::vector<ReplayedAccess> accesses;
    } cases[] = {
        // The default board's registers power on as 0, its bridges with bus
        // numbers 0.
        {"default",
         {},
         {{1, "read", "mem", "0xFED80288", 32, "0x00000000", ""},
          {1, "write", "mem", "0xFED80288", 32, "0x00000800", ""},
          {2, "read", "mem", "0xFED802B0", 32, "0x00000000", ""},
          {2, "write", "mem", "0xFED802B0", 32, "0x00400000", ""},
          {3, "read", "mem", "0xFED80298", 32, "0x00000000", ""},
          {3, "write", "mem", "0xFED80298", 32, "0x00000000", ""},
          {4, "read", "mem", "0xFED80298", 32, "0x00000000", ""},
          {4, "write", "mem", "0xFED80298", 32, "0x10000000", ""},
          {5, "write", "io", "0xB2", 8, "0xB3", ""},
          {6, "write", "mem", "0xF8041018", 32, "0x00393900", "00:08.1 register 0x18"},
          {7, "write", "mem", "0xF8039018", 32, "0x00393900", "00:07.1 register 0x18"},
          {8, "write", "mem", "0xF8041018", 32, "0x00000000", "00:08.1 register 0x18"},
          {9, "write", "mem", "0xF8039018", 32, "0x00000000", "00:07.1 register 0x18"}}},
        // The reads find the power-on values, not what the boot left:
        // 0x1 | 0x800 = 0x801; 0xC0000C & 0xFF3FFFFF = 0xC, | 0x400000;
        // 0x80000002 & 0x7FFFFFFF = 0x2, then | 0x10000000.
        {"power-on",
         {powered},
         {{1, "read", "mem", "0xFED80288", 32, "0x00000001", ""},
          {1, "write", "mem", "0xFED80288", 32, "0x00000801", ""},
          {2, "read", "mem", "0xFED802B0", 32, "0x00C0000C", ""},
          {2, "write", "mem", "0xFED802B0", 32, "0x0040000C", ""},
          {3, "read", "mem", "0xFED80298", 32, "0x80000002", ""},
          {3, "write", "mem", "0xFED80298", 32, "0x00000002", ""},
          {4, "read", "mem", "0xFED80298", 32, "0x00000002", ""},
          {4, "write", "mem", "0xFED80298", 32, "0x10000002", ""},
          {5, "write", "io", "0xB2", 8, "0xB3", ""},
          {6, "write", "mem", "0xF8041018", 32, "0x00393900", "00:08.1 register 0x18"},
          {7, "write", "mem", "0xF8039018", 32, "0x00393900", "00:07.1 register 0x18"},
          {8, "write", "mem", "0xF8041018", 32, "0x00020200", "00:08.1 register 0x18"},
          {9, "write", "mem", "0xF8039018", 32, "0x00030300", "00:07.1 register 0x18"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const json j = Resume(c.board);
        const json& r = j["resume"];
        ASSERT_TRUE(r.is_object()) << j.dump();
        EXPECT_EQ(r["entries"], 9);
        EXPECT_EQ(r["strays"], 0);
        EXPECT_EQ(r["rule_violations"], 0);
        EXPECT_FALSE(r.contains("why"));
        ASSERT_EQ(r["accesses"].size(), c.accesses.size()) << r.dump(1);
        for (size_t i = 0; i < c.accesses.size(); ++i) {
            SCOPED_TRACE(i);
            const json& a = r["accesses"][i];
            const ReplayedAccess& want = c.accesses[i];
            EXPECT_EQ(a["entry"], want.entry);
            EXPECT_EQ(a["op"], want.op);
            EXPECT_EQ(a["space"], want.space);
            EXPECT_EQ(a["address"], want.address);
            EXPECT_EQ(a["bits"], want.bits);
            EXPECT_EQ(a["value"], want.value);
            if (*want.target != 0) {
                EXPECT_EQ(a["target"], want.target);
            } else {
                EXPECT_FALSE(a.contains("target"));
            }
        }
        // The boot itself left 0xFED802B0 otherwise (it writes bits 3:2 at
        // ReadyToBoot): the replay read the register after a power cycle.
        EXPECT_NE(j["registers"]["mem32"]["0xFED802B0"], r["accesses"][2]["value"]);
    }
}

TEST(KivsimResume, NamesTheRegistersAndShowsTheReplayInText) {
    const json r = Resume({})["resume"];
    EXPECT_EQ(r["accesses"][8]["name"], "SMI command ports: SMI command port");
    EXPECT_EQ(r["accesses"][9]["name"], "PCI-to-PCI bridge 00:08.1: bus numbers");
    EXPECT_EQ(r["accesses"][10]["name"], "PCI-to-PCI bridge 00:07.1: bus numbers");

    const Process text = RunKivsim({"--resume", "--only", "resume"});
    ASSERT_EQ(text.exit, 0) << text.err;
    for (const char* line : {
             "S3 resume: the platform at power-on, RAM kept; 9 of 9 entries replayed, 13 "
             "accesses, 0 stray, 0 hardware rules broken",
             "    5  write  io8     0xB2         0xB3  SMI command ports: SMI command port",
             "    6  write  mem32   0xF8041018   0x00393900  00:08.1 register 0x18  PCI-to-PCI "
             "bridge 00:08.1: bus numbers",
         }) {
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
    }
    // Without --resume there is no replay, and the JSON key says so.
    const Process plain = RunKivsim({"--json"});
    EXPECT_TRUE(json::parse(plain.out)["resume"].is_null());
    EXPECT_EQ(RunKivsim({}).out.find("S3 resume:"), std::string::npos);
}

TEST(KivsimResume, ARunThatEndedIsNotResumed) {
    const json r = Resume({BoardPath("reset-request.json")})["resume"];
    EXPECT_EQ(r["entries"], 0);
    EXPECT_TRUE(r["accesses"].empty());
    EXPECT_EQ(r["why"], "the run had ended (full reset (0xCF9)); the platform never suspended");
}

}  // namespace
}  // namespace kivtest
