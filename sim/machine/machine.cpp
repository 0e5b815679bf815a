#include "machine/machine.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace sim {

// Not owned. MachineScope sets and restores it, and a machine that is destroyed while current
// clears it.
Machine* Machine::current_ = nullptr;

namespace {

// Zeroed RAM kept across machines, by size: a machine builds its RAM
// regions in a few microseconds instead of clearing 200 KB each time.
// Never destroyed, so that a machine that outlives main's statics can still
// give its memory back.
std::mutex& RamLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
// A multimap because several free blocks may have the same size.
std::multimap<uint64_t, std::unique_ptr<uint8_t[]>>& FreeRam() {
    static auto* free = new std::multimap<uint64_t, std::unique_ptr<uint8_t[]>>;
    return *free;
}

}  // namespace

// Only a block of exactly the asked size is reused. The caller owns the raw pointer and has to
// give it back with the same size, as that is the key it is filed under.
uint8_t* Machine::TakeZeroedBytes(uint64_t size) {
    {
        std::lock_guard<std::mutex> lock(RamLock());
        auto it = FreeRam().find(size);
        if (it != FreeRam().end()) {
            // The pointer is released first, since erasing the entry would otherwise free the
            // block.
            uint8_t* ram = it->second.release();
            FreeRam().erase(it);
            return ram;
        }
    }
    return std::make_unique<uint8_t[]>(size).release();  // zeroed
}

// Clears only the bytes from dirty_begin up to dirty_end: with 0x100 and 0x204 that is 260 bytes.
// Any write to the RAM must therefore be covered by the range, or its bytes would turn up in a
// later machine that expects zeros.
void Machine::GiveBackZeroedBytes(uint8_t* ram, uint64_t size, uint64_t dirty_begin,
                                  uint64_t dirty_end) {
    // Done before the lock is taken, so other threads do not wait for the clearing.
    if (dirty_begin < dirty_end) std::memset(ram + dirty_begin, 0, dirty_end - dirty_begin);
    std::lock_guard<std::mutex> lock(RamLock());
    // A bound on what is kept: a test that builds many machines at once
    // keeps no more than a few sets.
    if (FreeRam().count(size) >= 16) {
        delete[] ram;
        return;
    }
    FreeRam().emplace(size, std::unique_ptr<uint8_t[]>(ram));
}

// With no default case, a compiler can warn about a new enumerator that has no name here; until it
// gets one, the result is the question mark.
std::string_view AccessKindName(AccessKind kind) {
    switch (kind) {
        case AccessKind::IoRead:
            return "io-read";
        case AccessKind::IoWrite:
            return "io-write";
        case AccessKind::MemRead:
            return "mem-read";
        case AccessKind::MemWrite:
            return "mem-write";
        case AccessKind::Cpuid:
            return "cpuid";
        case AccessKind::Rdtsc:
            return "rdtsc";
        case AccessKind::Pause:
            return "pause";
        case AccessKind::Rdmsr:
            return "rdmsr";
        case AccessKind::Wrmsr:
            return "wrmsr";
        case AccessKind::DrRead:
            return "dr-read";
        case AccessKind::DrWrite:
            return "dr-write";
        case AccessKind::Cr4Read:
            return "cr4-read";
        case AccessKind::Cr4Write:
            return "cr4-write";
        case AccessKind::Service:
            return "service";
    }
    return "?";
}

std::string_view OutcomeKindName(OutcomeKind kind) {
    switch (kind) {
        case OutcomeKind::Running:
            return "running";
        case OutcomeKind::Returned:
            return "returned";
        case OutcomeKind::Halted:
            return "halted";
        case OutcomeKind::Reset:
            return "reset";
        case OutcomeKind::Hung:
            return "hung";
    }
    return "?";
}

Machine::Machine(bool tracing, Observer observer, AccessKinds kinds) : tracing_(tracing) {
    context_names_.emplace_back("start-up");
    context_count_ = 1;
    context_index_.emplace("start-up", 0);
    if (observer) observers_.push_back({kinds, std::move(observer), std::nullopt});
    UpdateWatched();
}

