/*
 * Runs the setup bridge on a simulated platform and checks the tokens it writes, the S3 script
 * entries it records and the status it returns. A test puts a chip name in token 1 and option
 * bytes in the Setup variable, runs the bridge, then reads the logs of the simulated token
 * database and S3 recorder; the inputs must be in place before the run. Loops over several cases
 * build a new platform for each, so the logs do not mix, while the other bridge tests use the
 * fixture's own. The last test boots the whole driver to see an option arrive in its
 * configuration.
 */
#include "setup/setup_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "kiv/data_block.h"
#include "kiv/guids.h"
#include "kiv/init_protocol.h"
#include "support/boot_fixture.h"

namespace kivtest {
namespace {

namespace efi = kiv::efi;

std::vector<uint8_t> Utf16(const std::u16string& s) {
    // The buffer has room for one more character and starts as zeros, so the text ends in a 16-bit
    // zero: Oskel takes 12 bytes, and an empty name still takes 2.
    std::vector<uint8_t> out((s.size() + 1) * 2, 0);
    std::memcpy(out.data(), s.data(), s.size() * 2);
    return out;
}

// The order of writing is part of what is tested. Token 323 is missing from all three lists
// because it is written last for each chip, and the test appends it.
const std::vector<uint64_t> kOskelOrder = {316, 317, 270, 223, 320, 215, 257, 258, 282, 283, 284,
                                           285, 286, 287, 288, 289, 290, 291, 292, 293, 391, 393,
                                           297, 298, 299, 300, 301, 302, 305, 394, 395, 222, 327};
// Tokens 333 to 344 and 370 to 375 appear for this chip alone, and 215 is absent.
const std::vector<uint64_t> kMirraneOrder = {282, 283, 284, 285, 286, 287, 288, 289, 290, 291,
                                             292, 293, 297, 298, 333, 334, 335, 336, 337, 338,
                                             299, 300, 339, 340, 341, 342, 343, 344, 301, 302,
                                             370, 371, 372, 373, 374, 375, 316, 317, 270, 327};
// A subset of the Oskel tokens in another order. The run from 282 to 293 skips 289, which is easy
// to fill in by mistake.
const std::vector<uint64_t> kCorvaleOrder = {282, 283, 284, 285, 286, 287, 288, 290, 291, 292, 293,
                                             258, 297, 298, 299, 300, 301, 302, 316, 317, 270};

// Runs the bridge on a platform of its own, with the globals its entry sets.
efi::Status RunBridge(sim::SimPlatform& p) {
    // Starts as a non-zero value, so a stage that ends before the assignment is not taken for
    // success.
    efi::Status status = 1;
    sim::BootResult r;
    sim::RunStage(p, r, "setup", [&] {
        // The reset comes first, so the globals set next all belong to p and nothing is left from
        // a platform used earlier in the same loop.
        sim::ResetDriverGlobals();
        kiv::FirmwareGlobalsSet(p.image_handle, p.firmware.SystemTable());
        kiv::gS3SaveState = p.s3.Protocol();
        status = kiv::KivSetupBridgeInit(nullptr, p.firmware.SystemTable());
    });
    return status;
}

// Holds the Setup bytes and runs the bridge on the fixture's platform. The 439 bytes are the
// largest size these tests expect to be accepted, and each starts as 2, which differs from 255,
// the mark for an option not chosen.
class SetupBridgeTest : public BootTest {
  protected:
    SetupBridgeTest() : setup(439, 0x02) { AttachDriverGlobals(); }
    void Chip(const std::u16string& name) { sim.pcd.SetBuffer(1, Utf16(name)); }
    // Tests edit the setup bytes first and call this afterwards, so the variable is stored with
    // the edits in it.
    void Variable() { sim.firmware.SetVariable(u"Setup", efi::kSetupVariableGuid, 7, setup); }
    efi::Status Run() {
        efi::Status status = 1;
        Later([&] {
            status = kiv::KivSetupBridgeInit(sim.image_handle, sim.firmware.SystemTable());
        });
        return status;
    }
    // Tokens written, in order, leaving out token 323.
    std::vector<uint64_t> Written() const {
        std::vector<uint64_t> out;
        for (const auto& [token, value] : sim.pcd.Writes()) {
            if (token != 323) out.push_back(token);
        }
        return out;
    }
    // The token's present value, written by the bridge or not; 0xDEAD means that the token does
    // not exist and cannot be mistaken for an 8-bit value.
    uint64_t Token(uint64_t t) const {
        const sim::Token* token = sim.pcd.Find(t);
        return token ? token->value : 0xDEAD;
    }
    // Looks in the write log, not at the token, so a value that was there before the run gives
    // 0xDEAD here while Token returns it. If a token was written twice, the first value counts.
    uint64_t ValueWritten(uint64_t t) const {
        for (const auto& [token, value] : sim.pcd.Writes()) {
            if (token == t) return value;
        }
        return 0xDEAD;
    }
    std::vector<uint8_t> setup;
};

TEST_F(SetupBridgeTest, EachChipWritesItsTokensInItsOrder) {
    const struct {
        std::u16string chip;
        const std::vector<uint64_t>* order;
    } cases[] = {
        {u"Oskel", &kOskelOrder}, {u"Mirrane", &kMirraneOrder}, {u"Corvale", &kCorvaleOrder}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chip.begin(), c.chip.end()));
        sim::SimPlatform fresh;
        fresh.pcd.SetBuffer(1, Utf16(c.chip));
        fresh.firmware.SetVariable(u"Setup", efi::kSetupVariableGuid, 7, setup);
        EXPECT_EQ(RunBridge(fresh), efi::kSuccess);
        std::vector<uint64_t> written;
        for (const auto& [token, value] : fresh.pcd.Writes())
            written.push_back(token);
        // The whole lists are compared, so a missing, extra, repeated or misplaced write fails,
        // and 323 must be the very last.
        std::vector<uint64_t> expected = *c.order;
        expected.push_back(323);
        EXPECT_EQ(written, expected);
    }
}

