// One simulated platform: physical bus, I/O space, processor model,
// simulated clock and the trace of every access the driver makes through
// the hardware seam. A Machine is made fresh for each test, kivsim run or
// fuzz input; while a MachineScope is alive the seam's host backend sends
// every access to it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "machine/rules.h"

namespace sim {

enum class AccessKind : uint8_t {
    IoRead,
    IoWrite,
    MemRead,
    MemWrite,
    Cpuid,
    Rdtsc,
    Pause,
    Rdmsr,
    Wrmsr,
    DrRead,
    DrWrite,
    Cr4Read,
    Cr4Write,
    Service,  // a firmware service call; see Machine::ServiceCall
};

std::string_view AccessKindName(AccessKind kind);

struct TraceEntry {
    uint64_t time_ns = 0;
    AccessKind kind = AccessKind::IoRead;
    uint8_t size = 0;      // bytes, for port and memory accesses
    bool stray = false;    // reached no device (open bus) or a missing MSR
    uint32_t context = 0;  // index into Machine::ContextNames()
    uint64_t address = 0;  // port, physical address, CPUID leaf, MSR, debug register number
    uint64_t value = 0;    // value read or written; EAX for CPUID
    uint64_t extra = 0;    // tagged OUT: EBX; CPUID: EBX; service: index into ServiceCalls()
};

// A recorded firmware service call.
struct ServiceCall {
    std::string name;
    std::string arguments;
    uint64_t status = 0;
    bool has_status = true;
};

// The arguments of a service call as the firmware model records them: the
// values, and the function that turns them into text. The text is made
// only when someone reads the call (Machine::ServiceCalls), so a boot that
// no report looks at formats nothing.
struct ServiceArguments {
    using Format = std::string (*)(const ServiceArguments&);
    Format format = nullptr;  // null: `text` is the whole text
    uint64_t value[4] = {};
    std::string text;  // what had to be copied at the call (a name the driver passed)
};

enum class OutcomeKind { Running, Returned, Halted, Reset, Hung };
std::string_view OutcomeKindName(OutcomeKind kind);

struct Outcome {
    OutcomeKind kind = OutcomeKind::Running;
    uint64_t status = 0;  // Returned: the entry point's status
    uint32_t code = 0;    // Halted: the stop code shown
    uint16_t port = 0;    // Reset: the port written
    uint64_t value = 0;   // Reset: the value written
    std::string reason;   // readable explanation
};

// Thrown from inside a seam call to end a run that the driver would never
// leave on its own (the fatal stop's display loop, a wait for reset, a
// runaway loop). The boot runner catches it.
struct RunStopped {
    Outcome outcome;
};

// A register block or other device behind a physical or port address range.
class Device {
  public:
    virtual ~Device() = default;
    virtual uint64_t Read(uint64_t offset, unsigned size) = 0;
    virtual void Write(uint64_t offset, unsigned size, uint64_t value) = 0;
};

// The simulated time each kind of access takes: the one table of access
// costs, each a round figure for what the access costs on hardware. The
// clock advances by the cost of every access, so a busy-wait on a counter
// makes as many reads as it would on the board.
struct Timing {
    // An I/O cycle to the southbridge's ports (the ACPI PM timer, the
    // index/data pairs, port 0x80): about 1 us on hardware, the reason a
    // write to port 0x80 serves as a 1-us delay.
    uint64_t io_ns = 1000;
    // An uncached access to a memory-mapped register block of the
    // southbridge (ACPI-MMIO, the SPI controller, eSPI): it crosses the same
    // link to the southbridge as a port access, about 1 us; uncached accesses
    // are strongly ordered, so a write holds the processor about as long as
    // a read.
    uint64_t mmio_ns = 1000;
    // A configuration access through the memory-mapped PCI window: a
    // non-posted request to the root complex, some hundreds of ns.
    uint64_t pci_config_ns = 500;
    // An SMN register, on top of the configuration access to the host
    // bridge's data register that reaches it: the request goes on across the
    // data fabric to the unit that owns the register, about as far again.
    uint64_t smn_ns = 500;
    // Ordinary memory (the ACPI table area, pool memory reached by address):
    // a cached load or store, a few ns.
    uint64_t ram_ns = 2;
    // CPUID: about 100 cycles at 2 GHz (far more under a hypervisor).
    uint64_t cpuid_ns = 50;
    // RDTSC: about 20 cycles.
    uint64_t rdtsc_ns = 10;
    // RDMSR and WRMSR of the model-specific registers the driver reads (the
    // P-state and configuration MSRs): about 100 cycles.
    uint64_t msr_ns = 50;
    // Debug and control registers: some tens of cycles.
    uint64_t control_ns = 20;
    // A PAUSE takes pause_ns; consecutive PAUSEs with only RDTSC between them
    // are a busy-wait on the clock, and each one then advances the clock twice
    // as far as the one before, up to pause_max_ns, so long waits end in few
    // host steps. Any other access ends the streak.
    uint64_t pause_ns = 20;
    uint64_t pause_max_ns = 1000000;
};

// A run of consecutive reads of a clock counter with nothing else between
// them: a stall made on it.
struct TimerStall {
    uint64_t start_ns;
    uint64_t end_ns;
    uint32_t first_count;
    uint32_t last_count;
    uint32_t reads;
};

// A counter the simulated clock drives at the ACPI PM timer's 3.579545 MHz.
// A port region with one is read by the machine itself on the short path
// of a port read (a stall is a thousand reads of it), and the counter
// keeps the stalls made on it. A read that goes on the stall in progress
// notes only its time and access number; the stall's end, last count and
// reads follow from them when the stalls are read.
class ClockCounter {
  public:
    static constexpr uint64_t kHz = 3579545;
    // ns * kHz stays within 64 bits for about 85 simulated minutes.
    static constexpr uint64_t kShortCountNs = 5000000000000ull;

