// The simulated firmware's services as the driver sees them through its tables.
#include "firmware/firmware.h"

#include <gtest/gtest.h>

#include "kiv/guids.h"
#include "support/boot_fixture.h"
#include "uefi/s3_save_state.h"

namespace kivtest {
namespace {

namespace efi = kiv::efi;

// The LocateProtocol test expects its own instance to be the first, so nothing else may install
// this GUID before it.
constexpr efi::Guid kProtocolA = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 5, 5, 5, 5}};
constexpr efi::Guid kGroup = {0xAAAAAAAA, 0xBBBB, 0xCCCC, {1, 2, 3, 4, 5, 6, 7, 8}};

// One entry per callback in the order they ran: the context, which tells the events apart, and the
// TPL in force during the call.
struct Notified {
    std::vector<std::pair<void*, efi::Tpl>> calls;
};
// The callback is a plain function and its context is already used to identify the event, so it
// finds the current test's list through this global.
Notified* gNotified = nullptr;

// Reads the TPL while the callback is running; by the time the test looks, the firmware has
// already gone back to the old level.
EFIAPI void RecordNotify(efi::Event, void* context) {
    gNotified->calls.push_back({context, sim::Firmware::Current().CurrentTpl()});
}

class FirmwareTest : public BootTest {
  protected:
    // Googletest builds a new fixture for each test, so the global is pointed at an empty list
    // every time. It has to happen before any event with RecordNotify can fire.
    FirmwareTest() { gNotified = &notified; }
    efi::BootServices* bs() { return sim.firmware.BootServices(); }
    Notified notified;
};

TEST_F(FirmwareTest, PoolRecordsTheTypeAndServesMemoryBelow4GiB) {
    void* a = nullptr;
    void* b = nullptr;
    EXPECT_EQ(bs()->allocatePool(efi::kAcpiMemoryNvs, 80, &a), efi::kSuccess);
    EXPECT_EQ(bs()->allocatePool(efi::kBootServicesData, 3, &b), efi::kSuccess);
    // Adding the size checks that the whole block lies below 4 GiB, not just its start.
    EXPECT_LT(reinterpret_cast<uintptr_t>(a) + 80, 1ull << 32);
    // UEFI promises eight-byte alignment for pool memory.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    EXPECT_EQ(sim.firmware.AllocationAt(a)->type, efi::kAcpiMemoryNvs);
    // The record keeps the size asked for, not one rounded up for alignment.
    EXPECT_EQ(sim.firmware.AllocationAt(b)->size, 3u);
    // Pool memory is reachable by physical address through the machine too.
    *static_cast<uint32_t*>(a) = 0x12345678;
    EXPECT_EQ(sim.machine.Peek(reinterpret_cast<uintptr_t>(a), 4), 0x12345678u);
}

TEST_F(FirmwareTest, TheNthAllocationCanBeMadeToFail) {
    // Counts from 1 and strikes once: the first request here succeeds, the second fails and the
    // third succeeds again.
    sim.firmware.FailAllocation(2);
    void* p = nullptr;
    EXPECT_EQ(bs()->allocatePool(efi::kBootServicesData, 8, &p), efi::kSuccess);
    EXPECT_EQ(bs()->allocatePool(efi::kBootServicesData, 8, &p), efi::kOutOfResources);
    EXPECT_EQ(bs()->allocatePool(efi::kBootServicesData, 8, &p), efi::kSuccess);
}