// Each token is written with the setter of its kind: SetBool for the
// boolean tokens, Set8 for the 8-bit ones, Set32 for the peripheral word.
TEST_F(SetupBridgeTest, EachTokenIsWrittenWithTheSetterOfItsKind) {
    // The expected kinds for all chips together; a token outside this set, other than 323, is
    // expected to be 8-bit.
    const std::set<uint64_t> boolean = {257, 270, 316, 317, 320, 327, 391, 393, 394, 395};
    for (const std::u16string chip : {u"Oskel", u"Mirrane", u"Corvale"}) {
        SCOPED_TRACE(std::string(chip.begin(), chip.end()));
        sim::SimPlatform fresh;
        fresh.pcd.SetBuffer(1, Utf16(chip));
        fresh.firmware.SetVariable(u"Setup", efi::kSetupVariableGuid, 7, setup);
        EXPECT_EQ(RunBridge(fresh), efi::kSuccess);
        size_t setters = 0;
        std::set<uint64_t> seen;
        for (const sim::ServiceCall& call : fresh.machine.ServiceCalls()) {
            // The log holds other service calls as well, so just the setters are kept by the start
            // of their name.
            if (call.name.rfind("PcdSet", 0) != 0) continue;
            ++setters;
            uint64_t token = 0;
            ASSERT_EQ(std::sscanf(call.arguments.c_str(), "token %lu <-", &token), 1)
                << call.arguments;
            seen.insert(token);
            const char* expected = token == 323           ? "PcdSet32"
                                   : boolean.count(token) ? "PcdSetBool"
                                                          : "PcdSet8";
            EXPECT_EQ(call.name, expected) << "token " << token;
        }
        // As many setter calls as logged writes: a write that went round the setters, or a setter
        // call that stored nothing, would upset the balance.
        EXPECT_EQ(setters, fresh.pcd.Writes().size());
        // Keeps the test from passing on an empty log, where the loop above would have nothing to
        // check.
        for (uint64_t token : {270, 316, 317})  // written by every chip
            EXPECT_EQ(seen.count(token), 1u) << token;
    }
}

