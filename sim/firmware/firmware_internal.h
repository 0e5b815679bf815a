// What the firmware's own files share: the text the trace gives pointers
// and names in, and the pieces the Firmware constructor puts together.
// Not for users of the firmware; they include firmware/firmware.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "firmware/firmware.h"

namespace sim {

// --- service-call recording --------------------------------------------------
// A host pointer as the trace writes it.
std::string Ptr(const void* p);
// A UTF-16 name for the trace; characters beyond ASCII become '?'.
std::string Utf16ToUtf8(const efi::Char16* s);

// Arguments of a service call whose text `format` makes from the values
// when the call is read; `text` holds what had to be copied at the call.
inline ServiceArguments Lazy(ServiceArguments::Format format, uint64_t a = 0, uint64_t b = 0,
                             uint64_t c = 0, uint64_t d = 0, std::string text = {}) {
    return ServiceArguments{format, {a, b, c, d}, std::move(text)};
}
// A pointer as an argument value, and back as the trace writes it. The
// value is taken while the call is made: pool addresses (fixed from run to
// run) as they are, host pointers as the firmware's stable handle number
// for them, so that the text made later is the same on every run.
inline uint64_t Value(const void* p) {
    return Firmware::Current().PointerValue(p);
}
inline std::string PtrText(uint64_t value) {
    return Firmware::PointerValueText(value);
}
// A GUID as two argument values, and back.
inline std::pair<uint64_t, uint64_t> GuidValues(const efi::Guid& guid) {
    uint64_t words[2];
    std::memcpy(words, &guid, sizeof guid);
    return {words[0], words[1]};
}
inline efi::Guid GuidAt(const ServiceArguments& a, size_t i) {
    efi::Guid guid;
    std::memcpy(&guid, &a.value[i], sizeof guid);
    return guid;
}

// --- pool ----------------------------------------------------------------------
// Takes a pool arena (Firmware::kArenaSize bytes, below 4 GiB, zeroed) and
// makes it RAM of the machine; gives it back with its first `used` bytes
// (and some beyond) cleared for the next firmware.
uint8_t* MapPoolArena(Machine& machine);
void ReleasePoolArena(uint8_t* arena, uint64_t used);
// Clears what a run used of an arena from `from` on: the bytes up to
// `used`, and the slack beyond that ReleasePoolArena clears too.
void ClearPoolArena(uint8_t* arena, uint64_t from, uint64_t used);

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
