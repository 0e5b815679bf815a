// Reading the registers of the register map the way the map allows, and
// only those: through the driver's own register primitives (hw/access.h),
// so on a board every access is one instruction of the seam and on the
// simulated platform it reaches the same models the driver's accesses do.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "regmap/regmap.h"

namespace kiv::dump {

// Whether a row of the map may be read at all.
constexpr bool Readable(const regmap::Row& row) {
    return row.read != regmap::ReadMode::Never;
}

// One register of `bits` at `address` of the space. A space behind an
// index/data pair is read through it as the driver uses it: the index's
// current value is read first, the register's number written, the data
// read, and the index written back as it was; nothing else is written.
// Memory, ports and PCI configuration (through the configuration window)
// are read directly, at the register's width. SMN is read through the host
// bridge of bus 0.
uint64_t RegisterRead(regmap::Space space, uint64_t address, uint32_t bits);

// Every register the dump reads: each instance of each readable row, in
// the map's order.
struct Register {
    const regmap::Row* row;
    uint32_t instance;
    uint64_t address;
};
using RegisterVisit = void (*)(void* context, const Register& reg);
// Returns the number of registers visited.
uint32_t ForEachReadable(RegisterVisit visit, void* context);
// The number of registers the map says must never be read (each instance).
uint32_t NeverReadCount();

// The register map's rows are of the widths the primitives read, and every
// pair's index is of a width that can be written back.
constexpr bool MapIsReadable() {
    for (const regmap::Row& row : regmap::kRows) {
        if (row.width != 8 && row.width != 16 && row.width != 32) return false;
    }
    for (const regmap::PairInfo& pair : regmap::kPairs) {
        if (pair.indexWidth != 8 && pair.indexWidth != 32) return false;
        if (pair.dataWidth != 8 && pair.dataWidth != 32) return false;
    }
    return true;
}
static_assert(MapIsReadable());

}  // namespace kiv::dump
