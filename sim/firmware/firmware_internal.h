// What the firmware's own files share: the text the trace gives pointers
// and names in, and the pieces the Firmware constructor puts together.
// Not for users of the firmware; they include firmware/firmware.h.
#pragma once

#include <cstdint>
#include <string>

#include "firmware/firmware.h"

namespace sim {

// --- service-call recording --------------------------------------------------
// A host pointer as the trace writes it.
std::string Ptr(const void* p);
// A UTF-16 name for the trace; characters beyond ASCII become '?'.
std::string Utf16ToUtf8(const efi::Char16* s);

// --- pool ----------------------------------------------------------------------
// Maps the pool arena (Firmware::kArenaSize bytes) below 4 GiB and makes it
// RAM of the machine.
uint8_t* MapPoolArena(Machine& machine);
void UnmapPoolArena(uint8_t* arena);

// --- system-table wiring -------------------------------------------------------
// Fills the three tables with their headers and entry points; every entry
// point serves the current firmware.
void InitServiceTables(uint32_t revision, efi::SystemTable& st, efi::BootServices& bs,
                       efi::RuntimeServices& rt);

// --- variables -------------------------------------------------------------------
// The SetVariable runtime service: checks, stores and records the call.
efi::Status SetVariableService(Firmware& fw, const efi::Char16* name, const efi::Guid* guid,
                               uint32_t attributes, uint64_t size, const void* data);

}  // namespace sim
