#include "machine/machine.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace sim {
namespace {

Machine* gCurrent = nullptr;

uint64_t Mask(unsigned size) {
    return size >= 8 ? ~uint64_t{0} : (uint64_t{1} << (size * 8)) - 1;
}

}  // namespace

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

Machine::Machine() {
    context_names_.emplace_back("start-up");
    // A default-board boot records some 37,000 accesses; room for them up
    // front spares the vector its doublings and copies.
    trace_.reserve(kTraceReserve);
}

Machine::~Machine() {
    if (gCurrent == this) gCurrent = nullptr;
}

Machine* Machine::Current() {
    return gCurrent;
}

void Machine::AddRegion(std::vector<Region>& map, Region region) {
    last_memory_ = last_port_ = nullptr;  // the vector may move its elements
    for (const Region& r : map) {
        if (region.base < r.base + r.size && r.base < region.base + region.size) {
            throw std::logic_error("simulated region '" + region.name + "' overlaps '" + r.name +
                                   "'");
        }
    }
    auto at = std::lower_bound(map.begin(), map.end(), region.base,
                               [](const Region& r, uint64_t base) { return r.base < base; });
    map.insert(at, std::move(region));
}

void Machine::MapDevice(uint64_t base, uint64_t size, std::string name, Device* device) {
    AddRegion(memory_, Region{base, size, std::move(name), device, nullptr});
}

uint8_t* Machine::MapRam(uint64_t base, uint64_t size, std::string name) {
    ram_storage_.push_back(std::make_unique<uint8_t[]>(size));  // zeroed
    uint8_t* ram = ram_storage_.back().get();
    AddRegion(memory_, Region{base, size, std::move(name), nullptr, ram});
    return ram;
}

void Machine::MapHostRam(uint64_t base, uint64_t size, std::string name, uint8_t* memory) {
    AddRegion(memory_, Region{base, size, std::move(name), nullptr, memory});
}

void Machine::MapPorts(uint16_t base, uint32_t count, std::string name, Device* device) {
    AddRegion(ports_, Region{base, count, std::move(name), device, nullptr});
}

const Machine::Region* Machine::FindRegion(const std::vector<Region>& map, uint64_t address) const {
    // Accesses come in runs to one region (a busy-wait, a table): try the
    // region of the last lookup first.
    const Region*& last = &map == &ports_ ? last_port_ : last_memory_;
    if (last != nullptr && address - last->base < last->size) return last;
    auto it = std::upper_bound(map.begin(), map.end(), address,
                               [](uint64_t a, const Region& r) { return a < r.base; });
    if (it == map.begin()) return nullptr;
    --it;
    if (address - it->base >= it->size) return nullptr;
    last = &*it;
    return last;
}

std::string Machine::RegionName(uint64_t address) const {
    const Region* r = FindRegion(memory_, address);
    return r ? r->name : std::string();
}

std::string Machine::PortName(uint16_t port) const {
    const Region* r = FindRegion(ports_, port);
    return r ? r->name : std::string();
}

void Machine::Tick(uint64_t ns, bool keeps_spin) {
    now_ns_ += ns;
    if (!keeps_spin) spin_streak_ = 0;
    if (++access_count_ > access_budget_) {
        Stop(Outcome{OutcomeKind::Hung, 0, 0, 0, 0,
                     "the driver made more than " + std::to_string(access_budget_) +
                         " hardware accesses without finishing"});
    }
}

void Machine::Record(TraceEntry entry) {
    entry.time_ns = now_ns_;
    entry.context = context_;
    if (entry.stray) strays_.push_back(entry);
    if (tracing_) trace_.push_back(entry);
    for (const Observer& observer : observers_)
        observer(entry);
}

uint64_t Machine::IoRead(uint16_t port, unsigned size) {
    Tick(timing_.io_ns);
    const Region* r = FindRegion(ports_, port);
    uint64_t value = Mask(size);
    if (r != nullptr) value = r->device->Read(port - r->base, size) & Mask(size);
    Record(TraceEntry{0, AccessKind::IoRead, static_cast<uint8_t>(size), r == nullptr, 0, port,
                      value, 0});
    return value;
}

void Machine::IoWrite(uint16_t port, unsigned size, uint64_t value, uint64_t tag) {
    Tick(timing_.io_ns);
    value &= Mask(size);
    const Region* r = FindRegion(ports_, port);
    // Recorded before the device acts, so that a device that ends the run
    // (a reset port) leaves its own write in the trace.
    Record(TraceEntry{0, AccessKind::IoWrite, static_cast<uint8_t>(size), r == nullptr, 0, port,
                      value, tag});
    if (r != nullptr) r->device->Write(port - r->base, size, value);
}

uint64_t Machine::MemRead(uint64_t address, unsigned size) {
    const Region* r = FindRegion(memory_, address);
    uint64_t value = Mask(size);
    if (r == nullptr) {
        Tick(timing_.mmio_ns);
    } else if (r->device == nullptr) {
        Tick(timing_.ram_ns);
        value = 0;
        std::memcpy(&value, r->ram + (address - r->base), size);
    } else {
        Tick(timing_.mmio_ns);
        value = r->device->Read(address - r->base, size) & Mask(size);
    }
    Record(TraceEntry{0, AccessKind::MemRead, static_cast<uint8_t>(size), r == nullptr, 0, address,
                      value, 0});
    return value;
}

