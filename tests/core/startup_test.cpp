#include <gtest/gtest.h>

#include "core/driver.h"
#include "core/mmio_base.h"
#include "core/usb.h"
#include "kiv/data_block.h"
#include "kiv/guids.h"
#include "kiv/init_protocol.h"
#include "support/boot_fixture.h"

namespace kivtest {
namespace {

namespace efi = kiv::efi;

constexpr uint32_t kAf14 = 0xB000AF14, kAf15 = 0xB000AF15;
constexpr uint32_t kEnv = 0xB000AF06, kMid = 0xB000AF07, kLate = 0xB000AF08;

using StartupTest = BootTest;

TEST_F(StartupTest, StartUpShowsAf14ThenTheEnvironmentPhaseThenAf15) {
    const sim::BootResult result = Boot();
    ASSERT_TRUE(result.entry_returned);
    EXPECT_EQ(result.entry_status, efi::kSuccess);
    EXPECT_EQ(PhaseCodes(), (std::vector<uint32_t>{kAf14, kEnv, kAf15}));
}

TEST_F(StartupTest, EntryStoresTheFirmwareTablesAndAllocatesTheReportBuffer) {
    Boot();
    EXPECT_EQ(kiv::gImageHandle, sim.image_handle);
    EXPECT_EQ(kiv::gSystemTable, sim.firmware.SystemTable());
    EXPECT_EQ(kiv::gBootServices, sim.firmware.BootServices());
    EXPECT_EQ(kiv::gRuntimeServices, sim.firmware.RuntimeServices());
    // The report buffer is the driver's first pool request, which FailedAllocations relies on when
    // it makes request 1 fail.
    const sim::PoolAllocation& first = sim.firmware.Allocations().at(0);
    EXPECT_EQ(first.size, 32u);
    EXPECT_EQ(first.type, efi::kRuntimeServicesData);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(kiv::gReportBuffer), first.address);
}

TEST_F(StartupTest, InitProtocolInterfaceIsSlotOneOfThePrivateRecord) {
    Boot();
    auto* init = static_cast<kiv::KivInitProtocol*>(Interface(efi::kKivInitProtocolGuid));
    ASSERT_NE(init, nullptr);
    // The interface handed out lies 8 bytes into its record, behind the signature. Stepping back
    // must land on the start of a pool allocation, which the lookup below confirms.
    const auto* priv =
        reinterpret_cast<const kiv::KivInitPrivate*>(reinterpret_cast<const uint8_t*>(init) - 8);
    const sim::PoolAllocation* record = sim.firmware.AllocationAt(priv);
    ASSERT_NE(record, nullptr);
    // Eighty bytes make ten 8-byte slots: slot 0 starts with the signature, slot 1 begins the
    // public interface and slot 9 is the last.
    EXPECT_EQ(record->size, 80u);
    EXPECT_EQ(record->type, efi::kAcpiMemoryNvs);

    EXPECT_EQ(priv->signature, 0x44694253u);  // "SBiD"
    EXPECT_EQ(init->revision, 1u);
    EXPECT_EQ(init->word2, 0u);
    const sim::PoolAllocation* block = sim.firmware.AllocationAt(init->dataBlock);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->size, 1377u);
    EXPECT_EQ(block->type, efi::kAcpiMemoryNvs);
    EXPECT_EQ(init->resetData, init->dataBlock->ResetDataCopy);
    EXPECT_EQ(init->usbOverCurrentMap, &kiv::UsbOverCurrentMap);
    EXPECT_EQ(init->usbPortDisable, &kiv::UsbPortDisable);

    // Slot 9 holds the ReadyToBoot event, created in that group at TPL_CALLBACK
    // with the data block as context.
    sim::EventRecord* late = sim.firmware.FindEvent(init->readyToBootEvent);
    ASSERT_NE(late, nullptr);
    ASSERT_TRUE(late->group.has_value());
    EXPECT_TRUE(efi::GuidEqual(*late->group, efi::kReadyToBootEventGroupGuid));
    EXPECT_EQ(late->notify_tpl, efi::kTplCallback);
    EXPECT_EQ(late->type, efi::kEvtNotifySignal);
    EXPECT_EQ(late->context, init->dataBlock);
}

