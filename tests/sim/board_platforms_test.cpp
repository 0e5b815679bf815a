// Board files that describe what real platforms have: the dies of a
// package on buses of their own, and GUID HOBs as other drivers leave them
// (a GUID given, a lookalike, a hand-over record's signature, extra HOBs in
// order). Each board is booted and looked at as another driver would.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_json.h"
#include "firmware/guid_text.h"
#include "kiv/guids.h"
#include "kiv/init_protocol.h"
#include "lib/heap.h"

namespace kivtest {
namespace {

namespace efi = kiv::efi;

constexpr uint32_t kPortDisable = 0x16D80128;
constexpr uint32_t kOverCurrent = 0x16D80120;

// Dies 0, 1, 4 and 5 on buses of their own; die 5's over-current map holds
// all ones at power-on, die 1's host bridge has an identity of its own.
std::string DiesBoard(unsigned package_type, const std::string& call) {
    return R"({"cpu": {"package_type": )" + std::to_string(package_type) + R"(,
        "dies": [{"die": 0, "bus": 0},
                 {"die": 1, "bus": 32, "host_bridge": "0x14801022"},
                 {"die": 4, "bus": 48},
                 {"die": 5, "bus": 56, "smn": {"0x16D80120": "0xFFFFFFFF"}}]},
        "calls": [)" +
           call + "]}";
}

TEST(BoardDies, EachDieAnswersOnItsOwnBusWithItsHostBridge) {
    sim::BoardPlatform p(sim::ParseBoard(DiesBoard(0, ""), "dies.json"));
    sim::PciSpace& pci = p.sim->platform.pci;
    const struct {
        uint32_t die, bus, host_bridge;
    } dies[] = {{0, 0, 0x14501022}, {1, 32, 0x14801022}, {4, 48, 0x14501022}, {5, 56, 0x14501022}};
    for (const auto& d : dies) {
        SCOPED_TRACE(d.die);
        EXPECT_EQ(pci.ConfigRead(0, 0x18 + d.die, 0, 0, 2), 0x1022u);  // the die's vendor
        EXPECT_EQ(pci.ConfigRead(0, 0x18 + d.die, 0, 0x84, 4) & 0xFF, d.bus);
        EXPECT_EQ(pci.ConfigRead(d.bus, 0, 0, 0, 4), d.host_bridge);
        EXPECT_TRUE(pci.HasHostBridge(d.bus));
    }
    EXPECT_FALSE(pci.HasFunction(0, 0x18 + 2, 0));  // no die 2
    EXPECT_FALSE(pci.HasHostBridge(40));
    EXPECT_EQ(pci.Smn(56, kOverCurrent), 0xFFFFFFFFu);
}

// The USB services reach the controller on the die's real bus: package
// types 1 and 4 put socket 0's controllers on dies 0 and 1, the other
// sockets' on dies 4 and 5; type 7 has dies 0 and 1 whatever the socket.
TEST(BoardDies, UsbServicesReachTheControllerOnTheDiesBus) {
    const struct {
        unsigned package_type;
        std::string call;
        uint32_t bus, address, value;
    } cases[] = {
        // Port 2, pin 3: controller 1 (die 1), local port 0, pin 1.
        {1, R"({"call": "UsbOverCurrentMap", "socket": 0, "port": 2, "pin": 3})", 32, kOverCurrent,
         0x00010001},
        // Socket 1, port 1, pin 1: controller 0 of socket 1 (die 4).
        {4, R"({"call": "UsbOverCurrentMap", "socket": 1, "port": 1, "pin": 1})", 48, kOverCurrent,
         0x00100010},
        // Socket 1, port 3, pin 2: die 5, local port 1, pin 0 over all ones.
        {4, R"({"call": "UsbOverCurrentMap", "socket": 1, "port": 3, "pin": 2})", 56, kOverCurrent,
         0xFF0FFF0F},
        // Socket 1, second map port 1: controller 0 of socket 1 (die 4).
        {1, R"({"call": "UsbPortDisable", "socket": 1, "first_map": 0, "second_map": 2})", 48,
         kPortDisable, 0x00000002},
        // Type 7, port 5, pin 6 (the socket ignored): die 1, local port 1, pin 2.
        {7, R"({"call": "UsbOverCurrentMap", "socket": 3, "port": 5, "pin": 6})", 32, kOverCurrent,
         0x00200020},
        // Type 7, port 1, pin 3: die 0's controller on bus 0.
        {7, R"({"call": "UsbOverCurrentMap", "socket": 0, "port": 1, "pin": 3})", 0, kOverCurrent,
         0x00300030},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        sim::BoardPlatform p(sim::ParseBoard(DiesBoard(c.package_type, c.call), "dies.json"));
        p.Boot();
        ASSERT_EQ(p.calls.size(), 1u);
        ASSERT_TRUE(p.calls[0].made) << p.calls[0].why;
        EXPECT_EQ(p.calls[0].status, efi::kSuccess);
        const sim::PciSpace& pci = p.sim->platform.pci;
        for (uint32_t bus : {0u, 32u, 48u, 56u}) {
            SCOPED_TRACE(bus);
            const uint32_t power_on = bus == 56 && c.address == kOverCurrent ? 0xFFFFFFFF : 0;
            EXPECT_EQ(pci.Smn(bus, c.address), bus == c.bus ? c.value : power_on);
        }
    }
}

const kiv::KivInitProtocol& InitProtocol(const sim::BoardPlatform& p) {
    const void* iface = p.sim->firmware.Locate(efi::kKivInitProtocolGuid);
    EXPECT_NE(iface, nullptr);
    return *static_cast<const kiv::KivInitProtocol*>(iface);
}

// The reset-data copy (record bytes 1117 to 1368) and the HOB pointer
// (1369, 64 bits) after a boot of the board.
std::vector<uint8_t> ResetDataBytes(const std::string& board) {
    sim::BoardPlatform p(sim::ParseBoard(board, "hob.json"));
    p.Boot();
    const auto* block = reinterpret_cast<const uint8_t*>(InitProtocol(p).dataBlock);
    return std::vector<uint8_t>(block + 1117, block + 1377);
}

TEST(BoardHobs, ALookalikeResetDataHobIsPassedOver) {
    // HOB byte 186 is the first byte of the 64-bit word at record offset
    // 1158 (copy byte 41).
    const std::vector<uint8_t> real =
        ResetDataBytes(R"({"hobs": {"reset_data": {"bytes": {"186": "0x5A"}}}})");
    const std::vector<uint8_t> lookalike = ResetDataBytes(R"({"hobs": {"reset_data": {
        "guid": "26AB8E31-6C47-480A-A039-1E043FA793CE", "bytes": {"186": "0x5A"}}}})");
    const std::vector<uint8_t> none = ResetDataBytes(R"({"hobs": {"reset_data": null}})");
    EXPECT_EQ(real[41], 0x5A);
    uint64_t pointer = 0;
    std::memcpy(&pointer, &real[252], 8);
    EXPECT_NE(pointer, 0u);  // byte 20 of the HOB the driver took
    EXPECT_EQ(lookalike[41], 0);
    EXPECT_EQ(lookalike, none);
}

