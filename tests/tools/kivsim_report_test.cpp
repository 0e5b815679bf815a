// What kivsim's reports say, read as an engineer reads them: why something
// did not happen, every register by name, sorted by number and padded to
// its width, the writes in order with old and new value, the S3 script
// decoded, a timeline whose tasks nest in their phases, and a trace that is
// the same on every run.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/kivsim_process.h"

namespace kivtest {
namespace {

using nlohmann::json;

json Report(const std::vector<std::string>& args) {
    std::vector<std::string> a = args;
    a.push_back("--json");
    const Process p = RunKivsim(a);
    EXPECT_EQ(p.exit, 0) << p.err;
    return json::parse(p.out);
}

std::string Board(const std::string& name, const std::string& text) {
    const std::string path = TempPath(name);
    WriteFile(path, text);
    return path;
}

std::vector<std::string> NoteTexts(const json& j) {
    std::vector<std::string> texts;
    for (const json& n : j["notes"])
        texts.push_back(n["source"].get<std::string>() + ": " + n["text"].get<std::string>());
    return texts;
}

bool Has(const std::vector<std::string>& notes, const std::string& text) {
    for (const std::string& n : notes) {
        if (n.find(text) != std::string::npos) return true;
    }
    return false;
}

TEST(KivsimNotes, SayWhySomethingDidNotHappen) {
    const struct {
        const char* name;
        std::string board;
        std::string note;  // source: text, or a part of it
    } cases[] = {
        // The driver reads Setup into 439 bytes.
        {"setup", R"({"setup": {"size": 440}})",
         "run: `Setup` is 440 bytes; GetVariable returned EFI_BUFFER_TOO_SMALL (the driver reads "
         "at most 439); no option applied"},
        {"no-setup", R"({"setup": null})",
         "run: there is no `Setup` variable; GetVariable returned EFI_NOT_FOUND; no option "
         "applied"},
        {"token", R"({"tokens": {"99999": 5}})",
         "board: token 99999 is set by the board and never read"},
        {"fail-install", R"({"faults": {"fail_install": "12345678-9ABC-DEF0-1234-56789ABCDEF0"}})",
         "board: fault fail_install named a protocol that was never installed "
         "(12345678-9ABC-DEF0-1234-56789ABCDEF0)"},
        {"fail-allocation", R"({"faults": {"fail_allocation": 1000}})",
         "board: fault fail_allocation 1000 never came: the driver made"},
        {"host-bridge", R"({"registers": {"pci32": {"0x0": 1}}})",
         "run: host bridge 00:00.0 reads 0x00000001, which matches no known identity "
         "(0x14501022): the SATA tasks stop early"},
        {"dead-timer", R"({"pm_timer": {"dead": true}})", "model: pm-timer: "},
        {"flash-busy",
         R"({"flash": {"never_ready": true, "settings_block": {"bytes": {"0x43": 0}}}})",
         "model: flash: a write never finished"},
        {"late", R"({"events": {"ready_to_boot": false}})",
         "board: events.ready_to_boot is false: ReadyToBoot is never signalled, so the late phase "
         "never runs"},
        {"hook", R"({"protocols": {"platform_hook": false, "platform_hook_patch": {"10": 1}}})",
         "board: protocols.platform_hook_patch is given, but protocols.platform_hook is false"},
        {"setup-size", R"({"setup": {"size": 100}})",
         "board: Setup byte 206 of the board below lies past setup.size (100) and is left out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Board(std::string(c.name) + ".json", c.board);
        const std::vector<std::string> notes = NoteTexts(Report({path}));
        EXPECT_TRUE(Has(notes, c.note)) << ::testing::PrintToString(notes);
        // The text report gives them too.
        const Process text = RunKivsim({path, "--only", "notes"});
        const std::string part = c.note.substr(c.note.find(": ") + 2);
        EXPECT_NE(text.out.find(part.substr(0, 40)), std::string::npos) << text.out;
        std::remove(path.c_str());
    }
    // A refused installation that did happen is no note; the default board
    // has none at all.
    const std::string refused = Board(
        "refused.json", R"({"faults": {"fail_install": "DB4A79AC-5BBB-4625-A69E-FEBF9D6D95EB"}})");
    EXPECT_FALSE(Has(NoteTexts(Report({refused})), "fail_install"));
    std::remove(refused.c_str());
    EXPECT_TRUE(Report({})["notes"].empty());
}

TEST(KivsimRegisters, NamedSortedByNumberAndPaddedToTheirWidth) {
    const Process p = RunKivsim({"--only", "registers"});
    ASSERT_EQ(p.exit, 0);
    const std::string& out = p.out;
    // AHCI 1.3.1 names the generic host registers and each port's: the
    // controller's AHCI block is SMN 0x03101000, port x at 0x100 + 0x80 x.
    const size_t cap = out.find("smn     0:0x3101000   0x00000003");
    const size_t pi = out.find("smn     0:0x310100C   0x0000000F");
    const size_t p0sctl = out.find("smn     0:0x310112C");
    const size_t xgbe = out.find("smn     0:0x1631F888");
    ASSERT_NE(cap, std::string::npos) << out;
    ASSERT_NE(pi, std::string::npos);
    ASSERT_NE(p0sctl, std::string::npos);
    ASSERT_NE(xgbe, std::string::npos);
    EXPECT_NE(out.substr(cap, out.find('\n', cap) - cap).find(": CAP "), std::string::npos);
    EXPECT_NE(out.substr(pi, out.find('\n', pi) - pi).find(": PI"), std::string::npos);
    EXPECT_NE(out.substr(p0sctl, out.find('\n', p0sctl) - p0sctl).find(": P0SCTL"),
              std::string::npos);
    // By number: 0x3101000 before 0x1631F888 (as text it would come after).
    EXPECT_LT(cap, pi);
    EXPECT_LT(pi, xgbe);
    // Byte registers at two digits.
    EXPECT_NE(out.find("irq     0x8           0xF0 "), std::string::npos);
}

TEST(KivsimRegisters, WritesInOrderWithOldAndNewValue) {
    // The SATA task keeps the identity register's upper half and puts the
    // AHCI device number 0x7901 in the lower.
    const std::string path =
        Board("identity.json", R"({"registers": {"smn": {"0:0x10234400": "0xABCD0000"}}})");
    const json j = Report({path, "--writes", "--space", "smn", "--range", "0x10234400"});
    ASSERT_EQ(j["writes"].size(), 1u) << j["writes"].dump(1);
    const json& w = j["writes"][0];
    EXPECT_EQ(w["context"], "env/sata");
    EXPECT_EQ(w["space"], "smn");
    EXPECT_EQ(w["address"], "0:0x10234400");
    EXPECT_EQ(w["old"], "0xABCD0000");
    EXPECT_EQ(w["new"], "0xABCD7901");
    EXPECT_EQ(j["registers"]["smn"]["0:0x10234400"], "0xABCD7901");
    // In the order they were made: times never go back.
    const json all = Report({"--writes"});
    ASSERT_GT(all["writes"].size(), 100u);
    for (size_t i = 1; i < all["writes"].size(); ++i)
        ASSERT_LE(all["writes"][i - 1]["time_ns"], all["writes"][i]["time_ns"]);
    std::remove(path.c_str());
}

TEST(KivsimS3, EntriesDecoded) {
    // The bridges' bus numbers as an earlier phase left them: the script
    // restores those after the fixed 0x393900.
    const std::string path = Board("buses.json", R"({"registers": {"pci32": {
        "0x410018": "0x00020200", "0x390018": "0x00030300"}}})");
    const json s3 = Report({path})["s3_script"];
    ASSERT_EQ(s3.size(), 9u);
    EXPECT_EQ(s3[4]["target"], "port 0xB2");
    EXPECT_EQ(s3[4]["bits"], 8);
    EXPECT_EQ(s3[0]["bits"], 32);
    // The driver hands over boot-script PCI addresses (register 7:0,
    // function 15:8, device 23:16, bus 31:24): 0x80118 is bus 0, device 8,
    // function 1, register 0x18, and 0x70118 device 7 function 1.
    EXPECT_EQ(s3[5]["address"], "0x80118");
    EXPECT_EQ(s3[6]["address"], "0x70118");
    EXPECT_EQ(s3[5]["target"], "00:08.1 register 0x18");
    EXPECT_EQ(s3[6]["target"], "00:07.1 register 0x18");
    EXPECT_EQ(s3[5]["data"], "0x00393900");
    EXPECT_EQ(s3[7]["data"], "0x00020200");
    EXPECT_EQ(s3[8]["data"], "0x00030300");
    std::remove(path.c_str());
    // The default board has both bridges: what it restores is what they
    // hold, not the all-ones of a function that is not there.
    const json d = Report({})["s3_script"];
    EXPECT_EQ(d[7]["data"], "0x00000000");
    EXPECT_EQ(d[8]["data"], "0x00000000");
    const Process text = RunKivsim({"--only", "s3"});
    EXPECT_NE(
        text.out.find("PCI configuration write   32-bit  00:08.1 register 0x18  <- 0x00393900"),
        std::string::npos)
        << text.out;
}