TEST_F(SetupBridgeTest, OskelKeepsAnUnchosenTokenButAlwaysWrites215) {
    Chip(u"Oskel");
    // The token gets a value before the run, so that keeping it can be told from writing it.
    sim.pcd.Set(316, sim::TokenType::Bool, 1);
    // Byte 206 feeds token 316 and byte 97 feeds token 215. Both are marked unchosen: 316 keeps
    // its 1, while 215 is written with the 255 itself.
    setup[206] = 255;
    setup[97] = 255;
    setup[207] = 7;  // a boolean token gets the byte unchanged
    Variable();
    EXPECT_EQ(Run(), efi::kSuccess);
    EXPECT_EQ(Token(316), 1u);
    const std::vector<uint64_t> written = Written();
    // Looks for the write rather than the value, since writing a 1 over the 1 would leave the
    // token looking kept.
    EXPECT_EQ(std::count(written.begin(), written.end(), 316u), 0);
    EXPECT_EQ(ValueWritten(215), 255u);
    EXPECT_EQ(ValueWritten(317), 7u);
}

TEST_F(SetupBridgeTest, OskelToken144ForcesKeepPortsOne) {
    Chip(u"Oskel");
    sim.pcd.Set(144, sim::TokenType::U8, 1);
    // Bytes 134 and 135 feed tokens 299 and 300. Both are unchosen and would leave their tokens
    // alone, so the ones expected below can come only from token 144.
    setup[134] = 255;
    setup[135] = 255;
    Variable();
    Run();
    EXPECT_EQ(ValueWritten(299), 1u);
    EXPECT_EQ(ValueWritten(300), 1u);
}

TEST_F(SetupBridgeTest, OskelWithoutToken144FollowsTheRule) {
    Chip(u"Oskel");
    // One unchosen byte and one chosen show both halves of the rule: 299 is not written, and 300
    // gets the 9.
    setup[134] = 255;
    setup[135] = 9;
    Variable();
    Run();
    EXPECT_EQ(ValueWritten(299), 0xDEADu);
    EXPECT_EQ(ValueWritten(300), 9u);
}

TEST_F(SetupBridgeTest, CorvaleChangesOnlyItsTokens) {
    Chip(u"Corvale");
    // The setup bytes are all 2, so any token in this range that the bridge writes stops being
    // 0x5A.
    for (uint64_t t = 200; t < 400; ++t)
        sim.pcd.Set(t, sim::TokenType::U8, 0x5A);
    Variable();
    Run();
    for (uint64_t t = 200; t < 400; ++t) {
        const bool corvale =
            std::find(kCorvaleOrder.begin(), kCorvaleOrder.end(), t) != kCorvaleOrder.end();
        // Token 323 is written as well but is not in the chip's list, so the comparison would fail
        // on it; it has its own check after the loop.
        if (t == 323) continue;
        // Works both ways: a listed token must have changed, and one outside the list must not.
        EXPECT_EQ(Token(t) != 0x5A, corvale) << t;
    }
    // Bits 11 and 12 of token 323 stay 0: Corvale has no options for them.
    EXPECT_EQ(Token(323) & (1u << 11 | 1u << 12), 0u);
}