// Only RAM taken by MapRam goes back to the pool; memory passed to MapHostRam stays with its
// owner.
Machine::~Machine() {
    if (current_ == this) current_ = nullptr;
    for (const Region& r : memory_) {
        if (r.owned_ram) GiveBackZeroedBytes(r.ram, r.size, r.dirty_begin, r.dirty_end);
    }
}

void Machine::UpdateWatched() {
    watched_ = tracing_ ? kAllAccessKinds : 0;
    watched_write_port_ = kNoGate;
    for (const Watcher& w : observers_) {
        // Only port writes are filtered by address before they are recorded.
        const bool one_port = w.address && *w.address <= 0xFFFF &&
                              (watched_write_port_ == kNoGate || watched_write_port_ == *w.address);
        if (one_port && (w.kinds & KindBit(AccessKind::IoWrite)) != 0) {
            watched_write_port_ = static_cast<uint32_t>(*w.address);
            watched_ |= w.kinds & ~KindBit(AccessKind::IoWrite);
        } else {
            watched_ |= w.kinds;
        }
    }
    UpdateTimerGate();
}

void Machine::UpdateTimerGate() {
    CloseTimerGate();
    timer_gate_port_ = timer_ != nullptr && !timer_->dead() && !Watched(AccessKind::IoRead)
                           ? timer_port_
                           : kNoGate;
}

void Machine::OpenTimerGate() {
    if (now_ns_ >= ClockCounter::kShortCountNs) return;
    // Each read that takes the gate advances the clock by one port cycle; the
    // last one stays below the counter's short range.
    uint64_t last = access_budget_;
    if (timing_.io_ns != 0) {
        const uint64_t reads = (ClockCounter::kShortCountNs - 1 - now_ns_) / timing_.io_ns;
        if (reads < last - std::min(last, access_count_)) last = access_count_ + reads;
    }
    if (last <= access_count_) return;
    gate_last_access_ = last;
    timer_gate_ = timer_gate_port_;
    last_memory_ = last_port_ = nullptr;
}

void Machine::EndGatedReads() {
    SettleClockCounter();
    timer_gate_ = kNoGate;
}

uint32_t Machine::GatedReadAnyhow(uint16_t port) {
    now_ns_ -= timing_.io_ns;
    --access_count_;
    EndGatedReads();
    return IoRead32Otherwise(port);
}

// Keeps the map sorted by base and free of overlaps. FindRegion relies on both, as it looks at a
// single candidate.
void Machine::AddRegion(std::vector<Region>& map, Region region) {
    last_memory_ = last_port_ = nullptr;  // the vector may move its elements
    for (const Region& r : map) {
        // The ranges are half open: a region at 0x1000 of size 0x1000 and one at 0x2000 only
        // touch, since 0x2000 < 0x2000 is false.
        if (region.base < r.base + r.size && r.base < region.base + region.size) {
            throw std::logic_error("simulated region '" + region.name + "' overlaps '" + r.name +
                                   "'");
        }
    }
    auto at = std::lower_bound(map.begin(), map.end(), region.base,
                               [](const Region& r, uint64_t base) { return r.base < base; });
    map.insert(at, std::move(region));
}

void Machine::MapDevice(uint64_t base, uint64_t size, std::string name, Device* device,
                        Reach reach) {
    AddRegion(memory_, Region{base, size, std::move(name), device, nullptr, reach});
}

void Machine::MapRam(uint64_t base, uint64_t size, std::string name) {
    uint8_t* ram = TakeZeroedBytes(size);
    // AddRegion throws on an overlap. The block is then not in memory_, so the destructor would
    // not return it; it goes back here with an empty dirty range because nothing was written.
    try {
        Region region{base, size, std::move(name), nullptr, ram, Reach::Mmio};
        region.owned_ram = true;
        AddRegion(memory_, std::move(region));
    } catch (...) {
        GiveBackZeroedBytes(ram, size, 0, 0);
        throw;
    }
}

// The region is not marked as owned, so the caller keeps the memory and must let it outlive the
// machine.
void Machine::MapHostRam(uint64_t base, uint64_t size, std::string name, uint8_t* memory) {
    AddRegion(memory_, Region{base, size, std::move(name), nullptr, memory, Reach::Mmio});
}

