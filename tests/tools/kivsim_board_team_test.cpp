// kivsim for a board team's daily work: the golden-file check, the token
// list, the configuration surface mapped by explain, and other drivers'
// calls. Every expected value is worked out from the driver's behaviour by
// hand (register, mask, value), not read back from kivsim.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "kiv/token_table.h"
#include "support/kivsim_process.h"

namespace {

using kivtest::BoardPath;
using kivtest::Process;
using kivtest::ReadFile;
using kivtest::RunKivsim;
using kivtest::TempPath;
using kivtest::WriteFile;
using nlohmann::json;

std::string Golden(const std::string& name) {
    return BoardPath("expected/" + name + ".json");
}

// --- check ------------------------------------------------------------------

TEST(KivsimCheck, EveryShippedBoardMatchesItsGoldenFile) {
    for (const char* name : {"default", "mirrane-setup", "raid-sata", "reset-request",
                             "rom-first-boot", "usb-calls"}) {
        const Process p =
            RunKivsim({"check", BoardPath(std::string(name) + ".json"), Golden(name)});
        EXPECT_EQ(p.exit, 0) << name << "\n" << p.out << p.err;
        EXPECT_NE(p.out.find("matches"), std::string::npos) << p.out;
    }
}

// With the HPET off (Setup byte 206 = 0 on the Mirrane default board), the
// ACPI task leaves 0xFED80300 alone and renames the HPET table's signature
// to "TEPH" (0x48504554 read as a little-endian doubleword): the check
// names each of these against the default board's golden file.
TEST(KivsimCheck, ADifferenceIsReportedByRegisterNameWithExitOne) {
    const std::string board = TempPath("hpet-off.json");
    WriteFile(board, R"({"name": "default", "setup": {"bytes": {"206": 0}}})");
    const Process p = RunKivsim({"check", board, Golden("default")});
    EXPECT_EQ(p.exit, 1) << p.err;
    EXPECT_NE(p.out.find("HpetEnable: expected 0x1, now 0x0"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("316: expected 0x1, now 0x0"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("mem32 0xFED80300  power-management block"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("now      (not written)"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("now      0x48504554"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("--update"), std::string::npos) << p.out;

    const Process j = RunKivsim({"check", board, Golden("default"), "--json"});
    EXPECT_EQ(j.exit, 1);
    const json d = json::parse(j.out);
    EXPECT_TRUE(d["differs"].get<bool>());
    bool found = false;
    for (const json& c : d["differences"]) {
        if (c["section"] == "registers" && c["key"] == "mem32 0xFED80300") {
            found = true;
            EXPECT_TRUE(c["now"].is_null());
            EXPECT_NE(c["register"].get<std::string>().find("power-management"), std::string::npos);
        }
    }
    EXPECT_TRUE(found) << j.out;
    std::remove(board.c_str());
}

// A golden file written with --update: a format number, what made it, one
// fact per line, registers in the order of their addresses as numbers, and
// nothing that is time.
TEST(KivsimCheck, UpdateWritesAStableGoldenFileThatThenMatches) {
    const std::string golden = TempPath("golden.json");
    std::remove(golden.c_str());
    const Process missing = RunKivsim({"check", BoardPath("raid-sata.json"), golden});
    EXPECT_EQ(missing.exit, 2);
    EXPECT_NE(missing.err.find("--update"), std::string::npos) << missing.err;

    const Process update = RunKivsim({"check", BoardPath("raid-sata.json"), golden, "--update"});
    ASSERT_EQ(update.exit, 0) << update.err;
    const std::string text = ReadFile(golden);
    const json j = json::parse(text);
    EXPECT_EQ(j["kivsim_check"], 1);
    EXPECT_TRUE(j["made_with"].contains("kivsim"));
    EXPECT_TRUE(j["made_with"].contains("driver"));
    for (const char* section : {"outcome", "post_codes", "messages", "protocols", "calls", "record",
                                "tokens_written", "s3", "flash", "registers", "strays"}) {
        EXPECT_TRUE(j.contains(section)) << section;
    }
    EXPECT_FALSE(j.contains("writes"));
    // One fact per line: no line holds more than one string or one
    // "key": "value" pair (at most four quotes, none escaped).
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(std::count(line.begin(), line.end(), '"'), 4) << line;
        EXPECT_EQ(line.find("\\\""), std::string::npos) << line;
    }
    EXPECT_EQ(text.find("time"), std::string::npos);
    EXPECT_EQ(text.find(" us"), std::string::npos);
    // SMN 0x3101000 (the AHCI block) before 0x10234400 (the identity
    // block), though "0x1" sorts before "0x3" as text.
    const size_t ahci = text.find("\"smn 0:0x3101000\"");
    const size_t identity = text.find("\"smn 0:0x10234400\"");
    ASSERT_NE(ahci, std::string::npos);
    ASSERT_NE(identity, std::string::npos);
    EXPECT_LT(ahci, identity);

    const Process again = RunKivsim({"check", BoardPath("raid-sata.json"), golden});
    EXPECT_EQ(again.exit, 0) << again.out << again.err;
    std::remove(golden.c_str());
}

// Asked for, the write sequence is part of the golden file: the same
// writes in another order are a difference.
TEST(KivsimCheck, TheWriteSequenceIsComparedWhenTheGoldenFileHoldsIt) {
    const std::string golden = TempPath("writes.json");
    ASSERT_EQ(RunKivsim({"check", BoardPath("default.json"), golden, "--update", "--writes"}).exit,
              0);
    json j = json::parse(ReadFile(golden));
    ASSERT_TRUE(j.contains("writes"));
    ASSERT_GT(j["writes"].size(), 10u);
    EXPECT_EQ(RunKivsim({"check", BoardPath("default.json"), golden}).exit, 0);
    std::swap(j["writes"][3], j["writes"][4]);
    WriteFile(golden, j.dump(2));
    const Process p = RunKivsim({"check", BoardPath("default.json"), golden});
    EXPECT_EQ(p.exit, 1);
    EXPECT_NE(p.out.find("writes\n"), std::string::npos) << p.out;
    std::remove(golden.c_str());
}

// One S3 fact changed in a copy of a golden file: the last boot-script
// entry's value (its last hexadecimal number) made one more. The check
// names the entry under its section, as expected and as now, and exits 1.
TEST(KivsimCheck, AChangedS3EntryIsADifference) {
    json j = json::parse(ReadFile(Golden("default")));
    ASSERT_TRUE(j["s3"].is_array());
    ASSERT_FALSE(j["s3"].empty());
    const std::string entry = j["s3"].back().get<std::string>();
    const size_t at = entry.rfind("0x");
    ASSERT_NE(at, std::string::npos) << entry;
    const std::string digits = entry.substr(at + 2);
    const std::string changed =
        entry.substr(0, at) +
        fmt::format("0x{:0{}X}", std::stoull(digits, nullptr, 16) + 1, digits.size());
    ASSERT_NE(changed, entry);
    j["s3"].back() = changed;
    const std::string golden = TempPath("s3.json");
    WriteFile(golden, j.dump(2));

    const Process p = RunKivsim({"check", BoardPath("default.json"), golden});
    EXPECT_EQ(p.exit, 1) << p.out << p.err;
    EXPECT_NE(p.out.find("s3\n"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find(changed), std::string::npos) << p.out;
    EXPECT_NE(p.out.find(entry), std::string::npos) << p.out;

    const Process pj = RunKivsim({"check", BoardPath("default.json"), golden, "--json"});
    EXPECT_EQ(pj.exit, 1);
    std::set<std::pair<std::string, std::string>> sides;
    const json d = json::parse(pj.out);
    for (const json& c : d["differences"]) {
        EXPECT_EQ(c["section"], "s3") << c.dump();
        if (c["expected"].is_string()) sides.insert({"expected", c["expected"]});
        if (c["now"].is_string()) sides.insert({"now", c["now"]});
    }
    EXPECT_EQ(sides, (std::set<std::pair<std::string, std::string>>{{"expected", changed},
                                                                    {"now", entry}}));
    std::remove(golden.c_str());
}

TEST(KivsimCheck, RefusesWhatItCannotUse) {
    const std::string board = TempPath("board.json");
    WriteFile(board, "{}");
    // --update must not write over the board file.
    EXPECT_EQ(RunKivsim({"check", board, board, "--update"}).exit, 2);
    EXPECT_EQ(ReadFile(board), "{}");

    const std::string golden = TempPath("bad-golden.json");
    for (const char* text :
         {"[]", "{\"kivsim_check\": 99}", "not json", "{\"kivsim_check\": 1, \"outcome\": {}}"}) {
        WriteFile(golden, text);
        const Process p = RunKivsim({"check", board, golden});
        EXPECT_EQ(p.exit, 2) << text;
        EXPECT_NE(p.err.find(golden), std::string::npos) << p.err;
    }
    EXPECT_EQ(RunKivsim({"check", board, golden, "--writes"}).exit, 2);
    std::remove(board.c_str());
    std::remove(golden.c_str());
}

// --- calls ------------------------------------------------------------------

// boards/usb-calls.json on the default board's processor (package type 0:
// one USB controller on bus 0, the maps taken whole):
//  1. second map 0x1 alone: port 0 without ports 1 to 3 is refused;
//  2. first map 0xE, second map 0xF: 0 | 0xE << 16 | 0xF = 0x000E000F, and
//     bits 17 to 19 and 1 to 3 are all set, so port 0 may go;
//  3. port 1, pin 3: 3 into bits 7:4 (0x30), then into bits 23:20;
//  4. block 3: the fourth value of the default board's MMIO-base HOB;
//  5. block 8: past the eight blocks.
TEST(KivsimCalls, EachCallShowsItsStatusResultAndWrites) {
    const Process p = RunKivsim({"report", BoardPath("usb-calls.json"), "--json"});
    ASSERT_EQ(p.exit, 0) << p.err;
    const json calls = json::parse(p.out)["calls"];
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0]["status"], "0x8000000000000003");
    EXPECT_TRUE(calls[0]["writes"].empty());
    EXPECT_EQ(calls[1]["status"], "0x0");
    ASSERT_EQ(calls[1]["writes"].size(), 1u);
    EXPECT_EQ(calls[1]["writes"][0]["space"], "smn");
    EXPECT_EQ(calls[1]["writes"][0]["address"], "0:0x16D80128");
    EXPECT_EQ(calls[1]["writes"][0]["old"], "0x00000000");
    EXPECT_EQ(calls[1]["writes"][0]["new"], "0x000E000F");
    EXPECT_EQ(calls[2]["status"], "0x0");
    ASSERT_EQ(calls[2]["writes"].size(), 2u);
    EXPECT_EQ(calls[2]["writes"][0]["address"], "0:0x16D80120");
    EXPECT_EQ(calls[2]["writes"][0]["new"], "0x00000030");
    EXPECT_EQ(calls[2]["writes"][1]["new"], "0x00300030");
    EXPECT_EQ(calls[3]["status"], "0x0");
    EXPECT_EQ(calls[3]["base"], "0xFEDD5800");
    EXPECT_EQ(calls[4]["status"], "0x8000000000000002");
    EXPECT_EQ(calls[4]["base"], "0x0");

    const Process text = RunKivsim({"report", BoardPath("usb-calls.json"), "--only", "calls"});
    EXPECT_NE(text.out.find("UsbPortDisable (socket 0, first_map 0xe, second_map 0xf)"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("USB port disable"), std::string::npos) << text.out;
}

TEST(KivsimCalls, CallsThatCannotBeMadeSaySo) {
    const std::string board = TempPath("calls.json");
    // After a reset at ReadyToBoot nobody calls; without the MMIO-base
    // protocol GetMmioBase cannot be called.
    WriteFile(board, R"({"tokens": {"318": 1},
        "calls": [{"call": "GetMmioBase", "block": 0}]})");
    json calls = json::parse(RunKivsim({"report", board, "--json"}).out)["calls"];
    EXPECT_FALSE(calls[0]["made"].get<bool>());
    EXPECT_NE(calls[0]["why"].get<std::string>().find("ended"), std::string::npos);

    WriteFile(board, R"({"faults": {"fail_install": "AE8FA023-A0B6-4EBC-A3C7-3DF3A6A894E9"},
        "calls": [{"call": "GetMmioBase", "block": 0},
                  {"call": "UsbOverCurrentMap", "socket": 0, "port": 0, "pin": 0}]})");
    calls = json::parse(RunKivsim({"report", board, "--json"}).out)["calls"];
    EXPECT_FALSE(calls[0]["made"].get<bool>());
    EXPECT_EQ(calls[0]["why"], "KivMmioBaseProtocol is not installed");
    EXPECT_TRUE(calls[1]["made"].get<bool>());
    std::remove(board.c_str());
}

TEST(KivsimCalls, TheReaderRefusesACallItCannotMake) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"calls": [{"call": "Reboot"}]})", "calls.0.call: expected one of UsbPortDisable"},
        {R"({"calls": [{"block": 1}]})", "calls.0: a call needs its service (call)"},
        {R"({"calls": [{"call": "GetMmioBase", "block": 1, "pin": 2}]})",
         "calls.0.pin: is no argument of GetMmioBase"},
        {R"({"calls": [{"call": "UsbPortDisable", "socket": 0, "first_map": 1}]})",
         "calls.0: UsbPortDisable needs the argument second_map"},
        {R"({"calls": [{"call": "GetMmioBase", "block": 256}]})", "calls.0.block: 0x100 is out"},
        {R"({"calls": {"call": "GetMmioBase"}})", "calls: expected a list of calls"},
    };
    const std::string board = TempPath("bad-calls.json");
    for (const auto& c : cases) {
        WriteFile(board, c.text);
        const Process p = RunKivsim({"report", board});
        EXPECT_EQ(p.exit, 2) << c.text;
        EXPECT_NE(p.err.find(c.error), std::string::npos) << c.text << "\n" << p.err;
    }
    std::remove(board.c_str());
}

