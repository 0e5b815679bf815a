#include "simulated_dump.h"

#include "firmware/boot.h"
#include "kivdump/dump.h"

#ifndef KIVSIM_TOOL
#define KIVSIM_TOOL "kivsim"
#endif

namespace kivsim {

std::string SimulatedDump(sim::BoardPlatform& platform) {
    std::string text;
    const kiv::dump::Sink sink{[](void* context, const char* piece, size_t length) {
                                   static_cast<std::string*>(context)->append(piece, length);
                               },
                               &text};
    sim::BootResult ignored;
    sim::SimPlatform& s = *platform.sim;
    sim::RunStage(s, ignored, "kivdump",
                  [&] { kiv::dump::DumpWrite(s.firmware.SystemTable(), KIVSIM_TOOL, sink); });
    return text;
}

}  // namespace kivsim
