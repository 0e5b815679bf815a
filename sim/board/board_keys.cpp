/*
 * Holds the table that drives the reading of a board file: a row gives a dotted key path, the
 * shape and bounds of its JSON value, and the handlers that store it in a BoardTarget. Objects and
 * list items work in steps: on_enter or on_item resets state, the member rows fill it, and
 * on_finish checks the result as a whole and, for list items, appends it to the board. A finishing
 * handler returns null for success or a message, with problem_key naming the member at fault.
 * Parents stand before their members in the table, and some handlers depend on the order in which
 * members are handled.
 */
#include "board/board_keys.h"

#include <fmt/format.h>

#include <algorithm>

namespace sim {
namespace {

using enum KeyShape;
using T = BoardTarget;

// These serve as inclusive upper bounds in the rows below, so k8 admits 255 and refuses 256. A row
// bounded by k64 accepts whatever fits in 64 bits. The handlers narrow with plain casts, so a
// row's bound must not exceed what its member can hold, or high bits would be dropped without an
// error.
constexpr uint64_t k8 = 0xFF, k16 = 0xFFFF, k32 = 0xFFFFFFFF, k64 = ~uint64_t{0};

// A ROM settings block the file names without an address lies where the
// default ROM has its own.
constexpr uint64_t kSettingsBlockAddress = 0xFFE20000;
// Used both as the length tested against the end of the part and, less one, as the highest offset
// `flash.settings_block.bytes` accepts. The two uses must agree, because the finishing handler
// writes those offsets straight into the block's bytes.
constexpr size_t kSettingsBlockSize = 256;
// Counted in bytes of the string, so a signature holding a non-ASCII character is longer than it
// looks.
constexpr size_t kSignatureLength = 4;
// The base works out to 0xFF000000. Subtracting it from a physical address gives the offset in the
// window: 0xFFE20000 becomes 0xE20000. Both constants are 64 bits wide because the end of the
// window, 0x100000000, does not fit in 32.
constexpr uint64_t kFlashWindow = 0x01000000;  // the top 16 MB below 4 GB
constexpr uint64_t kRomBase = 0x100000000 - kFlashWindow;

// A settings block is the ROM patch of its size; the file's block replaces
// the default ROM's.
void DropSettingsBlock(BoardTarget& t) {
    // Goes by the patch's flag, not its address or size, so image patches stay and keep their
    // order. With no settings block in the list nothing happens, which lets both the null handler
    // and the enter handler call it without asking first.
    std::erase_if(t.platform.rom, [](const RomPatch& p) { return p.settings_block; });
}

// Whole megabytes print as such and anything else in kilobytes: 0x800000 gives "8-MB" and 0x80000
// gives "512-KB". The kilobyte shift rounds down, which loses nothing for part sizes, as the size
// row admits only powers of two from 64 KB.
std::string PartSize(uint64_t size) {
    return size % (1u << 20) == 0 ? fmt::format("{}-MB", size >> 20)
                                  : fmt::format("{}-KB", size >> 10);
}

// Each piece of the ROM must lie in the part whole: the settings block at
// its address in the window (which repeats a part smaller than 16 MB), the
// image at its flash offset; and the two must not share a byte, since one
// would be lost under the other.
const char* CheckRom(BoardTarget& t) {
    // The size must be a power of two, because `size - 1` serves as an address mask below. This
    // check belongs to the end of the whole flash object, when the size, the settings block and
    // the image all have their final values; a smaller size alone can make a patch from the board
    // below stop fitting.
    const uint64_t size = t.platform.flash.size;
    // Flash offsets as a half-open range: `end` is one past the last byte. The messages print `end
    // - 1`, so the ranges a user reads are inclusive.
    struct Piece {
        uint64_t first, end;
    };
    // Either may stay empty, as when the file sets the settings block to null or gives no image;
    // the overlap test then has nothing to compare and is skipped.
    std::optional<Piece> block, image;
    for (const RomPatch& p : t.platform.rom) {
        // The subtraction is unsigned and needs an address at or above kRomBase. The key rows see
        // to that: the block's address starts at 0xFF000000, and the image's address is built by
        // adding its offset to kRomBase.
        const uint64_t window = p.address - kRomBase;
        if (p.settings_block) {
            // The mask folds the window offset into the part, as a smaller part repeats through
            // the window. On an 8 MB part the address 0xFFE20000 has window offset 0xE20000, and
            // 0xE20000 & 0x7FFFFF gives flash offset 0x620000.
            const uint64_t first = window & (size - 1);
            // Ending exactly at the part's end is allowed. On an 8 MB part a 256-byte block at
            // 0xFF7FFF80 folds to 0x7FFF80 and would end at 0x800080, beyond 0x800000, so it is
            // refused.
            if (first + p.bytes.size() > size) {
                t.problem_key = "settings_block";
                // The text is kept in the target and not in a local string, since the function
                // returns a bare pointer to it. That pointer is good only until `t.problem` is
                // changed or the target goes away.
                t.problem = fmt::format(
                    "the block at {:#x} is flash offset {:#x} and runs past the end of the "
                    "{} part",
                    p.address, first, PartSize(size));
                return t.problem.c_str();
            }
            block = Piece{first, first + p.bytes.size()};
        } else {
            // No mask here: an image is given by flash offset, so its window offset already is
            // that offset and must not wrap. On a 64 KB part, 0x200 bytes at offset 0xFF00 would
            // end at 0x10100, past 0x10000, and the message names offsets 0xff00 to 0x100ff.
            if (window + p.bytes.size() > size) {
                t.problem_key = "image";
                t.problem = fmt::format(
                    "flash offsets {:#x} to {:#x} run past the end of the "
                    "{} part",
                    window, window + p.bytes.size() - 1, PartSize(size));
                return t.problem.c_str();
            }
            image = Piece{window, window + p.bytes.size()};
        }
    }
    // Two half-open ranges meet when each starts before the other ends. With the block at
    // 0x620000, an image from 0 that ends at 0x620000 only touches it and passes; one byte more
    // and they share offset 0x620000. The image is the one named in the error.
    if (block && image && image->first < block->end && block->first < image->end) {
        t.problem_key = "image";
        t.problem =
            fmt::format("flash offsets {:#x} to {:#x} overlap the settings block ({:#x} to {:#x})",
                        image->first, image->end - 1, block->first, block->end - 1);
        return t.problem.c_str();
    }
    return nullptr;
}

// Setup bytes past the variable's size are no part of it: an error when
// this file names them, a note when they come from the board below.
const char* CheckSetup(BoardTarget& t) {
    // Needs a Setup variable to exist; entering the `setup` object creates one when the board has
    // none. The test waits for the end of the object because it compares the offsets with the
    // final size, which the same object may set.
    SetupVariable& setup = *t.board.setup;
    for (auto it = setup.bytes.begin(); it != setup.bytes.end();) {
        // Offsets count from 0, so with a size of 100 the byte at 99 stays and the one at 100 is
        // already outside.
        if (it->first < setup.size) {
            ++it;
            continue;
        }
        // `setup.bytes` mixes offsets from this file with those inherited from the board below,
        // and `setup_named` is what tells them apart. Shrinking the size in a new file therefore
        // does not fail over bytes its author never wrote, while a byte the file itself puts out
        // of range does.
        if (std::find(t.setup_named.begin(), t.setup_named.end(), it->first) !=
            t.setup_named.end()) {
            t.problem_key = fmt::format("bytes.{}", it->first);
            t.problem = fmt::format("lies past setup.size ({})", setup.size);
            return t.problem.c_str();
        }
        // The note is formatted before the erase, because the erase invalidates `it` and with it
        // the offset the message prints. The loop goes on from the iterator that erase returns,
        // which is why the `for` header has no step of its own.
        t.board.notes.push_back(fmt::format(
            "Setup byte {} of the board below lies past setup.size ({}) and is left out", it->first,
            setup.size));
        it = setup.bytes.erase(it);
    }
    return nullptr;
}

// An ACPI table placed in the table area takes the next slot of it; one at
// an address of its own must not share a byte with another.
const char* CheckAcpiTable(BoardTarget& t) {
    // Expects the new table to be in the list already, at its end: the counts include it, and
    // `back()` below would be undefined on an empty list. It runs once for each table added, so
    // the earlier ones have been compared with one another by then.
    const std::vector<AcpiTable>& tables = t.platform.acpi.tables;
    if (tables.size() > kAcpiRsdtEntries) {
        t.problem = fmt::format("the RSDT lists at most {} tables", kAcpiRsdtEntries);
        return t.problem.c_str();
    }
    // A table without an address is one that goes in the table area. These have a limit of their
    // own beside that of the RSDT, because tables with explicit addresses take up RSDT entries but
    // no slot in the area.
    const size_t in_area = static_cast<size_t>(
        std::count_if(tables.begin(), tables.end(), [](const AcpiTable& a) { return !a.address; }));
    if (in_area > kAcpiAreaTables) {
        t.problem = fmt::format("the ACPI table area holds at most {} tables", kAcpiAreaTables);
        return t.problem.c_str();
    }
    const AcpiTable& last = tables.back();
    // A table in the area takes no part in the address comparison. Below, too, the loop passes
    // over earlier tables that have no address.
    if (!last.address) return nullptr;
    for (size_t i = 0; i + 1 < tables.size(); ++i) {
        const std::optional<uint32_t>& other = tables[i].address;
        // Both tables are taken to span kAcpiTableSize bytes, whatever they hold. Addresses
        // exactly that far apart are accepted, and equal addresses are refused. The index in the
        // message counts from 0, in list order.
        if (other && *other < *last.address + kAcpiTableSize &&
            *last.address < *other + kAcpiTableSize) {
            t.problem = fmt::format("the table at {:#x} overlaps table {} ({} at {:#x})",
                                    *last.address, i, tables[i].signature, *other);
            return t.problem.c_str();
        }
    }
    return nullptr;
}

// Each die answers at a device of its own and has a host bridge on a bus of
// its own.
const char* FinishDie(BoardTarget& t) {
    // The list is emptied when `cpu.dies` is entered, so a die is compared only with those given
    // earlier in the same file, not with the default board's. The first die meets an empty list
    // and passes. It is appended after the loop, or it would be found to clash with itself.
    for (const DieConfig& d : t.platform.dies) {
        if (d.die == t.die.die) {
            t.problem_key = "die";
            t.problem = fmt::format("die {} is given twice", d.die);
            return t.problem.c_str();
        }
        // The bus is tested apart from the die number, since two dies with different numbers could
        // still claim one bus. The message names the die that already holds it, while the error
        // key points at the new entry's `bus`.
        if (d.bus == t.die.bus) {
            t.problem_key = "bus";
            t.problem = fmt::format(
                "bus {} is die {}'s; each die's host bridge has a bus of its own", d.bus, d.die);
            return t.problem.c_str();
        }
    }
    t.platform.dies.push_back(t.die);
    return nullptr;
}

// The largest data a GUID HOB's 16-bit length holds: the header and GUID
// before it, the length rounded up to a multiple of 8.
constexpr uint64_t kGuidHobDataMax = 0xFFF8 - 24;

// The services a call may name, as the key table lists them.
constexpr const char* kCallNames[] = {"UsbPortDisable", "UsbOverCurrentMap", "GetMmioBase",
                                      nullptr};

// Stores an argument and records that it was given. The record is needed because the value cannot
// show it: `"port": 0` is a real argument, yet could look the same as a port left out. The name
// must be spelled as in the call forms, since FinishCall compares the two as text.
template <typename M>
void CallArgument(BoardTarget& t, const char* name, M& member, uint64_t value) {
    member = static_cast<M>(value);
    t.call_arguments.push_back(name);
}

// A call names its service and exactly that service's arguments.
const char* FinishCall(BoardTarget& t) {
    // Stays null when no form has the given name, which covers a call whose name was left empty.
    // The pointer is used after the loop, so the entries CallForms() hands out must outlive it.
    const CallForm* form = nullptr;
    for (const CallForm& f : CallForms()) {
        if (t.call_name == f.name) form = &f;
    }
    if (form == nullptr) return "a call needs its service (call)";
    t.call.kind = form->kind;
    // Arguments that do not belong are looked for before missing ones. A call with a wrong
    // argument in place of a right one is thus reported at the key the user wrote, through
    // `problem_key`, and not as an omission.
    for (const std::string& given : t.call_arguments) {
        if (std::find(form->arguments.begin(), form->arguments.end(), given) ==
            form->arguments.end()) {
            t.problem_key = given;
            t.problem = fmt::format("is no argument of {}", form->name);
            return t.problem.c_str();
        }
    }
    // A missing argument has no key in the file to point at, so the message names it and
    // `problem_key` is left alone. Together the two loops require the given and the wanted names
    // to be the same set, in whatever order the file has them.
    for (const char* wanted : form->arguments) {
        if (std::find(t.call_arguments.begin(), t.call_arguments.end(), wanted) ==
            t.call_arguments.end()) {
            t.problem = fmt::format("{} needs the argument {}", form->name, wanted);
            return t.problem.c_str();
        }
    }
    t.board.calls.push_back(t.call);
    return nullptr;
}

// Stores a number the row has bounded into a member of any width.
template <typename M>
void Assign(M& member, uint64_t value) {
    // The cast keeps only the low bits that fit `M`, so the caller must have bounded the value
    // first: 0x1FF stored in a byte would become 0xFF.
    member = static_cast<M>(value);
}
// Overload resolution prefers this one for optional members, so the value is narrowed to the
// contained type. Storing also marks the member as given, even for 0, which keeps "given as 0"
// distinct from "not given".
template <typename M>
void Assign(std::optional<M>& member, uint64_t value) {
    member = static_cast<M>(value);
}

// clang-format off
const BoardKey kKeys[] = {
    {.path = "name", .shape = String, .what = "the board's name, shown in the report",
     .text = [](T& t, const std::string& v) { t.board.name = v; }},
    {.path = "description", .shape = String,
     .what = "what the board stands for, shown in the report",
     .text = [](T& t, const std::string& v) { t.board.description = v; }},
    {.path = "system_table_revision", .shape = Number,
     .what = "header revision of the system table; below 0x00020000 the late phase never runs",
     .max = k32, .number = [](T& t, uint64_t v) { Assign(t.board.system_table_revision, v); }},

    {.path = "cpu", .shape = Object, .what = "the processor"},
    {.path = "cpu.signature", .shape = Number, .what = "EAX of CPUID 0x80000001",
     .max = k32, .number = [](T& t, uint64_t v) { Assign(t.platform.cpu_signature, v); }},
    {.path = "cpu.package_type", .shape = Number, .what = "bits 31..28 of EBX of CPUID 0x80000001",
     .max = 15, .number = [](T& t, uint64_t v) { Assign(t.platform.package_type, v); }},
    {.path = "cpu.stop_bypass", .shape = Number,
     .what = "the answer to the stop-bypass query; non-zero lets a fatal stop return",
     .max = k16, .number = [](T& t, uint64_t v) { Assign(t.platform.stop_bypass, v); }},
    {.path = "cpu.tsc_hz", .shape = Number, .what = "time-stamp counter rate",
     .max = 100000000000ull, .bound = {.min = 1, .message = "must not be 0"},
     .number = [](T& t, uint64_t v) { t.platform.tsc_hz = v; }},
    {.path = "cpu.msr", .shape = NumberMap, .what = "MSR number: value",
     .max = k64, .key_max = k32, .key_name = "address",
     .entry = [](T& t, uint64_t msr, uint64_t v) { t.board.msr[static_cast<uint32_t>(msr)] = v; }},

    {.path = "cpu.dies", .shape = ObjectList,
     .what = "the dies of the package, each answering at bus 0, device 0x18 + die, with its host "
             "bridge and SMN space on its own bus; the default board has die 0 on bus 0",
     .expected = "expected a list of dies",
     .on_enter = [](T& t) { t.platform.dies.clear(); },
     .on_item = [](T& t) { t.die = DieConfig{}; },
     .on_finish = FinishDie},
    {.path = "cpu.dies.*.die", .shape = Number,
     .what = "the die's number: it answers at bus 0, device 0x18 + die, function 0",
     .max = 7, .missing = "a die needs its number (die)",
     .number = [](T& t, uint64_t v) { Assign(t.die.die, v); }},
    {.path = "cpu.dies.*.bus", .shape = Number,
     .what = "the bus of the die's host bridge, as register 0x84 of its function gives it",
     .max = 63, .missing = "a die needs the bus of its host bridge (bus)",
     .number = [](T& t, uint64_t v) { Assign(t.die.bus, v); }},
    {.path = "cpu.dies.*.host_bridge", .shape = Number,
     .what = "identity register (vendor and device) of the host bridge on the die's bus; not "
             "given: bus 0's",
     .max = k32, .number = [](T& t, uint64_t v) { Assign(t.die.host_bridge_id, v); }},
    {.path = "cpu.dies.*.smn", .shape = NumberMap,
     .what = "SMN address on the die's bus: doubleword",
     .max = k32, .key_max = k32, .key_name = "address",
     .entry = [](T& t, uint64_t a, uint64_t v) {
         // SMN registers are kept by doubleword, so the low two address bits are cleared: 0x5A073
         // is stored under 0x5A070. Two keys inside one doubleword land on the same entry, and the
         // one handled later wins.
         t.die.smn[static_cast<uint32_t>(a & ~uint64_t{3})] = static_cast<uint32_t>(v);
     }},

    {.path = "token_defaults", .shape = Bool,
     .what = "false: start from no tokens at all instead of the default board's "
             "(every token the board does not name reads 0)",
     .flag = [](T& t, bool keep) { if (!keep) t.board.tokens.clear(); }},
    {.path = "tokens", .shape = TokenMap, .what = "token number: value",
     .key_max = k32, .key_name = "token",
     .token = [](T& t, uint64_t n, BoardToken v) { t.board.tokens[n] = std::move(v); }},

    {.path = "setup", .shape = Object, .what = "the Setup variable; null: none", .nullable = true,
     .on_null = [](T& t) { t.board.setup.reset(); },
     .on_enter = [](T& t) {
         // A variable from the board below is kept, so a file that names a single byte changes
         // only that byte. The list of named offsets does start afresh, since CheckSetup must see
         // only what this object names.
         if (!t.board.setup) t.board.setup.emplace();
         t.setup_named.clear();
     },
     .on_finish = CheckSetup},
    {.path = "setup.size", .shape = Number, .what = "the variable's size in bytes",
     .max = 65536, .number = [](T& t, uint64_t v) { t.board.setup->size = v; }},
    {.path = "setup.fill", .shape = Number, .what = "the byte every offset not named holds",
     .max = k8, .number = [](T& t, uint64_t v) { Assign(t.board.setup->fill, v); }},
    {.path = "setup.bytes", .shape = ByteMap, .what = "offset: byte",
     .key_max = 65535, .key_name = "offset",
     .entry = [](T& t, uint64_t at, uint64_t v) {
         // The offset is noted even if it lies past the current size. It cannot be judged here, as
         // the size may still change before the object ends.
         Assign(t.board.setup->bytes[at], v);
         t.setup_named.push_back(at);
     }},

    {.path = "hobs", .shape = Object, .what = "the HOBs the earlier phase hands over"},
    {.path = "hobs.reset_data", .shape = Object, .what = "the reset-data HOB; null: none",
     .nullable = true,
     .on_null = [](T& t) { t.board.reset_data.reset(); },
     .on_enter = [](T& t) { if (!t.board.reset_data) t.board.reset_data.emplace(); }},
    {.path = "hobs.reset_data.guid", .shape = Guid,
     .what = "the HOB's GUID; not given: the reset-data HOB's own",
     .guid = [](T& t, const kiv::efi::Guid& g) { t.board.reset_data->guid = g; }},
    {.path = "hobs.reset_data.fill", .shape = Number,
     .what = "the byte every data byte not named holds",
     .max = k8, .number = [](T& t, uint64_t v) { Assign(t.board.reset_data->fill, v); }},
    {.path = "hobs.reset_data.bytes", .shape = ByteMap,
     .what = "HOB byte: value, counted from the HOB's first byte (24 and up are data)",
     .key_max = 396,
     .key_bound = {.min = 24, .message = "HOB bytes 0 to 23 are the HOB's header and GUID"},
     .key_name = "offset",
     .entry = [](T& t, uint64_t at, uint64_t v) { Assign(t.board.reset_data->bytes[at], v); }},
    {.path = "hobs.mmio_base", .shape = NumberList,
     .what = "eight 64-bit block bases; null: no HOB",
     .max = k64, .count = 8, .nullable = true, .expected = "expected eight 64-bit values",
     .entry = [](T& t, uint64_t i, uint64_t v) { (*t.board.mmio_base)[i] = v; },
     .on_null = [](T& t) { t.board.mmio_base.reset(); },
     .on_enter = [](T& t) { if (!t.board.mmio_base) t.board.mmio_base.emplace(); }},
    {.path = "hobs.heap", .shape = ObjectList, .what = "heap hand-over records",
     .expected = "expected a list of hand-over records",
     .on_enter = [](T& t) { t.board.heap.clear(); },
     .on_item = [](T& t) { t.heap = HeapRecord{}; },
     .on_finish = [](T& t) -> const char* {
         // Only a size that was given is compared; without one the contents stand as they are. A
         // larger size has already padded the contents, so the two are equal by now, and a smaller
         // one is reported here: size 4 with 10 bytes of contents fails.
         if (t.heap.size && *t.heap.size < t.heap.contents.size()) {
             t.problem_key = "size";
             t.problem = fmt::format("{} is less than the {} bytes of contents, which would be "
                                     "cut short", *t.heap.size, t.heap.contents.size());
             return t.problem.c_str();
         }
         t.board.heap.push_back(t.heap);
         return nullptr;
     }},
    {.path = "hobs.heap.*.guid", .shape = Guid,
     .what = "the HOB's GUID; not given: the heap hand-over HOB's own",
     .guid = [](T& t, const kiv::efi::Guid& g) { t.heap.guid = g; }},
    {.path = "hobs.heap.*.signature", .shape = Number,
     .what = "the record's signature; not given: 0x50414548 (\"HEAP\")",
     .max = k32, .number = [](T& t, uint64_t v) { Assign(t.heap.signature, v); }},
    {.path = "hobs.heap.*.handle", .shape = Number, .what = "the record's handle",
     .max = k32, .number = [](T& t, uint64_t v) { Assign(t.heap.handle, v); }},
    {.path = "hobs.heap.*.kind", .shape = Number, .what = "memory kind (8: runtime data)",
     .max = k8, .number = [](T& t, uint64_t v) { Assign(t.heap.kind, v); }},
    {.path = "hobs.heap.*.import", .shape = Number, .what = "import flag (1: import)",
     .max = k8, .number = [](T& t, uint64_t v) { Assign(t.heap.import, v); }},
    {.path = "hobs.heap.*.contents", .shape = Hex, .what = "the record's contents",
     .bytes = [](T& t, std::vector<uint8_t> v) { t.heap.contents = std::move(v); }},
    {.path = "hobs.heap.*.size", .shape = Number,
     .what = "the record's size field; the contents are padded with zeros to it",
     .max = 0xFFFF, .number = [](T& t, uint64_t v) {
         // Size 16 with 10 bytes of contents appends six zeros. The contents must be in place
         // before this runs, because their handler replaces the whole vector and would undo the
         // padding; their row stands before this one. A smaller size cuts nothing here and is left
         // for the finishing check to refuse.
         Assign(t.heap.size, v);
         if (*t.heap.size > t.heap.contents.size()) t.heap.contents.resize(*t.heap.size, 0);
     }},

    {.path = "hobs.extra", .shape = ObjectList,
     .what = "further GUID HOBs other drivers leave, laid into the list in this order before the "
             "reset-data, MMIO-base and heap HOBs",
     .expected = "expected a list of GUID HOBs",
     .on_enter = [](T& t) { t.board.extra_hobs.clear(); },
     .on_item = [](T& t) { t.extra_hob = GuidHob{}; },
     .on_finish = [](T& t) -> const char* {
         // The limit is 65504 bytes: with the 24 bytes of header and GUID that makes 65528,
         // already a multiple of 8. One byte more would round up to 65536, which 16 bits cannot
         // hold.
         if (t.extra_hob.data.size() > kGuidHobDataMax) {
             t.problem_key = "bytes";
             t.problem = fmt::format("{} bytes do not fit a HOB's 16-bit length (at most {})",
                                     t.extra_hob.data.size(), kGuidHobDataMax);
             return t.problem.c_str();
         }
         t.board.extra_hobs.push_back(t.extra_hob);
         return nullptr;
     }},
    {.path = "hobs.extra.*.guid", .shape = Guid, .what = "the HOB's GUID",
     .missing = "a HOB needs its GUID (guid)",
     .guid = [](T& t, const kiv::efi::Guid& g) { t.extra_hob.guid = g; }},
    {.path = "hobs.extra.*.bytes", .shape = Hex, .what = "the HOB's data, from its byte 24",
     .bytes = [](T& t, std::vector<uint8_t> v) { t.extra_hob.data = std::move(v); }},

    {.path = "registers", .shape = Object, .what = "power-on register values"},
    {.path = "registers.mem8", .shape = NumberMap, .what = "physical address: byte",
     .max = k8, .key_max = k64, .key_name = "address",
     .entry = [](T& t, uint64_t a, uint64_t v) { t.board.registers.mem8[a] = v; }},
    {.path = "registers.mem16", .shape = NumberMap, .what = "physical address: word",
     .max = k16, .key_max = k64, .key_name = "address",
     .entry = [](T& t, uint64_t a, uint64_t v) { t.board.registers.mem16[a] = v; }},
    {.path = "registers.mem32", .shape = NumberMap, .what = "physical address: doubleword",
     .max = k32, .key_max = k64, .key_name = "address",
     .entry = [](T& t, uint64_t a, uint64_t v) { t.board.registers.mem32[a] = v; }},
    {.path = "registers.io8", .shape = NumberMap, .what = "I/O port: byte",
     .max = k8, .key_max = k16, .key_name = "address",
     .entry = [](T& t, uint64_t a, uint64_t v) { t.board.registers.io8[a] = v; }},
    {.path = "registers.io32", .shape = NumberMap, .what = "I/O port: doubleword",
     .max = k32, .key_max = k16, .key_name = "address",
     .entry = [](T& t, uint64_t a, uint64_t v) { t.board.registers.io32[a] = v; }},
    {.path = "registers.pci8", .shape = NumberMap,
     .what = "bus << 24 | device << 19 | function << 16 | register: byte",
     .max = k8, .key_max = k32, .key_name = "address",
     .entry = [](T& t, uint64_t a, uint64_t v) { t.board.registers.pci8[a] = v; }},
    {.path = "registers.pci32", .shape = NumberMap,
     .what = "bus << 24 | device << 19 | function << 16 | register: doubleword",
     .max = k32, .key_max = k32, .key_name = "address",
     .entry = [](T& t, uint64_t a, uint64_t v) { t.board.registers.pci32[a] = v; }},
    {.path = "registers.bridge", .shape = NumberMap, .what = "internal-bridge index: doubleword",
     .max = k32, .key_max = k32, .key_name = "address",
     .entry = [](T& t, uint64_t a, uint64_t v) { t.board.registers.bridge[a] = v; }},
    {.path = "registers.pm", .shape = NumberMap, .what = "PM index: byte",
     .max = k8, .key_max = k8, .key_name = "address",
     .entry = [](T& t, uint64_t a, uint64_t v) { t.board.registers.pm[a] = v; }},
    {.path = "registers.irq", .shape = NumberMap, .what = "interrupt-routing index: byte",
     .max = k8, .key_max = k8, .key_name = "address",
     .entry = [](T& t, uint64_t a, uint64_t v) { t.board.registers.irq[a] = v; }},
    {.path = "registers.smn", .shape = PairMap,
     .what = "\"BUS:ADDRESS\" of an SMN register: doubleword; the bus must have a host bridge "
             "(bus 0, or a die's bus in cpu.dies)",
     .max = k32, .key_max = k32, .pair_max = 63, .key_name = "\"BUS:ADDRESS\"",
     .pair = [](T& t, uint64_t bus, uint64_t a, uint64_t v) {
         // Bus and address together form the key, so the same address on bus 0 and on bus 1 makes
         // two entries. The casts lose nothing, since the row bounds the bus at 63 and the address
         // at 32 bits.
         t.board.registers.smn[{static_cast<uint32_t>(bus), static_cast<uint32_t>(a)}] =
             static_cast<uint32_t>(v);
     }},

    {.path = "sata", .shape = Object, .what = "the SATA controller"},
    {.path = "sata.present", .shape = BitList, .what = "ports with a device (PxSSTS reads 3)",
     .max = 7, .expected = "expected a list of ports 0-7",
     .number = [](T& t, uint64_t ports) { Assign(t.platform.sata.ports_present, ports); }},
    {.path = "sata.em_never_clears", .shape = Bool, .what = "an enclosure message is never sent",
     .flag = [](T& t, bool v) { t.platform.sata.enclosure_never_sends = v; }},

    {.path = "pci", .shape = Object, .what = "the PCI configuration window"},
    {.path = "pci.absent_reads", .shape = Number,
     .what = "the byte every register of an absent PCI function reads",
     .max = k8, .number = [](T& t, uint64_t v) { Assign(t.platform.pci_absent_reads, v); }},

    {.path = "xgbe", .shape = Object, .what = "the Ethernet controller"},
    {.path = "xgbe.present", .shape = BitList, .what = "Ethernet ports present",
     .max = 3, .expected = "expected a list of ports 0-3",
     .number = [](T& t, uint64_t ports) { Assign(t.platform.xgbe_ports_present, ports); }},

    {.path = "flash", .shape = Object, .what = "the SPI flash part and the ROM it holds",
     .on_finish = CheckRom},
    {.path = "flash.jedec", .shape = NumberList,
     .what = "the three identification bytes, in the order the part sends them",
     .max = k8, .count = 3, .expected = "expected the three identification bytes",
     .entry = [](T& t, uint64_t i, uint64_t v) { Assign(t.platform.flash.jedec_id[i], v); }},
    {.path = "flash.size", .shape = Number, .what = "part size, a power of two up to 16 MB",
     .max = kFlashWindow,
     .bound = {.min = 0x10000, .power_of_two = true,
               .message = "must be a power of two from 64 KB to 16 MB"},
     .number = [](T& t, uint64_t v) { Assign(t.platform.flash.size, v); }},
    {.path = "flash.status", .shape = NumberList, .what = "status bytes 1 to 3",
     .max = k8, .count = 3, .expected = "expected three status bytes",
     .entry = [](T& t, uint64_t i, uint64_t v) {
         // The list index picks the status field; the row's count of 3 means the last branch is
         // reached only with index 2. The three fields must share one type, or the conditional
         // would yield a temporary that Assign cannot write through.
         FlashConfig& f = t.platform.flash;
         Assign(i == 0 ? f.status1 : i == 1 ? f.status2 : f.status3, v);
     }},
    {.path = "flash.config_word", .shape = Number,
     .what = "configuration word of manufacturer 0x20 parts",
     .max = k16, .number = [](T& t, uint64_t v) { Assign(t.platform.flash.config_word, v); }},
    {.path = "flash.config_byte", .shape = Number,
     .what = "configuration byte of manufacturer 0x20 parts",
     .max = k8, .number = [](T& t, uint64_t v) { Assign(t.platform.flash.config_byte, v); }},
    {.path = "flash.never_ready", .shape = Bool, .what = "a part whose writes never finish",
     .flag = [](T& t, bool v) { t.platform.flash.never_ready = v; }},
    {.path = "flash.never_latches", .shape = Bool,
     .what = "a part whose write-enable latch never sets",
     .flag = [](T& t, bool v) { t.platform.flash.never_latches = v; }},
    {.path = "flash.settings_block", .shape = Object,
     .what = "the ROM settings block: signature 0x55AA55AA, mode 5 and speed 0 unless `bytes` "
             "says otherwise; null: none",
     .nullable = true,
     .on_null = DropSettingsBlock,
     .on_enter = [](T& t) {
         // The block starts over instead of building on the one below: the old patch goes, the
         // address returns to its preset and earlier byte overrides are forgotten. An empty object
         // therefore gives a plain block at 0xFFE20000.
         DropSettingsBlock(t);
         t.settings_address = kSettingsBlockAddress;
         t.settings_bytes.clear();
     },
     .on_finish = [](T& t) -> const char* {
         // The part sits at the top of the window; a block this file places
         // below it (where a smaller part only repeats) is refused. A block
         // whose repeat would run past the part's end is named as such by
         // the ROM check.
         const uint64_t size = t.platform.flash.size;
         // The part's size must be settled before this runs, and its row stands earlier in the
         // table. For 8 MB the part starts at 0xFF800000, so 0xFF620000 is refused here, while
         // 0xFF7FFF80 folds to an offset that crosses the end and is left to CheckRom. The preset
         // address is held to the same rule: 0xFFE20000 lies inside a 2 MB part, which starts at
         // 0xFFE00000, but below a 1 MB one.
         const uint64_t part_base = kRomBase + kFlashWindow - size;
         const uint64_t offset = (t.settings_address - kRomBase) & (size - 1);
         if (t.settings_address < part_base && offset + kSettingsBlockSize <= size) {
             t.problem_key = "address";
             t.problem = fmt::format(
                 "{:#x} lies below the {} part, which the window holds at {:#x} to 0xffffffff",
                 t.settings_address, PartSize(size), part_base);
             return t.problem.c_str();
         }
         // The standard block is made first and the file's bytes are written over it, so they win
         // over the signature, mode and speed. The offsets are at most 255 by their row, and the
         // block must have that many bytes for the writes to stay inside it.
         RomPatch patch = RomSettingsBlock(static_cast<uint32_t>(t.settings_address), 5, 0);
         for (const auto& [at, v] : t.settings_bytes) patch.bytes[at] = v;
         t.platform.rom.push_back(patch);
         return nullptr;
     }},
    {.path = "flash.settings_block.address", .shape = Number, .what = "where the block lies",
     .max = k32,
     .bound = {.min = 0xFF000000, .max = 0xFFFFFF00,
               .message = "must lie in the top 16 MB below 4 GB"},
     .number = [](T& t, uint64_t v) { t.settings_address = v; }},
    {.path = "flash.settings_block.bytes", .shape = ByteMap, .what = "block offset: byte",
     .key_max = kSettingsBlockSize - 1, .key_name = "offset",
     .entry = [](T& t, uint64_t at, uint64_t v) { Assign(t.settings_bytes[at], v); }},
    {.path = "flash.image", .shape = Object, .what = "initial flash contents at a flash offset",
     .on_enter = [](T& t) { t.image_offset = 0; t.image_bytes.clear(); },
     .on_finish = [](T& t) -> const char* {
         // Only the window's limit is tested here; CheckRom later holds the image to the actual
         // part. An image of 0x100 bytes at 0xFFFF00 ends exactly at 16 MB and passes. The
         // offset's own bound, 0xFFFFFF, keeps the sum with kRomBase within 32 bits for the cast.
         if (t.image_offset + t.image_bytes.size() > kFlashWindow) return "runs past 16 MB";
         // The image goes to the front of the list and a settings block to the back, so the image
         // precedes the block whichever of the two keys is handled first.
         t.platform.rom.insert(t.platform.rom.begin(),
             RomPatch{static_cast<uint32_t>(kRomBase + t.image_offset), t.image_bytes, false});
         return nullptr;
     }},
    {.path = "flash.image.offset", .shape = Number, .what = "flash offset of the first byte",
     .max = kFlashWindow - 1, .number = [](T& t, uint64_t v) { t.image_offset = v; }},
    {.path = "flash.image.hex", .shape = Hex, .what = "the bytes",
     .bytes = [](T& t, std::vector<uint8_t> v) { t.image_bytes = std::move(v); }},

    {.path = "acpi", .shape = Object, .what = "the ACPI tables earlier firmware leaves"},
    {.path = "acpi.rsdp", .shape = Number, .what = "RSDP address; null: none",
     .max = 0xFFFF0, .bound = {.min = 0xE0000, .message = "must lie between 0xE0000 and 0xFFFF0"},
     .nullable = true,
     .number = [](T& t, uint64_t v) { Assign(t.platform.acpi.rsdp_address, v); },
     .on_null = [](T& t) { t.platform.acpi.rsdp_address.reset(); }},
    {.path = "acpi.rsdt_checksum_ok", .shape = Bool, .what = "false breaks the RSDT's checksum",
     .flag = [](T& t, bool ok) { t.platform.acpi.rsdt_checksum_broken = !ok; }},
    {.path = "acpi.tables", .shape = ObjectList,
     .what = "the tables the RSDT lists, in order; a signature alone is a table in the ACPI "
             "table area",
     .shorthand = true, .expected = "expected a list of signatures",
     .on_enter = [](T& t) { t.platform.acpi.tables.clear(); },
     .on_item = [](T& t) { t.table_signature.clear(); t.table_address.reset(); },
     .on_finish = [](T& t) -> const char* {
         // The table is built and appended before CheckAcpiTable runs, since that check takes the
         // last entry as the new one. The length is tested first, so a table with a malformed
         // signature does not get into the list.
         if (t.table_signature.size() != kSignatureLength) return "a signature has four characters";
         t.platform.acpi.tables.push_back(AcpiTable(t.table_signature, t.table_address));
         return CheckAcpiTable(t);
     }},
    {.path = "acpi.tables.*.signature", .shape = String,
     .what = "the table's four-character signature",
     .missing = "a table needs its signature",
     .text = [](T& t, const std::string& v) { t.table_signature = v; }},
    {.path = "acpi.tables.*.address", .shape = Number, .what = "where the table lies",
     .max = 0xEFFFFFFF,
     .bound = {.min = 0x100000, .max = 0x3FEFFFC0, .multiple = 16,
               .message = "must be 16-byte aligned between 0x100000 and 0x3FEFFFC0"},
     .number = [](T& t, uint64_t v) { Assign(t.table_address, v); }},

    {.path = "pm_timer", .shape = Object, .what = "the ACPI PM timer"},
    {.path = "pm_timer.port", .shape = Number, .what = "the timer's I/O port (0: none)",
     .max = 0xFFFC, .number = [](T& t, uint64_t v) { Assign(t.platform.pm_timer_port, v); }},
    {.path = "pm_timer.dead", .shape = Bool, .what = "a timer that never advances",
     .flag = [](T& t, bool v) { t.platform.pm_timer_dead = v; }},

    {.path = "protocols", .shape = Object,
     .what = "the platform protocols installed before the driver"},
    {.path = "protocols.pcd", .shape = Bool, .what = "the PCD protocol",
     .flag = [](T& t, bool v) { t.board.protocols.pcd = v; }},
    {.path = "protocols.s3_save_state", .shape = Bool, .what = "the S3 save-state protocol",
     .flag = [](T& t, bool v) { t.board.protocols.s3_save_state = v; }},
    {.path = "protocols.debug_print", .shape = Bool, .what = "the debug-print protocol",
     .flag = [](T& t, bool v) { t.board.protocols.debug_print = v; }},
    {.path = "protocols.platform_hook", .shape = Bool, .what = "the platform-hook protocol",
     .flag = [](T& t, bool v) { t.board.protocols.platform_hook = v; }},
    {.path = "protocols.platform_hook_patch", .shape = ByteMap,
     .what = "data-block offset: byte the platform hook writes",
     .key_max = 1376, .key_name = "offset",
     .entry = [](T& t, uint64_t at, uint64_t v) {
         // Entries add to those of the board below, as nothing clears the map on entry; an offset
         // named again replaces its byte.
         Assign(t.board.protocols.platform_hook_patch[at], v);
     }},

    {.path = "events", .shape = Object, .what = "the platform events after start-up"},
    {.path = "events.pci_io", .shape = Bool, .what = "a PCI I/O installation after start-up",
     .flag = [](T& t, bool v) { t.board.events.install_pci_io = v; }},
    {.path = "events.ready_to_boot", .shape = Bool, .what = "the ReadyToBoot event",
     .flag = [](T& t, bool v) { t.board.events.ready_to_boot = v; }},

    {.path = "faults", .shape = Object, .what = "failures the firmware injects"},
    {.path = "faults.fail_allocation", .shape = Number,
     .what = "the n-th pool allocation (from 1) fails",
     .max = 1000000, .bound = {.min = 1, .message = "allocations count from 1"},
     .number = [](T& t, uint64_t v) { Assign(t.board.faults.fail_allocation, v); }},
    {.path = "faults.fail_install", .shape = Guid,
     .what = "installations of this protocol GUID fail",
     .guid = [](T& t, const kiv::efi::Guid& g) { t.board.faults.fail_install = g; }},

    {.path = "calls", .shape = ObjectList,
     .what = "the calls other drivers make after the boot, in order: UsbPortDisable and "
             "UsbOverCurrentMap through KivInitProtocol, GetMmioBase through KivMmioBaseProtocol",
     .expected = "expected a list of calls",
     .on_enter = [](T& t) { t.board.calls.clear(); },
     .on_item = [](T& t) {
         // All three are reset for each call. Arguments left over from the call before would make
         // FinishCall reject names this call did not give, or overlook one it lacks.
         t.call = DriverCall{};
         t.call_name.clear();
         t.call_arguments.clear();
     },
     .on_finish = FinishCall},
    {.path = "calls.*.call", .shape = String,
     .what = "the service: UsbPortDisable, UsbOverCurrentMap or GetMmioBase",
     .choices = kCallNames, .missing = "a call needs its service (call)",
     .text = [](T& t, const std::string& v) { t.call_name = v; }},
    {.path = "calls.*.socket", .shape = Number,
     .what = "UsbPortDisable, UsbOverCurrentMap: the processor socket", .max = k8,
     .number = [](T& t, uint64_t v) { CallArgument(t, "socket", t.call.socket, v); }},
    {.path = "calls.*.first_map", .shape = Number,
     .what = "UsbPortDisable: the first port map (bits 31..16 of the port-disable register)",
     .max = k32,
     .number = [](T& t, uint64_t v) { CallArgument(t, "first_map", t.call.first_map, v); }},
    {.path = "calls.*.second_map", .shape = Number,
     .what = "UsbPortDisable: the second port map (bits 15..0 of the port-disable register)",
     .max = k32,
     .number = [](T& t, uint64_t v) { CallArgument(t, "second_map", t.call.second_map, v); }},
    {.path = "calls.*.port", .shape = Number, .what = "UsbOverCurrentMap: the USB port",
     .max = k8, .number = [](T& t, uint64_t v) { CallArgument(t, "port", t.call.port, v); }},
    {.path = "calls.*.pin", .shape = Number, .what = "UsbOverCurrentMap: the over-current pin",
     .max = k8, .number = [](T& t, uint64_t v) { CallArgument(t, "pin", t.call.pin, v); }},
    {.path = "calls.*.block", .shape = Number, .what = "GetMmioBase: the register block number",
     .max = k8, .number = [](T& t, uint64_t v) { CallArgument(t, "block", t.call.block, v); }},
};

// Pairs a token's type name with the stored type and the JSON shape its value takes. "string" and
// "bytes" both become pointer tokens and differ only in shape, text against hex, so the type alone
// does not tell which form was written.
constexpr TokenForm kTokenForms[] = {
    {"bool", TokenType::Bool, Number},  {"u8", TokenType::U8, Number},
    {"u16", TokenType::U16, Number},    {"u32", TokenType::U32, Number},
    {"u64", TokenType::U64, Number},    {"string", TokenType::Pointer, String},
    {"bytes", TokenType::Pointer, Hex},
};
// clang-format on

}  // namespace

// The last component of the path: "cpu.dies.*.bus" gives "bus", and a top-level key such as "name"
// comes back whole. The result is a view into the path's own text, so nothing is copied.
std::string_view BoardKey::Name() const {
    const std::string_view p = path;
    const size_t dot = p.rfind('.');
    return dot == std::string_view::npos ? p : p.substr(dot + 1);
}

// Everything before the last dot, or an empty view for a top-level key. For a member of a list
// item the parent includes the star: "cpu.dies.*.bus" gives "cpu.dies.*", not "cpu.dies", so a
// search for a list's members must add the star itself.
std::string_view BoardKey::Parent() const {
    const std::string_view p = path;
    const size_t dot = p.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : p.substr(0, dot);
}

// The span looks at the static table, so it stays valid for the life of the program, and its order
// is that of the rows. That order carries meaning: a reader that walks it meets a heap record's
// contents before its size, and the flash size before the settings block.
std::span<const BoardKey> BoardKeys() {
    return kKeys;
}

// A view of static storage too, with nothing for the caller to free or copy.
std::span<const TokenForm> TokenForms() {
    return kTokenForms;
}

// The largest number a token of the type can take, inclusive: 1 for a boolean, so 2 is out of
// range, and 65535 for U16. U64 and Pointer share the default branch, and a type added later would
// also be unbounded until it gets a case here.
uint64_t TokenTypeMax(TokenType type) {
    switch (type) {
        case TokenType::U8:
            return k8;
        case TokenType::Bool:
            return 1;
        case TokenType::U16:
            return k16;
        case TokenType::U32:
            return k32;
        default:
            return k64;
    }
}

}  // namespace sim