void Machine::MemWrite(uint64_t address, unsigned size, uint64_t value) {
    value &= Mask(size);
    const Region* r = FindRegion(memory_, address);
    Tick(r != nullptr && r->device == nullptr ? timing_.ram_ns : timing_.mmio_ns);
    Record(TraceEntry{0, AccessKind::MemWrite, static_cast<uint8_t>(size), r == nullptr, 0, address,
                      value, 0});
    if (r == nullptr) return;
    if (r->device == nullptr) {
        std::memcpy(r->ram + (address - r->base), &value, size);
    } else {
        r->device->Write(address - r->base, size, value);
    }
}

void Machine::Violate(Rule rule, uint64_t address, uint64_t value) {
    if (inspecting_) return;
    ++violation_count_;
    if (violations_.size() < kViolationsKept)
        violations_.push_back(Violation{now_ns_, context_, rule, address, value});
}

uint64_t Machine::Peek(uint64_t address, unsigned size) {
    const Region* r = FindRegion(memory_, address);
    if (r == nullptr) return Mask(size);
    Inspection guard(*this);
    if (r->device != nullptr) return r->device->Read(address - r->base, size) & Mask(size);
    uint64_t value = 0;
    std::memcpy(&value, r->ram + (address - r->base), size);
    return value;
}

void Machine::Poke(uint64_t address, unsigned size, uint64_t value) {
    const Region* r = FindRegion(memory_, address);
    if (r == nullptr) throw std::logic_error("poke at open bus address");
    Inspection guard(*this);
    if (r->device != nullptr) {
        r->device->Write(address - r->base, size, value & Mask(size));
    } else {
        std::memcpy(r->ram + (address - r->base), &value, size);
    }
}

uint64_t Machine::PeekPort(uint16_t port, unsigned size) {
    const Region* r = FindRegion(ports_, port);
    Inspection guard(*this);
    return r ? r->device->Read(port - r->base, size) & Mask(size) : Mask(size);
}

void Machine::PokePort(uint16_t port, unsigned size, uint64_t value) {
    const Region* r = FindRegion(ports_, port);
    if (r == nullptr) throw std::logic_error("poke at an unclaimed port");
    Inspection guard(*this);
    r->device->Write(port - r->base, size, value & Mask(size));
}

std::array<uint32_t, 4> Machine::Cpuid(uint32_t leaf, uint32_t subleaf) {
    Tick(timing_.cpuid_ns);
    std::array<uint32_t, 4> regs{};
    if (auto it = cpuid_.find(leaf); it != cpuid_.end()) regs = it->second;
    Record(TraceEntry{0, AccessKind::Cpuid, 0, false, 0, leaf, regs[0],
                      uint64_t{subleaf} << 32 | regs[1]});
    return regs;
}

uint16_t Machine::StopBypassQuery() {
    Tick(timing_.cpuid_ns);
    Record(TraceEntry{0, AccessKind::Cpuid, 0, false, 0, 0xBACCD00B, stop_bypass_, 2});
    return stop_bypass_;
}

uint64_t Machine::TscAt(uint64_t ns) const {
    if (ns < (uint64_t{1} << 32) && tsc_hz_ < (uint64_t{1} << 32))
        return ns * tsc_hz_ / 1000000000u;
    return static_cast<uint64_t>(static_cast<unsigned __int128>(ns) * tsc_hz_ / 1000000000u);
}

uint64_t Machine::Rdtsc() {
    Tick(timing_.rdtsc_ns, true);
    const uint64_t tsc = TscAt(now_ns_);
    Record(TraceEntry{0, AccessKind::Rdtsc, 0, false, 0, 0, tsc, 0});
    return tsc;
}

void Machine::Pause() {
    const unsigned shift = std::min(spin_streak_, 40u);
    const uint64_t step = std::min(timing_.pause_ns << shift, timing_.pause_max_ns);
    Tick(step, true);
    ++spin_streak_;
    Record(TraceEntry{0, AccessKind::Pause, 0, false, 0, 0, step, 0});
}

uint64_t Machine::Msr(uint32_t msr) const {
    auto it = msrs_.find(msr);
    return it == msrs_.end() ? 0 : it->second;
}

uint64_t Machine::Rdmsr(uint32_t msr) {
    Tick(timing_.msr_ns);
    auto it = msrs_.find(msr);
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
    services_.push_back(std::move(call));
    Record(TraceEntry{0, AccessKind::Service, 0, false, 0, 0, services_.back().status,
                      services_.size() - 1});
}

uint16_t Machine::SetContext(std::string_view name) {
    for (size_t i = 0; i < context_names_.size(); ++i) {
        if (context_names_[i] == name) return context_ = static_cast<uint16_t>(i);
    }
    context_names_.emplace_back(name);
    return context_ = static_cast<uint16_t>(context_names_.size() - 1);
}

void Machine::Stop(Outcome outcome) {
    throw RunStopped{std::move(outcome)};
}

MachineScope::MachineScope(Machine& machine) : previous_(gCurrent) {
    gCurrent = &machine;
}
MachineScope::~MachineScope() {
    gCurrent = previous_;
}

}  // namespace sim
