/*
 * Holds a board's dump against a simulated one and turns the result into text or JSON. CompareDump
 * runs the functions of kParts in order over one shared Comparison, to which they append entries
 * and, for registers, add counts. For GetMmioBase blocks and registers the simulated dump drives
 * the loop and the board's answers are looked up by key; for the record the layout list does.
 * CompareText and CompareJson only read the finished Comparison.
 */
#include "compare.h"

#include <fmt/format.h>

#include <map>
#include <set>
#include <tuple>

#include "kiv/data_block.h"
#include "kivdump/format.h"
#include "regmap/lookup.h"

namespace kivsim {
namespace {

using Verdict = CompareEntry::Verdict;
using kiv::dump::Dump;
using kiv::dump::DumpRegister;
namespace regmap = kiv::regmap;

// Every field and reserved run of the record, from its one layout list.
struct RecordPart {
    std::string name;
    uint32_t offset;
    uint32_t size;
    bool reserved;
};

// The two macros turn the layout list into initializers: a field takes its size from the
// KivDataBlock member itself, and a reserved run is named after its offset as the list spells it,
// so 12 gives Reserved12. The list is built on the first call and kept, so the returned reference
// stays valid.
const std::vector<RecordPart>& RecordParts() {
#define KIV_COMPARE_FIELD(type, name, extent, offset) \
    {#name, offset, sizeof(kiv::KivDataBlock::name), false},
#define KIV_COMPARE_RESERVED(offset, length) {"Reserved" #offset, offset, length, true},
    static const std::vector<RecordPart> kParts = {
        KIV_DATA_BLOCK_LAYOUT(KIV_COMPARE_FIELD, KIV_COMPARE_RESERVED)};
#undef KIV_COMPARE_FIELD
#undef KIV_COMPARE_RESERVED
    return kParts;
}

// Matches the start of an address field only, so callers pass the offset at which a part begins.
bool IsAddressField(uint32_t offset) {
    for (const auto& f : kiv::dump::kAddressFields) {
        if (f.offset == offset) return true;
    }
    return false;
}

// A field as a number (little-endian) up to 8 bytes, else (and a reserved
// run always) its bytes.
std::string PartText(const std::vector<uint8_t>& bytes, const RecordPart& part) {
    // The record must reach at least offset + size.
    const uint32_t offset = part.offset, size = part.size;
    if (size <= 8 && !part.reserved) {
        uint64_t v = 0;
        // Byte i lands at bit 8 * i, so bytes 34 12 give 0x1234. The limit of 8 bytes keeps the
        // largest shift at 56, within the 64-bit value.
        for (uint32_t i = 0; i < size; ++i)
            v |= uint64_t{bytes[offset + i]} << (8 * i);
        return Hex(v);
    }
    return HexBytes(std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + size));
}

std::string MmioText(const kiv::dump::DumpMmioAnswer& a) {
    return fmt::format("status {} base {}", Hex(a.status), Hex(a.base));
}

// A register of a dump: space, bus (SMN only) and address.
using DumpKey = std::tuple<regmap::Space, uint32_t, uint64_t>;

// The width is left out of the key on purpose: a register the board read at another width is still
// found, and RegistersCompare reports it as differing instead of missing. Outside SMN the bus is
// forced to 0 so that its value can't prevent a match.
DumpKey KeyOf(const DumpRegister& r) {
    return {r.space, r.space == regmap::Space::Smn ? r.bus : 0, r.address};
}

// The register instances the driver wrote in the simulated boot, from the
// final register state kivsim gathers from the trace.
std::set<std::pair<const regmap::Row*, uint32_t>> Written(const Analysis& a) {
    std::set<std::pair<const regmap::Row*, uint32_t>> out;
    for (const RegisterValue& r : a.registers) {
        if (r.key.space == regmap::Space::Smn && r.key.bus != kiv::dump::kSmnBus) {
            continue;  // another die's bus: the dump reads bus 0
        }
        // Map row and instance identify the register, so RegistersCompare can test a dumped
        // register through the same Find call. A register the map doesn't hold gives a null row
        // and is dropped.
        const regmap::Match m = regmap::Find(r.key.space, r.key.address, r.key.bits);
        if (m.row != nullptr) out.insert({m.row, m.instance});
    }
    return out;
}

std::string PlaceText(const DumpRegister& r) {
    if (r.space == regmap::Space::Smn) {
        return fmt::format("smn {}:{}", r.bus, Hex(r.address));
    }
    const regmap::Space s = r.space;
    // In these three spaces the access width is part of the printed name, as in mem32; the others
    // print their base name alone.
    const bool widthInName =
        s == regmap::Space::Mem || s == regmap::Space::Io || s == regmap::Space::Pci;
    return fmt::format(
        "{} {}",
        widthInName ? regmap::SpaceName(s, r.width) : std::string(regmap::SpaceBaseName(s)),
        Hex(r.address));
}

void DriverCompare(Comparison& c, const Analysis&, const Dump& sim, const Dump& board) {
    CompareEntry e;
    e.section = "driver";
    e.name = "the driver is loaded (KivInitProtocol)";
    e.dump = board.loaded ? "yes" : "no";
    e.simulation = sim.loaded ? "yes" : "no";
    // Two dumps that both lack the driver agree as well.
    e.verdict = board.loaded == sim.loaded ? Verdict::Agrees : Verdict::Differs;
    c.entries.push_back(e);
}

void RecordCompare(Comparison& c, const Analysis&, const Dump& sim, const Dump& board) {
    if (!sim.record || !board.record) {
        // With no record on either side there is nothing to list, not even an agreement.
        if (!sim.record && !board.record) return;
        CompareEntry e;
        e.section = "record";
        e.name = "the configuration record";
        e.dump = board.record ? "present" : "";
        e.simulation = sim.record ? "present" : "none published";
        // Missing is kept for what the dump lacks. A record that only the board has is therefore a
        // difference.
        e.verdict = board.record ? Verdict::Differs : Verdict::Missing;
        c.entries.push_back(e);
        return;
    }
    const std::vector<uint8_t>& s = sim.record->bytes;
    const std::vector<uint8_t>& b = board.record->bytes;
    for (const RecordPart& part : RecordParts()) {
        CompareEntry e;
        e.section = "record";
        e.name = part.name;
        e.offset = part.offset;
        e.size = part.size;
        e.place =
            fmt::format("offset {}, {} byte{}", part.offset, part.size, part.size == 1 ? "" : "s");
        e.dump = PartText(b, part);
        e.simulation = PartText(s, part);
        // The raw bytes decide, not the printed text. Both records must be long enough for the
        // whole layout, because the iterators are formed straight from the part's offset and size.
        const bool same = std::equal(s.begin() + part.offset, s.begin() + part.offset + part.size,
                                     b.begin() + part.offset);
        // Equality is tested first, so an address field that holds the same bytes on both sides
        // counts as agreeing; only a differing one gets the Address verdict.
        e.verdict = same                          ? Verdict::Agrees
                    : IsAddressField(part.offset) ? Verdict::Address
                                                  : Verdict::Differs;
        c.entries.push_back(e);
    }
}

void MmioCompare(Comparison& c, const Analysis&, const Dump& sim, const Dump& board) {
    // Keyed by block, so the order of the board's answers doesn't matter. If a block is repeated,
    // its last answer is used.
    std::map<uint32_t, kiv::dump::DumpMmioAnswer> answers;
    for (const auto& a : board.mmio)
        answers[a.block] = a;
    for (const auto& expected : sim.mmio) {
        CompareEntry e;
        e.section = "mmio_base";
        e.name = fmt::format("GetMmioBase block {}", expected.block);
        e.simulation = MmioText(expected);
        const auto it = answers.find(expected.block);
        if (it == answers.end()) {
            e.verdict = Verdict::Missing;
        } else {
            e.dump = MmioText(it->second);
            // Status and base must both match; an equal base under another status still differs.
            e.verdict = it->second.status == expected.status && it->second.base == expected.base
                            ? Verdict::Agrees
                            : Verdict::Differs;
        }
        c.entries.push_back(e);
    }
    // Without simulated answers the loop above adds nothing, so a board that does answer gets one
    // entry here for the whole protocol.
    if (sim.mmio.empty() && !board.mmio.empty()) {
        CompareEntry e;
        e.section = "mmio_base";
        e.name = "KivMmioBaseProtocol";
        e.dump = fmt::format("{} answers", board.mmio.size());
        e.simulation = "not installed";
        e.verdict = Verdict::Differs;
        c.entries.push_back(e);
    }
}

void RegistersCompare(Comparison& c, const Analysis& a, const Dump& sim, const Dump& board) {
    const auto written = Written(a);
    std::map<DumpKey, const DumpRegister*> dumped;
    // The map points into board.registers, which must not change while the map is in use. Of two
    // registers with one key the later is kept.
    for (const DumpRegister& r : board.registers)
        dumped[KeyOf(r)] = &r;
    std::set<DumpKey> known;
    for (const DumpRegister& expected : sim.registers) {
        // Recorded before the skip below. Otherwise a register left out because the driver didn't
        // write it would be counted at the end as unknown to the map.
        known.insert(KeyOf(expected));
        const regmap::Match m = regmap::Find(expected.space, expected.address, expected.width);
        // A register without a map row can't be in the written set, so without c.all it is skipped
        // too, and it doesn't count as compared.
        if (!c.all && (m.row == nullptr || written.count({m.row, m.instance}) == 0)) continue;
        ++c.registersCompared;
        CompareEntry e;
        e.section = "registers";
        const auto d = regmap::Describe(expected.space, expected.address, expected.width);
        e.name = d ? d->qualifiedName : PlaceText(expected);
        e.place = PlaceText(expected);
        e.space = expected.space;
        e.bus = expected.bus;
        e.address = expected.address;
        e.width = expected.width;
        uint64_t want = expected.value;
        e.simulation = Hex(want);
        // The record's address is the board's own: the register holds it
        // when it holds what the board's KivInitProtocol hands out.
        if (expected.space == regmap::Space::Mem &&
            expected.address == kiv::dump::kRecordAddressRegister && board.record) {
            // The register has 32 bits, so only the low half of the record's address can be
            // expected in it: 0x176543000 becomes 0x76543000.
            want = board.record->address & 0xFFFFFFFF;
            e.simulation = fmt::format("{} (the record's address in the dump)", Hex(want));
        }
        const auto it = dumped.find(KeyOf(expected));
        if (it == dumped.end()) {
            e.verdict = Verdict::Missing;
        } else {
            e.dump = Hex(it->second->value);
            // The key ignores the width, so it is checked here: the same value read at another
            // width is a difference.
            e.verdict = it->second->width == expected.width && it->second->value == want
                            ? Verdict::Agrees
                            : Verdict::Differs;
        }
        c.entries.push_back(e);
    }
    // These keys appear nowhere in the simulated dump. They are only counted and get no entry,
    // since there is no expected value to show.
    for (const DumpRegister& r : board.registers) {
        if (known.count(KeyOf(r)) == 0) ++c.unknownRegisters;
    }
}

// The parts of a dump held against the simulation, in the order a
// comparison lists them: the driver's protocol, the record, GetMmioBase's
// answers, the registers.
using PartCompare = void (*)(Comparison& c, const Analysis& a, const Dump& sim, const Dump& board);
// CompareDump calls these in array order, which fixes the order of the entries. The shared
// signature is why some of them take an Analysis they leave unnamed.
constexpr PartCompare kParts[] = {DriverCompare, RecordCompare, MmioCompare, RegistersCompare};

}  // namespace

size_t Comparison::Count(Verdict verdict) const {
    size_t n = 0;
    for (const CompareEntry& e : entries)
        n += e.verdict == verdict;
    return n;
}

// These words are the verdicts CompareJson writes. The default branch answers for Address, so a
// new verdict needs a case of its own or it would be reported as an address.
const char* VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Agrees:
            return "agrees";
        case Verdict::Differs:
            return "differs";
        case Verdict::Missing:
            return "missing";
        default:
            return "address";
    }
}