    // `dead`: a counter that never advances (a dead timer).
    explicit ClockCounter(bool dead = false) : dead_(dead) {}
    bool dead() const { return dead_; }

    uint32_t CountAt(uint64_t ns) const;
    // The count at a time below kShortCountNs.
    static uint32_t ShortCountAt(uint64_t ns) {
        return static_cast<uint32_t>(ns * kHz / 1000000000u);
    }
    // A read at the machine's time and access number.
    uint32_t Read(uint64_t now, uint64_t access) {
        if (dead_) [[unlikely]]
            return ReadAnyhow(now, access);
        return ReadLive(now, access);
    }
    // A read of a counter that is not dead (the machine's gate is open for
    // no other).
    uint32_t ReadLive(uint64_t now, uint64_t access) {
        if (access != last_access_ + 1 || now >= kShortCountNs) [[unlikely]]
            return ReadAnyhow(now, access);
        last_access_ = access;
        last_ns_ = now;
        return ShortCountAt(now);
    }
    [[gnu::noinline]] uint32_t ReadAnyhow(uint64_t now, uint64_t access);
    // The stall in progress went on up to the read at `access` and `now`
    // (reads the machine answered itself, without the counter).
    void WentOnTo(uint64_t access, uint64_t now) {
        last_access_ = access;
        last_ns_ = now;
    }
    // Every stall so far, the one in progress included.
    const std::vector<TimerStall>& Stalls() const;

  private:
    bool dead_;
    // The access number of the last read (none yet: no number is one past it).
    uint64_t last_access_ = ~uint64_t{0} - 1;
    uint64_t last_ns_ = 0;
    // The access number of the first read of the last stall.
    uint64_t first_access_ = 0;
    mutable std::vector<TimerStall> stalls_;
};

// Access kinds as bits, for observers that watch only some kinds.
using AccessKinds = uint32_t;
constexpr AccessKinds KindBit(AccessKind kind) {
    return AccessKinds{1} << static_cast<unsigned>(kind);
}
inline constexpr AccessKinds kAllAccessKinds = ~AccessKinds{0};

// How the processor reaches a mapped memory region, which decides what an
// access to it costs (see Timing).
enum class Reach : uint8_t { Mmio, PciConfig };

class Machine {
  public:
    using Observer = std::function<void(const TraceEntry&)>;
    // `tracing`: keep the in-memory trace from the start; `observer`: one
    // attached before anything is recorded (a trace sink), for `kinds`.
    explicit Machine(bool tracing = true, Observer observer = {},
                     AccessKinds kinds = kAllAccessKinds);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    static Machine* Current() { return current_; }

    // Zeroed memory kept across machines for RAM and register models: a
    // model gives its bytes back with the range it wrote, which is cleared.
    static uint8_t* TakeZeroedBytes(uint64_t size);
    static void GiveBackZeroedBytes(uint8_t* bytes, uint64_t size, uint64_t dirty_begin,
                                    uint64_t dirty_end);