TEST_F(StartupTest, EnvDoneHasANullInterfaceAndMmioBaseItsRecord) {
    Boot();
    const auto on_handle = sim.firmware.InstallationsOn(sim.image_handle);
    ASSERT_EQ(on_handle.size(), 3u);
    EXPECT_TRUE(efi::GuidEqual(on_handle[0].protocol, efi::kKivInitProtocolGuid));
    EXPECT_TRUE(efi::GuidEqual(on_handle[1].protocol, efi::kKivEnvDoneProtocolGuid));
    EXPECT_EQ(on_handle[1].interface, nullptr);
    EXPECT_TRUE(efi::GuidEqual(on_handle[2].protocol, efi::kKivMmioBaseProtocolGuid));

    auto* mmio = static_cast<kiv::KivMmioBaseProtocol*>(on_handle[2].interface);
    const auto* record =
        reinterpret_cast<const kiv::KivMmioBaseRecord*>(reinterpret_cast<const uint8_t*>(mmio) - 8);
    const sim::PoolAllocation* allocation = sim.firmware.AllocationAt(record);
    ASSERT_NE(allocation, nullptr);
    EXPECT_EQ(allocation->size, 32u);
    EXPECT_EQ(allocation->type, efi::kBootServicesData);
    EXPECT_EQ(record->signature, 0x4556494Bu);  // "KIVE"
    EXPECT_EQ(mmio->revision, 1u);
    EXPECT_EQ(mmio->word2, 0u);
    // Seeded with a value other than the expected base, so the check fails if getMmioBase returns
    // success without storing anything.
    uint64_t base = 1;
    Later([&] { EXPECT_EQ(mmio->getMmioBase(mmio, 0, &base), efi::kSuccess); });
    EXPECT_EQ(base, 0xFED80000u);
}

TEST_F(StartupTest, TheFirstPciIoInstallationAfterStartUpRunsTheMiddlePhaseOnce) {
    Boot();
    uint64_t dummy = 0;
    efi::Handle first = nullptr, second = nullptr;
    Later([&] { sim.firmware.Install(&first, efi::kPciIoProtocolGuid, &dummy); });
    // The second installation uses another handle and must add no second kMid, because the event
    // was closed on its first run.
    Later([&] { sim.firmware.Install(&second, efi::kPciIoProtocolGuid, &dummy); });
    EXPECT_EQ(PhaseCodes(), (std::vector<uint32_t>{kAf14, kEnv, kAf15, kMid}));
    // It ran at TPL_NOTIFY and closed its own event.
    const auto& events = sim.firmware.Events();
    // The PciIo event is the first one start-up creates. Closed events stay in this list, which is
    // why its state can still be read.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0]->notify_tpl, efi::kTplNotify);
    EXPECT_EQ(events[0]->fired, 1u);
    EXPECT_TRUE(events[0]->closed);
}

TEST_F(StartupTest, APciIoInstalledBeforeStartUpDoesNotRunTheMiddlePhase) {
    uint64_t dummy = 0;
    efi::Handle early = nullptr;
    // A protocol notification fires for installations made after it is registered, so an interface
    // that is already there does not start the middle phase.
    Later([&] { sim.firmware.Install(&early, efi::kPciIoProtocolGuid, &dummy); });
    Boot();
    EXPECT_EQ(PhaseCodes(), (std::vector<uint32_t>{kAf14, kEnv, kAf15}));
}

TEST_F(StartupTest, ReadyToBootRunsTheLatePhaseOnceAndClosesItsEvent) {
    // The second flag already signals ReadyToBoot during this boot; the extra signal below must
    // add no second kLate.
    Boot(true, true);
    Later([&] { sim.firmware.SignalGroup(efi::kReadyToBootEventGroupGuid); });
    EXPECT_EQ(PhaseCodes(), (std::vector<uint32_t>{kAf14, kEnv, kAf15, kMid, kLate}));
}

class RevisionTest : public BootTest, public ::testing::WithParamInterface<uint32_t> {
  protected:
    RevisionTest() : BootTest(GetParam()) {}
};

TEST_P(RevisionTest, ReadyToBootEventOnlyFromRevision2) {
    // PciIo stays out of this boot, so kMid is absent at every revision and only the ReadyToBoot
    // event decides whether a fourth code appears.
    const sim::BootResult result = Boot(false, true);
    EXPECT_EQ(result.entry_status, efi::kSuccess);
    const bool armed = GetParam() >= 0x00020000;
    size_t in_group = 0;
    // Adds one for each event that belongs to a group; the middle phase's event has none and is
    // not counted.
    for (const auto& e : sim.firmware.Events())
        in_group += e->group.has_value();
    EXPECT_EQ(in_group, armed ? 1u : 0u);
    const std::vector<uint32_t> expected = armed ? std::vector<uint32_t>{kAf14, kEnv, kAf15, kLate}
                                                 : std::vector<uint32_t>{kAf14, kEnv, kAf15};
    EXPECT_EQ(PhaseCodes(), expected);
}