void Machine::KeepRamOf(const Machine& other) {
    for (const Region& r : other.memory_) {
        if (r.device != nullptr) continue;
        const Region* mine = FindMemory(r.base);
        if (mine == nullptr && !r.owned_ram) {
            // Host RAM lent to the other machine (the pool arena, which its
            // firmware owns): this machine maps the same bytes.
            MapHostRam(r.base, r.size, r.name, r.ram);
            continue;
        }
        if (mine == nullptr) {
            MapRam(r.base, r.size, r.name);
            mine = FindMemory(r.base);
        }
        if (mine->device != nullptr || mine->base != r.base || mine->size != r.size) {
            throw std::logic_error("RAM '" + r.name + "' cannot be kept: '" + mine->name +
                                   "' lies there");
        }
        mine->Dirty(0, r.size);
        std::memcpy(mine->ram, r.ram, r.size);
    }
}

void Machine::MapPorts(uint16_t base, uint32_t count, std::string name, Device* device,
                       ClockCounter* counter) {
    Region region{base, count, std::move(name), device, nullptr, Reach::Mmio};
    region.counter = counter;
    AddRegion(ports_, std::move(region));
    if (counter != nullptr) {
        timer_ = counter;
        timer_port_ = base;
        UpdateTimerGate();
    }
}

uint32_t ClockCounter::CountAt(uint64_t ns) const {
    if (dead_) return 0x00123456;
    if (ns < kShortCountNs) return static_cast<uint32_t>(ns * kHz / 1000000000u);
    return static_cast<uint32_t>(static_cast<unsigned __int128>(ns) * kHz / 1000000000u);
}

uint32_t ClockCounter::ReadAnyhow(uint64_t now, uint64_t access) {
    const uint32_t count = CountAt(now);
    // Consecutive reads with nothing else between them are one stall.
    if (access != last_access_ + 1) {
        Stalls();  // the last stall's end, before a new one starts
        stalls_.push_back({now, now, count, count, 1});
        first_access_ = access;
    }
    last_access_ = access;
    last_ns_ = now;
    return count;
}

const std::vector<TimerStall>& ClockCounter::Stalls() const {
    if (!stalls_.empty()) {
        TimerStall& s = stalls_.back();
        s.end_ns = last_ns_;
        s.last_count = CountAt(last_ns_);
        s.reads = static_cast<uint32_t>(last_access_ - first_access_ + 1);
    }
    return stalls_;
}

const Machine::Region* Machine::FindRegion(const std::vector<Region>& map, uint64_t address,
                                           const Region*& last) const {
    // Finds the first region that starts above the address. The one before it is the only region
    // that can hold the address, and there is none if the search ends at the beginning.
    auto it = std::upper_bound(map.begin(), map.end(), address,
                               [](uint64_t a, const Region& r) { return a < r.base; });
    if (it == map.begin()) return nullptr;
    --it;
    // Compares the offset and not base + size, which could wrap at the top of the address space.
    // With base 0x1000 and size 0x100, 0x10FF has offset 0xFF and hits, and 0x1100 misses.
    if (address - it->base >= it->size) return nullptr;
    // Remembered for the next lookup. A miss leaves the earlier region in place.
    last = &*it;
    return last;
}

std::string Machine::RegionName(uint64_t address) const {
    const Region* r = FindMemory(address);
    return r ? r->name : std::string();
}

std::string Machine::PortName(uint16_t port) const {
    const Region* r = FindPort(port);
    return r ? r->name : std::string();
}

void Machine::OverBudget() {
    Stop(Outcome{OutcomeKind::Hung, 0, 0, 0, 0,
                 "the driver made more than " + std::to_string(access_budget_) +
                     " hardware accesses without finishing"});
}

void Machine::RecordAccess(AccessKind kind, unsigned size, bool stray, uint64_t address,
                           uint64_t value, uint64_t extra) {
    // Made where it is handed on, stamped as it is made: an entry made and
    // then copied is read back in wider pieces than it was written, which
    // the processor cannot forward from its stores (a write a boot's every
    // access when something watches them).
    const TraceEntry entry{now_ns_, kind, static_cast<uint8_t>(size), stray, context_, address,
                           value,   extra};
    Keep(entry);
}