    // --- address map -------------------------------------------------------
    void MapDevice(uint64_t base, uint64_t size, std::string name, Device* device,
                   Reach reach = Reach::Mmio);
    // RAM of the machine's own, zeroed; it comes from memory that earlier
    // machines gave back, with only the bytes they wrote cleared again.
    void MapRam(uint64_t base, uint64_t size, std::string name);
    void MapHostRam(uint64_t base, uint64_t size, std::string name, uint8_t* memory);
    // RAM as another machine left it, as RAM keeps its contents across a
    // suspend to RAM: the other machine's own RAM is copied into this
    // machine's at the same addresses (mapped as this machine's own where it
    // has none); host RAM lent to it (the pool arena) is mapped here too, the
    // same bytes, so it must outlive this machine. A device mapped where
    // `other` has RAM is a logic_error.
    void KeepRamOf(const Machine& other);
    // `counter`: the region is a clock counter at its base, read by the
    // machine itself (the device still serves other widths and Peek).
    void MapPorts(uint16_t base, uint32_t count, std::string name, Device* device,
                  ClockCounter* counter = nullptr);
    template <typename D, typename... Args>
    D& Own(Args&&... args) {
        auto owned = std::make_unique<D>(std::forward<Args>(args)...);
        D& ref = *owned;
        owned_.push_back(std::move(owned));
        return ref;
    }