TEST(KivsimTimeline, TasksNestInTheirPhasesAndPostCodesAreInstants) {
    const Process p = RunKivsim({"timeline", "--writes"});
    ASSERT_EQ(p.exit, 0) << p.err;
    const json events = json::parse(p.out)["traceEvents"];
    const json report = Report({"--writes"});
    std::vector<json> phases, tasks;
    size_t post_codes = 0, writes = 0;
    for (const json& e : events) {
        if (e["ph"] == "X" && e["cat"] == "phase") phases.push_back(e);
        if (e["ph"] == "X" && e["cat"] == "task") tasks.push_back(e);
        post_codes += e["ph"] == "i" && e["cat"] == "post-code";
        writes += e["ph"] == "i" && e["cat"] == "write";
    }
    EXPECT_EQ(post_codes, report["post_codes"].size());
    EXPECT_EQ(writes, report["writes"].size());
    ASSERT_FALSE(tasks.empty());
    for (const json& t : tasks) {
        const std::string name = t["name"];
        const std::string phase = name.substr(0, name.find('/'));
        bool inside = false;
        for (const json& ph : phases) {
            inside |= ph["name"] == phase && ph["ts"].get<double>() <= t["ts"].get<double>() &&
                      t["ts"].get<double>() + t["dur"].get<double>() <=
                          ph["ts"].get<double>() + ph["dur"].get<double>() + 1e-9;
        }
        EXPECT_TRUE(inside) << name;
    }
    bool sata = false;
    for (const json& t : tasks)
        sata |= t["name"] == "env/sata";
    EXPECT_TRUE(sata);
}

