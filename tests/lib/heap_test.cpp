/*
 * Checks how buffers handed over in HOBs become blocks on a shared linked list, how they are
 * looked up by handle, and how the HOB list itself is found and walked. A test adds records to the
 * builder, installs the list in the simulated firmware, and then boots the driver or attaches its
 * globals and calls the library directly. The HOBs have to be installed before the boot, because
 * the import happens during it. Afterwards the tests follow the list from its global root and
 * compare blocks, pool allocations and lookup answers.
 */
#include "lib/heap.h"

#include <gtest/gtest.h>

#include <cstring>

#include "firmware/hob_list.h"
#include "kiv/guids.h"
#include "lib/hob.h"
#include "support/boot_fixture.h"

namespace kivtest {
namespace {

namespace efi = kiv::efi;
using sim::HeapHandOverData;

class HeapTest : public BootTest {
  protected:
    void AddHeapHob(uint32_t handle, uint8_t kind, uint8_t import,
                    const std::vector<uint8_t>& contents, uint32_t signature = 0x50414548) {
        hobs.AddGuidHob(efi::kHeapHandOverHobGuid,
                        HeapHandOverData(handle, kind, import, contents, signature));
    }
    // The blocks on the list in use, in list order.
    std::vector<kiv::HeapBlock*> Blocks() const {
        std::vector<kiv::HeapBlock*> out;
        // The list is a ring whose head is a bare entry, not a block, so the walk starts after it
        // and ends on returning to it. The root is null until the heap is initialised, so this
        // needs a boot or an init first.
        for (kiv::ListEntry* e = kiv::gHeapListRoot->forward; e != kiv::gHeapListRoot;
             e = e->forward) {
            // The link is the block's first member, so an entry's address is also its block's.
            out.push_back(reinterpret_cast<kiv::HeapBlock*>(e));
        }
        return out;
    }
    sim::HobListBuilder hobs;
};

TEST_F(HeapTest, FirstDriverCreatesTheListImportsInHobOrderAndPublishesIt) {
    AddHeapHob(0xA019, 8, 1, {'a', 'b', 'c'});
    AddHeapHob(0x0005, 0, 1, {1, 2, 3, 4, 5});
    AddHeapHob(0x0006, 4, 0, {9});              // not to be imported
    AddHeapHob(0x0007, 4, 1, {9}, 0x50414549);  // not "HEAP"
    AddHeapHob(0x0008, 9, 1, {7, 7});
    hobs.Install(sim.firmware);
    ASSERT_EQ(Boot().entry_status, efi::kSuccess);

    // The interface is the driver's own record, on a handle of its own.
    void* iface = sim.firmware.Locate(efi::kHeapListProtocolGuid);
    ASSERT_EQ(iface, &kiv::gHeapListStorage.interface);
    EXPECT_EQ(kiv::gHeapListStorage.interface.revision, 1u);
    EXPECT_EQ(kiv::gHeapListRoot, &kiv::gHeapListStorage.interface.head);
    for (const auto& i : sim.firmware.InstallationsOn(sim.image_handle)) {
        EXPECT_FALSE(efi::GuidEqual(i.protocol, efi::kHeapListProtocolGuid));
    }

    const auto blocks = Blocks();
    ASSERT_EQ(blocks.size(), 3u);
    // Kind 8 gives runtime memory, while 0 and 9 give boot-services memory. 9 shares bit 3 with 8,
    // so the kind is compared as a whole, not as a flag.
    const struct {
        uint32_t handle;
        efi::MemoryType type;
        std::vector<uint8_t> contents;
    } expected[] = {{0xA019, efi::kRuntimeServicesData, {'a', 'b', 'c'}},
                    {0x0005, efi::kBootServicesData, {1, 2, 3, 4, 5}},
                    {0x0008, efi::kBootServicesData, {7, 7}}};
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        kiv::HeapBlock* b = blocks[i];
        EXPECT_EQ(b->header.signature, 0x50414548u);
        EXPECT_EQ(b->header.handle, expected[i].handle);
        EXPECT_EQ(b->header.size, expected[i].contents.size());
        const sim::PoolAllocation* a = sim.firmware.AllocationAt(b);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->type, expected[i].type);
        // A 32-byte header and the contents, without rounding: 35 bytes for the three-byte buffer.
        EXPECT_EQ(a->size, 32 + expected[i].contents.size());
        EXPECT_EQ(0, std::memcmp(kiv::HeapBlockContents(b), expected[i].contents.data(),
                                 expected[i].contents.size()));
        EXPECT_EQ(b->link.backward->forward, &b->link);
    }
    // The head's backward link closes the ring at the last block.
    EXPECT_EQ(kiv::gHeapListRoot->backward, &blocks.back()->link);
}

