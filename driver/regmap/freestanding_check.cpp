// Built with the driver's freestanding flags in both presets: the map's
// headers compile without the C++ standard library, and its lookups run at
// compile time, as an EFI application that includes them needs. (A lookup
// that finds nothing fails here by dereferencing null in a constant.)
#include "regmap/regmap.h"

namespace kiv::regmap {
namespace {

constexpr Match kCap = Find(Space::Smn, KIV_SATA_CAP, 32);
static_assert(kCap.row->read == ReadMode::IndexData && kCap.block->space == Space::Smn);
static_assert(FindPair(PairOf(Space::Pm))->reaches == Space::Pm);
static_assert(TaskName(FindTask(task::EnvSata)->task)[0] == 'e');

}  // namespace
}  // namespace kiv::regmap