TEST_F(SetupBridgeTest, PeripheralWordPacking) {
    // Bytes 126 and 127 set bits 5 and 6, and byte 125 sets bit 13, the difference between 0x19E0
    // and 0x39E0. Only the lowest bit of a byte counts: in the third row 2 adds nothing and 3
    // gives 0x40. In the fourth, 255 in byte 126 sets bit 5 instead of meaning unchosen.
    const struct {
        std::vector<uint8_t> bytes;  // Setup bytes 125 to 131
        uint64_t word;
    } cases[] = {{{0, 1, 1, 1, 1, 1, 1}, 0x19E0},
                 {{1, 1, 1, 1, 1, 1, 1}, 0x39E0},
                 {{0, 2, 3, 0, 0, 0, 0}, 0x40},
                 {{0, 255, 0, 0, 0, 0, 0}, 0x20}};
    for (const auto& c : cases) {
        sim::SimPlatform fresh;
        fresh.pcd.SetBuffer(1, Utf16(u"Mirrane"));
        // The setup bytes carry over from case to case, but each case replaces all seven that it
        // tests.
        std::copy(c.bytes.begin(), c.bytes.end(), setup.begin() + 125);
        fresh.firmware.SetVariable(u"Setup", efi::kSetupVariableGuid, 7, setup);
        RunBridge(fresh);
        EXPECT_EQ(fresh.pcd.Find(323)->value, c.word);
    }
}

// Byte 125 decides for the whole word: at 255 nothing is written to token 323, although bytes 126
// to 131 still hold chosen values.
TEST_F(SetupBridgeTest, Byte125UnchosenKeepsToken323) {
    Chip(u"Mirrane");
    sim.pcd.Set(323, sim::TokenType::U32, 0x12345678);
    setup[125] = 255;
    Variable();
    EXPECT_EQ(Run(), efi::kSuccess);
    EXPECT_EQ(Token(323), 0x12345678u);
}

TEST_F(SetupBridgeTest, MissingOrOversizedVariableIsNotReadyAndWritesNothing) {
    Chip(u"Mirrane");
    efi::Status status = 0;
    // The handler is called directly because the bridge returns the status of the handler that
    // runs last and would hide this one's.
    Later([&] { status = kiv::MirraneSetupApply(); });
    EXPECT_EQ(status, efi::kNotReady);
    // The constructor returns the last handler's (Corvale's) status.
    EXPECT_EQ(Run(), efi::kSuccess);
    // One byte more than the 439 that are accepted; the variable must be refused as a whole, not
    // cut short.
    setup.resize(440, 1);
    Variable();
    Later([&] { status = kiv::MirraneSetupApply(); });
    EXPECT_EQ(status, efi::kNotReady);
    EXPECT_TRUE(sim.pcd.Writes().empty());
    // With the name changed to Corvale the failing handler is the last one, so the bridge now
    // returns its status.
    Chip(u"Corvale");
    EXPECT_EQ(Run(), efi::kNotReady);
}

TEST_F(SetupBridgeTest, AShortVariableCountsMissingOptionsAsUnchosen) {
    Chip(u"Mirrane");
    setup.resize(151);  // reaches byte 150 (token 297) but not 151 (token 298)
    Variable();
    EXPECT_EQ(Run(), efi::kSuccess);
    // Byte 150 still holds the 2 from the fixture. Token 316 is fed by byte 206, which also lies
    // past the end, so it is left unwritten like 298.
    EXPECT_EQ(ValueWritten(297), 2u);
    EXPECT_EQ(ValueWritten(298), 0xDEADu);
    EXPECT_EQ(ValueWritten(316), 0xDEADu);
}

TEST_F(SetupBridgeTest, TheChipNameMustMatchExactly) {
    // One name too long, one in another case, one too short and one empty: together they rule out
    // a comparison by prefix or without regard to case.
    for (const char16_t* name : {u"OskelX", u"oskel", u"Oske", u""}) {
        sim::SimPlatform fresh;
        fresh.pcd.SetBuffer(1, Utf16(name));
        fresh.firmware.SetVariable(u"Setup", efi::kSetupVariableGuid, 7, setup);
        EXPECT_EQ(RunBridge(fresh), efi::kSuccess);
        EXPECT_TRUE(fresh.pcd.Writes().empty());
        // The fixed S3 entries do not depend on the chip, so they are recorded even when no name
        // matches and no token is written.
        EXPECT_EQ(fresh.s3.Entries().size(), 5u);
    }
}