void Machine::Record(TraceEntry entry) {
    entry.time_ns = now_ns_;
    entry.context = context_;
    Keep(entry);
}

void Machine::Keep(const TraceEntry& entry) {
    if (entry.stray) strays_.push_back(entry);
    if (tracing_) {
        // A default-board boot records some 10,000 accesses; room for them
        // up front spares the vector its first doublings.
        if (trace_.capacity() == 0) trace_.reserve(kTraceReserve);
        trace_.push_back(entry);
    }
    for (const Watcher& w : observers_) {
        if (w.Sees(entry)) w.observer(entry);
    }
}

void Machine::Violate(Rule rule, uint64_t address, uint64_t value) {
    // Looks made through Peek and Poke are not the driver's doing and must not count against it.
    if (inspecting_) return;
    // The count goes on after the list has reached kViolationsKept, so it may be larger than the
    // list.
    ++violation_count_;
    if (violations_.size() < kViolationsKept)
        violations_.push_back(Violation{now_ns_, context_, rule, address, value});
}

// Inspection takes no simulated time, even where a device model charges
// an access for the way it is reached (an SMN register).
uint64_t Machine::Peek(uint64_t address, unsigned size) {
    CloseTimerGate();
    const Region* r = FindMemory(address);
    if (r == nullptr) return Mask(size);
    if (r->device != nullptr) {
        Inspection guard(*this);
        const uint64_t now = now_ns_;
        const uint64_t value = r->device->Read(address - r->base, size) & Mask(size);
        now_ns_ = now;
        return value;
    }
    uint64_t value = 0;
    std::memcpy(&value, r->ram + (address - r->base), size);
    return value;
}

void Machine::Poke(uint64_t address, unsigned size, uint64_t value) {
    CloseTimerGate();
    const Region* r = FindMemory(address);
    if (r == nullptr) throw std::logic_error("poke at open bus address");
    Inspection guard(*this);
    if (r->device != nullptr) {
        const uint64_t now = now_ns_;
        r->device->Write(address - r->base, size, value & Mask(size));
        now_ns_ = now;
    } else {
        r->Dirty(address - r->base, size);
        std::memcpy(r->ram + (address - r->base), &value, size);
    }
}

