/*
 * Walks the register map in two ways: DumpWrite reads the hardware and emits JSON, DryRunWrite
 * prints the plan as text. Both hand a callback to ForEachReadable, so the plan lists the same
 * registers in the same order as the dump. The context pointer is untyped, and each callback casts
 * it to what its caller passed: a JsonWriter for RegisterWrite, a Sink for DryRunLine. In a dump,
 * one JsonWriter passes through the section helpers in turn, and each must close what it opens
 * before the next starts. DriverWrite and MmioBaseWrite also fill the shared DumpSummary.
 */
#include "kivdump/dump.h"

#include "kiv/guids.h"
#include "kiv/init_protocol.h"
#include "kiv/mmio_base.h"
#include "kivdump/format.h"
#include "kivdump/reading.h"

namespace kiv::dump {
namespace {

using regmap::Row;
using regmap::Space;

// The firmware's vendor string is read up to this many characters.
constexpr size_t kVendorLimit = 128;

// Null means the protocol can't be had, whether the table, its boot services or the lookup is at
// fault. The cast is unchecked, so T must be the interface that the GUID stands for.
template <typename T>
T* Locate(const efi::SystemTable* st, const efi::Guid& guid) {
    void* interface = nullptr;
    if (st == nullptr || st->bootServices == nullptr) return nullptr;
    if (efi::IsError(st->bootServices->locateProtocol(&guid, nullptr, &interface))) return nullptr;
    return static_cast<T*>(interface);
}

// Needs a non-null system table: unlike Locate, it reads the fields directly.
void FirmwareWrite(JsonWriter& w, const efi::SystemTable* st) {
    w.Key(key::kFirmware);
    w.BeginObject(true);
    w.Key(key::kVendor);
    w.Text16(st->firmwareVendor, kVendorLimit);
    w.Key(key::kRevision);
    w.Hex(st->firmwareRevision);
    w.Key(key::kUefiRevision);
    w.Hex(st->hdr.revision);
    w.EndObject();
}

// The record is memory the driver allocated and handed out by pointer: it
// is read as memory, not through the register primitives.
void DriverWrite(JsonWriter& w, const efi::SystemTable* st, DumpSummary& summary) {
    const auto* init = Locate<KivInitProtocol>(st, efi::kKivInitProtocolGuid);
    summary.driverLoaded = init != nullptr;
    summary.recordFound = init != nullptr && init->dataBlock != nullptr;
    w.Key(key::kDriver);
    w.BeginObject();
    w.Key(key::kLoaded);
    w.Bool(summary.driverLoaded);
    // A driver that is found but holds a null dataBlock gives "loaded": true and no "record" key,
    // so the two flags have to stay separate.
    if (summary.recordFound) {
        summary.recordAddress = reinterpret_cast<uint64_t>(init->dataBlock);
        summary.addressRegister =
            static_cast<uint32_t>(RegisterRead(Space::Mem, kRecordAddressRegister, 32));
        w.Key(key::kRecord);
        w.BeginObject();
        w.Key(key::kAddress);
        w.Hex(summary.recordAddress);
        w.Key(key::kSize);
        w.Number(kRecordSize);
        w.Key(key::kBytes);
        w.HexBytes(reinterpret_cast<const uint8_t*>(init->dataBlock), kRecordSize);
        w.Key(key::kAddressRegister);
        w.Hex(summary.addressRegister);
        w.EndObject();
    }
    w.EndObject();
}

void MmioBaseWrite(JsonWriter& w, const efi::SystemTable* st, DumpSummary& summary) {
    auto* mmio = Locate<KivMmioBaseProtocol>(st, efi::kKivMmioBaseProtocolGuid);
    w.Key(key::kMmioBase);
    w.BeginArray();
    // The null test sits in the loop condition so that a missing protocol still yields an empty
    // array, not a missing key.
    for (uint8_t block = 0; mmio != nullptr && block < kMmioBlocks; ++block) {
        // Starts at zero so that a call which fails without setting it prints 0 beside its error
        // status.
        uint64_t base = 0;
        const efi::Status status = mmio->getMmioBase(mmio, block, &base);
        w.BeginObject(true);
        w.Key(key::kBlock);
        w.Number(block);
        w.Key(key::kStatus);
        w.Hex(status);
        w.Key(key::kBase);
        w.Hex(base);
        w.EndObject();
        // Counts calls made, not successes: a block that answers with an error is counted too.
        ++summary.mmioAnswers;
    }
    w.EndArray();
}

void RegisterWrite(void* context, const Register& reg) {
    JsonWriter& w = *static_cast<JsonWriter*>(context);
    const Row& row = *reg.row;
    w.BeginObject(true);
    w.Key(key::kSpace);
    w.Text(regmap::SpaceKey(row.space));
    if (row.space == Space::Smn) {
        w.Key(key::kBus);
        w.Number(kSmnBus);
    }
    w.Key(key::kAddress);
    w.Hex(reg.address);
    w.Key(key::kWidth);
    w.Number(row.width);
    w.Key(key::kValue);
    // The hardware is read as its value is printed, so accesses happen in the order of the array's
    // entries.
    w.Hex(RegisterRead(row.space, reg.address, row.width));
    w.EndObject();
}

// --- the dry run -----------------------------------------------------------

void Column(Sink sink, const char* text, size_t width) {
    size_t n = 0;
    for (; text[n] != 0; ++n) {
    }
    Put(sink, text);
    // n carries on from the text's length: 3 characters in a width of 8 get 5 spaces, while a text
    // of 8 or more is put whole with no space after it.
    for (; n < width; ++n)
        PutChar(sink, ' ');
}

// The row's name for one instance ('#' is the instance number), or the
// block it lies in for a register without a name of its own.
void NamePut(Sink sink, const Row& row, uint32_t instance, uint64_t address) {
    if (row.name != nullptr) {
        for (const char* p = row.name; *p != 0; ++p) {
            // Each '#' is replaced, so for instance 12 a name "X#" prints as "X12".
            if (*p == '#') {
                PutDecimal(sink, instance);
            } else {
                PutChar(sink, *p);
            }
        }
        return;
    }
    // The end address is inclusive, hence the -1: a 4-byte register at 0x10 is looked up as 0x10
    // to 0x13.
    const regmap::Block* block =
        regmap::FindBlock(row.space, address, address + regmap::WidthBytes(row.width) - 1);
    Put(sink, "in the ");
    Put(sink, block != nullptr ? block->name : regmap::SpaceKey(row.space));
}

void PlacePut(Sink sink, const Row& row, uint64_t address) {
    Column(sink, regmap::SpaceKey(row.space), 8);
    if (row.space == Space::Smn) {
        PutDecimal(sink, kSmnBus);
        PutChar(sink, ':');
    }
    PutHex(sink, address, 2);
    PutChar(sink, ' ');
    PutDecimal(sink, row.width);
    Put(sink, " bits  ");
}

void DryRunLine(void* context, const Register& reg) {
    const Sink sink = *static_cast<const Sink*>(context);
    PlacePut(sink, *reg.row, reg.address);
    // A space without an index/data pair finds none here and is listed as a plain access.
    const regmap::PairInfo* pair = regmap::FindPair(regmap::PairOf(reg.row->space));
    if (pair != nullptr) {
        Put(sink, "through ");
        Put(sink, pair->name);
        Put(sink, ": ");
    } else {
        Put(sink, "plain: ");
    }
    NamePut(sink, *reg.row, reg.instance, reg.address);
    PutChar(sink, '\n');
}

}  // namespace

// The summary does not report output that the sink dropped; the caller must track that in the
// sink's own context, as kivdump.efi does with its overflow flag.
DumpSummary DumpWrite(const efi::SystemTable* st, const char* tool, Sink sink) {
    DumpSummary summary;
    JsonWriter w(sink);
    w.BeginObject();
    w.Key(key::kFormat);
    w.Number(kFormatVersion);
    w.Key(key::kTool);
    w.Text(tool);
    FirmwareWrite(w, st);
    DriverWrite(w, st, summary);
    MmioBaseWrite(w, st, summary);
    w.Key(key::kRegisters);
    w.BeginArray();
    summary.registers = ForEachReadable(RegisterWrite, &w);
    w.EndArray();
    w.EndObject();
    w.Finish();
    summary.neverRead = NeverReadCount();
    return summary;
}

uint32_t DryRunWrite(Sink sink) {
    Put(sink,
        "kivdump --dry-run: the registers it reads, one access each (the pairs' indexes "
        "are read first and written back after):\n");
    const uint32_t count = ForEachReadable(DryRunLine, &sink);
    Put(sink, "the registers it never reads:\n");
    for (const Row& row : regmap::kRows) {
        if (Readable(row)) continue;
        // A row stands for count registers, so one with a count of 4 prints four lines, each with
        // its own address but the same note.
        for (uint32_t i = 0; i < row.count; ++i) {
            const uint64_t address = regmap::InstanceAddress(row, i);
            PlacePut(sink, row, address);
            NamePut(sink, row, i, address);
            if (row.note != nullptr) {
                Put(sink, ": ");
                Put(sink, row.note);
            }
            PutChar(sink, '\n');
        }
    }
    Put(sink,
        "also: the configuration record through KivInitProtocol (as memory), "
        "KivMmioBaseProtocol for blocks 0 to 7, the firmware vendor and revision\n");
    PutDecimal(sink, count);
    Put(sink, " registers would be read, ");
    PutDecimal(sink, NeverReadCount());
    Put(sink, " never\n");
    return count;
}

}  // namespace kiv::dump
