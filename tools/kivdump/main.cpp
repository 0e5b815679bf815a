// kivdump.efi: a UEFI application that reads a board's Kiv registers and the
// configuration record the driver published, and writes them as a dump
// (format.h) to the volume it was started from, for `kivsim compare`.
//
//   kivdump.efi [--out FILE] [--dry-run] [--help]
//
// Started from the UEFI shell it takes its options from the command line;
// started by a boot manager (as \EFI\BOOT\BOOTX64.EFI on a stick) it takes
// load options only when they are printable text, and otherwise runs with
// none. docs/kivdump.md is the user's guide.
#include <stddef.h>
#include <stdint.h>

#include "kivdump/dump.h"
#include "kivdump/options.h"
#include "uefi/base.h"
#include "uefi/console.h"
#include "uefi/file_system.h"
#include "uefi/loaded_image.h"
#include "uefi/system_table.h"

#ifndef KIVDUMP_TOOL
#define KIVDUMP_TOOL "kivdump.efi"
#endif

using namespace kiv;
using namespace kiv::efi;
using kiv::dump::Put;
using kiv::dump::PutChar;
using kiv::dump::PutDecimal;
using kiv::dump::PutHex;
using kiv::dump::Sink;

namespace {

// Room for the dump: about 80 bytes for each register, the record as text
// and the rest. A dump that does not fit is an error, not a cut file.
constexpr uint64_t kDumpCapacity = 1u << 20;

// --- the console -------------------------------------------------------------------

// ASCII text to the console in pieces, a line break as CR LF.
struct Console {
    SimpleTextOutputProtocol* out;
};

void ConsolePut(void* context, const char* text, size_t length) {
    auto* console = static_cast<Console*>(context);
    if (console->out == nullptr) return;
    Char16 piece[129];
    size_t n = 0;
    auto flush = [&] {
        piece[n] = 0;
        console->out->outputString(console->out, piece);
        n = 0;
    };
    for (size_t i = 0; i < length; ++i) {
        if (n + 2 >= sizeof piece / sizeof piece[0]) flush();
        if (text[i] == '\n') piece[n++] = u'\r';
        piece[n++] = static_cast<Char16>(static_cast<uint8_t>(text[i]));
    }
    if (n > 0) flush();
}

// --- the dump in memory ---------------------------------------------------------------

struct Buffer {
    char* data;
    uint64_t size;
    uint64_t capacity;
    bool overflow;
};

void BufferPut(void* context, const char* text, size_t length) {
    auto* buffer = static_cast<Buffer*>(context);
    if (buffer->size + length > buffer->capacity) {
        buffer->overflow = true;
        return;
    }
    for (size_t i = 0; i < length; ++i)
        buffer->data[buffer->size + i] = text[i];
    buffer->size += length;
}

// --- the file -------------------------------------------------------------------------

Status FileWrite(FileProtocol* root, const char* name, const Buffer& buffer) {
    Char16 wide[dump::kPathMax];
    size_t n = 0;
    for (; name[n] != 0 && n + 1 < dump::kPathMax; ++n)
        wide[n] = name[n] == '/' ? u'\\' : static_cast<Char16>(name[n]);
    wide[n] = 0;
    // An older dump of the same name goes first, so no tail of it remains.
    FileProtocol* file = nullptr;
    if (!IsError(root->open(root, &file, wide, kFileModeRead | kFileModeWrite, 0))) {
        const Status removed = file->remove(file);
        if (removed == kWarnDeleteFailure) return kWriteProtected;
        if (IsError(removed)) return removed;
    }
    Status s = root->open(root, &file, wide, kFileModeRead | kFileModeWrite | kFileModeCreate,
                          kFileArchive);
    if (IsError(s)) return s;
    uint64_t size = buffer.size;
    s = file->write(file, &size, buffer.data);
    if (!IsError(s) && size != buffer.size) s = kDeviceError;
    const Status flushed = file->flush(file);
    if (!IsError(s)) s = flushed;
    const Status closed = file->close(file);
    return IsError(s) ? s : closed;
}

void Usage(Sink console) {
    Put(console,
        "usage: kivdump.efi [--out FILE] [--dry-run] [--help]\n"
        "  reads the Kiv registers the register map allows, the driver's configuration\n"
        "  record and its MMIO-base answers, and writes them to FILE (kivdump.json) on\n"
        "  the volume it was started from; --dry-run lists what it would read.\n");
}

void Failure(Sink console, const char* what, Status status) {
    Put(console, "kivdump: ");
    Put(console, what);
    Put(console, " (status ");
    PutHex(console, status);
    Put(console, ")\n");
}

}  // namespace