Comparison CompareDump(const Analysis& analysis, const Dump& simulated, const Dump& board,
                       bool all) {
    Comparison c;
    c.board = analysis.board;
    c.dump = board;
    // Must be set before the parts run, because RegistersCompare reads it to choose its registers.
    // dumpOrigin stays empty here, and both outputs print it, so the caller has to fill it in.
    c.all = all;
    c.registersInDump = board.registers.size();
    for (const PartCompare part : kParts)
        part(c, analysis, simulated, board);
    return c;
}

std::string CompareText(const Comparison& c, bool differences_only) {
    std::string out = fmt::format("kivsim compare: board {} against {}\n", c.board, c.dumpOrigin);
    out += fmt::format("  the dump: {}, firmware \"{}\" revision {}, UEFI {}\n",
                       c.dump.tool.empty() ? "written by an unnamed tool" : c.dump.tool,
                       c.dump.vendor, Hex(c.dump.revision), Hex(c.dump.uefiRevision));
    struct Group {
        Verdict verdict;
        const char* title;
    };
    // The counts and what was compared, after the groups or, when only the
    // differences are printed, before them.
    std::string summary = fmt::format(
        "{} agree, {} differ, {} missing from the dump, {} differ only in an "
        "address\n",
        c.Count(Verdict::Agrees), c.Count(Verdict::Differs), c.Count(Verdict::Missing),
        c.Count(Verdict::Address));
    summary += fmt::format(
        "registers: {} compared, of {} in the dump{}", c.registersCompared, c.registersInDump,
        c.all ? "" : " (those the driver wrote on this board; --all for every one)");
    if (c.unknownRegisters > 0) {
        summary += fmt::format("; {} of the dump's are not in this kivsim's register map",
                               c.unknownRegisters);
    }
    summary += "\n";
    if (differences_only) out += summary;
    // The order of the groups is the order of the output, differences first. Within a group the
    // entries keep the order in which the parts added them.
    static const Group kGroups[] = {
        {Verdict::Differs, "differs"},
        {Verdict::Missing, "missing from the dump"},
        {Verdict::Address, "differs only in an address in the firmware's memory (no fault)"},
        {Verdict::Agrees, "agrees"},
    };
    for (const Group& g : kGroups) {
        // A group without entries prints no title.
        if (c.Count(g.verdict) == 0 || (differences_only && g.verdict == Verdict::Agrees)) continue;
        out += fmt::format("{}:\n", g.title);
        for (const CompareEntry& e : c.entries) {
            if (e.verdict != g.verdict) continue;
            // Nine columns fit the longest section names, mmio_base and registers, so the names
            // after them line up.
            std::string line = fmt::format("  {:<9} {}", e.section, e.name);
            // A register the map can't describe has its place as its name, which would otherwise
            // be printed twice.
            if (!e.place.empty() && e.place != e.name) line += fmt::format(" ({})", e.place);
            if (g.verdict == Verdict::Agrees) {
                line += fmt::format(": {}", e.simulation);
            } else if (g.verdict == Verdict::Missing) {
                line += fmt::format(": simulation {}", e.simulation);
            } else {
                line += fmt::format(": dump {}, simulation {}", e.dump, e.simulation);
            }
            out += line + "\n";
        }
    }
    return differences_only ? out : out + summary;
}

