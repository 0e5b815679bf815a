/*
 * Copies hand-over buffers from HOBs into pool blocks and finds them again by handle. HeapInit
 * comes first: it adopts a list that is already published, or starts its own, fills it through
 * HeapHobsImport and HeapBlockCreate, and only then publishes it. The lookups and the insertion
 * share gHeapListRoot, which HeapBlockCreate dereferences without a test, so it must be set before
 * any block is created.
 */
#include "lib/heap.h"

#include "hw/access.h"
#include "hw/processor.h"
#include "kiv/guids.h"
#include "lib/debug_output.h"
#include "lib/hob.h"
#include "uefi/globals.h"

namespace kiv {

KIV_GLOBAL ListEntry* gHeapListRoot = nullptr;
// The links stay null until HeapInit points them at the head itself, the form of an empty circular
// list.
KIV_GLOBAL HeapListStorage gHeapListStorage = {{1, {nullptr, nullptr}}, ReportRecordSend};

namespace {

void* PoolAlloc(efi::MemoryType type, uint64_t size) {
    void* memory = nullptr;
    if (efi::IsError(gBootServices->allocatePool(type, size, &memory))) return nullptr;
    return memory;
}

}  // namespace

void* PoolAllocBoot(uint64_t size) {
    return PoolAlloc(efi::kBootServicesData, size);
}
void* PoolAllocRuntime(uint64_t size) {
    return PoolAlloc(efi::kRuntimeServicesData, size);
}

efi::Status HeapBlockCreate(const HeapHandOver* record, HeapBlock** block) {
    // Widened before the addition so that a large size cannot wrap: 0xFFFFFFFF + 32 gives
    // 0x10000001F.
    const uint64_t size = uint64_t{record->size} + sizeof(HeapBlock);
    void* memory = nullptr;
    if (record->memoryKind == kHeapKindRuntime) {
        memory = PoolAllocRuntime(size);
        if (memory == nullptr) FatalStop(kStopHeapRuntimePool);
    } else {
        memory = PoolAllocBoot(size);
        if (memory == nullptr) FatalStop(kStopHeapBootPool);
    }
    // FatalStop can return; the failure is then reported here, with nothing linked and `block`
    // left unset.
    if (memory == nullptr) return efi::kUnsupported;

    auto* created = static_cast<HeapBlock*>(memory);
    *block = created;
    MemCopy(&created->header, record, sizeof(HeapHandOver));
    ListEntry* head = gHeapListRoot;
    created->link.forward = head;
    // Appends at the tail. The old tail is read from head->backward, so that link is replaced
    // last; in an empty list the old tail is the head itself.
    created->link.backward = head->backward;
    head->backward->forward = &created->link;
    head->backward = &created->link;
    return efi::kSuccess;
}

void HeapHobsImport() {
    // GuidHobNext also tests the HOB it is given, so the search resumes one HOB length further on.
    for (GuidHob* hob = GuidHobFirst(&efi::kHeapHandOverHobGuid); hob != nullptr;
         hob = GuidHobNext(&efi::kHeapHandOverHobGuid,
                           reinterpret_cast<uint8_t*>(hob) + hob->header.length)) {
        const auto* record = reinterpret_cast<const HeapHandOver*>(GuidHobData(hob));
        if (record->signature != kHeapSignature || record->importFlag != kHeapImport) continue;
        // A record claiming more contents than its HOB holds is passed over:
        // the bytes past the HOB are not the buffer.
        const uint64_t room = hob->header.length > sizeof(GuidHob) + sizeof(HeapHandOver)
                                  ? hob->header.length - sizeof(GuidHob) - sizeof(HeapHandOver)
                                  : 0;
        // The two headers take 24 + 16 bytes: a HOB of 64 bytes has room for 24, so a size of 24
        // passes and 25 does not.
        if (record->size > room) continue;
        HeapBlock* block = nullptr;
        // A block that could not be created (a released stop) is passed over.
        if (HeapBlockCreate(record, &block) != efi::kSuccess) continue;
        MemCopy(HeapBlockContents(block), reinterpret_cast<const uint8_t*>(record) + 16,
                record->size);
    }
}

efi::Status HeapInit(efi::Handle, efi::SystemTable*) {
    void* found = nullptr;
    if (!efi::IsError(
            gBootServices->locateProtocol(&efi::kHeapListProtocolGuid, nullptr, &found)) &&
        found != nullptr) {
        // The creator of the list has already imported the HOBs; importing again would duplicate
        // every block.
        gHeapListRoot = &static_cast<HeapListInterface*>(found)->head;
        return efi::kSuccess;
    }

    ListEntry* head = &gHeapListStorage.interface.head;
    head->forward = head;
    head->backward = head;
    gHeapListRoot = head;
    // Filled before it is published, so that other drivers never find a partial list.
    HeapHobsImport();

    efi::Handle handle = nullptr;
    const efi::Status status = gBootServices->installProtocolInterface(
        &handle, &efi::kHeapListProtocolGuid, efi::kNativeInterface, &gHeapListStorage.interface);
    if (efi::IsError(status)) {
        FatalStop(kStopHeapInstall);
        return status;
    }
    return efi::kSuccess;
}

HeapBlock* HeapBufferFind(uint32_t handle) {
    ListEntry* head = gHeapListRoot;
    if (head == nullptr) return nullptr;
    // Blocks are appended, so with duplicate handles the oldest one wins.
    for (ListEntry* at = head->forward; at != head; at = at->forward) {
        auto* block = reinterpret_cast<HeapBlock*>(at);
        if (block->header.handle == handle && block->header.signature == kHeapSignature) {
            return block;
        }
    }
    return nullptr;
}

uint64_t HeapBufferLocate(HeapBufferRequest* request) {
    HeapBlock* block = HeapBufferFind(request->handle);
    if (block == nullptr) {
        request->address = 0;
        request->size = 0;
        return kHeapBufferNotFound;
    }
    // Points into the block itself, not at a copy.
    request->address = reinterpret_cast<uint64_t>(HeapBlockContents(block));
    request->size = block->header.size;
    return kHeapBufferFound;
}

}  // namespace kiv
