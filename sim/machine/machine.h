// One simulated platform: physical bus, I/O space, processor model,
// simulated clock and the trace of every access the driver makes through
// the hardware seam. A Machine is made fresh for each test, kivsim run or
// fuzz input; while a MachineScope is alive the seam's host backend sends
// every access to it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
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
    uint16_t context = 0;  // index into Machine::ContextNames()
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

// Time each kind of access takes on the simulated platform.
struct Timing {
    uint64_t io_ns = 250;
    uint64_t mmio_ns = 100;
    uint64_t ram_ns = 2;
    uint64_t cpuid_ns = 50;
    uint64_t rdtsc_ns = 10;
    uint64_t msr_ns = 50;
    uint64_t control_ns = 20;
    // A PAUSE takes pause_ns; consecutive PAUSEs with only RDTSC between them
    // are a busy-wait on the clock, and each one then advances the clock twice
    // as far as the one before, up to pause_max_ns, so long waits end in few
    // host steps. Any other access ends the streak.
    uint64_t pause_ns = 20;
    uint64_t pause_max_ns = 1000000;
};

class Machine {
  public:
    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    static Machine* Current();

    // --- address map -------------------------------------------------------
    void MapDevice(uint64_t base, uint64_t size, std::string name, Device* device);
    uint8_t* MapRam(uint64_t base, uint64_t size, std::string name);
    void MapHostRam(uint64_t base, uint64_t size, std::string name, uint8_t* memory);
    void MapPorts(uint16_t base, uint32_t count, std::string name, Device* device);
    template <typename D, typename... Args>
    D& Own(Args&&... args) {
        auto owned = std::make_unique<D>(std::forward<Args>(args)...);
        D& ref = *owned;
        owned_.push_back(std::move(owned));
        return ref;
    }

    // --- seam entry points (traced, advance the clock) -----------------------
    uint64_t IoRead(uint16_t port, unsigned size);
    void IoWrite(uint16_t port, unsigned size, uint64_t value, uint64_t tag = 0);
    uint64_t MemRead(uint64_t address, unsigned size);
    void MemWrite(uint64_t address, unsigned size, uint64_t value);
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

    // --- untraced inspection and set-up ------------------------------------
    uint64_t Peek(uint64_t address, unsigned size);
    void Poke(uint64_t address, unsigned size, uint64_t value);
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
    void Advance(uint64_t ns) { now_ns_ += ns; }
    void SetTscHz(uint64_t hz) { tsc_hz_ = hz; }
    uint64_t TscHz() const { return tsc_hz_; }
    uint64_t TscAt(uint64_t ns) const;
    Timing& timing() { return timing_; }

    // --- trace -------------------------------------------------------------
    void SetTracing(bool on) { tracing_ = on; }
    bool Tracing() const { return tracing_; }
    const std::vector<TraceEntry>& Trace() const { return trace_; }
    const std::vector<ServiceCall>& ServiceCalls() const { return services_; }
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
    // Current phase or task, stamped on every trace entry.
    uint16_t SetContext(std::string_view name);
    uint16_t Context() const { return context_; }
    const std::vector<std::string>& ContextNames() const { return context_names_; }

    // Observers see every traced access as it happens (device models that
    // watch a sequence, the kivsim timeline).
    using Observer = std::function<void(const TraceEntry&)>;
    void AddObserver(Observer observer) { observers_.push_back(std::move(observer)); }

    // Remarks of the device models on what the driver did (a wait that ran
    // out, a request a device refused), in order.
    void Note(std::string text) { notes_.push_back(std::move(text)); }
    const std::vector<std::string>& Notes() const { return notes_; }

    // --- ending a run ------------------------------------------------------
    [[noreturn]] void Stop(Outcome outcome);
    // A run that makes more accesses than this is taken to be stuck.
    void SetAccessBudget(uint64_t budget) { access_budget_ = budget; }

  private:
    struct Region {
        uint64_t base;
        uint64_t size;
        std::string name;
        Device* device;  // null for RAM
        uint8_t* ram;
    };
    const Region* FindRegion(const std::vector<Region>& map, uint64_t address) const;
    void AddRegion(std::vector<Region>& map, Region region);
    void Record(TraceEntry entry);
    void Tick(uint64_t ns, bool keeps_spin = false);

    std::vector<Region> memory_;
    std::vector<Region> ports_;
    mutable const Region* last_memory_ = nullptr;
    mutable const Region* last_port_ = nullptr;
    std::vector<std::unique_ptr<uint8_t[]>> ram_storage_;
    std::vector<std::unique_ptr<Device>> owned_;

    std::map<uint32_t, std::array<uint32_t, 4>> cpuid_;
    std::map<uint32_t, uint64_t> msrs_;
    uint16_t stop_bypass_ = 0;
    uint64_t dr_[8] = {};
    uint64_t cr4_ = 0;

    uint64_t now_ns_ = 0;
    uint64_t tsc_hz_ = 2000000000;
    unsigned spin_streak_ = 0;
    Timing timing_;

    static constexpr size_t kTraceReserve = 1 << 16;
    bool tracing_ = true;
    std::vector<TraceEntry> trace_;
    std::vector<ServiceCall> services_;
    std::vector<TraceEntry> strays_;
    std::vector<Violation> violations_;
    uint64_t violation_count_ = 0;
    bool inspecting_ = false;  // inside Peek, Poke, PeekPort or PokePort
    uint64_t access_count_ = 0;
    uint64_t access_budget_ = 20000000;
    uint16_t context_ = 0;
    std::vector<std::string> context_names_;
    std::vector<Observer> observers_;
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