    // --- seam entry points (traced, advance the clock) -----------------------
    // A 32-bit port read. A stall is a thousand reads of the clock counter
    // with nothing to record: once a read of the counter has gone through
    // it, the reads that follow it with no other access between them are
    // answered behind one compare, before any region lookup, and only
    // advance the clock (`timer_gate_` holds the counter's port while such a
    // run goes on; any other access ends the run and tells the counter how
    // far it went).
    uint32_t IoRead32(uint16_t port) {
        if (port == timer_gate_) [[likely]] {
            now_ns_ += timing_.io_ns;
            if (++access_count_ > gate_last_access_) [[unlikely]]
                return GatedReadAnyhow(port);
            return ClockCounter::ShortCountAt(now_ns_);
        }
        return IoRead32Otherwise(port);
    }
    [[gnu::noinline]] uint32_t IoRead32Otherwise(uint16_t port) {
        const uint32_t value = static_cast<uint32_t>(IoRead(port, 4));
        if (port == timer_gate_port_) OpenTimerGate();
        return value;
    }
    // The port and memory accesses are the hot path of every boot (a stall
    // is a thousand timer reads): they are inline, and with tracing off and
    // no observer of their kind they record nothing but a stray.
    uint64_t IoRead(uint16_t port, unsigned size) {
        // The common case, a read of the port read last with nothing to
        // record, needs no frame of its own.
        const Region* last = last_port_;
        if (last != nullptr && port - last->base < last->size && !Watched(AccessKind::IoRead) &&
            access_count_ < access_budget_) [[likely]] {
            now_ns_ += timing_.io_ns;
            ++access_count_;
            if (last->counter != nullptr && size == 4 && port == last->base) {
                return last->counter->Read(now_ns_, access_count_);
            }
            return last->device->Read(port - last->base, size) & Mask(size);
        }
        return IoReadAnyhow(port, size);
    }
    [[gnu::noinline]] uint64_t IoReadAnyhow(uint16_t port, unsigned size) {
        Tick(timing_.io_ns);
        const Region* r = FindPort(port);
        uint64_t value = Mask(size);
        if (r != nullptr) value = r->device->Read(port - r->base, size) & Mask(size);
        if (r == nullptr || Watched(AccessKind::IoRead)) {
            RecordAccess(AccessKind::IoRead, size, r == nullptr, port, value, 0);
        }
        return value;
    }
    void IoWrite(uint16_t port, unsigned size, uint64_t value, uint64_t tag = 0) {
        Tick(timing_.io_ns);
        value &= Mask(size);
        const Region* r = FindPort(port);
        // Recorded before the device acts, so that a device that ends the run
        // (a reset port) leaves its own write in the trace.
        if (r == nullptr || Watched(AccessKind::IoWrite) || port == watched_write_port_) {
            RecordAccess(AccessKind::IoWrite, size, r == nullptr, port, value, tag);
        }
        if (r != nullptr) r->device->Write(port - r->base, size, value);
    }
    // A register block polled in a loop (the SPI controller while a flash
    // write runs) takes the short way, as a port does.
    uint64_t MemRead(uint64_t address, unsigned size) {
        const Region* last = last_memory_;
        if (last != nullptr && address - last->base < last->size && last->device != nullptr &&
            !Watched(AccessKind::MemRead) && access_count_ < access_budget_) [[likely]] {
            now_ns_ += Cost(last->reach);
            ++access_count_;
            return last->device->Read(address - last->base, size) & Mask(size);
        }
        return MemReadAnyhow(address, size);
    }
    void MemWrite(uint64_t address, unsigned size, uint64_t value) {
        const Region* last = last_memory_;
        if (last != nullptr && address - last->base < last->size && last->device != nullptr &&
            access_count_ < access_budget_) [[likely]] {
            if (Watched(AccessKind::MemWrite)) [[unlikely]] {
                MemWriteWatched(*last, address, size, value);
                return;
            }
            now_ns_ += Cost(last->reach);
            ++access_count_;
            last->device->Write(address - last->base, size, value & Mask(size));
            return;
        }
        MemWriteAnyhow(address, size, value);
    }
    [[gnu::noinline]] uint64_t MemReadAnyhow(uint64_t address, unsigned size) {
        const Region* r = FindMemory(address);
        uint64_t value = Mask(size);
        if (r == nullptr) {
            Tick(timing_.mmio_ns);
        } else if (r->device == nullptr) {
            Tick(timing_.ram_ns);
            value = 0;
            std::memcpy(&value, r->ram + (address - r->base), size);
        } else {
            Tick(Cost(r->reach));
            value = r->device->Read(address - r->base, size) & Mask(size);
        }
        if (r == nullptr || Watched(AccessKind::MemRead)) {
            RecordAccess(AccessKind::MemRead, size, r == nullptr, address, value, 0);
        }
        return value;
    }
    [[gnu::noinline]] void MemWriteAnyhow(uint64_t address, unsigned size, uint64_t value) {
        value &= Mask(size);
        const Region* r = FindMemory(address);
        Tick(r == nullptr           ? timing_.mmio_ns
             : r->device == nullptr ? timing_.ram_ns
                                    : Cost(r->reach));
        if (r == nullptr || Watched(AccessKind::MemWrite)) {
            RecordAccess(AccessKind::MemWrite, size, r == nullptr, address, value, 0);
        }
        if (r == nullptr) return;
        if (r->device == nullptr) {
            r->Dirty(address - r->base, size);
            std::memcpy(r->ram + (address - r->base), &value, size);
        } else {
            r->device->Write(address - r->base, size, value);
        }
    }
    std::array<uint32_t, 4> Cpuid(uint32_t leaf, uint32_t subleaf);
    uint16_t StopBypassQuery();
    uint64_t Rdtsc();
    void Pause();
    uint64_t Rdmsr(uint32_t msr);
    void Wrmsr(uint32_t msr, uint64_t value);
    uint64_t ReadDr(unsigned n);
    void WriteDr(unsigned n, uint64_t value);
    uint64_t ReadCr4();
    void WriteCr4(uint64_t value);

    // --- untraced inspection and set-up (they take no simulated time) --------
    uint64_t Peek(uint64_t address, unsigned size);
    void Poke(uint64_t address, unsigned size, uint64_t value);
    // Bytes placed in memory, as Poke of each would.
    void PokeBytes(uint64_t address, const uint8_t* bytes, size_t count);
    uint64_t PeekPort(uint16_t port, unsigned size);
    void PokePort(uint16_t port, unsigned size, uint64_t value);
    // Name of the region an address falls in, or "" for open bus.
    std::string RegionName(uint64_t address) const;
    // Name of the device that claims a port, or "" for none.
    std::string PortName(uint16_t port) const;

    // --- processor model ---------------------------------------------------
    void SetCpuid(uint32_t leaf, std::array<uint32_t, 4> regs) { cpuid_[leaf] = regs; }
    void SetMsr(uint32_t msr, uint64_t value) { msrs_[msr] = value; }
    void RemoveMsr(uint32_t msr) { msrs_.erase(msr); }
    bool HasMsr(uint32_t msr) const { return msrs_.count(msr) != 0; }
    uint64_t Msr(uint32_t msr) const;
    void SetStopBypass(uint16_t answer) { stop_bypass_ = answer; }
    uint64_t Dr(unsigned n) const { return dr_[n & 7]; }
    uint64_t Cr4() const { return cr4_; }

