// The dump format: what kivdump.efi writes on a board and what
// `kivsim report --dump-format` writes for a simulated one. Its keys, its
// version and the facts about the record that a comparison needs live here
// and nowhere else: the freestanding writer (writer.h) and the host reader
// (read.h) both take them from this header. Freestanding C++20.
//
// A dump is one JSON object:
//
//   "kivdump"   the format's version (kFormatVersion)
//   "tool"      what wrote it: "kivdump.efi 1.0", "kivsim 1.0"
//   "firmware"  {"vendor": text, "revision": hex, "uefi_revision": hex}
//               from the system table
//   "driver"    {"loaded": bool, "record": {...}} where the record is
//               {"address": hex, "size": 1377, "bytes": hex text,
//                "address_register": hex}: the configuration record found
//               through KivInitProtocol, and the 32-bit value of
//               0xFED80608-0xFED8060B; no "record" when the driver is not
//               loaded
//   "mmio_base" [{"block": n, "status": hex, "base": hex}] for blocks 0 to
//               7, as KivMmioBaseProtocol answers; empty without it
//   "registers" [{"space": name, "bus": n (smn only), "address": hex,
//                 "width": bits, "value": hex}] for every register of the
//               register map that may be read, in the map's order
//
// Numbers that can exceed 32 bits are hex text ("0x8000000000000002").
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kiv/data_block.h"
#include "kiv/mmio_base.h"
#include "kiv/regs/acpi_mmio.h"

namespace kiv::dump {

// Raised when a key changes meaning or goes away; a new key alone does not
// raise it (readers ignore keys they do not know).
inline constexpr uint32_t kFormatVersion = 1;

namespace key {
inline constexpr char kFormat[] = "kivdump";
inline constexpr char kTool[] = "tool";
inline constexpr char kFirmware[] = "firmware";
inline constexpr char kVendor[] = "vendor";
inline constexpr char kRevision[] = "revision";
inline constexpr char kUefiRevision[] = "uefi_revision";
inline constexpr char kDriver[] = "driver";
inline constexpr char kLoaded[] = "loaded";
inline constexpr char kRecord[] = "record";
inline constexpr char kSize[] = "size";
inline constexpr char kBytes[] = "bytes";
inline constexpr char kAddressRegister[] = "address_register";
inline constexpr char kMmioBase[] = "mmio_base";
inline constexpr char kBlock[] = "block";
inline constexpr char kStatus[] = "status";
inline constexpr char kBase[] = "base";
inline constexpr char kRegisters[] = "registers";
inline constexpr char kSpace[] = "space";
inline constexpr char kBus[] = "bus";
inline constexpr char kAddress[] = "address";
inline constexpr char kWidth[] = "width";
inline constexpr char kValue[] = "value";
}  // namespace key

// KivMmioBaseProtocol is asked for the blocks it names (0 to 7).
inline constexpr uint8_t kMmioBlocks = kMmioBlockCount;
inline constexpr uint32_t kRecordSize = kKivDataBlockSize;
inline constexpr uint64_t kRecordAddressRegister = KIV_DATA_BLOCK_ADDRESS;
// SMN registers are read on the host bridge of bus 0, where the driver's
// tasks reach them.
inline constexpr uint32_t kSmnBus = 0;

// Fields of the record that hold addresses in the firmware's memory (the
// platform's register table, the reset-data HOB): they differ between any
// two platforms, so a comparison takes a difference there as no fault.
struct AddressField {
    const char* name;
    uint32_t offset;
    uint32_t size;
};
inline constexpr AddressField kAddressFields[] = {
    {"AcpiPlatformRegTable", offsetof(KivDataBlock, AcpiPlatformRegTable),
     sizeof(KivDataBlock::AcpiPlatformRegTable)},
    {"ResetDataPointer", offsetof(KivDataBlock, ResetDataPointer),
     sizeof(KivDataBlock::ResetDataPointer)},
};

}  // namespace kiv::dump
