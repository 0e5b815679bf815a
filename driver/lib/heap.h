// The heap of hand-over buffers shared between the platform's drivers: the
// buffers the earlier boot phase left in HeapHob HOBs, copied into pool
// blocks on one circular doubly linked list. The first driver to start
// creates the list and publishes its head through HeapListProtocol; later
// drivers use the same list. The block layout is read by other drivers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kiv/heap_hand_over.h"
#include "uefi/system_table.h"

namespace kiv {

struct ListEntry {
    ListEntry* forward;
    ListEntry* backward;
};
static_assert(sizeof(ListEntry) == 16);

// Interface of HeapListProtocol: a 64-bit word, then the list head.
struct HeapListInterface {
    uint64_t revision;  // 1
    ListEntry head;
};
static_assert(offsetof(HeapListInterface, revision) == 0);
static_assert(offsetof(HeapListInterface, head) == 8);
static_assert(sizeof(HeapListInterface) == 24);

// One imported buffer: links, a copy of the hand-over header, the contents.
struct HeapBlock {
    ListEntry link;
    HeapHandOver header;
    // contents follow at byte 32
};
static_assert(offsetof(HeapBlock, link.forward) == 0);
static_assert(offsetof(HeapBlock, link.backward) == 8);
static_assert(offsetof(HeapBlock, header.signature) == 16);
static_assert(offsetof(HeapBlock, header.handle) == 20);
static_assert(offsetof(HeapBlock, header.size) == 24);
static_assert(offsetof(HeapBlock, header.memoryKind) == 28);
static_assert(offsetof(HeapBlock, header.importFlag) == 29);
static_assert(sizeof(HeapBlock) == 32);

inline uint8_t* HeapBlockContents(HeapBlock* block) {
    return reinterpret_cast<uint8_t*>(block) + sizeof(HeapBlock);
}

struct HeapBufferRequest {
    uint32_t handle;   // in
    uint32_t size;     // out
    uint64_t address;  // out: address of the contents
};
static_assert(offsetof(HeapBufferRequest, handle) == 0);
static_assert(offsetof(HeapBufferRequest, size) == 4);
static_assert(offsetof(HeapBufferRequest, address) == 8);
static_assert(sizeof(HeapBufferRequest) == 16);

inline constexpr uint32_t kStopHeapRuntimePool = 0x70186;
inline constexpr uint32_t kStopHeapBootPool = 0x70189;
inline constexpr uint32_t kStopHeapInstall = 0x70277;

inline constexpr uint64_t kHeapBufferFound = 0;
inline constexpr uint64_t kHeapBufferNotFound = 2;

// The list in use: this driver's own head or another driver's.
extern ListEntry* gHeapListRoot;

efi::Status HeapInit(efi::Handle imageHandle, efi::SystemTable* systemTable);
void HeapHobsImport();
efi::Status HeapBlockCreate(const HeapHandOver* record, HeapBlock** block);
HeapBlock* HeapBufferFind(uint32_t handle);
uint64_t HeapBufferLocate(HeapBufferRequest* request);
void* PoolAllocBoot(uint64_t size);
void* PoolAllocRuntime(uint64_t size);

// The report function of the debug library (see debug_output.h).
using ReportFunctionFn = efi::Status(EFIAPI*)(void* ignored, uint16_t value, ...);

// The heap-list interface record this driver publishes when it creates the
// list, followed directly by the address of the report function, so that a
// driver holding the interface finds the function at byte 24.
struct HeapListStorage {
    HeapListInterface interface;
    ReportFunctionFn reportFunction;
};
static_assert(offsetof(HeapListStorage, reportFunction) == 24);
extern HeapListStorage gHeapListStorage;

}  // namespace kiv