    // --- clock -------------------------------------------------------------
    uint64_t NowNs() const { return now_ns_; }
    void Advance(uint64_t ns) {
        CloseTimerGate();
        now_ns_ += ns;
    }
    void SetTscHz(uint64_t hz) { tsc_hz_ = hz; }
    uint64_t TscHz() const { return tsc_hz_; }
    uint64_t TscAt(uint64_t ns) const;
    Timing& timing() { return timing_; }
    const Timing& timing() const { return timing_; }

    // --- trace -------------------------------------------------------------
    // The in-memory trace (Trace()) is on for a new machine; a run that no
    // report reads turns it off and then pays nothing for it. Strays, the
    // access count and the service calls are kept either way.
    void SetTracing(bool on) {
        tracing_ = on;
        UpdateWatched();
    }
    bool Tracing() const { return tracing_; }
    const std::vector<TraceEntry>& Trace() const { return trace_; }
    // Every service call so far, its text made now for the calls not yet read.
    const std::vector<ServiceCall>& ServiceCalls() const;
    const std::vector<TraceEntry>& Strays() const { return strays_; }
    // Broken ordering rules of the hardware (machine/rules.h), in order; at
    // most kViolationsKept are kept, ViolationCount() counts them all.
    // Accesses made by Peek, Poke, PeekPort and PokePort break none.
    void Violate(Rule rule, uint64_t address, uint64_t value);
    const std::vector<Violation>& Violations() const { return violations_; }
    uint64_t ViolationCount() const { return violation_count_; }
    void ClearViolations() {
        violations_.clear();
        violation_count_ = 0;
    }
    static constexpr size_t kViolationsKept = 4096;
    // While one is alive, device models are being read or set up directly
    // (by a test, a board, kivsim), not by the driver: no rule is broken.
    class Inspection {
      public:
        explicit Inspection(Machine& machine)
            : flag_(machine.inspecting_), previous_(machine.inspecting_) {
            flag_ = true;
        }
        ~Inspection() { flag_ = previous_; }
        Inspection(const Inspection&) = delete;
        Inspection& operator=(const Inspection&) = delete;

      private:
        bool& flag_;
        bool previous_;
    };
    uint64_t AccessCount() const { return access_count_; }
    void RecordService(ServiceCall call);
    // `name` has static storage (a literal); the arguments become text only
    // when the call is read.
    void RecordService(std::string_view name, ServiceArguments&& arguments, uint64_t status,
                       bool has_status);
    // Current phase or task, stamped on every trace entry.
    uint32_t SetContext(std::string_view name);
    uint32_t Context() const { return context_; }
    std::span<const std::string> ContextNames() const {
        return {context_names_.data(), context_count_};
    }

    // Observers see every access of the kinds they ask for as it happens,
    // stamped like a trace entry (device models that watch a sequence, the
    // post-code context of a boot, a report that streams the trace to its
    // output instead of holding it). A service entry's `extra` indexes
    // ServiceCalls(). With `address`, the observer sees only the entries at
    // that address or port (the post code's port): a port write elsewhere is
    // then not even recorded when nothing else asks for it.
    void AddObserver(Observer observer, AccessKinds kinds = kAllAccessKinds,
                     std::optional<uint64_t> address = std::nullopt) {
        observers_.push_back({kinds, std::move(observer), address});
        UpdateWatched();
    }

    // Remarks of the device models on what the driver did (a wait that ran
    // out, a request a device refused), in order.
    void Note(std::string text) { notes_.push_back(std::move(text)); }
    const std::vector<std::string>& Notes() const { return notes_; }

    // --- ending a run ------------------------------------------------------
    [[noreturn]] void Stop(Outcome outcome);
    // A run that makes more accesses than this is taken to be stuck.
    void SetAccessBudget(uint64_t budget) {
        CloseTimerGate();
        access_budget_ = budget;
    }
    // Tells the clock counter how far the stall in progress went on through
    // reads the machine answered itself (its stalls are read from it).
    void SettleClockCounter() const {
        if (timer_gate_ != kNoGate) timer_->WentOnTo(access_count_, now_ns_);
    }