nlohmann::ordered_json CompareJson(const Comparison& c) {
    nlohmann::ordered_json j;
    j["board"] = c.board;
    j["dump"] = {{"path", c.dumpOrigin},
                 {"tool", c.dump.tool},
                 {"vendor", c.dump.vendor},
                 {"revision", Hex(c.dump.revision)},
                 {"uefi_revision", Hex(c.dump.uefiRevision)}};
    j["all"] = c.all;
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const CompareEntry& e : c.entries) {
        nlohmann::ordered_json x;
        x["section"] = e.section;
        x["name"] = e.name;
        // The fields of an entry that belong to another section still hold their defaults, so they
        // are written only where they mean something.
        if (e.section == "registers") {
            x["space"] = regmap::SpaceBaseName(e.space);
            if (e.space == regmap::Space::Smn) x["bus"] = e.bus;
            x["address"] = Hex(e.address);
            x["width"] = e.width;
        } else if (e.section == "record") {
            x["offset"] = e.offset;
            x["size"] = e.size;
        }
        x["verdict"] = VerdictName(e.verdict);
        // A missing entry has no dump value. Its key is left out so that a reader can't take an
        // empty string for one.
        if (e.verdict != Verdict::Missing) x["dump"] = e.dump;
        x["simulation"] = e.simulation;
        entries.push_back(x);
    }
    j["entries"] = entries;
    j["summary"] = {
        {"agrees", c.Count(Verdict::Agrees)},        {"differs", c.Count(Verdict::Differs)},
        {"missing", c.Count(Verdict::Missing)},      {"address", c.Count(Verdict::Address)},
        {"registers_compared", c.registersCompared}, {"registers_in_dump", c.registersInDump},
        {"registers_not_in_map", c.unknownRegisters}};
    return j;
}

}  // namespace kivsim
