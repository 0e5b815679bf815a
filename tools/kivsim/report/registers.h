// Register writes as a firmware engineer reads them: the seam's accesses
// decoded into the register each one reaches (through the PCI window, the
// SMN pair of a host bridge, the internal bridge's pairs, the PM and
// interrupt-routing pairs, the SPI controller's extended pair), in order,
// with the value before and after, and the register's name from the
// project's register map (tools/regmap).
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "firmware/boot.h"
#include "regmap/lookup.h"

namespace kivsim {

using kiv::regmap::Space;

// One register as kivsim keys it: a space at an access width, a bus (SMN
// only) and an address. Ordered by space, bus and address, by number.
struct RegisterKey {
    Space space = Space::Mem;
    uint32_t bus = 0;
    uint64_t address = 0;
    uint32_t bits = 32;

    auto operator<=>(const RegisterKey&) const = default;

    // "mem32", "smn", "pm".
    std::string SpaceText() const;
    // "0xFED80300", "0:0x10234400" for SMN: the report's key.
    std::string AddressText() const;
    // The value at the register's width, zero-padded: "0x0000009F".
    std::string ValueText(uint64_t value) const;
};

// A kivsim space name ("mem32", "smn", "spiext") and its access width; none
// for a name that is not one.
std::optional<kiv::regmap::Access> ParseSpaceName(const std::string& name);
// The names of every space, in report order.
const std::vector<std::string>& SpaceNames();

// What the register map says about a register: its name (or its block and
// the tasks that write it), and its fields with the record fields feeding
// them. Cached: a report names each register many times.
const kiv::regmap::Description* Describe(const RegisterKey& key);
// The name alone, or "" when the map knows nothing of the address.
std::string RegisterName(const RegisterKey& key);
// The task that made a write the trace stamped with `context`, as the map
// knows the register's writers (the ROM read-mode writes carry the LPC
// bridge's context); the context itself when the map cannot tell.
std::string WritingTask(const RegisterKey& key, const std::string& context);

// A field of a register as one access sees it: its bits counted from the
// access's lowest bit, their value, and the configuration-record field that
// feeds them ("" where none does). Fields outside the bytes the access
// reaches are left out.
struct AccessField {
    uint32_t msb = 0, lsb = 0;
    std::string name;
    std::string record;
    uint64_t value = 0;
};
std::vector<AccessField> FieldsOf(const RegisterKey& key, uint64_t value);

struct RegisterWrite {
    uint64_t time_ns = 0;
    uint32_t context = 0;  // index into the machine's context names
    RegisterKey key;
    bool has_old = false;
    uint64_t old_value = 0;  // before the write, where the map lets it be read
    uint64_t new_value = 0;  // what the register holds after it, as far as written
};

// Follows the seam's accesses (live, as an observer, or over a recorded
// trace after the run) and keeps the registers written; the write sequence
// too when asked for it.
class WriteDecoder {
  public:
    // `keep_contexts`: the contexts each register was written in (the
    // report's writing tasks); explain's boots go without.
    WriteDecoder(sim::SimPlatform& platform, bool keep_sequence, bool keep_contexts = true);

    // `live`: the access is seen before the device acts on it, so the value
    // before the write can still be read.
    void Observe(const sim::TraceEntry& e, bool live);
    // A write seen as it happens. Where only which registers were written
    // is kept, a store seen before, the SPI extended pair and the SMN pair
    // are done with here, inline in the machine's observer; the rest is
    // decoded as Observe decodes it.
    void ObserveLiveWrite(const sim::TraceEntry& e) {
        if (e.kind == sim::AccessKind::MemWrite && only_which_) {
            if (SeenPlain(e)) return;
            if (e.size == 1 && e.address == spi_ext_index_address_) {
                spi_ext_index_ = static_cast<uint8_t>(e.value);
                return;
            }
            if (e.size == 1 && e.address == spi_ext_data_address_ && spi_ext_noted_[spi_ext_index_])
                return;
            // The SMN pair of a bus's host bridge (device 0, function 0).
            const uint64_t off = e.address - sim::PciSpace::kWindowBase;
            if (off < sim::PciSpace::kWindowSize && ((off >> 12) & 0xFF) == 0) {
                const uint32_t reg = static_cast<uint32_t>(off & 0xFFF);
                const uint32_t bus = static_cast<uint32_t>(off >> 20);
                if (reg - smn_index_reg_ < 4) {
                    smn_index_[bus] = static_cast<uint32_t>(e.value);
                    return;
                }
                if (reg - smn_data_reg_ < 4) {
                    Note({Space::Smn, bus, smn_index_[bus] & ~3u, 32});
                    return;
                }
            }
        }
        Observe(e, true);
    }

