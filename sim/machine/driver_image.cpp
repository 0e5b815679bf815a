// The driver's mutable globals live in the section "kiv_globals" on the
// host (see driver/uefi/globals.h). Their load-time image is copied before
// main runs, before any driver code, and put back before each simulated boot.
#include <cstring>
#include <vector>

#include "machine/machine.h"

extern "C" {
extern char __start_kiv_globals[] __attribute__((weak));
extern char __stop_kiv_globals[] __attribute__((weak));
}

namespace sim {
namespace {

std::vector<char>& Pristine() {
    static std::vector<char> image = [] {
        if (__start_kiv_globals == nullptr) return std::vector<char>();
        return std::vector<char>(__start_kiv_globals, __stop_kiv_globals);
    }();
    return image;
}

// Taken during static initialisation of the host program.
[[maybe_unused]] const bool gCaptured = (Pristine(), true);

}  // namespace

void ResetDriverGlobals() {
    const std::vector<char>& image = Pristine();
    if (!image.empty()) std::memcpy(__start_kiv_globals, image.data(), image.size());
}

}  // namespace sim