TEST_F(HeapTest, ASecondHeapUserImportsNothingAndFindsTheFirstOnesBuffers) {
    AddHeapHob(0x0042, 0, 1, {0xAB, 0xCD});
    hobs.Install(sim.firmware);
    Boot();
    const size_t allocations = sim.firmware.Allocations().size();

    // The second driver starts with its library globals as at load.
    kiv::gHeapListRoot = nullptr;
    Later([&] { EXPECT_EQ(kiv::HeapInit(sim.image_handle, sim.firmware.SystemTable()), 0u); });
    // An unchanged count shows that the HOBs were not imported a second time.
    EXPECT_EQ(sim.firmware.Allocations().size(), allocations);
    EXPECT_EQ(kiv::gHeapListRoot,
              &static_cast<kiv::HeapListInterface*>(sim.firmware.Locate(efi::kHeapListProtocolGuid))
                   ->head);
    kiv::HeapBufferRequest request = {0x0042, 0, 0};
    EXPECT_EQ(kiv::HeapBufferLocate(&request), kiv::kHeapBufferFound);
    EXPECT_EQ(request.size, 2u);
    EXPECT_EQ(*reinterpret_cast<uint8_t*>(request.address), 0xAB);
}

TEST_F(HeapTest, SameHandleTwiceImportsBothAndFindsTheFirst) {
    AddHeapHob(0x0009, 0, 1, {1});
    AddHeapHob(0x0009, 0, 1, {2});
    hobs.Install(sim.firmware);
    Boot();
    ASSERT_EQ(Blocks().size(), 2u);
    kiv::HeapBlock* found = kiv::HeapBufferFind(0x0009);
    // Blocks are linked in HOB order and the search starts at the head, so the earlier of two
    // equal handles wins.
    EXPECT_EQ(found, Blocks()[0]);
    EXPECT_EQ(kiv::HeapBlockContents(found)[0], 1);
}

TEST_F(HeapTest, SizeZeroRecordGivesA32ByteBlockAndAnEmptyBuffer) {
    AddHeapHob(0x0010, 0, 1, {});
    hobs.Install(sim.firmware);
    Boot();
    ASSERT_EQ(Blocks().size(), 1u);
    EXPECT_EQ(sim.firmware.AllocationAt(Blocks()[0])->size, 32u);
    kiv::HeapBufferRequest request = {0x0010, 99, 0};
    EXPECT_EQ(kiv::HeapBufferLocate(&request), kiv::kHeapBufferFound);
    EXPECT_EQ(request.size, 0u);
    // An empty buffer still gets the address just past the header, here the end of the 32-byte
    // allocation. That tells it from an unknown handle, whose address is 0.
    EXPECT_EQ(request.address, reinterpret_cast<uint64_t>(Blocks()[0]) + 32);
}

TEST_F(HeapTest, UnknownHandleAnswersTwoWithTheRequestCleared) {
    hobs.Install(sim.firmware);
    Boot();
    // Size and address start nonzero, so the zeros below have to be written by the lookup.
    kiv::HeapBufferRequest request = {0x1234, 7, 0x5555};
    EXPECT_EQ(kiv::HeapBufferLocate(&request), kiv::kHeapBufferNotFound);
    EXPECT_EQ(request.size, 0u);
    EXPECT_EQ(request.address, 0u);
}

