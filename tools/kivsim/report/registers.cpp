/*
 * Turns raw store and port-write events into the registers they reach, then names those registers
 * and the tasks and fields behind them from the register map. WriteDecoder remembers the last
 * index written to each index/data pair, so events must arrive in the order they happened: a data
 * write means nothing without the index before it. Decoded keys go through Add, which notes the
 * register and, as configured, its contexts and its place in the write sequence. The free
 * functions below take such a key and answer from caches that live as long as the program.
 */
#include "registers.h"

#include <fmt/format.h>

#include <algorithm>

#include "regmap/regmap.h"

namespace kivsim {
namespace {

namespace rm = kiv::regmap;

// The spaces in report order, each at the widths the driver writes.
const std::vector<RegisterKey>& SpaceRows() {
    // Templates, not registers: bus and address stay 0, and just the space and width are read from
    // a row. A width missing here would be neither parsed nor listed as a space name.
    static const std::vector<RegisterKey> kRows = {
        {Space::Mem, 0, 0, 8},      {Space::Mem, 0, 0, 16},     {Space::Mem, 0, 0, 32},
        {Space::Mem, 0, 0, 64},     {Space::Io, 0, 0, 8},       {Space::Io, 0, 0, 16},
        {Space::Io, 0, 0, 32},      {Space::Pci, 0, 0, 8},      {Space::Pci, 0, 0, 16},
        {Space::Pci, 0, 0, 32},     {Space::Smn, 0, 0, 32},     {Space::Bridge, 0, 0, 32},
        {Space::Bridge0, 0, 0, 32}, {Space::Bridge2, 0, 0, 32}, {Space::Pm, 0, 0, 8},
        {Space::Irq, 0, 0, 8},      {Space::SpiExt, 0, 0, 8},
    };
    return kRows;
}

// The special case is needed because shifting a 64-bit value by 64 is undefined. Mask(8) is 0xFF
// and Mask(64) is all ones.
uint64_t Mask(unsigned bits) {
    return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
}

// The index/data pairs, found as the program is compiled: the decoder sees
// every write.
struct Pairs {
    const rm::PairInfo &smn, &spi_ext, &bridge, &type0, &type2, &pm, &irq;
};

// The initializers match the members of Pairs by position, so the two orders must stay the same.
// Being constexpr, this fails to compile if a lookup yields null.
constexpr Pairs kPairs{*rm::FindPair(rm::Pair::Smn),         *rm::FindPair(rm::Pair::SpiExt),
                       *rm::FindPair(rm::Pair::Bridge),      *rm::FindPair(rm::Pair::BridgeType0),
                       *rm::FindPair(rm::Pair::BridgeType2), *rm::FindPair(rm::Pair::Pm),
                       *rm::FindPair(rm::Pair::Irq)};

const Pairs& ThePairs() {
    return kPairs;
}

}  // namespace

std::string RegisterKey::SpaceText() const {
    return rm::SpaceName(space, bits);
}

// SMN addresses repeat on each bus, so the bus, in decimal, goes in front to keep the text unique.
std::string RegisterKey::AddressText() const {
    if (space == Space::Smn) return fmt::format("{}:0x{:X}", bus, address);
    return fmt::format("0x{:X}", address);
}

std::string RegisterKey::ValueText(uint64_t value) const {
    // By hand: reports and explain format every register of every boot.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const unsigned digits = bits / 4;
    std::string text(2 + digits, '0');
    text[1] = 'x';
    value &= Mask(bits);
    // Fills from the last character backwards, lowest digit first. For 8 bits and 0x1A5 the mask
    // leaves 0xA5; i = 0 puts '5' at index 3 and i = 1 puts 'A' at index 2, giving "0xA5".
    for (unsigned i = 0; i < digits; ++i, value >>= 4)
        text[1 + digits - i] = kDigits[value & 0xF];
    return text;
}

// The name must match in full, width included where the space text has one; a bare "mem" finds
// nothing here.
std::optional<rm::Access> ParseSpaceName(const std::string& name) {
    for (const RegisterKey& row : SpaceRows()) {
        if (row.SpaceText() == name) return rm::Access{row.space, row.bits};
    }
    return std::nullopt;
}

const std::vector<std::string>& SpaceNames() {
    static const std::vector<std::string> kNames = [] {
        std::vector<std::string> names;
        for (const RegisterKey& row : SpaceRows())
            names.push_back(row.SpaceText());
        return names;
    }();
    return kNames;
}

// Null means the map knows nothing of the register; that answer is cached too, so a miss is looked
// up once. The pointer stays valid through later calls, since std::map does not move its entries
// and none is erased.
const rm::Description* Describe(const RegisterKey& key) {
    // The bus is no part of an SMN address in the map: every die has the
    // same layout.
    static std::map<RegisterKey, std::optional<rm::Description>> cache;
    RegisterKey k = key;
    k.bus = 0;
    auto it = cache.find(k);
    if (it == cache.end()) it = cache.emplace(k, rm::Describe(k.space, k.address, k.bits)).first;
    return it->second ? &*it->second : nullptr;
}

std::string RegisterName(const RegisterKey& key) {
    const rm::Description* d = Describe(key);
    return d != nullptr ? d->qualifiedName : std::string();
}

// The cache is keyed by context as well as register, because one register can be written from
// several contexts with different answers.
std::string WritingTask(const RegisterKey& key, const std::string& context) {
    // Cached: a report asks for every register and write, explain for every
    // boot.
    static std::map<std::pair<RegisterKey, std::string>, std::string> cache;
    RegisterKey k = key;
    k.bus = 0;
    auto it = cache.find({k, context});
    if (it != cache.end()) return it->second;
    const rm::Description* d = Describe(key);
    std::string task = context;
    if (d != nullptr) {
        // The writers of the register's own row win over those of its block. With neither, the set
        // is empty.
        const rm::TaskSet writers = d->row != nullptr     ? d->row->writers
                                    : d->block != nullptr ? d->block->writers
                                                          : 0;
        task = rm::WritingTaskName(writers, context).value_or(context);
    }
    return cache.emplace(std::make_pair(k, context), task).first->second;
}

std::vector<AccessField> FieldsOf(const RegisterKey& key, uint64_t value) {
    std::vector<AccessField> out;
    const rm::Description* d = Describe(key);
    if (d == nullptr) return out;
    // The access's bit range within the described register, whose start may lie below the access.
    // A byte access at offset 1 covers bits 8 to 15.
    const uint32_t first = d->offset * 8, last = first + key.bits - 1;
    for (const rm::FieldInfo& f : d->fields) {
        if (f.msb < first || f.lsb > last) continue;
        AccessField a;
        // Clips the field to the access and counts from the access's lowest bit. With first = 8
        // and last = 15, a field at bits 11 to 6 becomes 3 to 0, and its value is the low four
        // bits of the access; its two lower bits are out of reach.
        a.msb = std::min(f.msb, last) - first;
        a.lsb = std::max(f.lsb, first) - first;
        a.name = f.name;
        a.record = f.record;
        a.value = (value >> a.lsb) & Mask(a.msb - a.lsb + 1);
        out.push_back(std::move(a));
    }
    return out;
}

WriteDecoder::WriteDecoder(sim::SimPlatform& platform, bool keep_sequence, bool keep_contexts)
    : s_(platform),
      keep_sequence_(keep_sequence),
      keep_contexts_(keep_contexts),
      only_which_(!keep_sequence && !keep_contexts),
      spi_ext_index_address_(ThePairs().spi_ext.indexAddress),
      spi_ext_data_address_(ThePairs().spi_ext.dataAddress),
      smn_index_reg_(static_cast<uint32_t>(ThePairs().smn.indexAddress & 0xFFF)),
      smn_data_reg_(static_cast<uint32_t>(ThePairs().smn.dataAddress & 0xFFF)) {}

namespace {

// Space, bus and width are packed into separate bits before mixing: space in the top byte, bus
// from bit 8, width in the low byte.
size_t KeyHash(const RegisterKey& k) {
    uint64_t h = k.address * 0x9E3779B97F4A7C15u ^
                 (uint64_t{static_cast<uint8_t>(k.space)} << 56 | uint64_t{k.bus} << 8 | k.bits);
    // A multiplication carries upwards only, so the shifts bring the high bits down. The table
    // uses just the low bits of the hash, and without this the space would not reach them.
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9u;
    return static_cast<size_t>(h ^ (h >> 29));
}

}  // namespace

void WriteDecoder::Note(const RegisterKey& key) {
    // A register is mostly written several times, often within a few
    // writes of each other (a controller's command, count and FIFO bytes):
    // a small table by the address's low bits answers those first.
    RegisterKey& recent =
        recent_[(key.address ^ (key.address >> 12) ^ (uint64_t{key.bits} << 2)) % kRecent];
    // A hit proves the key is already in keys_, since each key stored here goes on to NoteInTable.
    // Two keys sharing a place merely evict each other and cost a table lookup, not a duplicate.
    if (recent == key) return;
    recent = key;
    NoteInTable(key);
}

// Open addressing with linear probing. The slot count must stay a power of two, as the mask stands
// in for a modulo.
void WriteDecoder::NoteInTable(const RegisterKey& key) {
    if (slots_.empty()) {
        // A default-board boot writes some two hundred registers.
        slots_.assign(512, -1);
        keys_.reserve(256);
    }
    size_t mask = slots_.size() - 1;
    size_t i = KeyHash(key) & mask;
    // Ends at the key or at a free slot; there is always a free one, because the table is kept at
    // most half full.
    for (; slots_[i] >= 0; i = (i + 1) & mask) {
        if (keys_[static_cast<size_t>(slots_[i])] == key) return;
    }
    // Appended before the size check, so that growing the table places the new key along with the
    // others.
    keys_.push_back(key);
    sorted_valid_ = false;
    // With 512 slots the 256th key still fits; the 257th makes 514 and doubles the table to 1024.
    if (keys_.size() * 2 <= slots_.size()) {
        slots_[i] = static_cast<int32_t>(keys_.size() - 1);
        return;
    }
    // Half full: twice the slots, every key placed again.
    slots_.assign(slots_.size() * 2, -1);
    mask = slots_.size() - 1;
    // The keys are known to be distinct, so a free slot is enough and nothing is compared. The
    // slot found above was for the old size and no longer counts.
    for (size_t k = 0; k < keys_.size(); ++k) {
        size_t j = KeyHash(keys_[k]) & mask;
        while (slots_[j] >= 0)
            j = (j + 1) & mask;
        slots_[j] = static_cast<int32_t>(k);
    }
}

// Sorts a copy, so keys_ keeps the order of first writing that the slots' indices rely on. The
// copy is renewed only after a new key was noted, and the returned reference shows the new
// contents from then on.
const std::vector<RegisterKey>& WriteDecoder::Written() const {
    if (!sorted_valid_) {
        sorted_ = keys_;
        std::sort(sorted_.begin(), sorted_.end());
        sorted_valid_ = true;
    }
    return sorted_;
}

// Looks up without inserting, so asking about an unwritten register leaves the map as it was.
const std::set<uint32_t>& WriteDecoder::Contexts(const RegisterKey& key) const {
    static const std::set<uint32_t> kNone;
    const auto it = contexts_.find(key);
    return it != contexts_.end() ? it->second : kNone;
}

bool WriteDecoder::SafeToRead(const RegisterKey& key) const {
    // The spaces behind pairs are read from the device models directly, no
    // index written; memory and ports only where the map says a read has no
    // side effect.
    if (key.space != Space::Mem && key.space != Space::Io) return true;
    // An address the map has no row for counts as unreadable, and its write is then recorded
    // without an old value.
    const rm::Match m = rm::Find(key.space, key.address, key.bits);
    return m.row != nullptr && m.row->read == rm::ReadMode::Plain;
}

// Does not ask SafeToRead itself: a caller that must avoid side effects on memory or ports checks
// first, as AddWrite does.
uint64_t WriteDecoder::Current(const RegisterKey& key) const {
    // Reading the models is no access of the driver's: it breaks no rule.
    const sim::Machine::Inspection reading(s_.machine);
    sim::Platform& p = s_.platform;
    const unsigned bytes = key.bits / 8;
    using BridgeSpace = sim::InternalBridge::Space;
    switch (key.space) {
        case Space::Mem:
            return s_.machine.Peek(key.address, bytes);
        case Space::Io:
            return s_.machine.PeekPort(static_cast<uint16_t>(key.address), bytes);
        case Space::Pci: {
            // Undoes the packing of ObservePci: 0x1A30044 is bus 1, device 0x14, function 3,
            // register 0x44.
            const uint32_t a = static_cast<uint32_t>(key.address);
            return p.pci.ConfigRead(a >> 24, (a >> 19) & 0x1F, (a >> 16) & 7, a & 0xFFF, bytes);
        }
        case Space::Smn:
            return p.pci.Smn(key.bus, static_cast<uint32_t>(key.address));
        case Space::Bridge:
            return p.bridge.Register(BridgeSpace::Direct, static_cast<uint32_t>(key.address));
        case Space::Bridge0:
            return p.bridge.Register(BridgeSpace::Indirect0, static_cast<uint32_t>(key.address));
        case Space::Bridge2:
            return p.bridge.Register(BridgeSpace::Indirect2, static_cast<uint32_t>(key.address));
        case Space::Pm:
            return p.pm_index.Register(static_cast<uint8_t>(key.address));
        case Space::Irq:
            return p.irq_route.Register(static_cast<uint8_t>(key.address));
        case Space::SpiExt:
            return p.spi.Extended(static_cast<uint8_t>(key.address));
    }
    return 0;
}

// `lane` is the first byte written within the register and `lane_bytes` how many; they matter only
// to the sequence. In a live run this happens before the device acts, so AddWrite can still read
// the old value.
void WriteDecoder::Add(const RegisterKey& key, uint64_t value, unsigned lane_bytes, unsigned lane,
                       const sim::TraceEntry& e, bool live) {
    Note(key);
    if (keep_contexts_) contexts_[key].insert(e.context);
    if (keep_sequence_) AddWrite(key, value, lane_bytes, lane, e, live);
}

void WriteDecoder::AddWrite(const RegisterKey& key, uint64_t value, unsigned lane_bytes,
                            unsigned lane, const sim::TraceEntry& e, bool live) {
    RegisterWrite w;
    w.time_ns = e.time_ns;
    w.context = e.context;
    w.key = key;
    w.new_value = value & Mask(key.bits);
    if (live && SafeToRead(key)) {
        w.has_old = true;
        w.old_value = Current(key) & Mask(key.bits);
        // A write of some byte lanes leaves the others as they were.
        if (lane_bytes * 8 < key.bits) {
            // A byte 0xAB written to lane 2 over 0x11223344 gives the mask 0xFF0000 and the new
            // value 0x11AB3344.
            const uint64_t lanes = Mask(lane_bytes * 8) << (lane * 8);
            w.new_value = (w.old_value & ~lanes) | ((value << (lane * 8)) & lanes);
        }
    }
    sequence_.push_back(w);
}

// Other kinds of access, reads among them, are ignored.
void WriteDecoder::Observe(const sim::TraceEntry& e, bool live) {
    if (e.kind == sim::AccessKind::MemWrite) {
        ObserveMem(e, live);
    } else if (e.kind == sim::AccessKind::IoWrite) {
        ObserveIo(e, live);
    }
}

void WriteDecoder::ObservePci(const sim::TraceEntry& e, bool live) {
    const unsigned bits = e.size * 8u;
    // The window gives each bus 1 MB, each device 32 KB and each function 4 KB. Offset 0x1A3044 is
    // bus 1, device 0x14, function 3, register 0x44.
    const uint64_t off = e.address - sim::PciSpace::kWindowBase;
    const uint32_t bus = static_cast<uint32_t>(off >> 20);
    const uint32_t dev = (off >> 15) & 0x1F, fn = (off >> 12) & 7;
    const uint32_t reg = off & 0xFFF;
    const rm::PairInfo& smn = ThePairs().smn;
    const uint32_t index_reg = static_cast<uint32_t>(smn.indexAddress & 0xFFF);
    const uint32_t data_reg = static_cast<uint32_t>(smn.dataAddress & 0xFFF);
    if (dev == 0 && fn == 0 && reg >= index_reg && reg < index_reg + 4) {
        // Kept per bus, since each host bridge has its own index. The index write itself is not
        // noted as a register.
        smn_index_[bus] = static_cast<uint32_t>(e.value);
        return;
    }
    if (dev == 0 && fn == 0 && reg >= data_reg && reg < data_reg + 4) {
        const uint32_t index = smn_index_[bus];
        // The key is the whole 32-bit register, so the index loses its two low bits; a store two
        // bytes into the data register becomes lane 2.
        Add({Space::Smn, bus, index & ~3u, 32}, e.value, e.size, reg - data_reg, e, live);
        return;
    }
    // Here the bus is part of the address and the key's own bus stays 0.
    Add({Space::Pci, 0, uint64_t{bus} << 24 | dev << 19 | fn << 16 | reg, bits}, e.value, e.size, 0,
        e, live);
    // Stores to the SMN pair return before this point: what they reach depends on the index, so
    // address and width alone must not mark them as seen.
    RememberPlain(e);
}

void WriteDecoder::ObserveMem(const sim::TraceEntry& e, bool live) {
    const unsigned bits = e.size * 8u;
    const uint64_t addr = e.address;
    // Tested before the ROM, whose check has no upper end and drops everything from its base up.
    if (addr >= sim::PciSpace::kWindowBase &&
        addr < sim::PciSpace::kWindowBase + sim::PciSpace::kWindowSize) {
        ObservePci(e, live);
        return;
    }
    // The ROM ignores stores.
    if (addr >= sim::RomWindow::kBase) return;
    const rm::PairInfo& ext = ThePairs().spi_ext;
    // Just byte stores drive this pair; other widths at these addresses count as plain memory
    // below.
    if (addr == ext.indexAddress && e.size == 1) {
        spi_ext_index_ = static_cast<uint8_t>(e.value);
        return;
    }
    if (addr == ext.dataAddress && e.size == 1) {
        Add({Space::SpiExt, 0, spi_ext_index_, 8}, e.value, 1, 0, e, live);
        // Lets ObserveLiveWrite skip later data stores under this index. Where contexts or the
        // sequence are kept the flag stays unset, as each write then still has something to add.
        if (only_which_) spi_ext_noted_[spi_ext_index_] = true;
        return;
    }
    Add({Space::Mem, 0, addr, bits}, e.value, e.size, 0, e, live);
    RememberPlain(e);
}

void WriteDecoder::ObserveIo(const sim::TraceEntry& e, bool live) {
    const unsigned bits = e.size * 8u;
    const uint32_t port = static_cast<uint32_t>(e.address);
    const uint32_t v = static_cast<uint32_t>(e.value);
    const Pairs& pairs = ThePairs();
    const rm::PairInfo& bridge = pairs.bridge;
    const rm::PairInfo& type0 = pairs.type0;
    const rm::PairInfo& type2 = pairs.type2;
    const rm::PairInfo& pm = pairs.pm;
    const rm::PairInfo& irq = pairs.irq;
    using BridgeSpace = sim::InternalBridge::Space;
    // Post codes and stop markers have their own section.
    if (port == 0x80 || port == 0xE0) return;
    if (port == bridge.indexAddress) {
        bridge_index_ = v;
    } else if (port == bridge.dataAddress) {
        const sim::InternalBridge& b = s_.platform.bridge;
        // A pair inside a pair: the outer index selects the inner data register, and the inner
        // index says which register is really written.
        if (bridge_index_ == type0.dataAddress) {
            // The inner index is not tracked here but read from the bridge model, which in a live
            // run has already taken the earlier write of it.
            const uint32_t r =
                b.Register(BridgeSpace::Direct, static_cast<uint32_t>(type0.indexAddress));
            Add({Space::Bridge0, 0, r, 32}, v, 4, 0, e, live);
        } else if (bridge_index_ == type2.dataAddress) {
            const uint32_t r =
                b.Register(BridgeSpace::Direct, static_cast<uint32_t>(type2.indexAddress));
            Add({Space::Bridge2, 0, r, 32}, v, 4, 0, e, live);
        } else if (bridge_index_ != type0.indexAddress && bridge_index_ != type2.indexAddress) {
            // Writes to the two inner index registers only select, so they are left out like the
            // outer index writes.
            Add({Space::Bridge, 0, bridge_index_, 32}, v, 4, 0, e, live);
        }
    } else if (port == pm.indexAddress) {
        pm_index_ = static_cast<uint8_t>(v);
    } else if (port == pm.dataAddress) {
        // The index stays after a data write, so repeated data writes reach the same register
        // until a new index comes.
        Add({Space::Pm, 0, pm_index_, 8}, v, 1, 0, e, live);
    } else if (port == irq.indexAddress) {
        irq_index_ = static_cast<uint8_t>(v);
    } else if (port == irq.dataAddress) {
        Add({Space::Irq, 0, irq_index_, 8}, v, 1, 0, e, live);
    } else {
        Add({Space::Io, 0, port, bits}, v, e.size, 0, e, live);
    }
}

}  // namespace kivsim
