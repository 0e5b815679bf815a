#include <gtest/gtest.h>

#include "core/usb.h"
#include "hw/host_bridge.h"
#include "kiv/guids.h"
#include "kiv/init_protocol.h"
#include "support/boot_fixture.h"

namespace kivtest {
namespace {

namespace efi = kiv::efi;

constexpr uint32_t kDisable = 0x16D80128;
constexpr uint32_t kOverCurrent = 0x16D80120;

// A booted platform of the given package, with dies 0, 1, 4 and 5 on buses
// 0, 0x20, 0x30 and 0x38 unless told otherwise.
struct Package {
    explicit Package(uint32_t type,
                     std::vector<sim::DieConfig> dies = {{0, 0}, {1, 0x20}, {4, 0x30}, {5, 0x38}})
        : sim(kiv::efi::kRevision2_70, Config(type, std::move(dies))) {
        sim::Boot(sim, {false, false});
        for (const auto& i : sim.firmware.InstallationsOn(sim.image_handle)) {
            if (efi::GuidEqual(i.protocol, efi::kKivInitProtocolGuid)) {
                init = static_cast<kiv::KivInitProtocol*>(i.interface);
            }
        }
    }
    static sim::PlatformConfig Config(uint32_t type, std::vector<sim::DieConfig> dies) {
        sim::PlatformConfig c;
        c.package_type = type;
        c.dies = std::move(dies);
        return c;
    }
    efi::Status Disable(uint8_t socket, uint32_t first, uint32_t second) {
        mark = sim.machine.Trace().size();
        efi::Status status = 0;
        sim::BootResult r;
        sim::RunStage(sim, r, "usb",
                      [&] { status = init->usbPortDisable(init, socket, first, second); });
        return status;
    }
    efi::Status OverCurrent(uint8_t socket, uint8_t port, uint8_t pin) {
        mark = sim.machine.Trace().size();
        efi::Status status = 0;
        sim::BootResult r;
        sim::RunStage(sim, r, "usb",
                      [&] { status = init->usbOverCurrentMap(init, socket, port, pin); });
        return status;
    }
    uint32_t Smn(uint32_t bus, uint32_t address) { return sim.platform.pci.Smn(bus, address); }
    // SMN data writes of the last service call.
    size_t SmnDataWrites() const {
        size_t n = 0;
        const auto& trace = sim.machine.Trace();
        for (size_t i = mark; i < trace.size(); ++i) {
            n += trace[i].kind == sim::AccessKind::MemWrite && (trace[i].address & 0xFFFFF) == 0xBC;
        }
        return n;
    }

