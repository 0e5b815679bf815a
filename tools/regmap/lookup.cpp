/*
 * Translates between the text names of registers and the register map's own rows, and gathers what
 * the map knows about an address. A request in text goes through ParseLocation, which uses
 * ParseSpace for the space, and the resulting location goes on to the main Describe, where Find
 * supplies the row, block and instance. One table of spaces serves both parsing and printing, so
 * the two agree on names. Text that does not parse and addresses the map does not hold come back
 * as an empty optional.
 */
#include "regmap/lookup.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "regmap/number.h"

namespace kiv::regmap {
namespace {

struct SpaceRow {
    Space space;
    std::string_view name;
    // Access widths kivsim gives the space: those in the name ("mem32"),
    // or the one width of a space whose name carries none.
    bool widthInName;
    // Slots not listed are zero, and ParseSpace skips them. A space without a width in its name
    // uses only the first slot.
    uint32_t widths[4];
};

const SpaceRow kSpaceRows[] = {
    {Space::Mem, SpaceKey(Space::Mem), true, {8, 16, 32, 64}},
    {Space::Io, SpaceKey(Space::Io), true, {8, 16, 32}},
    {Space::Pci, SpaceKey(Space::Pci), true, {8, 16, 32}},
    {Space::Smn, SpaceKey(Space::Smn), false, {32}},
    {Space::Bridge, SpaceKey(Space::Bridge), false, {32}},
    {Space::Bridge0, SpaceKey(Space::Bridge0), false, {32}},
    {Space::Bridge2, SpaceKey(Space::Bridge2), false, {32}},
    {Space::Pm, SpaceKey(Space::Pm), false, {8}},
    {Space::Irq, SpaceKey(Space::Irq), false, {8}},
    {Space::SpiExt, SpaceKey(Space::SpiExt), false, {8}},
};

// A space without a row falls back to the first one, Mem, and would be printed under that name, so
// a new Space needs its own row in the table.
const SpaceRow& RowOf(Space space) {
    for (const SpaceRow& r : kSpaceRows) {
        if (r.space == space) return r;
    }
    return kSpaceRows[0];
}

std::optional<uint64_t> Number(std::string_view text) {
    return ParseNumber(text);
}

std::string Substitute(const char* name, const std::string& with) {
    std::string out = name;
    // The search resumes after the inserted text, so a replacement is never scanned again.
    // "P#SCTL" with "3" gives "P3SCTL". The name must not be null; callers check that first.
    for (size_t at = out.find('#'); at != std::string::npos; at = out.find('#', at + with.size()))
        out.replace(at, 1, with);
    return out;
}

// Where an address lies in its block, for a register without a name.
std::string PlaceInBlock(Space space, uint64_t address, const Block& block) {
    // A PCI address packs the bus from bit 24 up, the device in bits 19 to 23, the function in
    // bits 16 to 18 and the register in the low 12 bits. 0xA3002C is therefore 00:14.3 register
    // 0x2C.
    if (space == Space::Pci) {
        const uint64_t reg = address & 0xFFF;
        // A block over the whole 32-bit range does not single out a device, so the device is
        // spelled out. For a narrower block its name and the register suffice.
        if (block.first == 0 && block.last == 0xFFFFFFFF) {
            return fmt::format("{} {:02X}:{:02X}.{} register 0x{:X}", block.name, address >> 24,
                               (address >> 19) & 0x1F, (address >> 16) & 7, reg);
        }
        return fmt::format("{} register 0x{:X}", block.name, reg);
    }
    // In a block that starts at 0 the offset is the address itself, so no plus sign is shown.
    // Otherwise 0xFED80300 in a block starting at 0xFED80000 gives "+0x300".
    if (block.first == 0) return fmt::format("{} 0x{:X}", block.name, address);
    return fmt::format("{} +0x{:X}", block.name, address - block.first);
}

std::string WithWriters(std::string text, TaskSet writers) {
    const std::vector<std::string> names = TaskNames(writers);
    // An empty task set leaves the text without parentheses.
    if (names.empty()) return text;
    return fmt::format("{} ({})", text, fmt::join(names, ", "));
}

}  // namespace

std::optional<Access> ParseSpace(std::string_view name) {
    for (const SpaceRow& r : kSpaceRows) {
        if (!r.widthInName) {
            if (name == r.name) return Access{r.space, r.widths[0]};
            continue;
        }
        // When the name is shorter than the prefix, substr just returns less and the comparison
        // fails. Once the prefix matches, cutting it off on the next line cannot go out of range.
        if (name.substr(0, r.name.size()) != r.name) continue;
        const std::string_view digits = name.substr(r.name.size());
        for (uint32_t w : r.widths) {
            // The rest must equal a listed width as text: "mem32" matches, while "mem", "mem24"
            // and "mem032" do not.
            if (w != 0 && digits == std::to_string(w)) return Access{r.space, w};
        }
    }
    return std::nullopt;
}

// The reverse of ParseSpace for the widths in the table. The width is not checked, and it is
// ignored for a space whose name carries none.
std::string SpaceName(Space space, uint32_t bits) {
    const SpaceRow& r = RowOf(space);
    return r.widthInName ? fmt::format("{}{}", r.name, bits) : std::string(r.name);
}

std::string_view SpaceBaseName(Space space) {
    return RowOf(space).name;
}

std::optional<Location> ParseLocation(std::string_view space, std::string_view key) {
    const std::optional<Access> access = ParseSpace(space);
    if (!access) return std::nullopt;
    Location location{*access};
    // Only smn keys carry a bus, and there it is required: "0:0x3101000" splits into bus 0 and
    // address 0x3101000. In other spaces a colon makes the number parse fail.
    if (access->space == Space::Smn) {
        const size_t colon = key.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        const std::optional<uint64_t> bus = Number(key.substr(0, colon));
        // A bus number has to fit in eight bits.
        if (!bus || *bus > 0xFF) return std::nullopt;
        location.bus = static_cast<uint32_t>(*bus);
        key = key.substr(colon + 1);
    }
    const std::optional<uint64_t> address = Number(key);
    if (!address) return std::nullopt;
    location.address = *address;
    return location;
}

std::string RowName(const Row& row, uint32_t instance) {
    return row.name == nullptr ? std::string() : Substitute(row.name, std::to_string(instance));
}

std::string RowName(const Row& row) {
    return row.name == nullptr ? std::string() : Substitute(row.name, "x");
}

std::string RecordName(const RecordRef& record, uint32_t instance) {
    return record.name == nullptr ? std::string()
                                  : Substitute(record.name, std::to_string(instance));
}

std::vector<std::string> TaskNames(TaskSet tasks) {
    std::vector<std::string> names;
    for (const TaskRow& t : kTasks) {
        // Each task is tested by its own bit; a bit that belongs to no row of kTasks adds no name.
        if ((tasks & t.task.bit) != 0) names.emplace_back(TaskName(t.task));
    }
    return names;
}

std::optional<std::string> WritingTaskName(TaskSet writers, const std::string& context) {
    const TaskRow* t = WritingTask(writers, context.c_str());
    if (t == nullptr) return std::nullopt;
    return std::string(TaskName(t->task));
}

std::string_view ReadModeName(ReadMode mode) {
    switch (mode) {
        case ReadMode::Plain:
            return "plain";
        case ReadMode::IndexData:
            return "index-data";
        default:
            return "never";
    }
}

std::optional<Description> Describe(Space space, uint64_t address, uint32_t bits) {
    const Match m = Find(space, address, bits);
    // Either a row or a block is enough. Past this check a missing row implies a block, which is
    // why the branch below dereferences it without a test.
    if (m.row == nullptr && m.block == nullptr) return std::nullopt;
    Description d;
    d.row = m.row;
    d.instance = m.instance;
    d.offset = m.offset;
    d.block = m.block;
    if (m.block != nullptr) d.blockName = m.block->name;
    // With only a block, the access's own width and the block's writers and note stand in for the
    // register's. The read mode stays Never and the field list stays empty.
    if (m.row == nullptr) {
        d.width = bits;
        d.name = WithWriters(PlaceInBlock(space, address, *m.block), m.block->writers);
        d.qualifiedName = d.name;
        d.writers = TaskNames(m.block->writers);
        if (m.block->note != nullptr) d.note = m.block->note;
        return d;
    }
    const Row& row = *m.row;
    // Start of this register instance, not the address accessed. An access to a later byte of an
    // unnamed register is thus still described by the register's start, with the byte kept in the
    // offset.
    const uint64_t first = InstanceAddress(row, m.instance);
    d.width = row.width;
    d.named = row.name != nullptr;
    if (d.named) {
        d.name = RowName(row, m.instance);
        d.qualifiedName =
            m.block != nullptr ? fmt::format("{}: {}", m.block->name, d.name) : d.name;
    } else {
        // A row may lie outside any block; its place is then the space name and the full address.
        const std::string place = m.block != nullptr
                                      ? PlaceInBlock(space, first, *m.block)
                                      : fmt::format("{} 0x{:X}", SpaceBaseName(space), first);
        d.name = WithWriters(place, row.writers);
        d.qualifiedName = d.name;
    }
    d.writers = TaskNames(row.writers);
    d.read = row.read;
    if (row.read == ReadMode::IndexData) {
        // The pair name stays empty when the space has no pair.
        if (const PairInfo* p = FindPair(PairOf(space))) d.pair = p->name;
    }
    if (row.note != nullptr) d.note = row.note;
    for (const Field& f : kFields) {
        // Keeps just the fields that apply to this row and this instance of it.
        if (!FieldOf(f, row, m.instance)) continue;
        FieldInfo info;
        info.msb = f.msb;
        info.lsb = f.lsb;
        info.name = f.name;
        // A field that no record feeds keeps an empty record name and zero offset and size.
        // Otherwise both name and offset are worked out for this instance.
        if (f.record.name != nullptr) {
            info.record = RecordName(f.record, m.instance);
            info.recordOffset = RecordOffset(f.record, m.instance);
            info.recordSize = f.record.size;
        }
        d.fields.push_back(std::move(info));
    }
    // Stable, so fields that start at the same bit keep their order from kFields.
    std::stable_sort(d.fields.begin(), d.fields.end(),
                     [](const FieldInfo& a, const FieldInfo& b) { return a.lsb < b.lsb; });
    return d;
}

// The bus is not passed on, so one smn address gets the same description on every bus.
std::optional<Description> Describe(const Location& location) {
    return Describe(location.access.space, location.address, location.access.bits);
}

std::optional<Description> Describe(std::string_view space, std::string_view key) {
    const std::optional<Location> location = ParseLocation(space, key);
    if (!location) return std::nullopt;
    return Describe(*location);
}

}  // namespace kiv::regmap