// --- tokens -----------------------------------------------------------------

json Tokens(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{"tokens", "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    const Process p = RunKivsim(args);
    EXPECT_EQ(p.exit, 0) << p.err;
    return json::parse(p.out);
}

const json& Row(const json& list, uint64_t token) {
    static const json kNone;
    for (const json& row : list) {
        if (row["token"] == token) return row;
    }
    ADD_FAILURE() << "token " << token << " is not listed";
    return kNone;
}

TEST(KivsimTokens, ListsEveryTokenOfTheDriversTokenTable) {
    const json list = Tokens();
    std::set<uint64_t> listed;
    for (const json& row : list)
        listed.insert(row["token"].get<uint64_t>());
    for (const kiv::TokenRow& row : kiv::kTokenTable)
        EXPECT_EQ(listed.count(row.token), 1u) << row.token;
    // The buffers behind the Ethernet flags, the chip name, Oskel's port
    // switch, and the HOB word the build writes back.
    for (uint64_t t : {362, 363, 364, 365, 1, 144, 740})
        EXPECT_EQ(listed.count(t), 1u) << t;
}

// Token 316: GetBool into HpetEnable at offset 711, image default 1; the
// three chips copy Setup byte 206 into it with SetBool unless it is 255;
// the ACPI task reads it. Token 215: Get8 into the 32-bit SataClass at 244,
// default 2, Oskel's Setup byte 97 written even when 255. Token 323's bits
// 11 and 12 come from Setup bytes 130 and 131 for Oskel and Mirrane only.
TEST(KivsimTokens, RowsCarryWhatTheDriversTablesSay) {
    const json list = Tokens();
    const json& hpet = Row(list, 316);
    EXPECT_EQ(hpet["type"], "bool");
    EXPECT_EQ(hpet["read"], "GetBool");
    EXPECT_EQ(hpet["write"], "SetBool");
    EXPECT_EQ(hpet["default"], "0x1");
    EXPECT_EQ(hpet["field"], "HpetEnable");
    EXPECT_EQ(hpet["offset"], 711);
    ASSERT_EQ(hpet["setup"].size(), 3u);
    for (const json& s : hpet["setup"]) {
        EXPECT_EQ(s["byte"], 206);
        EXPECT_EQ(s["condition"], "unless the byte is 255");
    }
    EXPECT_EQ(hpet["tasks"], json::array({"env/acpi"}));

    const json& sata = Row(list, 215);
    EXPECT_EQ(sata["type"], "u8");
    EXPECT_EQ(sata["default"], "0x2");
    EXPECT_EQ(sata["field"], "SataClass");
    EXPECT_EQ(sata["offset"], 244);
    EXPECT_EQ(sata["width"], 4);
    ASSERT_EQ(sata["setup"].size(), 1u);
    EXPECT_EQ(sata["setup"][0]["chip"], "Oskel");
    EXPECT_EQ(sata["setup"][0]["byte"], 97);
    EXPECT_NE(sata["setup"][0]["condition"].get<std::string>().find("255 included"),
              std::string::npos);
    EXPECT_NE(std::find(sata["tasks"].begin(), sata["tasks"].end(), "env/sata"),
              sata["tasks"].end());

    std::set<std::string> bit11;
    for (const json& s : Row(list, 323)["setup"]) {
        if (s["byte"] == 130) {
            EXPECT_EQ(s["write"], "Set32 bit 11");
            bit11.insert(s["chip"].get<std::string>());
        }
    }
    EXPECT_EQ(bit11, (std::set<std::string>{"Oskel", "Mirrane"}));

    const json& oskel_keep = Row(list, 299)["setup"][0];
    EXPECT_EQ(oskel_keep["chip"], "Oskel");
    EXPECT_NE(oskel_keep["condition"].get<std::string>().find("token 144 reads 1"),
              std::string::npos);

    // Written, never read: token 222 for other drivers, 740 from the HOB.
    EXPECT_TRUE(Row(list, 222)["read"].is_null());
    EXPECT_EQ(Row(list, 222)["write"], "Set8");
    EXPECT_TRUE(Row(list, 740)["read"].is_null());
    EXPECT_EQ(Row(list, 740)["write"], "Set64");
}

TEST(KivsimTokens, ABoardsValuesAreMarkedWhereTheyDifferFromTheDefault) {
    const std::string board = TempPath("tokens.json");
    WriteFile(board, R"({"tokens": {"215": 1, "305": 1}})");
    const json list = Tokens({board});
    EXPECT_EQ(Row(list, 215)["board"], "0x1");
    EXPECT_TRUE(Row(list, 215)["differs"].get<bool>());
    EXPECT_EQ(Row(list, 305)["board"], "0x1");
    EXPECT_FALSE(Row(list, 305)["differs"].get<bool>());
    const Process text = RunKivsim({"tokens", board});
    EXPECT_NE(text.out.find("0x1         *"), std::string::npos) << text.out;
    std::remove(board.c_str());
}

// Fields whose effect no boot of the default board shows still name the
// tasks that read them, as their source does: 319 the ACPI task's register
// table, 229 and 230 the eSPI task's peripheral bits, 360 and 361 the
// Ethernet task's settings of ports 2 and 3, 138 the SATA task's RAID
// identity.
TEST(KivsimTokens, FieldsNameTheTasksThatReadThemWhereNoBootShowsThem) {
    const json list = Tokens();
    const std::vector<std::pair<uint64_t, std::string>> cases = {
        {319, "env/acpi"}, {229, "env/espi"}, {230, "env/espi"},
        {360, "env/xgbe"}, {361, "env/xgbe"}, {138, "env/sata"}};
    for (const auto& [token, task] : cases) {
        const json& row = Row(list, token);
        EXPECT_NE(std::find(row["tasks"].begin(), row["tasks"].end(), task), row["tasks"].end())
            << token << ": " << row["tasks"].dump();
        EXPECT_EQ(row["tasks_from"], "driver") << token;
    }
}

// Token 316's HpetEnable is overwritten by the setup bridge from Setup byte
// 206 on the default board, so no value of the token changes a register, a
// record byte or the outcome there: the ACPI task is still named, and the
// field says it has no effect.
TEST(KivsimTokens, AFieldWithoutEffectOnTheBoardSaysSo) {
    const json list = Tokens();
    const json& hpet = Row(list, 316);
    EXPECT_EQ(hpet["tasks"], json::array({"env/acpi"}));
    EXPECT_EQ(hpet["tasks_seen"], json::array());
    EXPECT_EQ(hpet["effect"], false);
    // SataClass changes the SATA task's writes: the boots show it.
    const json& sata = Row(list, 215);
    EXPECT_EQ(sata["effect"], true);
    EXPECT_NE(std::find(sata["tasks_seen"].begin(), sata["tasks_seen"].end(), "env/sata"),
              sata["tasks_seen"].end());

    const Process text = RunKivsim({"tokens"});
    EXPECT_NE(text.out.find("HpetEnable (offset 711)  <- env/acpi (no effect on this board)\n"),
              std::string::npos)
        << text.out;
}

// --- explain ----------------------------------------------------------------

json Explain(const std::vector<std::string>& inputs, const std::string& board = "") {
    std::vector<std::string> args{"explain", "--json", "--jobs", "2"};
    if (!board.empty()) args.push_back(board);
    for (const std::string& i : inputs) {
        args.push_back("--input");
        args.push_back(i);
    }
    const Process p = RunKivsim(args);
    EXPECT_EQ(p.exit, 0) << p.err;
    json out = json::array();
    std::istringstream lines(p.out);
    for (std::string line; std::getline(lines, line);)
        out.push_back(json::parse(line));
    return out;
}

uint64_t Value(const json& v) {
    return std::stoull(v.get<std::string>(), nullptr, 16);
}

// The register changes of one alternative, by key.
std::map<std::string, json> RegisterChanges(const json& alternative) {
    std::map<std::string, json> out;
    for (const json& c : alternative["changes"]) {
        if (c["section"] == "registers") out[c["key"].get<std::string>()] = c;
    }
    return out;
}

// Token 317 (HpetBit29Clear) at 0: with the HPET on, the ACPI task's
// read-modify-write of 0xFED80300 (and-mask 0xDFFFFFFF) ors in 0x20000000
// instead of 0: bit 29 alone changes, in that one register.
TEST(KivsimExplain, HpetBit29ClearReachesBit29Of0xFED80300) {
    const json r = Explain({"token:317"})[0];
    EXPECT_EQ(r["input"], "token:317");
    EXPECT_EQ(r["board_value"], "0x1");
    ASSERT_EQ(r["alternatives"].size(), 1u);
    const auto changes = RegisterChanges(r["alternatives"][0]);
    ASSERT_EQ(changes.size(), 1u);
    const json& c = changes.at("mem32 0xFED80300");
    EXPECT_EQ(Value(c["now"]), Value(c["board"]) | 0x20000000);
    EXPECT_EQ(Value(c["board"]) & 0x20000000, 0u);
    EXPECT_FALSE(r["alternatives"][0]["outcome_changes"].get<bool>());
}

// Token 321 (AcpiReg3EDBit1) at 1: 0xFED803ED and-mask 0xFD, or 0x02.
// Token 327 (AcpiReg1000Bits0And2) at 1: the late ACPI task ors 0x05 into
// 0xFED81000, which it does not touch otherwise.
TEST(KivsimExplain, AcpiBitsReachTheirRegisters) {
    const json results = Explain({"token:321", "token:327"});
    ASSERT_EQ(results.size(), 2u);
    auto c321 = RegisterChanges(results[0]["alternatives"][0]);
    ASSERT_EQ(c321.size(), 1u);
    EXPECT_EQ(Value(c321.at("mem8 0xFED803ED")["now"]),
              Value(c321.at("mem8 0xFED803ED")["board"]) | 0x02);
    auto c327 = RegisterChanges(results[1]["alternatives"][0]);
    ASSERT_EQ(c327.size(), 1u);
    EXPECT_TRUE(c327.at("mem8 0xFED81000")["board"].is_null());
    EXPECT_EQ(Value(c327.at("mem8 0xFED81000")["now"]) & 0x05, 0x05u);
}

// Token 305 (Bridge54Enable) at 0: the bridge task clears bits 24 and 4 of
// bridge register 0xC0000054 and bits 25:24 of 0xC0010054 that it sets
// when the field is on; nothing else changes, whatever the value, and every
// non-zero value acts as on.
TEST(KivsimExplain, Bridge54EnableReachesTheTwoBridgeRegisters) {
    const json r = Explain({"token:305"})[0];
    ASSERT_EQ(r["alternatives"].size(), 255u);
    std::set<std::string> reached;
    for (const json& k : r["reaches"]["registers"])
        reached.insert(k["key"].get<std::string>());
    EXPECT_EQ(reached, (std::set<std::string>{"bridge 0xC0000054", "bridge 0xC0010054"}));
    const json& off = r["alternatives"][0];
    EXPECT_EQ(off["value"], "0x00");
    const auto changes = RegisterChanges(off);
    const uint64_t was54 = Value(changes.at("bridge 0xC0000054")["board"]);
    const uint64_t now54 = Value(changes.at("bridge 0xC0000054")["now"]);
    EXPECT_EQ(was54 & 0x01000010, 0x01000010u);
    EXPECT_EQ(now54 & 0x01000010, 0u);
    EXPECT_EQ(Value(changes.at("bridge 0xC0010054")["board"]) & 0x03000000, 0x03000000u);
    EXPECT_EQ(Value(changes.at("bridge 0xC0010054")["now"]) & 0x03000000, 0u);
    for (size_t i = 1; i < r["alternatives"].size(); ++i)
        EXPECT_TRUE(r["alternatives"][i]["changes"].empty()) << r["alternatives"][i]["value"];
}

// Setup byte 206 at 0 on the Mirrane default board: the bridge writes 0 into
// token 316, the build reads it into HpetEnable, and the ACPI task hides
// the HPET table ("TEPH") instead of writing 0xFED80300. Token 316 itself
// has no effect there: the bridge writes it before the build reads it.
TEST(KivsimExplain, TheSetupByteOfTheHpetReachesItsTokenFieldAndRegisters) {
    const json results = Explain({"setup:206", "token:316"});
    const json& zero = results[0]["alternatives"][0];
    ASSERT_EQ(zero["value"], "0x00");
    bool field = false, token = false, table = false;
    for (const json& c : zero["changes"]) {
        field |= c["section"] == "record" && c["key"] == "HpetEnable" && c["now"] == "0x0";
        token |= c["section"] == "tokens_written" && c["key"] == "316" && c["now"] == "0x0";
        table |= c["section"] == "registers" && c["now"] == "0x48504554";
    }
    EXPECT_TRUE(field && token && table) << zero.dump(1);
    EXPECT_TRUE(RegisterChanges(zero).at("mem32 0xFED80300")["now"].is_null());
    EXPECT_TRUE(results[1]["alternatives"][0]["changes"].empty());
    EXPECT_NE(results[1]["note"].get<std::string>().find("writes this token before"),
              std::string::npos);
}

// Reset-data HOB byte 29 is SataEnable: at 0 neither SATA task programs the
// controller, so the SATA control register (SMN 0x3101800) is no longer
// written; the boot still returns.
TEST(KivsimExplain, TheHobByteOfSataEnableTurnsTheSataTasksOff) {
    const json r = Explain({"hob:29"})[0];
    EXPECT_EQ(r["feeds"], "SataEnable");
    const json& zero = r["alternatives"][0];
    ASSERT_EQ(zero["value"], "0x00");
    EXPECT_FALSE(zero["outcome_changes"].get<bool>());
    EXPECT_TRUE(RegisterChanges(zero).at("smn 0:0x3101800")["now"].is_null());
}

// Shards are consecutive runs of the inputs: their outputs in order, each
// without its first line (the manifest), are the whole, as is their merge;
// the number of processes changes nothing.
TEST(KivsimExplain, ShardsConcatenateIntoTheWholeAndJobsChangeNothing) {
    std::vector<std::string> args{"explain", "--jobs", "1"};
    for (const char* i : {"token:309", "token:316", "token:317", "token:323", "token:141",
                          "token:137", "token:358", "token:359"}) {
        args.push_back("--input");
        args.push_back(i);
    }
    std::vector<std::string> json_args = args;
    json_args.push_back("--json");
    const Process whole = RunKivsim(json_args);
    ASSERT_EQ(whole.exit, 0) << whole.err;
    std::string joined;
    std::vector<std::string> merge{"explain", "--merge"};
    for (const char* shard : {"1/3", "2/3", "3/3"}) {
        std::vector<std::string> a = args;
        a.push_back("--shard");
        a.push_back(shard);
        const Process p = RunKivsim(a);
        ASSERT_EQ(p.exit, 0) << p.err;
        joined += p.out.substr(p.out.find('\n') + 1);
        merge.push_back(TempPath(std::string("shard") + shard[0]));
        WriteFile(merge.back(), p.out);
    }
    EXPECT_EQ(joined, whole.out);
    EXPECT_EQ(RunKivsim(merge).out, whole.out);
    std::vector<std::string> parallel = json_args;
    parallel[2] = "4";
    EXPECT_EQ(RunKivsim(parallel).out, whole.out);
}

// Each boot sets one alternative in the board as it is and takes it out
// again: on a board without the Setup variable and the reset-data HOB,
// which a Setup or HOB alternative brings in, the inputs explained after
// them boot the board without either, as when explained alone.
TEST(KivsimExplain, AnAlternativeLeavesNothingBehindForTheInputsAfterIt) {
    const std::string board = TempPath("bare.json");
    WriteFile(board, R"({"setup": null, "hobs": {"reset_data": null}})");
    std::vector<std::string> together{"explain", "--json", "--jobs", "1", board};
    for (const char* i : {"setup:206", "hob:29", "token:317"}) {
        together.push_back("--input");
        together.push_back(i);
    }
    const Process all = RunKivsim(together);
    ASSERT_EQ(all.exit, 0) << all.err;
    std::istringstream lines(all.out);
    for (const char* i : {"setup:206", "hob:29", "token:317"}) {
        SCOPED_TRACE(i);
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        const Process alone = RunKivsim({"explain", "--json", "--jobs", "1", board, "--input", i});
        ASSERT_EQ(alone.exit, 0) << alone.err;
        EXPECT_EQ(line + "\n", alone.out);
    }
}

TEST(KivsimExplain, RefusesInputsAndShardsThatAreNone) {
    EXPECT_EQ(RunKivsim({"explain", "--input", "token:99999"}).exit, 2);
    EXPECT_EQ(RunKivsim({"explain", "--input", "hob:30"}).exit, 2);
    EXPECT_EQ(RunKivsim({"explain", "--input", "setup:0"}).exit, 2);
    EXPECT_EQ(RunKivsim({"explain", "--input", "bogus"}).exit, 2);
    for (const char* shard : {"0/2", "3/2", "1", "a/b", "1/0", "-1/2"})
        EXPECT_EQ(RunKivsim({"explain", "--shard", shard}).exit, 2) << shard;
}

}  // namespace
