// PCI configuration space behind the memory-mapped window, with the SMN
// index/data pair of each host bridge (device 0 function 0 of a die's bus,
// registers 0xB8 and 0xBC), and the legacy 0xCF8/0xCFC port mechanism.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "machine/machine.h"

namespace sim {

// Registers in a die's SMN space with behaviour beyond holding a value.
class SmnRegion {
  public:
    virtual ~SmnRegion() = default;
    // The value a read returns, given what the register holds.
    virtual uint32_t Read(uint32_t address, uint32_t held) {
        (void)address;
        return held;
    }
    // The value the register holds after a write of `value` over `held`.
    virtual uint32_t Write(uint32_t address, uint32_t held, uint32_t value) {
        (void)address;
        (void)held;
        return value;
    }
};

// The registers of one die's SMN space that hold a value: a flat table by
// address (open addressing, the address's Fibonacci hash: the top bits of
// its product with 2^64 over the golden ratio, so that registers whose
// addresses differ only in high bits do not crowd one run of slots), since
// a boot reads and writes a few hundred of them, each through a
// read-modify-write.
class SmnTable {
  public:
    SmnTable() : slots_(kFirstCapacity) {}
    // The value held at a 32-bit aligned address, or null.
    const uint32_t* Find(uint32_t address) const {
        for (size_t i = Home(address);; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& s = slots_[i];
            if (!s.used) return nullptr;
            if (s.address == address) return &s.value;
        }
    }
    void Set(uint32_t address, uint32_t value);
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }

  private:
    struct Slot {
        uint32_t address = 0;
        uint32_t value = 0;
        bool used = false;
    };
    static constexpr size_t kFirstCapacity = 256;
    size_t Home(uint32_t address) const {
        return static_cast<size_t>((uint64_t{address} * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    std::vector<Slot> slots_;
    size_t count_ = 0;
    unsigned shift_ = 64 - std::countr_zero(kFirstCapacity);  // 64 less the capacity's bits
};

class PciSpace : public Device {
  public:
    // With a machine, an SMN data access charges the machine's clock for the
    // fabric beyond the configuration access, and a host bridge's SMN data
    // register used before its index register was written is recorded as a
    // broken rule.
    explicit PciSpace(Machine* machine = nullptr) : machine_(machine) {}

    static constexpr uint64_t kWindowBase = 0xF8000000;
    // 64 buses: the window ends at 0xFBFFFFFF, below the fixed register
    // regions at 0xFEC00000 and up.
    static constexpr uint64_t kWindowSize = 0x04000000;
    static constexpr uint32_t kSmnIndex = 0xB8;
    static constexpr uint32_t kSmnData = 0xBC;

    // A function that exists answers with its registers; an absent one reads
    // all ones and ignores writes, as on real hardware.
    void AddFunction(uint32_t bus, uint32_t device, uint32_t function);
    // Device 0 function 0 of the bus, with an SMN index/data pair.
    void AddHostBridge(uint32_t bus);
    bool HasFunction(uint32_t bus, uint32_t device, uint32_t function) const;
    // Whether the bus has a host bridge, and so an SMN space behind it.
    bool HasHostBridge(uint32_t bus) const;

    uint64_t Read(uint64_t offset, unsigned size) override;
    void Write(uint64_t offset, unsigned size, uint64_t value) override;

    // Configuration access by bus, device, function and register.
    uint64_t ConfigRead(uint32_t bus, uint32_t device, uint32_t function, uint32_t reg,
                        unsigned size);
    void ConfigWrite(uint32_t bus, uint32_t device, uint32_t function, uint32_t reg, unsigned size,
                     uint64_t value);

    // SMN registers of the die whose host bridge is on the bus (32-bit, aligned).
    uint32_t Smn(uint32_t bus, uint32_t address) const;
    void SetSmn(uint32_t bus, uint32_t address, uint32_t value);
    const SmnTable& SmnRegisters(uint32_t bus) const;
    // Power-on contents of every function added later and of every SMN
    // register nothing has written: the pattern repeated.
    void SetPowerOn(const std::vector<uint8_t>& pattern) { power_on_ = pattern; }
    // What each byte of a function that is not present reads (all ones by default).
    void SetAbsentReads(uint8_t value) { absent_reads_ = value; }
    // Gives [base, base + size) of the bus's SMN space the region's behaviour.
    void AddSmnRegion(uint32_t bus, uint32_t base, uint32_t size, SmnRegion* region);

    // The functions, SMN registers and regions as they are now, and put
    // back: functions added since go.
    struct Saved;
    std::shared_ptr<const Saved> Save() const;
    void Restore(const Saved& saved);

  private:
    struct Function {
        std::array<uint8_t, 4096> config{};
        bool host_bridge = false;
        bool smn_index_written = false;
        // The bytes written since the space was saved or restored.
        uint16_t dirty_begin = 4096, dirty_end = 0;
        void Clean() {
            dirty_begin = 4096;
            dirty_end = 0;
        }
    };
    // The save the functions are as, but for the bytes each marks written
    // since (0: none).
    mutable uint64_t in_step_with_ = 0;
    void CheckSmnIndex(const Function& f, uint32_t bus, uint64_t value);
    Machine* machine_;
    static uint32_t Key(uint32_t bus, uint32_t device, uint32_t function) {
        return bus << 8 | device << 3 | function;
    }
    // Runs of accesses go to one function (a host bridge's SMN pair): the
    // function of the last lookup is tried first. Functions are never removed.
    Function* Find(uint32_t key) const;
    mutable uint32_t last_key_ = ~0u;
    mutable Function* last_function_ = nullptr;

    uint8_t absent_reads_ = 0xFF;
    // An access to a register of `f` (null: no function answers) on `bus`.
    uint64_t ReadOf(Function* f, uint32_t bus, uint32_t reg, unsigned size);
    void WriteOf(Function* f, uint32_t bus, uint32_t reg, unsigned size, uint64_t value);

    std::map<uint32_t, std::unique_ptr<Function>> functions_;
    // Functions a restore took away, kept for the next AddFunction.
    std::vector<std::map<uint32_t, std::unique_ptr<Function>>::node_type> spare_;
    struct RegionEntry {
        uint32_t bus, base, size;
        SmnRegion* region;
    };
    SmnRegion* RegionFor(uint32_t bus, uint32_t address) const;
    uint32_t SmnAccessRead(uint32_t bus, uint32_t address);
    // The value an SMN register nothing has written holds.
    uint32_t SmnPowerOn(uint32_t address) const;

    // By bus; null: no SMN space on the bus.
    std::array<std::unique_ptr<SmnTable>, 256> smn_;
    std::vector<RegionEntry> smn_regions_;
    std::vector<uint8_t> power_on_;
};

// 0xCF8 (address) and 0xCFC..0xCFF (data); a byte at 0xCF9 is the reset
// control register. With bit 46 of MSR 0xC001001F
// set, bits 27..24 of the address extend the register number.
class LegacyConfigPorts : public Device {
  public:
    LegacyConfigPorts(Machine& machine, PciSpace& pci) : machine_(machine), pci_(pci) {}
    uint64_t Read(uint64_t offset, unsigned size) override;
    void Write(uint64_t offset, unsigned size, uint64_t value) override;
    uint32_t Address() const { return address_; }

  private:
    bool Decode(uint64_t offset, uint32_t* bus, uint32_t* device, uint32_t* function,
                uint32_t* reg) const;
    Machine& machine_;
    PciSpace& pci_;
    uint32_t address_ = 0;
    uint8_t reset_control_ = 0;
};

}  // namespace sim