TEST_F(HeapTest, FailedBlockAllocationStopsWithTheKindsCodeAndIsPassedOver) {
    struct Case {
        uint8_t kind;
        uint32_t code;
    } cases[] = {{8, kiv::kStopHeapRuntimePool}, {0, kiv::kStopHeapBootPool}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        // A new platform for each case, so that the allocation count which picks the failing one
        // starts over.
        sim::SimPlatform fresh;
        fresh.machine.SetStopBypass(1);
        sim::HobListBuilder list;
        list.AddGuidHob(efi::kHeapHandOverHobGuid, HeapHandOverData(1, c.kind, 1, {1}));
        list.AddGuidHob(efi::kHeapHandOverHobGuid, HeapHandOverData(2, 0, 1, {2}));
        list.Install(fresh.firmware);
        fresh.firmware.FailAllocation(2);  // after the report buffer: the first block
        EXPECT_EQ(sim::Boot(fresh, {false, false}).entry_status, efi::kSuccess);
        EXPECT_EQ(fresh.platform.diag.PostCodes().at(0).value, c.code);
        // The block that got no memory is left off the list, and the import goes on to the next
        // record.
        EXPECT_EQ(kiv::HeapBufferFind(1), nullptr);
        ASSERT_NE(kiv::HeapBufferFind(2), nullptr);
        EXPECT_EQ(kiv::HeapBlockContents(kiv::HeapBufferFind(2))[0], 2);
    }
}

TEST_F(HeapTest, FailedListInstallationStops) {
    sim.firmware.FailInstall(efi::kHeapListProtocolGuid, efi::kOutOfResources);
    const sim::BootResult result = Boot();
    EXPECT_EQ(result.outcome.kind, sim::OutcomeKind::Halted);
    EXPECT_EQ(result.outcome.code, kiv::kStopHeapInstall);

    AttachDriverGlobals();
    sim.machine.SetStopBypass(1);
    // With the stop bypassed, init comes back to its caller and hands on the firmware's install
    // error. Starting from 0 shows that the error came from the call.
    efi::Status status = 0;
    Later([&] { status = kiv::HeapInit(sim.image_handle, sim.firmware.SystemTable()); });
    EXPECT_EQ(status, efi::kOutOfResources);
}

// --- HOB access ---------------------------------------------------------------------

// The list is shared: another driver may link a block of the same handle
// that is not a heap block. The lookup takes only blocks signed "HEAP".
TEST_F(HeapTest, LookupPassesOverBlocksWithoutTheHeapSignature) {
    AddHeapHob(0x0042, 0, 1, {0xAB});
    hobs.Install(sim.firmware);
    Boot();
    kiv::HeapBlock* real = kiv::HeapBufferFind(0x0042);
    ASSERT_NE(real, nullptr);
    // Linked at the head, before the real block: handles 0x42 and 0x43.
    static kiv::HeapBlock foreign[2];
    for (uint32_t i = 0; i < 2; ++i) {
        foreign[i].header = {0x50414549 /* not "HEAP" */, 0x0042 + i, 0, 0, 1, 0};
        kiv::ListEntry* head = kiv::gHeapListRoot;
        // The new entry's own links are set first, and the head's forward link last, since the old
        // first entry is reached through it. Both go in at the head, so the order becomes 0x43,
        // 0x42, then the real block.
        foreign[i].link.forward = head->forward;
        foreign[i].link.backward = head;
        head->forward->backward = &foreign[i].link;
        head->forward = &foreign[i].link;
    }
    kiv::HeapBufferRequest request = {0x0042, 0, 0};
    EXPECT_EQ(kiv::HeapBufferLocate(&request), kiv::kHeapBufferFound);
    // The unsigned block with handle 0x42 comes first; the search has to go on past it instead of
    // giving up.
    EXPECT_EQ(request.address, reinterpret_cast<uint64_t>(kiv::HeapBlockContents(real)));
    request = {0x0043, 5, 5};
    EXPECT_EQ(kiv::HeapBufferLocate(&request), kiv::kHeapBufferNotFound);
    EXPECT_EQ(request.address, 0u);
}