TEST_F(FirmwareTest, LocateProtocolAnswersTheFirstInstalledInstance) {
    uint64_t one = 1, two = 2;
    efi::Handle h1 = nullptr, h2 = nullptr;
    EXPECT_EQ(bs()->installProtocolInterface(&h1, &kProtocolA, efi::kNativeInterface, &one),
              efi::kSuccess);
    EXPECT_NE(h1, nullptr);  // a null handle creates one
    // A second null handle makes a separate handle, so the protocol now has two instances and the
    // lookup has to choose.
    bs()->installProtocolInterface(&h2, &kProtocolA, efi::kNativeInterface, &two);
    void* found = nullptr;
    EXPECT_EQ(bs()->locateProtocol(&kProtocolA, nullptr, &found), efi::kSuccess);
    EXPECT_EQ(found, &one);
    // The same protocol twice on one handle is refused.
    EXPECT_EQ(bs()->installProtocolInterface(&h1, &kProtocolA, efi::kNativeInterface, &two),
              efi::kInvalidParameter);
    EXPECT_EQ(bs()->locateProtocol(&efi::kPlatformHookProtocolGuid, nullptr, &found),
              efi::kNotFound);
    // The pointer still held &one from the earlier lookup, so this shows that a failed lookup
    // clears it.
    EXPECT_EQ(found, nullptr);
}

TEST_F(FirmwareTest, ProtocolNotifyFiresForLaterInstallationsAtItsTplUntilClosed) {
    uint64_t iface = 0;
    efi::Handle before = nullptr;
    // One instance exists before anyone registers, which lets the check after registration show
    // that only new installations count.
    Later([&] { sim.firmware.Install(&before, kProtocolA, &iface); });
    efi::Event event = nullptr;
    void* registration = nullptr;
    int context = 0;
    // Without a group GUID the event is tied to nothing yet; the registration below is what makes
    // an installation signal it.
    ASSERT_EQ(bs()->createEventEx(efi::kEvtNotifySignal, efi::kTplNotify, RecordNotify, &context,
                                  nullptr, &event),
              efi::kSuccess);
    ASSERT_EQ(bs()->registerProtocolNotify(&kProtocolA, event, &registration), efi::kSuccess);
    EXPECT_TRUE(notified.calls.empty());  // the earlier installation does not signal it

    efi::Handle later = nullptr;
    Later([&] { sim.firmware.Install(&later, kProtocolA, &iface); });
    ASSERT_EQ(notified.calls.size(), 1u);
    EXPECT_EQ(notified.calls[0].first, &context);
    // The callback ran at the event's own TPL, and the next check shows that the level dropped
    // back afterwards.
    EXPECT_EQ(notified.calls[0].second, efi::kTplNotify);
    EXPECT_EQ(sim.firmware.CurrentTpl(), efi::kTplApplication);

    EXPECT_EQ(bs()->closeEvent(event), efi::kSuccess);
    efi::Handle third = nullptr;
    Later([&] { sim.firmware.Install(&third, kProtocolA, &iface); });
    EXPECT_EQ(notified.calls.size(), 1u);
    // Closing also makes the event itself invalid, so signalling it by hand is refused.
    EXPECT_EQ(bs()->signalEvent(event), efi::kInvalidParameter);
}

TEST_F(FirmwareTest, GroupSignalRunsHigherTplFirstAndWaitsForTheTplToDrop) {
    efi::Event callback = nullptr, notify = nullptr;
    int a = 0, b = 0;
    // The event with the lower TPL is created first, so the order expected below cannot come from
    // the order of creation.
    bs()->createEventEx(efi::kEvtNotifySignal, efi::kTplCallback, RecordNotify, &a, &kGroup,
                        &callback);
    bs()->createEventEx(efi::kEvtNotifySignal, efi::kTplNotify, RecordNotify, &b, &kGroup, &notify);
    // At this level both events must wait, including the one whose TPL equals the current one.
    const efi::Tpl old = bs()->raiseTpl(efi::kTplNotify);
    sim.firmware.SignalGroup(kGroup);
    EXPECT_TRUE(notified.calls.empty());  // nothing runs at or below the current TPL
    // Lowering the TPL is what runs the waiting callbacks, before the call returns.
    bs()->restoreTpl(old);
    ASSERT_EQ(notified.calls.size(), 2u);
    EXPECT_EQ(notified.calls[0].first, &b);
    EXPECT_EQ(notified.calls[1].first, &a);
    EXPECT_EQ(notified.calls[1].second, efi::kTplCallback);
}