// The handles on the shared heap list, in list order, as another driver
// walks it through the list protocol.
std::vector<uint32_t> HeapHandles(const sim::BoardPlatform& p) {
    std::vector<uint32_t> out;
    auto* iface =
        static_cast<kiv::HeapListInterface*>(p.sim->firmware.Locate(efi::kHeapListProtocolGuid));
    if (iface == nullptr) return out;
    for (kiv::ListEntry* e = iface->head.forward; e != &iface->head; e = e->forward)
        out.push_back(reinterpret_cast<kiv::HeapBlock*>(e)->header.handle);
    return out;
}

TEST(BoardHobs, HandOverRecordsWithAnotherSignatureOrGuidArePassedOver) {
    sim::BoardPlatform p(sim::ParseBoard(R"({"hobs": {"heap": [
        {"handle": 1, "contents": "11", "signature": "0x50414549"},
        {"handle": 2, "contents": "22"},
        {"handle": 3, "contents": "33", "guid": "D97D161A-16CD-4ADA-B9F6-AEC3F9FCCC2D"},
        {"handle": 4, "contents": "44", "signature": "0x50414548"}]}})",
                                         "heap.json"));
    p.Boot();
    EXPECT_EQ(HeapHandles(p), (std::vector<uint32_t>{2, 4}));
}

struct ListedHob {
    std::string guid;
    std::vector<uint8_t> data;  // up to the HOB's length
};

// The GUID HOBs of the list the configuration table points to, in order.
std::vector<ListedHob> GuidHobs(const sim::BoardPlatform& p) {
    const efi::SystemTable* st = p.sim->firmware.SystemTable();
    const uint8_t* hob = nullptr;
    for (uint64_t i = 0; i < st->numberOfTableEntries; ++i) {
        if (efi::GuidEqual(st->configurationTable[i].vendorGuid, efi::kHobListGuid))
            hob = static_cast<const uint8_t*>(st->configurationTable[i].vendorTable);
    }
    std::vector<ListedHob> out;
    for (int n = 0; hob != nullptr && n < 64; ++n) {
        uint16_t type = 0, length = 0;
        std::memcpy(&type, hob, 2);
        std::memcpy(&length, hob + 2, 2);
        if (type == 0xFFFF || length == 0) break;
        if (type == 4) {
            efi::Guid guid;
            std::memcpy(&guid, hob + 8, 16);
            out.push_back({sim::GuidText(guid), std::vector<uint8_t>(hob + 24, hob + length)});
        }
        hob += length;
    }
    return out;
}

TEST(BoardHobs, ExtraGuidHobsAreLaidFirstInTheOrderGiven) {
    const std::string a = "0F0E0D0C-0B0A-0908-0706-050403020100";
    const std::string b = "11111111-2222-3333-4444-555555555555";
    sim::BoardPlatform p(sim::ParseBoard(R"({"hobs": {"extra": [
        {"guid": ")" + a + R"(", "bytes": "0102"},
        {"guid": ")" + b + R"("},
        {"guid": ")" + a + R"(", "bytes": "030405060708090A0B"}]}})",
                                         "extra.json"));
    const std::vector<ListedHob> hobs = GuidHobs(p);
    // The three, then the default board's reset-data and MMIO-base HOBs;
    // each HOB's length is rounded up to a multiple of 8.
    ASSERT_EQ(hobs.size(), 5u);
    EXPECT_EQ(hobs[0].guid, a);
    EXPECT_EQ(hobs[0].data, (std::vector<uint8_t>{1, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(hobs[1].guid, b);
    EXPECT_TRUE(hobs[1].data.empty());
    EXPECT_EQ(hobs[2].guid, a);
    EXPECT_EQ(hobs[2].data,
              (std::vector<uint8_t>{3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(hobs[3].guid, "26AB8E31-6C47-480A-A039-1E043FA793CD");
    EXPECT_EQ(hobs[4].guid, sim::GuidText(efi::kKivMmioBaseHobGuid));
}

}  // namespace
}  // namespace kivtest