// UEFI keeps the major revision in the high half and the minor in the low half: 0x0001FFFF is the
// last value below 2.0, 0x00020000 is 2.0 itself, and 0x00020046 is 2.70, since 0x46 is 70.
INSTANTIATE_TEST_SUITE_P(Revisions, RevisionTest,
                         ::testing::Values(0x0001FFFFu, 0x00020000u, 0x00020046u));

TEST_F(StartupTest, FailedInitProtocolInstallationReturnsItsStatusBeforeAnyPhase) {
    sim.firmware.FailInstall(efi::kKivInitProtocolGuid, efi::kOutOfResources);
    // Both triggers are on, yet no phase can follow. The event list keeps closed events too, so
    // finding it empty means that none was ever created.
    const sim::BootResult result = Boot(true, true);
    EXPECT_EQ(result.entry_status, efi::kOutOfResources);
    EXPECT_EQ(PhaseCodes(), (std::vector<uint32_t>{kAf14}));
    EXPECT_TRUE(sim.firmware.Events().empty());
}

TEST_F(StartupTest, FailedLaterInstallationsReturnTheirStatusWithEventsArmed) {
    for (const efi::Guid* guid : {&efi::kKivEnvDoneProtocolGuid, &efi::kKivMmioBaseProtocolGuid}) {
        SCOPED_TRACE(sim::GuidName(*guid));
        sim::SimPlatform fresh;
        fresh.firmware.FailInstall(*guid, efi::kAccessDenied);
        // Called without options, sim::Boot sets off both later phases, unlike the fixture's
        // Boot(). Start-up returned early, so kAf15 is missing while kMid and kLate still appear.
        const sim::BootResult result = sim::Boot(fresh);
        EXPECT_EQ(result.entry_status, efi::kAccessDenied);
        // The environment phase ran; both events stayed armed and fired.
        EXPECT_EQ(PhaseCodesOf(fresh), (std::vector<uint32_t>{kAf14, kEnv, kMid, kLate}));
    }
}

TEST_F(StartupTest, FailedAllocations) {
    struct Case {
        unsigned nth;  // which AllocatePool fails
        efi::Status status;
        std::vector<uint32_t> codes;
    } cases[] = {
        {1, efi::kSuccess, {kAf14, kEnv, kAf15}},  // report buffer: left null
        {2, efi::kOutOfResources, {kAf14}},        // private record
        {3, efi::kOutOfResources, {kAf14}},        // data block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nth);
        // A new platform per case keeps the injected failure and the trace of one case out of the
        // next.
        sim::SimPlatform fresh;
        fresh.firmware.FailAllocation(c.nth);
        const sim::BootResult result = sim::Boot(fresh, {false, false});
        EXPECT_EQ(result.entry_status, c.status);
        EXPECT_EQ(PhaseCodesOf(fresh), c.codes);
        if (c.nth == 1) {
            EXPECT_EQ(kiv::gReportBuffer, nullptr);
        } else {
            // Requests 2 and 3 come before the first installation, so a failure there must leave
            // the image handle without protocols.
            EXPECT_TRUE(fresh.firmware.InstallationsOn(fresh.image_handle).empty());
        }
    }
}

TEST_F(StartupTest, S3SaveStateIsOptional) {
    sim.s3.Uninstall();
    EXPECT_EQ(Boot().entry_status, efi::kSuccess);
    EXPECT_EQ(kiv::gS3SaveState, nullptr);
    EXPECT_TRUE(sim.s3.Entries().empty());

    // The first platform has lost its S3 protocol, so a second one is booted. That sets the global
    // pointer anew, and it must now be this platform's protocol.
    sim::SimPlatform with_s3;
    EXPECT_EQ(sim::Boot(with_s3, {false, false}).entry_status, efi::kSuccess);
    EXPECT_EQ(kiv::gS3SaveState, with_s3.s3.Protocol());
    EXPECT_EQ(with_s3.s3.Entries().size(), 5u);
}

}  // namespace
}  // namespace kivtest