TEST_F(HeapTest, GuidHobWalksFindMatchesFromTheGivenHobOn) {
    hobs.AddGuidHob(efi::kKivMmioBaseHobGuid, {1});
    hobs.AddGuidHob(efi::kKivResetDataHobGuid, {2});
    hobs.AddGuidHob(efi::kKivMmioBaseHobGuid, {3});
    uint8_t* list = hobs.Install(sim.firmware);
    AttachDriverGlobals();
    EXPECT_EQ(kiv::HobListGet(), list);
    kiv::GuidHob* first = kiv::GuidHobFirst(&efi::kKivMmioBaseHobGuid);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(kiv::GuidHobData(first)[0], 1);
    EXPECT_EQ(kiv::GuidHobNext(&efi::kKivMmioBaseHobGuid, first), first);  // itself included
    // The walk includes the HOB it starts at, so the caller steps on by the HOB's length; passing
    // the match itself would return it again without end.
    kiv::GuidHob* second = kiv::GuidHobNext(
        &efi::kKivMmioBaseHobGuid, reinterpret_cast<uint8_t*>(first) + first->header.length);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(kiv::GuidHobData(second)[0], 3);
    EXPECT_EQ(kiv::GuidHobNext(&efi::kKivMmioBaseHobGuid,
                               reinterpret_cast<uint8_t*>(second) + second->header.length),
              nullptr);
    EXPECT_EQ(kiv::GuidHobFirst(&efi::kHeapHandOverHobGuid), nullptr);
}

// Only a GUID-extension HOB (type 4) has a name. HOBs of other types (PI
// 1.8, volume 3, 5.2: memory allocation 2, resource descriptor 3, firmware
// volume 5, CPU 6, memory pool 7) whose bytes 8 to 23 happen to hold the
// GUID searched for are passed over.
TEST_F(HeapTest, GuidHobWalksMatchOnlyGuidExtensionHobs) {
    for (uint16_t type : {0x0002, 0x0003, 0x0005, 0x0006, 0x0007}) {
        // Eight bytes of header, the GUID in bytes 8 to 23, then filler, so that the type alone
        // sets these apart from a real match.
        std::vector<uint8_t> foreign(32, 0xEE);
        foreign[0] = static_cast<uint8_t>(type);
        foreign[1] = 0;
        foreign[2] = 32;  // length
        foreign[3] = 0;
        std::memcpy(&foreign[8], &efi::kKivMmioBaseHobGuid, 16);
        hobs.AddRaw(foreign);
    }
    hobs.AddGuidHob(efi::kKivMmioBaseHobGuid, {0x5A});
    uint8_t* list = hobs.Install(sim.firmware);
    AttachDriverGlobals();
    kiv::GuidHob* found = kiv::GuidHobFirst(&efi::kKivMmioBaseHobGuid);
    ASSERT_NE(found, nullptr);
    // 56 + 5 * 32 = 216 bytes into the list.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(found), list + 56 + 5 * 32);  // after PHIT and the five
    EXPECT_EQ(found->header.type, 0x0004);
    EXPECT_EQ(kiv::GuidHobData(found)[0], 0x5A);
}

TEST_F(HeapTest, HobListIsCachedOnceFoundAndSearchedAgainAfterAMiss) {
    AttachDriverGlobals();
    EXPECT_EQ(kiv::HobListGet(), nullptr);
    EXPECT_EQ(kiv::GuidHobFirst(&efi::kKivMmioBaseHobGuid), nullptr);  // no list: nothing found
    // The two misses above must not be remembered, or this list would stay unseen.
    uint8_t* list = hobs.Install(sim.firmware);
    EXPECT_EQ(kiv::HobListGet(), list);
    sim::HobListBuilder other;
    other.Install(sim.firmware);  // a second entry after the first
    EXPECT_EQ(kiv::HobListGet(), list);
}

}  // namespace
}  // namespace kivtest

namespace kivtest {
namespace {

// A record whose size field claims more than its HOB holds is not a buffer.
TEST_F(HeapTest, ARecordLargerThanItsHobIsPassedOver) {
    std::vector<uint8_t> data = sim::HeapHandOverData(0x0077, 0, 1, {1, 2, 3, 4});
    const uint32_t claimed = 0x8000;
    // The size field is at offset 8 of the record. It now claims 0x8000 bytes where 4 follow,
    // while the HOB's length still comes from the vector, so the two disagree.
    std::memcpy(&data[8], &claimed, 4);
    hobs.AddGuidHob(efi::kHeapHandOverHobGuid, data);
    // A good record after the bad one shows that the import carries on.
    AddHeapHob(0x0078, 0, 1, {9});
    hobs.Install(sim.firmware);
    Boot();
    EXPECT_EQ(kiv::HeapBufferFind(0x0077), nullptr);
    EXPECT_NE(kiv::HeapBufferFind(0x0078), nullptr);
}

}  // namespace
}  // namespace kivtest