    const std::vector<RegisterWrite>& Sequence() const { return sequence_; }
    bool KeepsSequence() const { return keep_sequence_; }
    // Every register written, by space, bus and address.
    const std::vector<RegisterKey>& Written() const;
    // The same in the order each was first written.
    const std::vector<RegisterKey>& FirstWritten() const { return keys_; }
    // The contexts a register was written in; none when they are not kept.
    const std::set<uint32_t>& Contexts(const RegisterKey& key) const;
    // The value a register holds now, read from the device models.
    uint64_t Current(const RegisterKey& key) const;

  private:
    // A store to memory: the PCI window (and the SMN pair in the host
    // bridge's space), the SPI extension pair, or plain memory.
    void ObserveMem(const sim::TraceEntry& e, bool live);
    void ObservePci(const sim::TraceEntry& e, bool live);
    // An I/O write: the index/data pairs, or a plain port.
    void ObserveIo(const sim::TraceEntry& e, bool live);
    void Add(const RegisterKey& key, uint64_t value, unsigned lane_bytes, unsigned lane,
             const sim::TraceEntry& e, bool live);
    // The write in the sequence.
    [[gnu::noinline]] void AddWrite(const RegisterKey& key, uint64_t value, unsigned lane_bytes,
                                    unsigned lane, const sim::TraceEntry& e, bool live);
    bool SafeToRead(const RegisterKey& key) const;
    // A store whose register is its address and width alone (plain memory
    // and the PCI window outside the SMN pair), kept once noted: where
    // nothing but which registers were written is kept, a store seen again
    // (a controller's command, count and FIFO bytes, polled thousands of
    // times while a flash part erases) is done with before any decoding.
    bool SeenPlain(const sim::TraceEntry& e) const {
        const size_t slot = PlainSlot(e.address, e.size);
        return plain_size_[slot] == e.size && plain_address_[slot] == e.address;
    }
    void RememberPlain(const sim::TraceEntry& e) {
        if (!only_which_) return;
        const size_t slot = PlainSlot(e.address, e.size);
        plain_address_[slot] = e.address;
        plain_size_[slot] = e.size;
    }
    // A register's byte and word at one address (a controller's opcode
    // byte in its control word) fall in different slots.
    static size_t PlainSlot(uint64_t address, uint8_t size) {
        return (address ^ (address >> 8) ^ (size * 0x45u)) % kPlain;
    }
    // Adds the key to those written, once.
    void Note(const RegisterKey& key);
    [[gnu::noinline]] void NoteInTable(const RegisterKey& key);

    sim::SimPlatform& s_;
    bool keep_sequence_;
    // The SMN index of each bus's host bridge, as last written.
    std::array<uint32_t, (sim::PciSpace::kWindowSize >> 20)> smn_index_{};
    uint32_t bridge_index_ = 0;
    uint8_t pm_index_ = 0, irq_index_ = 0, spi_ext_index_ = 0;
    bool keep_contexts_;
    std::vector<RegisterWrite> sequence_;
    std::map<RegisterKey, std::set<uint32_t>> contexts_;
    // The registers written, as first written, found by a hash of the key
    // (a boot writes some hundred registers a few times each; a tree of
    // them costs more per write than the write): slots hold an index into
    // keys_ or -1. Sorted on asking.
    std::vector<RegisterKey> keys_;
    std::vector<int32_t> slots_;
    // Keys noted lately, by the low bits of the address; none at first
    // (no register is 0 bits wide).
    static constexpr size_t kRecent = 256;
    std::array<RegisterKey, kRecent> recent_ = [] {
        std::array<RegisterKey, kRecent> none{};
        for (RegisterKey& k : none)
            k.bits = 0;
        return none;
    }();
    // Plain stores noted, by the low bits of the address; a size of 0 is
    // none. Used only where neither the sequence nor the contexts are kept.
    static constexpr size_t kPlain = 256;
    bool only_which_;
    std::array<uint64_t, kPlain> plain_address_{};
    std::array<uint8_t, kPlain> plain_size_{};
    // The SPI extended registers noted, likewise.
    std::array<bool, 256> spi_ext_noted_{};
    // The pairs' addresses, for the inline decoding.
    uint64_t spi_ext_index_address_, spi_ext_data_address_;
    uint32_t smn_index_reg_, smn_data_reg_;  // in the host bridge's configuration space
    mutable std::vector<RegisterKey> sorted_;
    mutable bool sorted_valid_ = true;
};

}  // namespace kivsim