    // --- putting a machine back as it was ----------------------------------
    // Everything a run can change, as it is now: the clock, the counters and
    // budget, the trace and records, the processor's registers, the
    // observers, the bytes of the machine's own RAM. Restore puts it back on
    // the same address map (the regions and devices are not saved: the
    // device models save their own state), clearing only what was written.
    struct Saved;
    std::shared_ptr<const Saved> Save() const;
    void Restore(const Saved& saved);

  private:
    friend class MachineScope;
    struct Region {
        uint64_t base;
        uint64_t size;
        std::string name;
        Device* device;  // null for RAM
        uint8_t* ram;
        Reach reach;
        ClockCounter* counter = nullptr;
        bool owned_ram = false;  // MapRam's: given back when the machine goes
        // The bytes of owned RAM written so far, to be cleared on giving it back.
        mutable uint64_t dirty_begin = ~uint64_t{0};
        mutable uint64_t dirty_end = 0;
        void Dirty(uint64_t offset, uint64_t length) const {
            if (!owned_ram) return;
            if (offset < dirty_begin) dirty_begin = offset;
            if (offset + length > dirty_end) dirty_end = offset + length;
        }
    };
    struct Watcher {
        AccessKinds kinds;
        Observer observer;
        std::optional<uint64_t> address;  // every address when empty
        bool Sees(const TraceEntry& e) const {
            return (kinds & KindBit(e.kind)) != 0 && (!address || *address == e.address);
        }
    };
    // A call as it was made: a boot makes some 150, so the two texts a few
    // calls have (a name made at the call, arguments copied at it) are kept
    // aside, and a call's record holds no string of its own.
    struct PendingService {
        std::string_view name;
        ServiceArguments::Format format;
        uint64_t value[4];
        uint64_t status;
        uint32_t owned_name;  // 1 + its index in service_texts_, 0 for `name`
        uint32_t text;        // 1 + its index in service_texts_, 0 for none
        bool has_status;
    };
    uint32_t KeepServiceText(std::string&& text) {
        if (text.empty()) return 0;
        service_texts_.push_back(std::move(text));
        return static_cast<uint32_t>(service_texts_.size());
    }

    static uint64_t Mask(unsigned size) {
        return size >= 8 ? ~uint64_t{0} : (uint64_t{1} << (size * 8)) - 1;
    }
    uint64_t Cost(Reach reach) const {
        return reach == Reach::PciConfig ? timing_.pci_config_ns : timing_.mmio_ns;
    }
    bool Watched(AccessKind kind) const { return (watched_ & KindBit(kind)) != 0; }
    void UpdateWatched();
    // Accesses come in runs to one region (a busy-wait, a table): the region
    // of the last lookup is tried first.
    const Region* FindPort(uint64_t port) const {
        if (last_port_ != nullptr && port - last_port_->base < last_port_->size) return last_port_;
        return FindRegion(ports_, port, last_port_);
    }
    // A store to the register block stored to last, while something records
    // stores (explain's decoder sees every one of a flash rewrite's): the
    // same as the slow path, without its region lookup. A region found last
    // means no run of gated timer reads is open (opening one forgets it),
    // so there is none to end here, as on the short paths.
    [[gnu::noinline]] void MemWriteWatched(const Region& r, uint64_t address, unsigned size,
                                           uint64_t value) {
        value &= Mask(size);
        now_ns_ += Cost(r.reach);
        ++access_count_;
        RecordAccess(AccessKind::MemWrite, size, false, address, value, 0);
        r.device->Write(address - r.base, size, value);
    }
    const Region* FindMemory(uint64_t address) const {
        if (last_memory_ != nullptr && address - last_memory_->base < last_memory_->size) {
            return last_memory_;
        }
        return FindRegion(memory_, address, last_memory_);
    }
    const Region* FindRegion(const std::vector<Region>& map, uint64_t address,
                             const Region*& last) const;
    void AddRegion(std::vector<Region>& map, Region region);
    void Record(TraceEntry entry);
    // A stamped entry into the strays, the trace and the observers.
    void Keep(const TraceEntry& entry);
    // Record, kept out of the inline paths so that they need no frame for it.
    [[gnu::noinline]] void RecordAccess(AccessKind kind, unsigned size, bool stray,
                                        uint64_t address, uint64_t value, uint64_t extra);
    void Tick(uint64_t ns) {
        CloseTimerGate();
        now_ns_ += ns;
        if (++access_count_ > access_budget_) [[unlikely]]
            OverBudget();
    }
    // A step of a busy-wait on the clock (RDTSC, PAUSE): keeps the streak,
    // which any other access since the last step ended (the streak is kept
    // by access number, so that no other access has to clear it).
    void TickSpin(uint64_t ns) {
        CloseTimerGate();
        if (access_count_ != spin_last_access_) spin_streak_ = 0;
        now_ns_ += ns;
        if (++access_count_ > access_budget_) [[unlikely]]
            OverBudget();
        spin_last_access_ = access_count_;
    }
    [[noreturn]] void OverBudget();

