/*
 * Keeps the one current firmware that the service tables' entry points reach through Current();
 * constructing a Firmware makes it current, while MakeCurrent and Restore switch it temporarily.
 */
#include "firmware/firmware.h"

#include <stdexcept>

#include "firmware/firmware_internal.h"

namespace sim {
namespace {

// The firmware whose services the tables' entry points serve.
Firmware* gFirmware = nullptr;

}  // namespace

Firmware::Firmware(Machine& machine, uint32_t revision) : machine_(machine), previous_(gFirmware) {
    arena_ = MapPoolArena(machine_);
    InitServiceTables(revision, system_table_, boot_services_, runtime_services_);
    gFirmware = this;
}

Firmware::~Firmware() {
    // Puts back whichever firmware was current at construction, so nested ones must be destroyed
    // newest first.
    gFirmware = previous_;
    ReleasePoolArena(arena_, arena_used_);
}

Firmware& Firmware::Current() {
    if (gFirmware == nullptr) throw std::logic_error("firmware service called with no firmware");
    return *gFirmware;
}

Firmware* Firmware::MakeCurrent() {
    Firmware* previous = gFirmware;
    gFirmware = this;
    return previous;
}

void Firmware::Restore(Firmware* previous) {
    gFirmware = previous;
}

}  // namespace sim
