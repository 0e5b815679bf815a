// Pool memory: one arena below 4 GiB, handed out in 16-byte steps with a
// guard gap between allocations; nothing is ever reused.
#include <fmt/format.h>
#include <sys/mman.h>

#include <cstring>
#include <stdexcept>

#include "firmware/firmware_internal.h"

namespace sim {

uint8_t* MapPoolArena(Machine& machine) {
    constexpr uint64_t kArenaSize = Firmware::kArenaSize;
    // The arena lies at the first free one of a fixed series of addresses
    // below 4 GiB, so that the same board gives the same addresses on every
    // run; anywhere below 2 GiB otherwise.
    void* arena = MAP_FAILED;
    for (uint64_t k = 0; k < 64 && arena == MAP_FAILED; ++k) {
        void* want = reinterpret_cast<void*>(0x41000000 + k * kArenaSize);
        arena = mmap(want, kArenaSize, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (arena != MAP_FAILED && arena != want) {
            munmap(arena, kArenaSize);
            arena = MAP_FAILED;
        }
    }
    if (arena == MAP_FAILED) {
        arena = mmap(nullptr, kArenaSize, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    }
    if (arena == MAP_FAILED) throw std::runtime_error("cannot map the pool arena below 4 GiB");
    uint8_t* at = static_cast<uint8_t*>(arena);
    machine.MapHostRam(reinterpret_cast<uintptr_t>(at), kArenaSize, "pool", at);
    return at;
}

void UnmapPoolArena(uint8_t* arena) {
    munmap(arena, Firmware::kArenaSize);
}

efi::Status Firmware::AllocatePool(efi::MemoryType type, uint64_t size, void** buffer) {
    ++allocation_calls_;
    auto record = [&](efi::Status status, const void* at) {
        Record("AllocatePool",
               fmt::format("type={} size={} -> {}", uint32_t{type}, size, PointerText(at)), status);
        return status;
    };
    if (buffer == nullptr) return record(efi::kInvalidParameter, nullptr);
    if (allocation_calls_ == fail_allocation_at_) return record(efi::kOutOfResources, nullptr);
    const uint64_t rounded = (size + 15) & ~uint64_t{15};
    if (rounded + 16 > kArenaSize - arena_used_) return record(efi::kOutOfResources, nullptr);
    uint8_t* at = arena_ + arena_used_ + 16;  // a guard gap between allocations
    arena_used_ += rounded + 16;
    // Pool memory is not cleared by firmware: fill it so that a reader of
    // bytes it never wrote sees a recognisable pattern.
    std::memset(at, 0xAF, size);
    allocations_.push_back({reinterpret_cast<uintptr_t>(at), size, type, false});
    *buffer = at;
    return record(efi::kSuccess, at);
}

efi::Status Firmware::FreePool(void* buffer) {
    for (auto& a : allocations_) {
        if (a.address == reinterpret_cast<uintptr_t>(buffer) && !a.freed) {
            a.freed = true;
            Record("FreePool", PointerText(buffer), efi::kSuccess);
            return efi::kSuccess;
        }
    }
    Record("FreePool", PointerText(buffer), efi::kInvalidParameter);
    return efi::kInvalidParameter;
}

uint8_t* Firmware::ReserveMemory(uint64_t size) {
    const uint64_t rounded = (size + 15) & ~uint64_t{15};
    if (rounded + 16 > kArenaSize - arena_used_) throw std::runtime_error("pool arena exhausted");
    uint8_t* at = arena_ + arena_used_ + 16;
    arena_used_ += rounded + 16;
    std::memset(at, 0, size);
    return at;
}

const PoolAllocation* Firmware::AllocationAt(const void* address) const {
    for (const auto& a : allocations_) {
        if (a.address == reinterpret_cast<uintptr_t>(address)) return &a;
    }
    return nullptr;
}

}  // namespace sim