TEST(KivsimTrace, TheSameBytesOnEveryRunAndStreamedWhole) {
    const Process a = RunKivsim({"--json", "--trace"});
    const Process b = RunKivsim({"--json", "--trace"});
    ASSERT_EQ(a.exit, 0);
    EXPECT_EQ(a.out, b.out);
    const json j = json::parse(a.out);
    // Host pointers are handles; addresses in the pool arena stay.
    bool handle = false;
    for (const json& e : j["trace"]) {
        if (!e.contains("arguments")) continue;
        const std::string args = e["arguments"];
        handle |= args.find("host#") != std::string::npos;
        // Every pointer the firmware writes is a handle or an address in
        // the pool arena (eight hex digits at most), never a host address.
        for (const char* key : {"handle=", "interface=", "notify=", "context=", "event="}) {
            for (size_t at = args.find(key); at != std::string::npos; at = args.find(key, at + 1)) {
                const std::string value =
                    args.substr(at + std::strlen(key), args.find(' ', at) - at - std::strlen(key));
                EXPECT_TRUE(value.rfind("host#", 0) == 0 || value.size() <= 10) << args;
            }
        }
    }
    EXPECT_TRUE(handle);
    // The trace is the last key and holds every access and service call.
    EXPECT_EQ((--j.end()).key(), "trace");
    EXPECT_GE(j["trace"].size(), j["accesses"].get<size_t>());
    // Filters choose the events.
    const json sata = Report({"--trace", "--only", "trace", "--task", "env/sata"});
    ASSERT_FALSE(sata["trace"].empty());
    for (const json& e : sata["trace"])
        ASSERT_EQ(e["context"], "env/sata");
}

TEST(KivsimFilters, ChooseSectionsSpacesAddressesAndTasks) {
    const json j = Report({"--only", "registers", "--space", "smn", "--task", "sata"});
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, std::vector<std::string>{"registers"});
    ASSERT_EQ(j["registers"].size(), 1u);
    EXPECT_TRUE(j["registers"].contains("smn"));
    EXPECT_TRUE(j["registers"]["smn"].contains("0:0x3101000"));
    EXPECT_FALSE(j["registers"]["smn"].contains("0:0x1631F000"));  // the Ethernet task's

    const json ranged = Report({"--only", "registers", "--range", "0xFED80300-0xFED803FF"});
    size_t n = 0;
    for (const auto& [space, regs] : ranged["registers"].items()) {
        for (const auto& [address, value] : regs.items()) {
            const uint64_t a = std::stoull(address, nullptr, 16);
            EXPECT_GE(a, 0xFED80300u) << space;
            EXPECT_LE(a, 0xFED803FFu) << space;
            ++n;
        }
    }
    EXPECT_GT(n, 5u);
}

}  // namespace
}  // namespace kivtest