    static Machine* current_;

    // The clock counter's port while a run of its reads takes the gate in
    // IoRead32; otherwise a value no port has.
    static constexpr uint32_t kNoGate = 0x10000;
    // The port whose reads may take the gate (a live counter's, while no
    // port read is recorded), or kNoGate.
    void UpdateTimerGate();
    uint32_t timer_gate_port_ = kNoGate;
    // After a read of the counter that went through it: the reads that follow
    // take the gate, up to the access budget and the counter's short range.
    // The regions found last are forgotten, so that any other port or memory
    // access takes its slow path, which ends the run.
    void OpenTimerGate();
    void CloseTimerGate() {
        if (timer_gate_ != kNoGate) [[unlikely]]
            EndGatedReads();
    }
    [[gnu::noinline]] void EndGatedReads();
    // A read past `gate_last_access_`: undone, and made through the counter.
    [[gnu::noinline]] uint32_t GatedReadAnyhow(uint16_t port);
    uint32_t timer_gate_ = kNoGate;
    uint64_t gate_last_access_ = 0;
    // The one port whose writes an observer of that port alone asks for
    // (kNoGate for none); observers of more ports than one watch them all.
    uint32_t watched_write_port_ = kNoGate;
    ClockCounter* timer_ = nullptr;
    uint16_t timer_port_ = 0;

    std::vector<Region> memory_;
    std::vector<Region> ports_;
    mutable const Region* last_memory_ = nullptr;
    mutable const Region* last_port_ = nullptr;
    std::vector<std::unique_ptr<Device>> owned_;

    std::map<uint32_t, std::array<uint32_t, 4>> cpuid_;
    std::map<uint32_t, uint64_t> msrs_;
    uint16_t stop_bypass_ = 0;
    uint64_t dr_[8] = {};
    uint64_t cr4_ = 0;

    uint64_t now_ns_ = 0;
    uint64_t tsc_hz_ = 2000000000;
    unsigned spin_streak_ = 0;
    uint64_t spin_last_access_ = ~uint64_t{0};  // the access number of the last spin step
    Timing timing_;

    static constexpr size_t kTraceReserve = 1 << 14;
    bool tracing_ = true;
    AccessKinds watched_ = kAllAccessKinds;  // kinds that something records
    std::vector<TraceEntry> trace_;
    std::vector<PendingService> pending_services_;
    std::vector<std::string> service_texts_;
    mutable std::vector<ServiceCall> services_;  // the text of pending_services_, made on reading
    std::vector<TraceEntry> strays_;
    std::vector<Violation> violations_;
    uint64_t violation_count_ = 0;
    bool inspecting_ = false;  // inside Peek, Poke, PeekPort or PokePort
    uint64_t access_count_ = 0;
    uint64_t access_budget_ = 20000000;
    uint32_t context_ = 0;
    // Every name given since the machine was made, by number; the first
    // `context_count_` are the run's. A restore keeps the names after them,
    // so that a boot that names its contexts in the same order as the boot
    // undone makes no name again.
    std::vector<std::string> context_names_;
    size_t context_count_ = 0;
    void ForgetContextsFrom(size_t count);
    // Looked up by the name as given, with no string made for it.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>{}(name);
        }
    };
    std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>> context_index_;
    std::vector<Watcher> observers_;
    std::vector<std::string> notes_;
};

// Makes a machine the target of the seam for its lifetime.
class MachineScope {
  public:
    explicit MachineScope(Machine& machine);
    ~MachineScope();
    MachineScope(const MachineScope&) = delete;
    MachineScope& operator=(const MachineScope&) = delete;

  private:
    Machine* previous_;
};

// Restores the driver's mutable globals to their load-time values, as a
// fresh load of the image would.
void ResetDriverGlobals();

}  // namespace sim
