// The register map of the Kiv platform: the names, blocks, fields and read
// rules of every register the driver touches, kept once as constexpr data
// (registers.h), and the lookups over it. Freestanding: kivsim and the host
// tools use it through lookup.h, an EFI application includes this header.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kiv/post_code.h"
#include "regmap/registers.h"
#include "regmap/types.h"

namespace kiv::regmap {

inline constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];
inline constexpr size_t kFieldCount = sizeof kFields / sizeof kFields[0];
inline constexpr size_t kBlockCount = sizeof kBlocks / sizeof kBlocks[0];
inline constexpr size_t kPairCount = sizeof kPairs / sizeof kPairs[0];
inline constexpr size_t kTaskCount = sizeof kTasks / sizeof kTasks[0];

constexpr uint32_t WidthBytes(uint32_t bits) {
    return bits / 8u;
}

// The spaces' names without an access width, by Space: kivsim's keys add
// the width to "mem", "io" and "pci" ("mem32"); a dump gives it apart.
inline constexpr const char* kSpaceNames[kSpaceCount] = {
    "mem", "io", "pci", "smn", "bridge", "bridge0", "bridge2", "pm", "irq", "spiext"};
static_assert(static_cast<size_t>(Space::SpiExt) + 1 == kSpaceCount);

constexpr const char* SpaceKey(Space space) {
    return kSpaceNames[static_cast<size_t>(space)];
}

// The pair through which a space is reached; Pair::None for memory, ports
// and PCI configuration (through the configuration window), which are read
// directly.
constexpr Pair PairOf(Space space) {
    switch (space) {
        case Space::Smn:
            return Pair::Smn;
        case Space::Bridge:
            return Pair::Bridge;
        case Space::Bridge0:
            return Pair::BridgeType0;
        case Space::Bridge2:
            return Pair::BridgeType2;
        case Space::Pm:
            return Pair::Pm;
        case Space::Irq:
            return Pair::Irq;
        case Space::SpiExt:
            return Pair::SpiExt;
        default:
            return Pair::None;
    }
}

constexpr const PairInfo* FindPair(Pair pair) {
    for (const PairInfo& p : kPairs) {
        if (p.pair == pair) return &p;
    }
    return nullptr;
}

constexpr const TaskRow* FindTask(TaskSet bit) {
    for (const TaskRow& t : kTasks) {
        if (t.task.bit == bit) return &t;
    }
    return nullptr;
}

// The context the trace stamps on a task's writes, or null for a task that
// runs wherever it is called (or, for the S3 script, not during the boot).
constexpr const char* TraceContext(const Task& task) {
    if (task.postCode == 0) return nullptr;
    const PostCodeRow* row = PostCodeFind(kPostCodeTag | task.postCode);
    return row != nullptr ? row->context : nullptr;
}

// A task's name: the context of its own post code, or its given name.
constexpr const char* TaskName(const Task& task) {
    return task.announces ? TraceContext(task) : task.name;
}

constexpr bool SameText(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    for (; *a != '\0' && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// Which of the writers made a write the trace stamped with `context`: the
// one whose writes carry that context, else one that runs wherever it is
// called; null when none of them can have made it. (The trace gives the
// ROM read-mode writes the LPC bridge's context, and the subsystem-identity
// task's the SD task's.)
constexpr const TaskRow* WritingTask(TaskSet writers, const char* context) {
    const TaskRow* anywhere = nullptr;
    for (const TaskRow& t : kTasks) {
        if ((writers & t.task.bit) == 0) continue;
        if (SameText(TraceContext(t.task), context)) return &t;
        if (t.anyContext && anywhere == nullptr) anywhere = &t;
    }
    return anywhere;
}

constexpr uint64_t InstanceAddress(const Row& row, uint32_t instance) {
    return row.address + uint64_t{row.stride} * instance;
}

// Whether one instance of the row holds every byte of an access of `bytes`
// at `address`; sets the instance and the access's byte offset in it.
constexpr bool RowHolds(const Row& row, uint64_t address, uint32_t bytes, uint32_t* instance,
                        uint32_t* offset) {
    if (address < row.address || bytes == 0) return false;
    const uint64_t relative = address - row.address;
    const uint64_t n = row.count > 1 ? relative / row.stride : 0;
    if (n >= row.count) return false;
    const uint64_t within = relative - n * row.stride;
    if (within + bytes > WidthBytes(row.width)) return false;
    if (row.exact && (within != 0 || bytes != WidthBytes(row.width))) return false;
    *instance = static_cast<uint32_t>(n);
    *offset = static_cast<uint32_t>(within);
    return true;
}

// Whether an access of `bytes` at `address` touches any byte of an instance
// of the row (an exact-width row only by an access of its width).
constexpr bool RowTouches(const Row& row, uint64_t address, uint32_t bytes) {
    if (bytes == 0) return false;
    if (row.exact && bytes != WidthBytes(row.width)) return false;
    const uint64_t last = address + bytes - 1;
    for (uint32_t i = 0; i < row.count; ++i) {
        const uint64_t first = InstanceAddress(row, i);
        if (first > last) break;
        if (first + WidthBytes(row.width) - 1 >= address) return true;
    }
    return false;
}

// The smallest block of the space holding every address from first to last.
constexpr const Block* FindBlock(Space space, uint64_t first, uint64_t last) {
    const Block* best = nullptr;
    for (const Block& b : kBlocks) {
        if (b.space != space || first < b.first || last > b.last) continue;
        if (best == nullptr || b.last - b.first < best->last - best->first) best = &b;
    }
    return best;
}

// What the map knows of one access: the register holding it (null when no
// row does) and the block it lies in (null when it lies in none).
struct Match {
    const Row* row = nullptr;
    uint32_t instance = 0;
    uint32_t offset = 0;  // byte of the access within the register
    const Block* block = nullptr;
};

// An access of `bits` at `address` of the space. SMN addresses are the same
// on every die: the bus is not part of them.
constexpr Match Find(Space space, uint64_t address, uint32_t bits) {
    Match m;
    const uint32_t bytes = WidthBytes(bits);
    for (const Row& row : kRows) {
        if (row.space == space && RowHolds(row, address, bytes, &m.instance, &m.offset)) {
            m.row = &row;
            const uint64_t first = InstanceAddress(row, m.instance);
            m.block = FindBlock(space, first, first + WidthBytes(row.width) - 1);
            return m;
        }
    }
    m.block = bytes == 0 ? nullptr : FindBlock(space, address, address + bytes - 1);
    return m;
}

// Whether a field belongs to an instance of the row. A field given for one
// instance takes the place, in that instance, of the fields for every
// instance that share a bit with it.
constexpr bool FieldOf(const Field& field, const Row& row, uint32_t instance) {
    if (field.space != row.space || field.address != row.address) return false;
    if (field.instance >= 0) return static_cast<uint32_t>(field.instance) == instance;
    for (const Field& other : kFields) {
        if (other.space == row.space && other.address == row.address && other.instance >= 0 &&
            static_cast<uint32_t>(other.instance) == instance && other.lsb <= field.msb &&
            field.lsb <= other.msb) {
            return false;
        }
    }
    return true;
}

// The offset of a record field's element for an instance.
constexpr uint32_t RecordOffset(const RecordRef& record, uint32_t instance) {
    return record.offset + uint32_t{record.stride} * instance;
}

}  // namespace kiv::regmap