    sim::SimPlatform sim;
    kiv::KivInitProtocol* init = nullptr;
    size_t mark = 0;
};

TEST(UsbPortDisable, SingleControllerRefusesPortZeroWithoutPortsOneToThree) {
    const struct {
        uint32_t first, second;
        efi::Status status;
        uint32_t register_after;
    } cases[] = {
        {0x0000, 0x0001, efi::kUnsupported, 0},      {0x0000, 0x000F, efi::kUnsupported, 0},
        {0x000E, 0x000F, efi::kSuccess, 0x000E000F}, {0x000F, 0x000F, efi::kSuccess, 0x000F000F},
        {0x0002, 0x0000, efi::kSuccess, 0x00020000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.first << " " << c.second);
        Package p(0);
        ASSERT_NE(p.init, nullptr);
        EXPECT_EQ(p.Disable(0, c.first, c.second), c.status);
        EXPECT_EQ(p.Smn(0, kDisable), c.register_after);
        EXPECT_EQ(p.SmnDataWrites(), c.status == efi::kSuccess ? 1u : 0u);
    }
}

TEST(UsbPortDisable, BitsAlreadySetWriteNothing) {
    Package p(0);
    p.sim.platform.pci.SetSmn(0, kDisable, 0x000E000F);
    EXPECT_EQ(p.Disable(0, 0x000E, 0x0001), efi::kSuccess);
    EXPECT_EQ(p.SmnDataWrites(), 0u);
}

TEST(UsbPortDisable, TwoControllersPerSocketReachTheirDies) {
    Package p(1);
    // Socket 0: ports 0..1 on bus 0, ports 2..3 on die 1; bits above 3 ignored.
    EXPECT_EQ(p.Disable(0, 0xF8, 0), efi::kSuccess);
    EXPECT_EQ(p.Smn(0x20, kDisable), 0x00020000u);
    EXPECT_EQ(p.Smn(0, kDisable), 0u);
    // Socket 1: dies 4 and 5.
    EXPECT_EQ(p.Disable(1, 0x2, 0x8), efi::kSuccess);
    EXPECT_EQ(p.Smn(0x30, kDisable), 0x00020000u);
    EXPECT_EQ(p.Smn(0x38, kDisable), 0x00000002u);
    // Package type 4 behaves the same; a missing die makes the service fail.
    Package q(4, {{0, 0}});
    EXPECT_EQ(q.Disable(0, 0x8, 0), efi::kUnsupported);
    EXPECT_EQ(q.Disable(0, 0x2, 0), efi::kSuccess);
    EXPECT_EQ(q.Smn(0, kDisable), 0x00020000u);
}

TEST(UsbPortDisable, FirstControllerStaysWrittenWhenTheSecondRefuses) {
    Package p(7);
    // Controller 0 takes ports 0..3 (accepted); controller 1 on die 1 is
    // asked for its port 0 alone (refused).
    EXPECT_EQ(p.Disable(0, 0x0, 0x12), efi::kUnsupported);
    EXPECT_EQ(p.Smn(0, kDisable), 0x00000002u);
    EXPECT_EQ(p.Smn(0x20, kDisable), 0u);
    EXPECT_EQ(p.Disable(0, 0x20, 0), efi::kSuccess);
    EXPECT_EQ(p.Smn(0x20, kDisable), 0x00020000u);
}

TEST(UsbOverCurrentMap, PackageLayouts) {
    const struct {
        uint32_t package;
        uint8_t socket, port, pin;
        efi::Status status;
        uint32_t bus, value;  // the register value expected on that bus
    } cases[] = {
        // Die 1's controller, local port 0, pin 1: both fields.
        {1, 0, 2, 3, efi::kSuccess, 0x20, 0x00010001},
        {1, 0, 1, 1, efi::kSuccess, 0, 0x00100010},
        {1, 1, 0, 1, efi::kSuccess, 0x30, 0x00010001},
        {1, 0, 0, 2, efi::kUnsupported, 0, 0},     // port < 2 with pin > 1
        {1, 0, 3, 1, efi::kUnsupported, 0x20, 0},  // port >= 2 with pin < 2
        {1, 0, 4, 0, efi::kUnsupported, 0, 0},
        {7, 0, 5, 2, efi::kUnsupported, 0x20, 0},
        {7, 0, 5, 6, efi::kSuccess, 0x20, 0x00200020},
        {7, 0, 3, 3, efi::kSuccess, 0, 0x30003000},
        {7, 0, 3, 4, efi::kUnsupported, 0, 0},
        {8, 0, 1, 3, efi::kSuccess, 0, 0x00300030},
        {8, 0, 4, 0, efi::kUnsupported, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "package " << c.package << " port " << int(c.port)
                                          << " pin " << int(c.pin));
        Package p(c.package);
        EXPECT_EQ(p.OverCurrent(c.socket, c.port, c.pin), c.status);
        EXPECT_EQ(p.Smn(c.bus, kOverCurrent), c.value);
    }
}

// Every socket and every port group reaches the controller of its own die,
// and no other controller is written: dies 0, 1, 4, 5 on buses 0, 0x20,
// 0x30, 0x38.
TEST(UsbOverCurrentMap, EverySocketAndPortGroupReachesItsOwnDie) {
    const struct {
        uint32_t package;
        uint8_t socket, port, pin;
        uint32_t bus, value;
    } cases[] = {
        // Two controllers per socket: ports 0..1 with pins 0..1 on die 0 or
        // 4, ports 2..3 with pins 2..3 on die 1 or 5 (local port, local pin).
        {1, 0, 0, 1, 0x00, 0x00010001},
        {1, 0, 1, 1, 0x00, 0x00100010},
        {1, 0, 2, 3, 0x20, 0x00010001},
        {1, 0, 3, 3, 0x20, 0x00100010},
        {1, 1, 0, 1, 0x30, 0x00010001},
        {1, 1, 1, 1, 0x30, 0x00100010},
        {1, 1, 2, 3, 0x38, 0x00010001},
        {1, 1, 3, 3, 0x38, 0x00100010},
        {4, 0, 1, 1, 0x00, 0x00100010},
        {4, 0, 2, 3, 0x20, 0x00010001},
        {4, 1, 0, 1, 0x30, 0x00010001},
        {4, 1, 3, 3, 0x38, 0x00100010},
        // Two controllers on dies 0 and 1 whatever the socket.
        {7, 1, 2, 3, 0x00, 0x03000300},
        {7, 1, 6, 7, 0x20, 0x03000300},
        // One controller on bus 0 whatever the socket.
        {0, 1, 3, 2, 0x00, 0x20002000},
    };
    const uint32_t buses[] = {0x00, 0x20, 0x30, 0x38};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "package " << c.package << " socket " << int(c.socket)
                                          << " port " << int(c.port));
        Package p(c.package);
        EXPECT_EQ(p.OverCurrent(c.socket, c.port, c.pin), efi::kSuccess);
        for (uint32_t bus : buses)
            EXPECT_EQ(p.Smn(bus, kOverCurrent), bus == c.bus ? c.value : 0u) << "bus " << bus;
    }
}

