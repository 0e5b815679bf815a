// The dump itself, freestanding: what kivdump.efi writes on a board, and
// what kivsim writes for a simulated one by running this same code on the
// simulated platform after the boot. The layout is format.h's.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kivdump/writer.h"
#include "uefi/system_table.h"

namespace kiv::dump {

struct DumpSummary {
    uint32_t registers = 0;     // read and written
    uint32_t neverRead = 0;     // left alone, as the map says
    bool driverLoaded = false;  // KivInitProtocol was found
    bool recordFound = false;   // ... and handed out a record
    uint64_t recordAddress = 0;
    uint32_t addressRegister = 0;  // 0xFED80608-0xFED8060B as read
    uint32_t mmioAnswers = 0;      // 0 without KivMmioBaseProtocol
};

// Reads the firmware's identity from the system table, the driver's record
// and MMIO-base answers through its protocols (the boot services of the
// system table), and every register the map allows, and writes the dump.
// `tool` names the writer ("kivdump.efi 1.0").
DumpSummary DumpWrite(const efi::SystemTable* systemTable, const char* tool, Sink sink);

// What DumpWrite would read, one line per register (space, address, width,
// how it is read, its name), then the registers it leaves alone and why;
// nothing is read. Returns the number of registers it would read.
uint32_t DryRunWrite(Sink sink);

}  // namespace kiv::dump
