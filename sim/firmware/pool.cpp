// Pool memory: one arena below 4 GiB, handed out in 16-byte steps with a
// guard gap between allocations; nothing is reused within a boot. Arenas
// outlive their firmware: the next firmware of the process takes the
// lowest one free, cleared where the last one used it, so a boot costs no
// mapping and the same board gets the same addresses on every run.
#include <fmt/format.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>

#include "firmware/firmware_internal.h"

namespace sim {

namespace {

constexpr uint64_t kArenaSize = Firmware::kArenaSize;
// Bytes past the last allocation also cleared when an arena is given back:
// room for a driver that writes beyond its buffer.
constexpr uint64_t kArenaSlack = 0x1000;

// Mapped, cleared, unused; never destroyed, so that a firmware that
// outlives main's statics can still give its arena back.
std::mutex& ArenaLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::set<uint8_t*>& FreeArenas() {
    static auto* free = new std::set<uint8_t*>;
    return *free;
}

uint8_t* NewArena() {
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
    return static_cast<uint8_t*>(arena);
}

}  // namespace

uint8_t* MapPoolArena(Machine& machine) {
    uint8_t* at = nullptr;
    {
        std::lock_guard<std::mutex> lock(ArenaLock());
        if (!FreeArenas().empty()) {
            at = *FreeArenas().begin();
            FreeArenas().erase(FreeArenas().begin());
        }
    }
    if (at == nullptr) at = NewArena();
    machine.MapHostRam(reinterpret_cast<uintptr_t>(at), kArenaSize, "pool", at);
    return at;
}

void ClearPoolArena(uint8_t* arena, uint64_t from, uint64_t used) {
    const uint64_t end = std::min(used + kArenaSlack, kArenaSize);
    if (from < end) std::memset(arena + from, 0, end - from);
}

void ReleasePoolArena(uint8_t* arena, uint64_t used) {
    ClearPoolArena(arena, 0, used);
    std::lock_guard<std::mutex> lock(ArenaLock());
    FreeArenas().insert(arena);
}

efi::Status Firmware::AllocatePool(efi::MemoryType type, uint64_t size, void** buffer) {
    ++allocation_calls_;
    auto record = [&](efi::Status status, const void* at) {
        Record("AllocatePool",
               Lazy(
                   [](const ServiceArguments& a) {
                       return fmt::format("type={} size={} -> {}", a.value[0], a.value[1],
                                          PtrText(a.value[2]));
                   },
                   uint32_t{type}, size, Value(at)),
               status);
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
            Record("FreePool", Ptr(buffer), efi::kSuccess);
            return efi::kSuccess;
        }
    }
    Record("FreePool", Ptr(buffer), efi::kInvalidParameter);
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