// A port group whose die does not answer (vendor 0x1022) is refused, and
// nothing is written anywhere.
TEST(UsbServices, AMissingDieRefusesItsPortGroup) {
    // Dies 0 and 1 only: the second socket has no controllers.
    Package p(1, {{0, 0}, {1, 0x20}});
    EXPECT_EQ(p.OverCurrent(1, 0, 1), efi::kUnsupported);
    EXPECT_EQ(p.OverCurrent(1, 2, 3), efi::kUnsupported);
    EXPECT_EQ(p.Disable(1, 0x1, 0), efi::kUnsupported);
    EXPECT_EQ(p.Disable(1, 0x4, 0), efi::kUnsupported);
    EXPECT_EQ(p.Disable(0, 0, 0x2), efi::kSuccess);  // the second map alone reaches die 0
    EXPECT_EQ(p.Smn(0, kDisable), 0x00000002u);
    EXPECT_EQ(p.Smn(0, kOverCurrent), 0u);
    EXPECT_EQ(p.Smn(0x20, kOverCurrent), 0u);
    // Package 7 without die 1: ports 4 to 7 are refused, 0 to 3 still work.
    Package q(7, {{0, 0}});
    EXPECT_EQ(q.OverCurrent(0, 4, 4), efi::kUnsupported);
    EXPECT_EQ(q.Disable(0, 0x10, 0), efi::kUnsupported);
    EXPECT_EQ(q.Disable(0, 0, 0x2), efi::kSuccess);
    EXPECT_EQ(q.Smn(0, kDisable), 0x00000002u);
    // One controller: a pin above 3 is refused like a port above 3.
    Package r(8);
    EXPECT_EQ(r.OverCurrent(0, 1, 4), efi::kUnsupported);
    EXPECT_EQ(r.Smn(0, kOverCurrent), 0u);
}

TEST(UsbOverCurrentMap, ReplacesOnlyThePortsFields) {
    Package p(8);
    p.sim.platform.pci.SetSmn(0, kOverCurrent, 0xFFFFFFFF);
    EXPECT_EQ(p.OverCurrent(0, 2, 1), efi::kSuccess);
    EXPECT_EQ(p.Smn(0, kOverCurrent), 0xF1FFF1FFu);  // bits 11..8 and 27..24
}

TEST(Identity, DieBusAndHostBridgeProbes) {
    Package p(1, {{0, 0}, {1, 0x21}});
    uint32_t die1 = 0, die2 = 0;
    bool host = false;
    sim::BootResult r;
    sim::RunStage(p.sim, r, "probe", [&] {
        die1 = kiv::DieBusNumber(1);
        die2 = kiv::DieBusNumber(2);
        host = kiv::HostBridgeMatches();
    });
    EXPECT_EQ(die1, 0x21u);
    EXPECT_EQ(die2, 0xFFFFFFFFu);
    EXPECT_TRUE(host);

    sim::PlatformConfig other;
    other.host_bridge_id = 0x15D01022;
    sim::SimPlatform foreign(kiv::efi::kRevision2_70, other);
    sim::RunStage(foreign, r, "probe", [&] { host = kiv::HostBridgeMatches(); });
    EXPECT_FALSE(host);
}

}  // namespace
}  // namespace kivtest
