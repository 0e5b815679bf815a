/*
 * Holds configuration space as one 4 KiB block per function, with a hashed SMN register table per
 * bus. Window accesses and the legacy ports both end in ReadOf and WriteOf; there an access to a
 * host bridge's data register becomes an SMN access at the address held in its index register,
 * passing through any SmnRegion that covers it. Save and Restore work with the dirty byte range
 * WriteOf keeps in each function, so returning to the save last in step copies back little
 * configuration data. Find's cached pointer has to be dropped whenever functions leave the map.
 */
#include "chip/pci.h"

#include <atomic>
#include <cstring>

namespace sim {

// Adding a function that exists changes nothing, so its registers survive a second call.
void PciSpace::AddFunction(uint32_t bus, uint32_t device, uint32_t function) {
    const uint32_t key = Key(bus, device, function);
    if (functions_.count(key) != 0) return;
    Function* f = nullptr;
    if (!spare_.empty()) {
        // A function a restore took away, made new again without allocating.
        auto node = std::move(spare_.back());
        spare_.pop_back();
        node.key() = key;
        *node.mapped() = Function{};
        f = functions_.insert(std::move(node)).position->second.get();
    } else {
        f = functions_.emplace(key, std::make_unique<Function>()).first->second.get();
    }
    // The pattern restarts at register 0 of each function; with 3 bytes, register 4 gets pattern
    // byte 1. An empty pattern leaves the registers zero.
    for (size_t i = 0; i < f->config.size() && !power_on_.empty(); ++i) {
        f->config[i] = power_on_[i % power_on_.size()];
    }
}

void PciSpace::AddHostBridge(uint32_t bus) {
    AddFunction(bus, 0, 0);
    functions_[Key(bus, 0, 0)]->host_bridge = true;
    // An existing table is kept, so SMN values set before the bridge was added remain.
    if (!smn_[bus & 0xFF]) smn_[bus & 0xFF] = std::make_unique<SmnTable>();
}

void SmnTable::Set(uint32_t address, uint32_t value) {
    // With 256 slots the limit is 192 held registers: the next Set doubles the table, even if it
    // only overwrites one. The free slots this guarantees are what end the probe loops here and in
    // Find.
    if ((count_ + 1) * 4 > slots_.size() * 3) {
        // Three quarters full: twice the room, every register placed again.
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        // Home keeps the top bits of the hash, so twice the slots needs one bit more: the shift
        // goes from 56 to 55 for 512 slots. It must change before the registers are placed again.
        // The nested Set calls cannot grow the table, as they fill at most about three eighths of
        // it.
        --shift_;
        count_ = 0;
        for (const Slot& s : old) {
            if (s.used) Set(s.address, s.value);
        }
    }
    // Linear probing, wrapping with a mask, which needs a power-of-two capacity. Entries are never
    // deleted one by one, so the first unused slot proves the address is not held.
    for (size_t i = Home(address);; i = (i + 1) & (slots_.size() - 1)) {
        Slot& s = slots_[i];
        if (!s.used) {
            s = Slot{address, value, true};
            ++count_;
            return;
        }
        if (s.address == address) {
            s.value = value;
            return;
        }
    }
}

bool PciSpace::HasFunction(uint32_t bus, uint32_t device, uint32_t function) const {
    return functions_.count(Key(bus, device, function)) != 0;
}

bool PciSpace::HasHostBridge(uint32_t bus) const {
    const Function* f = Find(Key(bus, 0, 0));
    return f != nullptr && f->host_bridge;
}

// Only hits are cached, so a function added after a miss is still found. The cached pointer stays
// good while the map grows, because each Function has its own allocation.
PciSpace::Function* PciSpace::Find(uint32_t key) const {
    if (key == last_key_ && last_function_ != nullptr) return last_function_;
    auto it = functions_.find(key);
    if (it == functions_.end()) return nullptr;
    last_key_ = key;
    last_function_ = it->second.get();
    return last_function_;
}

// A driver access through the window: an SMN data access goes on across the
// fabric to the register's unit, and the clock charges that beyond the
// configuration access (see Timing). The window's offset is the function's
// key and register: bus 27:20, device 19:15, function 14:12, register 11:0.
uint64_t PciSpace::Read(uint64_t offset, unsigned size) {
    const uint32_t bus = static_cast<uint32_t>(offset >> 20) & 0xFF;
    // These 16 bits have the same layout as Key(): offset 0xC20BC gives 0xC2, which is bus 0,
    // device 0x18, function 2, and leaves register 0xBC.
    Function* f = Find(static_cast<uint32_t>(offset >> 12) & 0xFFFF);
    const uint32_t reg = offset & 0xFFF;
    // The subtraction is unsigned, so registers below 0xBC wrap to huge values and fail the test
    // along with those above 0xBF.
    if (f != nullptr && f->host_bridge && reg - kSmnData < 4 && machine_ != nullptr) {
        machine_->Advance(machine_->timing().smn_ns);
    }
    return ReadOf(f, bus, reg, size);
}

void PciSpace::Write(uint64_t offset, unsigned size, uint64_t value) {
    const uint32_t bus = static_cast<uint32_t>(offset >> 20) & 0xFF;
    Function* f = Find(static_cast<uint32_t>(offset >> 12) & 0xFFFF);
    const uint32_t reg = offset & 0xFFF;
    if (f != nullptr && f->host_bridge && reg - kSmnData < 4 && machine_ != nullptr) {
        machine_->Advance(machine_->timing().smn_ns);
    }
    WriteOf(f, bus, reg, size, value);
}

void PciSpace::CheckSmnIndex(const Function& f, uint32_t bus, uint64_t value) {
    if (!f.smn_index_written && machine_ != nullptr) {
        machine_->Violate(Rule::SmnDataWithoutIndex, kWindowBase + (uint64_t{bus} << 20) + kSmnData,
                          value);
    }
}

// Takes the same path as a window access but without the SMN clock charge, which only Read and
// Write make.
uint64_t PciSpace::ConfigRead(uint32_t bus, uint32_t device, uint32_t function, uint32_t reg,
                              unsigned size) {
    return ReadOf(Find(Key(bus, device, function)), bus, reg, size);
}

void PciSpace::ConfigWrite(uint32_t bus, uint32_t device, uint32_t function, uint32_t reg,
                           unsigned size, uint64_t value) {
    WriteOf(Find(Key(bus, device, function)), bus, reg, size, value);
}

namespace {

// The bytes of a register access within the function's 4 KiB; the common
// widths as fixed-size copies.
uint64_t LoadConfig(const uint8_t* at, unsigned n) {
    uint64_t value = 0;
    switch (n) {
        case 1:
            return *at;
        case 2:
            std::memcpy(&value, at, 2);
            return value;
        case 4:
            std::memcpy(&value, at, 4);
            return value;
        default:
            std::memcpy(&value, at, n);
            return value;
    }
}

void StoreConfig(uint8_t* at, unsigned n, uint64_t value) {
    switch (n) {
        case 1:
            *at = static_cast<uint8_t>(value);
            return;
        case 2:
            std::memcpy(at, &value, 2);
            return;
        case 4:
            std::memcpy(at, &value, 4);
            return;
        default:
            std::memcpy(at, &value, n);
            return;
    }
}

}  // namespace

// Size is in bytes. An absent function repeats absent_reads_ in each byte, so a 2-byte read gives
// 0xFFFF by default.
uint64_t PciSpace::ReadOf(Function* f, uint32_t bus, uint32_t reg, unsigned size) {
    if (f == nullptr) {
        uint64_t value = 0;
        for (unsigned i = 0; i < size && i < 8; ++i)
            value |= uint64_t{absent_reads_} << (8 * i);
        return value;
    }
    if (f->host_bridge && reg >= kSmnData && reg < kSmnData + 4) {
        uint32_t index = 0;
        std::memcpy(&index, &f->config[kSmnIndex], 4);
        const uint32_t data = SmnAccessRead(bus, index);
        // A narrow read picks its bytes out of the 32-bit register: with 0x11223344 held, one byte
        // at 0xBE is lane 2 and reads 0x22.
        const unsigned lane = reg - kSmnData;
        uint64_t value = data >> (lane * 8);
        value = size >= 4 ? value : value & ((uint64_t{1} << (size * 8)) - 1);
        CheckSmnIndex(*f, bus, value);
        return value;
    }
    // An access running past the end of the block is cut short: 4 bytes at 4094 load 2, and the
    // upper bytes read zero.
    return LoadConfig(&f->config[reg], reg + size > 4096 ? 4096 - reg : size);
}

void PciSpace::WriteOf(Function* f, uint32_t bus, uint32_t reg, unsigned size, uint64_t value) {
    if (f == nullptr) return;
    if (f->host_bridge && reg >= kSmnData && reg < kSmnData + 4) {
        uint32_t index = 0;
        std::memcpy(&index, &f->config[kSmnIndex], 4);
        const unsigned lane = reg - kSmnData;
        // A byte lane written alone merges with the register's other bytes.
        const uint32_t address = index & ~3u;
        SmnTable* die = smn_[bus & 0xFF].get();
        // The value to merge into is the one held, else the power-on pattern, else all ones where
        // the bus has no SMN table.
        const uint32_t* held_at = die != nullptr ? die->Find(address) : nullptr;
        const uint32_t held = held_at != nullptr ? *held_at
                              : die != nullptr   ? SmnPowerOn(address)
                                                 : 0xFFFFFFFF;
        uint32_t data = held;
        if (lane == 0 && size >= 4) {
            data = static_cast<uint32_t>(value);
        } else {
            // Example: 0xAA written as one byte at 0xBD over 0x11223344 gives 0x1122AA44.
            for (unsigned i = 0; i < size && lane + i < 4; ++i) {
                const unsigned shift = (lane + i) * 8;
                data = (data & ~(0xFFu << shift)) | static_cast<uint32_t>((value >> (i * 8)) & 0xFF)
                                                        << shift;
            }
        }
        CheckSmnIndex(*f, bus, value);
        SmnRegion* region = RegionFor(bus, address);
        // The region sees the merged 32-bit value and decides what is stored, so it can refuse a
        // write by returning held.
        SetSmn(bus, address, region ? region->Write(address, held, data) : data);
        // The data register's own config bytes are not touched, so the dirty range stays as it
        // was.
        return;
    }
    // Touching any byte of the index register is enough to set the flag, which then stays set
    // until a restore puts back the saved one.
    if (f->host_bridge && reg < kSmnData && reg + size > kSmnIndex) f->smn_index_written = true;
    const unsigned n = reg + size > 4096 ? 4096 - reg : size;
    StoreConfig(&f->config[reg], n, value);
    // One range covers all writes: 4 bytes at 0x10 and 4 at 0x100 give 0x10 to 0x104. Code that
    // changes config elsewhere must widen it too, or Restore will miss the change.
    f->dirty_begin = std::min<uint16_t>(f->dirty_begin, static_cast<uint16_t>(reg));
    f->dirty_end = std::max<uint16_t>(f->dirty_end, static_cast<uint16_t>(reg + n));
}

void PciSpace::AddSmnRegion(uint32_t bus, uint32_t base, uint32_t size, SmnRegion* region) {
    smn_regions_.push_back({bus, base, size, region});
}

// The first region added wins where two overlap. The unsigned difference also rejects addresses
// below the base.
SmnRegion* PciSpace::RegionFor(uint32_t bus, uint32_t address) const {
    for (const RegionEntry& r : smn_regions_) {
        if (r.bus == bus && address - r.base < r.size) return r.region;
    }
    return nullptr;
}

uint32_t PciSpace::SmnAccessRead(uint32_t bus, uint32_t address) {
    const uint32_t held = Smn(bus, address);
    SmnRegion* region = RegionFor(bus, address & ~3u);
    return region ? region->Read(address & ~3u, held) : held;
}

// The pattern is indexed by SMN address, low byte first: bytes 11 22 33 (hex) at address 4 give
// 0x22113322. An empty pattern gives 0.
uint32_t PciSpace::SmnPowerOn(uint32_t address) const {
    uint32_t value = 0;
    for (size_t i = 0; i < 4 && !power_on_.empty(); ++i) {
        value |= uint32_t{power_on_[((address & ~3u) + i) % power_on_.size()]} << (8 * i);
    }
    return value;
}

uint32_t PciSpace::Smn(uint32_t bus, uint32_t address) const {
    const SmnTable* die = smn_[bus & 0xFF].get();
    if (die == nullptr) return 0xFFFFFFFF;
    const uint32_t* held = die->Find(address & ~3u);
    return held != nullptr ? *held : SmnPowerOn(address);
}

// Creates the table on first use, after which unwritten registers on that bus read the power-on
// pattern instead of all ones.
void PciSpace::SetSmn(uint32_t bus, uint32_t address, uint32_t value) {
    std::unique_ptr<SmnTable>& die = smn_[bus & 0xFF];
    if (!die) die = std::make_unique<SmnTable>();
    die->Set(address & ~3u, value);
}

// The reference is to the live table, and a Restore to a save without that bus destroys it.
const SmnTable& PciSpace::SmnRegisters(uint32_t bus) const {
    static const SmnTable kNone;
    const SmnTable* die = smn_[bus & 0xFF].get();
    return die == nullptr ? kNone : *die;
}

// Callers must deal with offsets below 4 first, since the data port starts at 4. Address
// 0x8000C2B8 at offset 5 gives bus 0, device 0x18, function 2, register 0xB9. The outputs are set
// only when the enable bit, bit 31, is set.
bool LegacyConfigPorts::Decode(uint64_t offset, uint32_t* bus, uint32_t* device, uint32_t* function,
                               uint32_t* reg) const {
    if ((address_ & 0x80000000u) == 0) return false;
    *bus = (address_ >> 16) & 0xFF;
    *device = (address_ >> 11) & 0x1F;
    *function = (address_ >> 8) & 7;
    *reg = (address_ & 0xFC) | static_cast<uint32_t>(offset - 4);
    // Moves address bits 27..24 to register bits 11..8, so 0x8100C2B8 reaches register 0x1B8.
    if ((machine_.Msr(0xC001001F) & (uint64_t{1} << 46)) != 0) {
        *reg |= ((address_ >> 24) & 0xF) << 8;
    }
    return true;
}

uint64_t LegacyConfigPorts::Read(uint64_t offset, unsigned size) {
    // Must come before the address test, as offset 1 also lies inside the address register; wider
    // reads there still see the address.
    if (offset == 1 && size == 1) return reset_control_;
    if (offset < 4) return address_ >> (offset * 8);
    uint32_t bus, device, function, reg;
    if (!Decode(offset, &bus, &device, &function, &reg)) {
        machine_.Violate(Rule::PciConfigDataWithoutAddress, 0xCF8 + offset, address_);
        return ~uint64_t{0};
    }
    return pci_.ConfigRead(bus, device, function, reg, size);
}

void LegacyConfigPorts::Write(uint64_t offset, unsigned size, uint64_t value) {
    if (offset == 1 && size == 1) {
        // 0xCF9, the reset control register: bit 2 starts the reset.
        reset_control_ = static_cast<uint8_t>(value);
        // Bit 3 only chooses the wording: 0x06 stops the run as a reset, 0x0E as a full reset.
        if ((value & 0x04) != 0) {
            machine_.Stop(Outcome{OutcomeKind::Reset, 0, 0, 0xCF9, value & 0xFF,
                                  (value & 0x08) != 0 ? "full reset (0xCF9)" : "reset (0xCF9)"});
        }
        return;
    }
    if (offset < 4) {
        // Only a full 32-bit write changes the address; narrower ones are dropped.
        if (offset == 0 && size == 4) address_ = static_cast<uint32_t>(value);
        return;
    }
    uint32_t bus, device, function, reg;
    if (Decode(offset, &bus, &device, &function, &reg)) {
        pci_.ConfigWrite(bus, device, function, reg, size, value);
    } else {
        machine_.Violate(Rule::PciConfigDataWithoutAddress, 0xCF8 + offset, value);
    }
}

struct PciSpace::Saved {
    uint64_t serial;  // one of its own for every save
    std::vector<std::pair<uint32_t, Function>> functions;
    std::vector<std::pair<uint32_t, SmnTable>> smn;  // by bus
    std::vector<RegionEntry> smn_regions;
    std::vector<uint8_t> power_on;
    uint8_t absent_reads;
};

// Though const, this clears the dirty marks and moves in_step_with_, so later writes are tracked
// against the new save. Regions are kept as pointers: their own state is not saved, and they must
// outlive the save.
std::shared_ptr<const PciSpace::Saved> PciSpace::Save() const {
    // The counter is shared by all spaces, so a save from another space never matches
    // in_step_with_. Counting starts at 1, leaving 0 for none.
    static std::atomic<uint64_t> saves{0};
    auto s = std::make_shared<Saved>();
    s->serial = ++saves;
    for (const auto& [key, f] : functions_) {
        s->functions.emplace_back(key, *f);
        f->Clean();
    }
    in_step_with_ = s->serial;
    for (uint32_t bus = 0; bus < smn_.size(); ++bus) {
        if (smn_[bus]) s->smn.emplace_back(bus, *smn_[bus]);
    }
    s->smn_regions = smn_regions_;
    s->power_on = power_on_;
    s->absent_reads = absent_reads_;
    return s;
}

void PciSpace::Restore(const Saved& s) {
    // Functions may move to spare_ below, and a cached pointer would go on answering for one that
    // is gone.
    last_key_ = ~0u;
    last_function_ = nullptr;
    auto saved = s.functions.begin();
    for (auto it = functions_.begin(); it != functions_.end();) {
        // Both sides run in ascending key order, so one pass is enough; a function whose key is
        // not the next saved one goes to spare_.
        if (saved != s.functions.end() && saved->first == it->first) {
            // In step with this save: only the bytes written since go back.
            Function& f = *it->second;
            const Function& was = saved->second;
            if (s.serial != in_step_with_) {
                f = was;
            } else {
                if (f.dirty_begin < f.dirty_end) {
                    std::memcpy(&f.config[f.dirty_begin], &was.config[f.dirty_begin],
                                f.dirty_end - f.dirty_begin);
                }
                f.host_bridge = was.host_bridge;
                f.smn_index_written = was.smn_index_written;
            }
            // Needed after a full copy as well, because the saved function carries the marks it
            // had before Save cleared them.
            f.Clean();
            ++saved;
            ++it;
        } else {
            // The iterator moves on before its node is taken out, which would otherwise leave it
            // outside the map.
            spare_.push_back(functions_.extract(it++));
        }
    }
    auto table = s.smn.begin();
    for (uint32_t bus = 0; bus < smn_.size(); ++bus) {
        if (table != s.smn.end() && table->first == bus) {
            // SMN tables have no dirty marks and are copied whole; an existing table object is
            // reused.
            if (smn_[bus]) {
                *smn_[bus] = table->second;
            } else {
                smn_[bus] = std::make_unique<SmnTable>(table->second);
            }
            ++table;
        } else {
            smn_[bus].reset();
        }
    }
    smn_regions_ = s.smn_regions;
    power_on_ = s.power_on;
    absent_reads_ = s.absent_reads;
    // From here the dirty marks count from this save, so restoring it again takes the short path.
    in_step_with_ = s.serial;
}

}  // namespace sim