extern "C" EFIAPI Status KivDumpMain(Handle image, SystemTable* st) {
    Console console{static_cast<SimpleTextOutputProtocol*>(st->conOut)};
    const Sink out{ConsolePut, &console};
    BootServices* bs = st->bootServices;

    LoadedImageProtocol* loaded = nullptr;
    Status s =
        bs->handleProtocol(image, &kLoadedImageProtocolGuid, reinterpret_cast<void**>(&loaded));
    if (IsError(s)) loaded = nullptr;
    dump::Options options;
    if (loaded != nullptr) {
        dump::OptionsParse(loaded->loadOptions, loaded->loadOptionsSize, options);
    } else {
        dump::OptionsParse(nullptr, 0, options);
    }
    if (options.bad != nullptr) {
        Put(out, "kivdump: not an option: ");
        Put(out, options.bad);
        PutChar(out, '\n');
        Usage(out);
        return kInvalidParameter;
    }
    if (options.help) {
        Usage(out);
        return kSuccess;
    }
    if (options.dryRun) {
        dump::DryRunWrite(out);
        return kSuccess;
    }

    // The volume it was started from: the file system on the device its
    // image came from.
    SimpleFileSystemProtocol* fs = nullptr;
    if (loaded == nullptr ||
        IsError(s = bs->handleProtocol(loaded->deviceHandle, &kSimpleFileSystemProtocolGuid,
                                       reinterpret_cast<void**>(&fs)))) {
        Failure(out, "the device it was started from has no file system", s);
        return IsError(s) ? s : kNotFound;
    }
    FileProtocol* root = nullptr;
    if (IsError(s = fs->openVolume(fs, &root))) {
        Failure(out, "its volume does not open", s);
        return s;
    }

    Buffer buffer{nullptr, 0, kDumpCapacity, false};
    if (IsError(s = bs->allocatePool(kLoaderData, kDumpCapacity,
                                     reinterpret_cast<void**>(&buffer.data)))) {
        root->close(root);
        Failure(out, "no memory for the dump", s);
        return s;
    }
    const dump::DumpSummary summary = dump::DumpWrite(st, KIVDUMP_TOOL, {BufferPut, &buffer});
    if (buffer.overflow) {
        s = kBufferTooSmall;
        Failure(out, "the dump is larger than its buffer; nothing written", s);
    } else {
        s = FileWrite(root, options.out, buffer);
        if (IsError(s)) Failure(out, "the dump could not be written", s);
    }
    root->close(root);
    bs->freePool(buffer.data);
    if (IsError(s)) return s;

    Put(out, "kivdump: ");
    PutDecimal(out, summary.registers);
    Put(out, " registers read (");
    PutDecimal(out, summary.neverRead);
    Put(out, " never, as the register map says), ");
    if (summary.recordFound) {
        Put(out, "record at ");
        PutHex(out, summary.recordAddress);
        Put(out, " (0xFED80608 holds ");
        PutHex(out, summary.addressRegister);
        Put(out, "), ");
    } else {
        Put(out, summary.driverLoaded ? "the driver gives no record, " : "driver not loaded, ");
    }
    PutDecimal(out, summary.mmioAnswers);
    Put(out, " MMIO-base answers; written to ");
    Put(out, options.out);
    Put(out, " (");
    PutDecimal(out, buffer.size);
    Put(out, " bytes)\n");
    return kSuccess;
}