void Machine::PokeBytes(uint64_t address, const uint8_t* bytes, size_t count) {
    const Region* r = count != 0 ? FindMemory(address) : nullptr;
    // One copy serves a block that lies wholly in one RAM region. Anything else goes byte by byte
    // below, which can cross regions and reach devices; if a byte then hits an unmapped address,
    // those before it stay written.
    if (r != nullptr && r->device == nullptr && address - r->base + count <= r->size) {
        r->Dirty(address - r->base, count);
        std::memcpy(r->ram + (address - r->base), bytes, count);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        Poke(address + i, 1, bytes[i]);
}

uint64_t Machine::PeekPort(uint16_t port, unsigned size) {
    CloseTimerGate();
    const Region* r = FindPort(port);
    Inspection guard(*this);
    return r ? r->device->Read(port - r->base, size) & Mask(size) : Mask(size);
}

void Machine::PokePort(uint16_t port, unsigned size, uint64_t value) {
    CloseTimerGate();
    const Region* r = FindPort(port);
    if (r == nullptr) throw std::logic_error("poke at an unclaimed port");
    Inspection guard(*this);
    r->device->Write(port - r->base, size, value & Mask(size));
}

// Results are looked up by leaf alone; the subleaf goes only into the trace. An unknown leaf gives
// four zeros and is not marked stray.
std::array<uint32_t, 4> Machine::Cpuid(uint32_t leaf, uint32_t subleaf) {
    Tick(timing_.cpuid_ns);
    std::array<uint32_t, 4> regs{};
    if (auto it = cpuid_.find(leaf); it != cpuid_.end()) regs = it->second;
    // The last field packs two values: subleaf 1 with regs[1] = 0x10 becomes 0x0000000100000010.
    Record(TraceEntry{0, AccessKind::Cpuid, 0, false, 0, leaf, regs[0],
                      uint64_t{subleaf} << 32 | regs[1]});
    return regs;
}

uint16_t Machine::StopBypassQuery() {
    Tick(timing_.cpuid_ns);
    Record(TraceEntry{0, AccessKind::Cpuid, 0, false, 0, 0xBACCD00B, stop_bypass_, 2});
    return stop_bypass_;
}

// When both factors are below 2^32 their product fits in 64 bits; otherwise 128 bits are needed.
// At 3 GHz, 1000 ns give 3000 ticks.
uint64_t Machine::TscAt(uint64_t ns) const {
    if (ns < (uint64_t{1} << 32) && tsc_hz_ < (uint64_t{1} << 32))
        return ns * tsc_hz_ / 1000000000u;
    return static_cast<uint64_t>(static_cast<unsigned __int128>(ns) * tsc_hz_ / 1000000000u);
}

uint64_t Machine::Rdtsc() {
    TickSpin(timing_.rdtsc_ns);
    const uint64_t tsc = TscAt(now_ns_);
    Record(TraceEntry{0, AccessKind::Rdtsc, 0, false, 0, 0, tsc, 0});
    return tsc;
}

void Machine::Pause() {
    const unsigned streak = access_count_ == spin_last_access_ ? spin_streak_ : 0;
    const unsigned shift = std::min(streak, 40u);
    const uint64_t step = std::min(timing_.pause_ns << shift, timing_.pause_max_ns);
    TickSpin(step);
    spin_streak_ = streak + 1;
    Record(TraceEntry{0, AccessKind::Pause, 0, false, 0, 0, step, 0});
}

// Reads without taking time or leaving a record, unlike Rdmsr.
uint64_t Machine::Msr(uint32_t msr) const {
    auto it = msrs_.find(msr);
    return it == msrs_.end() ? 0 : it->second;
}

uint64_t Machine::Rdmsr(uint32_t msr) {
    Tick(timing_.msr_ns);
    auto it = msrs_.find(msr);
    // An MSR that was not set up reads as zero and is marked stray. Wrmsr marks it too and drops
    // the value, so a write cannot create a register.
    const bool missing = it == msrs_.end();
    const uint64_t value = missing ? 0 : it->second;
    Record(TraceEntry{0, AccessKind::Rdmsr, 8, missing, 0, msr, value, 0});
    return value;
}

void Machine::Wrmsr(uint32_t msr, uint64_t value) {
    Tick(timing_.msr_ns);
    auto it = msrs_.find(msr);
    const bool missing = it == msrs_.end();
    Record(TraceEntry{0, AccessKind::Wrmsr, 8, missing, 0, msr, value, 0});
    if (!missing) it->second = value;
}

uint64_t Machine::ReadDr(unsigned n) {
    Tick(timing_.control_ns);
    Record(TraceEntry{0, AccessKind::DrRead, 8, false, 0, n, dr_[n & 7], 0});
    // The mask keeps the index within 0 to 7, while the trace keeps n as it was given.
    return dr_[n & 7];
}

void Machine::WriteDr(unsigned n, uint64_t value) {
    Tick(timing_.control_ns);
    Record(TraceEntry{0, AccessKind::DrWrite, 8, false, 0, n, value, 0});
    dr_[n & 7] = value;
}

uint64_t Machine::ReadCr4() {
    Tick(timing_.control_ns);
    Record(TraceEntry{0, AccessKind::Cr4Read, 8, false, 0, 4, cr4_, 0});
    return cr4_;
}

void Machine::WriteCr4(uint64_t value) {
    Tick(timing_.control_ns);
    Record(TraceEntry{0, AccessKind::Cr4Write, 8, false, 0, 4, value, 0});
    cr4_ = value;
}

void Machine::RecordService(ServiceCall call) {
    const uint32_t name = KeepServiceText(std::move(call.name));
    const uint32_t text = KeepServiceText(std::move(call.arguments));
    pending_services_.push_back(
        PendingService{{}, nullptr, {}, call.status, name, text, call.has_status});
    if (Watched(AccessKind::Service)) {
        Record(TraceEntry{0, AccessKind::Service, 0, false, 0, 0, call.status,
                          pending_services_.size() - 1});
    }
}

void Machine::RecordService(std::string_view name, ServiceArguments&& arguments, uint64_t status,
                            bool has_status) {
    // A boot makes some 150 calls.
    if (pending_services_.capacity() == 0) pending_services_.reserve(256);
    // Written field by field where it stays: a record built aside and
    // copied in is read back in wider pieces than it was written.
    PendingService& p = pending_services_.emplace_back();
    p.name = name;
    p.format = arguments.format;
    // A word at a time, as the caller wrote them: a wider load (two words
    // copied as one) could not be forwarded from its stores, and the empty
    // asm keeps the compiler from merging the four.
    uint64_t v0 = arguments.value[0], v1 = arguments.value[1], v2 = arguments.value[2],
             v3 = arguments.value[3];
    asm("" : "+r"(v0), "+r"(v1), "+r"(v2), "+r"(v3));
    p.value[0] = v0;
    p.value[1] = v1;
    p.value[2] = v2;
    p.value[3] = v3;
    p.status = status;
    p.owned_name = 0;
    p.text = KeepServiceText(std::move(arguments.text));
    p.has_status = has_status;
    if (Watched(AccessKind::Service)) {
        Record(TraceEntry{0, AccessKind::Service, 0, false, 0, 0, status,
                          pending_services_.size() - 1});
    }
}

const std::vector<ServiceCall>& Machine::ServiceCalls() const {
    for (size_t i = services_.size(); i < pending_services_.size(); ++i) {
        const PendingService& p = pending_services_[i];
        ServiceArguments a{p.format,
                           {p.value[0], p.value[1], p.value[2], p.value[3]},
                           p.text != 0 ? service_texts_[p.text - 1] : std::string()};
        services_.push_back(ServiceCall{
            p.owned_name != 0 ? service_texts_[p.owned_name - 1] : std::string(p.name),
            a.format != nullptr ? a.format(a) : std::move(a.text), p.status, p.has_status});
    }
    return services_;
}

uint32_t Machine::SetContext(std::string_view name) {
    // Found by a hash of the name: a board with many calls (a context
    // each) costs no scan of the earlier ones.
    const auto it = context_index_.find(name);
    if (it != context_index_.end()) {
        if (it->second < context_count_) return context_ = it->second;
        // The next name, as the boot a restore undid gave it.
        if (it->second == context_count_) {
            ++context_count_;
            return context_ = it->second;
        }
    }
    // A name of its own for the next number: the names kept after the
    // run's are forgotten.
    ForgetContextsFrom(context_count_);
    context_names_.emplace_back(name);
    context_ = static_cast<uint32_t>(context_count_++);
    context_index_.emplace(context_names_.back(), context_);
    return context_;
}

void Machine::ForgetContextsFrom(size_t count) {
    while (context_names_.size() > count) {
        context_index_.erase(context_names_.back());
        context_names_.pop_back();
    }
}

// Never returns: the exception unwinds through the driver's frames to the code that started the
// run.
void Machine::Stop(Outcome outcome) {
    throw RunStopped{std::move(outcome)};
}

struct Machine::Saved {
    // Owned RAM, by region: the bytes and the range written when saved.
    struct Ram {
        uint64_t base;
        std::vector<uint8_t> bytes;  // the region's bytes up to the end of the written range
        uint64_t dirty_begin, dirty_end;
    };
    std::vector<Ram> ram;
    size_t memory_regions, port_regions;
    std::map<uint32_t, std::array<uint32_t, 4>> cpuid;
    std::map<uint32_t, uint64_t> msrs;
    uint16_t stop_bypass;
    std::array<uint64_t, 8> dr;
    uint64_t cr4, now_ns, tsc_hz;
    unsigned spin_streak;
    uint64_t spin_last_access;
    Timing timing;
    bool tracing;
    std::vector<TraceEntry> trace;
    std::vector<PendingService> pending_services;
    std::vector<std::string> service_texts;
    std::vector<ServiceCall> services;
    std::vector<TraceEntry> strays;
    std::vector<Violation> violations;
    uint64_t violation_count;
    bool inspecting;
    uint64_t access_count, access_budget;
    uint32_t context;
    size_t context_names;
    std::vector<Watcher> observers;
    std::vector<std::string> notes;
};

std::shared_ptr<const Machine::Saved> Machine::Save() const {
    SettleClockCounter();  // the platform's copy of the counter follows
    auto s = std::make_shared<Saved>();
    for (const Region& r : memory_) {
        if (!r.owned_ram) continue;
        const uint64_t end = r.dirty_begin < r.dirty_end ? r.dirty_end : 0;
        s->ram.push_back(
            {r.base, std::vector<uint8_t>(r.ram, r.ram + end), r.dirty_begin, r.dirty_end});
    }
    s->memory_regions = memory_.size();
    s->port_regions = ports_.size();
    s->cpuid = cpuid_;
    s->msrs = msrs_;
    s->stop_bypass = stop_bypass_;
    std::copy(std::begin(dr_), std::end(dr_), s->dr.begin());
    s->cr4 = cr4_;
    s->now_ns = now_ns_;
    s->tsc_hz = tsc_hz_;
    s->spin_streak = spin_streak_;
    s->spin_last_access = spin_last_access_;
    s->timing = timing_;
    s->tracing = tracing_;
    s->trace = trace_;
    s->pending_services = pending_services_;
    s->service_texts = service_texts_;
    s->services = services_;
    s->strays = strays_;
    s->violations = violations_;
    s->violation_count = violation_count_;
    s->inspecting = inspecting_;
    s->access_count = access_count_;
    s->access_budget = access_budget_;
    s->context = context_;
    s->context_names = context_count_;
    s->observers = observers_;
    s->notes = notes_;
    return s;
}

void Machine::Restore(const Saved& s) {
    if (memory_.size() != s.memory_regions || ports_.size() != s.port_regions) {
        throw std::logic_error("a machine is restored on another address map than it was saved on");
    }
    timer_gate_ = kNoGate;  // a run of gated reads in progress is dropped with the rest
    size_t next = 0;
    for (Region& r : memory_) {
        if (!r.owned_ram) continue;
        const Saved::Ram& saved = s.ram.at(next++);
        if (saved.base != r.base) throw std::logic_error("restored RAM moved");
        // Bytes written since the save: the saved ones where there were any,
        // zeros beyond them (owned RAM starts zeroed).
        if (r.dirty_begin < r.dirty_end) {
            const uint64_t kept = std::min<uint64_t>(r.dirty_end, saved.bytes.size());
            if (r.dirty_begin < kept) {
                std::memcpy(r.ram + r.dirty_begin, saved.bytes.data() + r.dirty_begin,
                            kept - r.dirty_begin);
            }
            const uint64_t zero_from = std::max(r.dirty_begin, kept);
            if (zero_from < r.dirty_end) std::memset(r.ram + zero_from, 0, r.dirty_end - zero_from);
        }
        // The range stays marked: the bytes must still be cleared when the
        // RAM is given back.
    }
    last_memory_ = last_port_ = nullptr;
    cpuid_ = s.cpuid;
    msrs_ = s.msrs;
    stop_bypass_ = s.stop_bypass;
    std::copy(s.dr.begin(), s.dr.end(), std::begin(dr_));
    cr4_ = s.cr4;
    now_ns_ = s.now_ns;
    tsc_hz_ = s.tsc_hz;
    spin_streak_ = s.spin_streak;
    spin_last_access_ = s.spin_last_access;
    timing_ = s.timing;
    tracing_ = s.tracing;
    trace_ = s.trace;
    pending_services_ = s.pending_services;
    service_texts_ = s.service_texts;
    services_ = s.services;
    strays_ = s.strays;
    violations_ = s.violations;
    violation_count_ = s.violation_count;
    inspecting_ = s.inspecting;
    access_count_ = s.access_count;
    access_budget_ = s.access_budget;
    context_ = s.context;
    // Names are only ever added: the ones added since are no longer the
    // run's (they are kept for the next to give them again).
    context_count_ = std::min(context_count_, s.context_names);
    observers_ = s.observers;
    notes_ = s.notes;
    // What is recorded, and the timer's gate, follow from the tracing and
    // the observers.
    UpdateWatched();
}

MachineScope::MachineScope(Machine& machine) : previous_(Machine::current_) {
    Machine::current_ = &machine;
}
// Puts back the earlier machine, so scopes can be nested as long as they end in reverse order.
MachineScope::~MachineScope() {
    Machine::current_ = previous_;
}

}  // namespace sim