TEST_F(SetupBridgeTest, NoChipTokenOrNoDatabaseWritesNothing) {
    // First a valid variable with no chip name in token 1, then the name with the token database
    // uninstalled. Both leave nothing to apply and still count as success.
    Variable();
    EXPECT_EQ(Run(), efi::kSuccess);
    EXPECT_TRUE(sim.pcd.Writes().empty());
    sim.pcd.Uninstall();
    Chip(u"Oskel");
    AttachDriverGlobals();
    EXPECT_EQ(Run(), efi::kSuccess);
    EXPECT_TRUE(sim.pcd.Writes().empty());
}

// --- S3 entries ------------------------------------------------------------------------

class S3Test : public SetupBridgeTest {
  protected:
    S3Test() {
        kiv::gS3SaveState = sim.s3.Protocol();
        auto& pci = sim.platform.pci;
        pci.AddFunction(0, 8, 1);
        pci.AddFunction(0, 7, 1);
        pci.AddFunction(0, 8, 2);
        // Register 0x18 of a PCI bridge holds its bus numbers. The three functions get buses 2, 3
        // and 4, so a recorded value shows which function it was read from.
        pci.ConfigWrite(0, 8, 1, 0x18, 4, 0x00020200);
        pci.ConfigWrite(0, 7, 1, 0x18, 4, 0x00030300);
        pci.ConfigWrite(0, 8, 2, 0x18, 4, 0x00040400);
    }
    static uint32_t Data32(const sim::S3Entry& e) {
        uint32_t v = 0;
        // Copies at most 4 bytes, so shorter data leaves the upper bytes of the result 0 and
        // nothing is read past its end.
        std::memcpy(&v, e.data.data(), std::min<size_t>(4, e.data.size()));
        return v;
    }
};

TEST_F(S3Test, FiveFixedEntriesForAChipWithoutRows) {
    for (const char16_t* name : {u"Oskel", u"Unknown"}) {
        sim::SimPlatform fresh;
        fresh.pcd.SetBuffer(1, Utf16(name));
        RunBridge(fresh);
        const auto& e = fresh.s3.Entries();
        ASSERT_EQ(e.size(), 5u);
        // Each entry keeps the register bits set in the mask and then ORs in the data. The second
        // clears bits 23 and 22 and sets bit 22; the third clears bit 31 of 0xFED80298 and the
        // fourth sets bit 28 of the same register.
        const struct {
            uint64_t address;
            uint32_t data, mask;
        } rmw[] = {{0xFED80288, 0x00000800, 0xFFFFFFFF},
                   {0xFED802B0, 0x00400000, 0xFF3FFFFF},
                   {0xFED80298, 0x00000000, 0x7FFFFFFF},
                   {0xFED80298, 0x10000000, 0xFFFFFFFF}};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(e[i].opcode, 3);
            EXPECT_EQ(e[i].width, 2u);
            EXPECT_EQ(e[i].address, rmw[i].address);
            EXPECT_EQ(Data32(e[i]), rmw[i].data);
            EXPECT_EQ(e[i].mask, rmw[i].mask);
        }
        // An I/O write of a single 8-bit unit to port 0xB2, recorded after the four memory
        // entries.
        EXPECT_EQ(e[4].opcode, 0);
        EXPECT_EQ(e[4].width, 0u);
        EXPECT_EQ(e[4].address, 0xB2u);
        EXPECT_EQ(e[4].count, 1u);
        EXPECT_EQ(e[4].data, (std::vector<uint8_t>{0xB3}));  // exactly one byte
    }
}