TEST_F(FirmwareTest, GetVariableFollowsTheSizeRules) {
    sim.firmware.SetVariable(u"Setup", efi::kSetupVariableGuid, 7, {1, 2, 3, 4});
    efi::RuntimeServices* rt = sim.firmware.RuntimeServices();
    uint8_t buffer[8] = {};
    // Smaller than the four stored bytes, so the first read must fail, report the size needed and
    // leave the buffer alone.
    uint64_t size = 2;
    uint32_t attributes = 0;
    EXPECT_EQ(rt->getVariable(u"Setup", &efi::kSetupVariableGuid, &attributes, &size, buffer),
              efi::kBufferTooSmall);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(buffer[0], 0);
    // The failed call changed size to 4, so it is set back to the buffer's real capacity.
    size = sizeof buffer;
    EXPECT_EQ(rt->getVariable(u"Setup", &efi::kSetupVariableGuid, &attributes, &size, buffer),
              efi::kSuccess);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(attributes, 7u);
    EXPECT_EQ(buffer[3], 4);
    // Name and GUID must both match: here the name is right and the GUID wrong, in the next call
    // the other way round. Passing null for the attributes is allowed.
    EXPECT_EQ(rt->getVariable(u"Setup", &efi::kPcdProtocolGuid, nullptr, &size, buffer),
              efi::kNotFound);
    EXPECT_EQ(rt->getVariable(u"Other", &efi::kSetupVariableGuid, nullptr, &size, buffer),
              efi::kNotFound);
}

TEST_F(FirmwareTest, EveryServiceCallIsTracedWithItsStatus) {
    // Setting up the fixture may already have made service calls, so only those after this point
    // are compared.
    const size_t before = sim.machine.ServiceCalls().size();
    void* p = nullptr;
    bs()->allocatePool(efi::kBootServicesData, 8, &p);
    // Expected to fail, to show that an unsuccessful call is traced too, with its error status.
    bs()->locateProtocol(&efi::kPlatformHookProtocolGuid, nullptr, &p);
    const std::vector<sim::ServiceCall> calls(sim.machine.ServiceCalls().begin() + before,
                                              sim.machine.ServiceCalls().end());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "AllocatePool");
    EXPECT_EQ(calls[0].status, efi::kSuccess);
    EXPECT_EQ(calls[1].name, "LocateProtocol");
    EXPECT_EQ(calls[1].arguments, "PlatformHookProtocol");
    EXPECT_EQ(calls[1].status, efi::kNotFound);
    EXPECT_EQ(sim.machine.Trace().back().kind, sim::AccessKind::Service);
}

// The save-state Write takes its opcode as the whole 64-bit slot, as EDK2's
// save-state driver does: an opcode with bits set above its 16 is refused and
// records nothing, the same opcode zero-extended is taken.
TEST_F(FirmwareTest, S3WriteRefusesAnOpcodeWithBitsAboveSixteen) {
    const efi::S3SaveStateProtocol* s3 = sim.s3.Protocol();
    uint8_t data = 0xB3;
    // The low 16 bits hold a valid opcode, so code that cut the argument down to 16 bits would
    // accept it. Address and count are written as uint64_t because a plain int in a variable
    // argument list is only 32 bits wide.
    EXPECT_EQ(s3->write(s3, uint64_t{0x7FFF000000000000} | efi::kBootScriptIoWrite,
                        efi::kBootScriptWidth8, uint64_t{0xB2}, uint64_t{1}, &data),
              efi::kInvalidParameter);
    EXPECT_TRUE(sim.s3.Entries().empty());
    EXPECT_EQ(s3->write(s3, uint64_t{efi::kBootScriptIoWrite}, efi::kBootScriptWidth8,
                        uint64_t{0xB2}, uint64_t{1}, &data),
              efi::kSuccess);
    ASSERT_EQ(sim.s3.Entries().size(), 1u);
    // A count of 1 at width 8 copies exactly one byte from data.
    EXPECT_EQ(sim.s3.Entries()[0].data, std::vector<uint8_t>{0xB3});
}

}  // namespace
}  // namespace kivtest