TEST_F(S3Test, MirraneRecordsFixedThenBootTimeBusNumbers) {
    Chip(u"Mirrane");
    Run();
    const auto& e = sim.s3.Entries();
    // The five fixed entries plus four of the chip's own: the same fixed value for both functions,
    // then the value each held during this boot. Replayed in order, the later write is the one
    // that stays.
    ASSERT_EQ(e.size(), 9u);
    // A boot-script PCI address: register in bits 7:0, function 15:8,
    // device 23:16, bus 31:24. 00:08.1 register 0x18 is 0x08 << 16 | 0x1 << 8
    // | 0x18 = 0x00080118, 00:07.1 register 0x18 is 0x00070118. The values
    // of entries 8 and 9 are those the fixture put at 00:08.1 and 00:07.1,
    // so the boot-time read went through the configuration window to the
    // right functions (0xF8000000 + 0x41018 and + 0x39018); the
    // boot-script address taken as a window offset would have read 00:10.0
    // and 00:0E.0 register 0x118, functions the fixture does not have (all
    // ones).
    const struct {
        uint64_t address;
        uint32_t value;
    } pci[] = {{0x00080118, 0x393900},
               {0x00070118, 0x393900},
               {0x00080118, 0x00020200},
               {0x00070118, 0x00030300}};
    for (size_t i = 0; i < 4; ++i) {
        const auto& entry = e[5 + i];
        EXPECT_EQ(entry.opcode, 4);
        EXPECT_EQ(entry.width, 2u);
        EXPECT_EQ(entry.count, 1u);
        EXPECT_EQ(entry.address, pci[i].address);
        EXPECT_EQ(Data32(entry), pci[i].value);
    }
}

TEST_F(S3Test, CorvaleRecordsSeven) {
    Chip(u"Corvale");
    Run();
    const auto& e = sim.s3.Entries();
    // Five fixed entries plus two for one function, again the fixed value before the one read
    // during this boot.
    ASSERT_EQ(e.size(), 7u);
    // 00:08.2 register 0x18 as a boot-script PCI address: 0x08 << 16 | 0x2 << 8 | 0x18.
    EXPECT_EQ(e[5].address, 0x00080218u);
    EXPECT_EQ(e[6].address, 0x00080218u);
    EXPECT_EQ(Data32(e[5]), 0x393900u);
    EXPECT_EQ(Data32(e[6]), 0x00040400u);
}

TEST_F(S3Test, NothingIsRecordedWithoutTheProtocol) {
    // Cleared here because the fixture's constructor has just set it; the bridge has to check for
    // null before it records.
    kiv::gS3SaveState = nullptr;
    Chip(u"Mirrane");
    Run();
    EXPECT_TRUE(sim.s3.Entries().empty());
}

TEST(SetupBoot, SetupChoicesReachTheConfigurationRecord) {
    sim::SimPlatform p;
    p.pcd.SetBuffer(1, Utf16(u"Mirrane"));
    // All options start as unchosen, so the one set below is the single choice that can reach the
    // driver's configuration.
    std::vector<uint8_t> setup(439, 255);
    setup[206] = 0;  // HPET off
    p.firmware.SetVariable(u"Setup", efi::kSetupVariableGuid, 7, setup);
    sim::Boot(p);
    kiv::KivInitProtocol* init = nullptr;
    // The driver publishes its protocol on its image handle, so the record is reached through the
    // installed interface, as a consumer would reach it.
    for (const auto& i : p.firmware.InstallationsOn(p.image_handle)) {
        if (efi::GuidEqual(i.protocol, efi::kKivInitProtocolGuid)) {
            init = static_cast<kiv::KivInitProtocol*>(i.interface);
        }
    }
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->dataBlock->HpetEnable, 0);
    const uint32_t hpet = p.platform.acpi_tables.tables.at(2);
    // The low byte comes first in memory, so 0x48504554 is stored as 54 45 50 48, which reads
    // TEPH. That is HPET backwards: the table is still there, but a search for the HPET signature
    // does not find it.
    EXPECT_EQ(p.machine.Peek(hpet, 4), 0x48504554u);  // "TEPH"
}

}  // namespace
}  // namespace kivtest
