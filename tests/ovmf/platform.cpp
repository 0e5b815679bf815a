// The test platform: plays, on real firmware (OVMF under QEMU), the platform
// the Kiv driver expects, and reports what the driver did there.
//
// It is built twice from this file. KivTestPlatformDxe.efi is a DXE driver in
// OVMF's DXE volume whose dependency expression is BEFORE the driver's file:
// the DXE dispatcher starts it just before the driver, and the real PCI bus
// driver and boot manager then start the driver's middle and late phases.
// KivTestPlatform.efi is a UEFI application for the shell: it loads kiv.efi
// itself, which shows the exact status of the driver's entry point, and then
// stands in for the PCI I/O installation and ReadyToBoot.
//
// Either way it reads its scenario from QEMU's firmware configuration device,
// sets the Setup variable, stands in for the PCD protocol with the scenario's
// tokens while the driver starts (the firmware's own interface is put back
// once the driver's protocols are installed), records the S3 boot-script
// entries on their way to OVMF's save-state protocol, provides the print
// service and the platform hook, puts the scenario's HOBs into a copy of the
// HOB list, and after the driver's late phase prints what the driver
// published. Every line it prints goes to QEMU's debug console port.
#include <stddef.h>
#include <stdint.h>

#include "kiv/guids.h"
#include "kiv/init_protocol.h"
#include "kiv/mmio_base.h"
#include "uefi/debug_print.h"
#include "uefi/device_path.h"
#include "uefi/file_system.h"
#include "uefi/loaded_image.h"
#include "uefi/pcd.h"
#include "uefi/platform_hook.h"
#include "uefi/s3_save_state.h"
#include "uefi/system_table.h"
#include "uefi/varargs.h"

using namespace kiv;
using namespace kiv::efi;

namespace {

// --- UEFI definitions used only here ------------------------------------------------------

// PI 1.8, volume 3, 3.4.1: EFI_FIRMWARE_VOLUME2_PROTOCOL, on the handle of
// every volume the DXE dispatcher dispatches from.
constexpr Guid kFirmwareVolume2Guid = {
    0x220E73B6, 0x6BDB, 0x4413, {0x84, 0x05, 0xB9, 0x74, 0xB1, 0x08, 0x61, 0x9A}};

// PI 1.8, volume 3, 3.4.1: the protocol's members up to ReadSection, which
// the board driver reads its own file's RAW section with.
struct FirmwareVolume2 {
    void* getVolumeAttributes;
    void* setVolumeAttributes;
    void* readFile;
    Status(EFIAPI* readSection)(const FirmwareVolume2* self, const Guid* name, uint8_t sectionType,
                                uint64_t instance, void** buffer, uint64_t* size,
                                uint32_t* authentication);
};
constexpr uint8_t kSectionRaw = 0x19;

// UEFI 2.10, 3.3: the globally defined variables' vendor GUID, under which
// "SecureBoot" is 1 while the firmware enforces signatures.
constexpr Guid kGlobalVariableGuid = {
    0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};

constexpr uint32_t kVariableNonVolatile = 1;
constexpr uint32_t kVariableBootService = 2;
constexpr uint32_t kVariableRuntime = 4;

SystemTable* gSt = nullptr;
BootServices* gBs = nullptr;
bool gShellMode = false;

// --- port I/O: QEMU's debug console and firmware configuration device ------------------------

inline void Out8(uint16_t port, uint8_t value) {
    __asm__ volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}
inline void Out16(uint16_t port, uint16_t value) {
    __asm__ volatile("outw %0, %1" : : "a"(value), "Nd"(port));
}
inline uint8_t In8(uint16_t port) {
    uint8_t value;
    __asm__ volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

// The runner gives QEMU an isa-debugcon device at this port; every byte
// written there lands in its log file, at any TPL and before any console.
constexpr uint16_t kDebugConsolePort = 0x402;

void Put(const char* text) {
    for (const char* p = text; *p != 0; ++p)
        Out8(kDebugConsolePort, static_cast<uint8_t>(*p));
}

// QEMU's firmware configuration device (QEMU's docs/specs/fw_cfg.rst): a
// 16-bit selector port and an 8-bit data port; selector 0x19 reads the file
// directory, big-endian.
constexpr uint16_t kFwCfgSelector = 0x510;
constexpr uint16_t kFwCfgData = 0x511;
constexpr uint16_t kFwCfgFileDirectory = 0x19;

void FwCfgRead(void* buffer, uint32_t size) {
    auto* out = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < size; ++i)
        out[i] = In8(kFwCfgData);
}

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

bool TextEqual(const char* a, const char* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

bool StartsWith(const char* text, const char* prefix) {
    while (*prefix != 0) {
        if (*text++ != *prefix++) return false;
    }
    return true;
}

// A small formatter: %x %X %lx %llx %d %u %a %c %g (a GUID by pointer) and a
// zero-padded width.
void Format(char* out, size_t cap, const char* format, const uint64_t* slots) {
    size_t n = 0;
    auto emit = [&](char c) {
        if (n + 1 < cap) out[n++] = c;
    };
    auto hex = [&](uint64_t v, unsigned width) {
        for (unsigned i = width; i > 0; --i)
            emit("0123456789ABCDEF"[(v >> (4 * (i - 1))) & 0xF]);
    };
    for (const char* p = format; *p != 0; ++p) {
        if (*p != '%') {
            emit(*p);
            continue;
        }
        ++p;
        if (*p == '%') {
            emit('%');
            continue;
        }
        bool zero = false;
        if (*p == '0') {
            zero = true;
            ++p;
        }
        unsigned width = 0;
        while (*p >= '0' && *p <= '9')
            width = width * 10 + static_cast<unsigned>(*p++ - '0');
        bool wide = false;
        while (*p == 'l') {
            wide = true;
            ++p;
        }
        uint64_t v = *slots++;
        if (!wide && *p != 'a' && *p != 'g') v &= 0xFFFFFFFF;
        char digits[24];
        size_t d = 0;
        switch (*p) {
            case 'a':
                for (const char* s = reinterpret_cast<const char*>(v); s && *s; ++s)
                    emit(*s);
                continue;
            case 'g': {
                const auto* g = reinterpret_cast<const Guid*>(v);
                hex(g->data1, 8);
                emit('-');
                hex(g->data2, 4);
                emit('-');
                hex(g->data3, 4);
                emit('-');
                for (int i = 0; i < 8; ++i) {
                    if (i == 2) emit('-');
                    hex(g->data4[i], 2);
                }
                continue;
            }
            case 'c':
                emit(static_cast<char>(v));
                continue;
            case 'd':
            case 'u':
                do {
                    digits[d++] = static_cast<char>('0' + v % 10);
                    v /= 10;
                } while (v != 0);
                break;
            default:
                do {
                    const unsigned x = v & 0xF;
                    digits[d++] =
                        static_cast<char>(x < 10 ? '0' + x : (*p == 'X' ? 'A' : 'a') + x - 10);
                    v >>= 4;
                } while (v != 0);
                break;
        }
        for (; d < width; --width)
            emit(zero ? '0' : ' ');
        while (d > 0)
            emit(digits[--d]);
    }
    out[n] = 0;
}

void Print(const char* format, ...) {
    VaList args;
    KIV_VA_START(args, format);
    char text[512];
    Format(text, sizeof text, format, reinterpret_cast<const uint64_t*>(args));
    KIV_VA_END(args);
    Put(text);
}

// --- the scenario -----------------------------------------------------------------------------

// Records of the scenario file (tests/ovmf/generate.py writes it): a type,
// a length, the payload, padded to 8 bytes.
enum RecordType : uint32_t {
    kRecordEnd = 0,
    kRecordFlags = 1,
    kRecordSetup = 2,
    kRecordToken = 3,
    kRecordHob = 4,
    kRecordDriverFile = 5,
};
constexpr uint32_t kFlagPowerOffAfterReadout = 1;
// The boot application suspends the machine to S3 once its work is done,
// where the test platform stored boot-script entries of the driver (or where
// no test platform runs), instead of powering it off.
constexpr uint32_t kFlagSuspendAfterBoot = 2;
constexpr char kScenarioMagic[8] = {'K', 'I', 'V', 'S', 'C', 'N', '0', '1'};

struct LiveToken {
    uint64_t number;
    uint64_t value;
    const uint8_t* bytes;
    uint64_t size;
};
constexpr uint32_t kMaxTokens = 256;
LiveToken gTokens[kMaxTokens];
uint32_t gTokenCount = 0;

// HOB records name their HOB by kind; the GUIDs are the driver's own.
constexpr uint32_t kHobKindCount = 3;
const Guid* HobGuid(uint32_t kind) {
    switch (kind) {
        case 1:
            return &kKivResetDataHobGuid;
        case 2:
            return &kKivMmioBaseHobGuid;
        case 3:
            return &kHeapHandOverHobGuid;
        default:
            return nullptr;
    }
}

struct HobRecord {
    const Guid* guid;
    const uint8_t* data;
    uint32_t size;
};
constexpr uint32_t kMaxHobs = 8;

struct Scenario {
    uint32_t flags = 0;
    const uint8_t* setup = nullptr;
    uint32_t setupSize = 0;
    HobRecord hobs[kMaxHobs];
    uint32_t hobCount = 0;
    Guid driverFile{};
    bool haveDriverFile = false;
};
Scenario gScenario;

bool RecordsRead(const uint8_t* data, uint32_t size);
const Guid* FirmwareFileOf(const LoadedImageProtocol* image);

// The scenario's harness part (flags, the driver's file name), and in shell
// mode the board's part too, from QEMU's firmware configuration device.
bool ScenarioLoad() {
    Out16(kFwCfgSelector, kFwCfgFileDirectory);
    uint8_t count[4];
    FwCfgRead(count, 4);
    uint32_t size = 0;
    uint16_t select = 0;
    for (uint32_t i = BigEndian32(count); i > 0; --i) {
        uint8_t entry[64];
        FwCfgRead(entry, sizeof entry);
        entry[63] = 0;
        if (TextEqual(reinterpret_cast<const char*>(entry + 8), "opt/org.kiv/scenario")) {
            size = BigEndian32(entry);
            select = static_cast<uint16_t>(entry[4] << 8 | entry[5]);
        }
    }
    if (select == 0 || size < 16) return false;
    void* buffer = nullptr;
    if (IsError(gBs->allocatePool(kBootServicesData, size, &buffer))) return false;
    Out16(kFwCfgSelector, select);
    FwCfgRead(buffer, size);
    return RecordsRead(static_cast<const uint8_t*>(buffer), size);
}

// The board's records (kivfv board): its tokens, Setup variable and HOBs, in
// the RAW section of this driver's own firmware file.
bool BoardLoad(Handle self) {
    LoadedImageProtocol* own = nullptr;
    FirmwareVolume2* fv = nullptr;
    if (IsError(
            gBs->handleProtocol(self, &kLoadedImageProtocolGuid, reinterpret_cast<void**>(&own))) ||
        IsError(gBs->handleProtocol(own->deviceHandle, &kFirmwareVolume2Guid,
                                    reinterpret_cast<void**>(&fv)))) {
        return false;
    }
    const Guid* file = FirmwareFileOf(own);
    void* buffer = nullptr;
    uint64_t size = 0;
    uint32_t authentication = 0;
    if (file == nullptr ||
        IsError(fv->readSection(fv, file, kSectionRaw, 0, &buffer, &size, &authentication)) ||
        size < 16 || size > 0xFFFFFFFF) {
        return false;
    }
    Print("KIV-PLATFORM board data from its own file, %d bytes\n", static_cast<uint32_t>(size));
    return RecordsRead(static_cast<const uint8_t*>(buffer), static_cast<uint32_t>(size));
}

bool RecordsRead(const uint8_t* data, uint32_t size) {
    for (int i = 0; i < 8; ++i) {
        if (data[i] != static_cast<uint8_t>(kScenarioMagic[i])) return false;
    }
    for (uint32_t at = 8; at + 8 <= size;) {
        uint32_t type, length;
        __builtin_memcpy(&type, data + at, 4);
        __builtin_memcpy(&length, data + at + 4, 4);
        const uint8_t* payload = data + at + 8;
        if (length > size - at - 8) return false;
        switch (type) {
            case kRecordEnd:
                return true;
            case kRecordFlags:
                __builtin_memcpy(&gScenario.flags, payload, 4);
                break;
            case kRecordSetup:
                gScenario.setup = payload;
                gScenario.setupSize = length;
                break;
            case kRecordToken:
                if (gTokenCount < kMaxTokens && length >= 24) {
                    LiveToken& t = gTokens[gTokenCount++];
                    __builtin_memcpy(&t.number, payload, 8);
                    __builtin_memcpy(&t.value, payload + 8, 8);
                    __builtin_memcpy(&t.size, payload + 16, 8);
                    t.bytes = t.size != 0 ? payload + 24 : nullptr;
                }
                break;
            case kRecordHob: {
                uint32_t kind = 0;
                __builtin_memcpy(&kind, payload, 4);
                if (gScenario.hobCount < kMaxHobs && length >= 8 && kind <= kHobKindCount &&
                    HobGuid(kind) != nullptr) {
                    gScenario.hobs[gScenario.hobCount++] = {HobGuid(kind), payload + 8, length - 8};
                }
                break;
            }
            case kRecordDriverFile:
                __builtin_memcpy(&gScenario.driverFile, payload, 16);
                gScenario.haveDriverFile = true;
                break;
            default:
                break;
        }
        at += 8 + ((length + 7) & ~uint32_t{7});
    }
    return false;
}

// --- the platform's protocols -----------------------------------------------------------------

bool gLateDone = false;

EFIAPI void DebugPrintService(uint64_t level, const char* format, VaList args) {
    char text[512];
    Format(text, sizeof text, format, reinterpret_cast<const uint64_t*>(args));
    Print("KIV-DEBUG %lx %a", level, text);
    if (StartsWith(format, "  KivInitLate Exit")) gLateDone = true;
}

DebugPrintProtocol gDebugPrint = {DebugPrintService};

EFIAPI Status HookService(BootServices*, PlatformHookRecord* record, uint32_t id) {
    Print("KIV-HOOK id %x argument %lx data %lx\n", id, record != nullptr ? record->argument : 0,
          record != nullptr ? reinterpret_cast<uint64_t>(record->data) : 0);
    return kSuccess;
}

PlatformHookProtocol gHook = {HookService};

// The token database: the scenario's tokens, and what the driver writes, as
// the platform's own database would keep them. Every call is reported.
LiveToken* FindToken(uint64_t number) {
    for (uint32_t i = 0; i < gTokenCount; ++i) {
        if (gTokens[i].number == number) return &gTokens[i];
    }
    return nullptr;
}

uint64_t TokenValue(uint64_t number) {
    const LiveToken* t = FindToken(number);
    return t != nullptr ? t->value : 0;
}

Status TokenStore(const char* kind, uint64_t number, uint64_t value) {
    Print("KIV-PCD %a %ld <- %lx\n", kind, number, value);
    LiveToken* t = FindToken(number);
    if (t == nullptr) {
        if (gTokenCount == kMaxTokens) return kOutOfResources;
        t = &gTokens[gTokenCount++];
        *t = {number, 0, nullptr, 0};
    }
    t->value = value;
    return kSuccess;
}

uint64_t TokenReport(const char* kind, uint64_t number, uint64_t value) {
    Print("KIV-PCD %a %ld -> %lx\n", kind, number, value);
    return value;
}

EFIAPI void PcdSetSku(uint64_t) {}
EFIAPI uint8_t PcdGet8(uint64_t t) {
    return static_cast<uint8_t>(TokenReport("Get8", t, static_cast<uint8_t>(TokenValue(t))));
}
EFIAPI uint16_t PcdGet16(uint64_t t) {
    return static_cast<uint16_t>(TokenReport("Get16", t, static_cast<uint16_t>(TokenValue(t))));
}
EFIAPI uint32_t PcdGet32(uint64_t t) {
    return static_cast<uint32_t>(TokenReport("Get32", t, static_cast<uint32_t>(TokenValue(t))));
}
EFIAPI uint64_t PcdGet64(uint64_t t) {
    return TokenReport("Get64", t, TokenValue(t));
}
EFIAPI void* PcdGetPtr(uint64_t t) {
    const LiveToken* token = FindToken(t);
    void* p = token != nullptr ? const_cast<uint8_t*>(token->bytes) : nullptr;
    Print("KIV-PCD GetPtr %ld -> %a\n", t, p != nullptr ? "buffer" : "null");
    return p;
}
EFIAPI uint8_t PcdGetBool(uint64_t t) {
    return static_cast<uint8_t>(TokenReport("GetBool", t, TokenValue(t) != 0 ? 1 : 0));
}
EFIAPI uint64_t PcdGetSize(uint64_t t) {
    const LiveToken* token = FindToken(t);
    return TokenReport("GetSize", t, token != nullptr ? token->size : 0);
}
EFIAPI Status PcdSet8(uint64_t t, uint8_t v) {
    return TokenStore("Set8", t, v);
}
EFIAPI Status PcdSet16(uint64_t t, uint16_t v) {
    return TokenStore("Set16", t, v);
}
EFIAPI Status PcdSet32(uint64_t t, uint32_t v) {
    return TokenStore("Set32", t, v);
}
EFIAPI Status PcdSet64(uint64_t t, uint64_t v) {
    return TokenStore("Set64", t, v);
}
EFIAPI Status PcdSetBool(uint64_t t, uint8_t v) {
    return TokenStore("SetBool", t, v != 0 ? 1 : 0);
}

PcdProtocol MakePcd() {
    PcdProtocol p{};
    p.setSku = PcdSetSku;
    p.get8 = PcdGet8;
    p.get16 = PcdGet16;
    p.get32 = PcdGet32;
    p.get64 = PcdGet64;
    p.getPtr = PcdGetPtr;
    p.getBool = PcdGetBool;
    p.getSize = PcdGetSize;
    p.set8 = PcdSet8;
    p.set16 = PcdSet16;
    p.set32 = PcdSet32;
    p.set64 = PcdSet64;
    p.setBool = PcdSetBool;
    return p;
}

PcdProtocol gPcd;

// The S3 save-state protocol as the driver sees it: each entry is reported
// and handed on to OVMF's own save-state protocol, which stores it in the
// platform's boot script.
const S3SaveStateProtocol* gS3Firmware = nullptr;

// Before each of the driver's entries the recorder stores one of its own: a
// line for the debug console ("KIV-REPLAY entry N"), written byte by byte to
// the one port (a FIFO width, PI 1.8, volume 5, the boot-script widths). On
// resume the executor replays it just before the driver's entry, so the
// runner can tell each entry's accesses in QEMU's log from the rest of the
// resume path. After the driver's last entry comes "KIV-REPLAY end".
constexpr uint64_t kBootScriptWidthFifo8 = 4;
uint32_t gS3Stored = 0;  // the driver's entries the firmware took
uint32_t gS3Seen = 0;

void S3Marker(const char* text) {
    if (gS3Firmware == nullptr) return;
    uint64_t length = 0;
    while (text[length] != 0)
        ++length;
    gS3Firmware->write(gS3Firmware, uint64_t{kBootScriptIoWrite}, kBootScriptWidthFifo8,
                       uint64_t{kDebugConsolePort}, length, text);
}

void S3EntryMarker(uint32_t entry) {
    char text[40];
    const uint64_t slots[1] = {entry};
    Format(text, sizeof text, "KIV-REPLAY entry %d\n", slots);
    S3Marker(text);
}

// What the boot application asks the test platform after the boot: how many
// of the driver's entries the firmware's boot script holds.
struct KivTestS3Count {
    uint32_t stored;
};
constexpr Guid kKivTestS3CountGuid = {
    0x5B0E3C1A, 0x7D42, 0x4E19, {0x9A, 0x61, 0x2C, 0x8F, 0x04, 0xB7, 0xD3, 0x55}};
KivTestS3Count gS3Count = {0};

uint64_t S3Data(uint64_t width, const void* buffer) {
    if (buffer == nullptr) return 0;
    switch (width) {
        case kBootScriptWidth8:
            return *static_cast<const uint8_t*>(buffer);
        case kBootScriptWidth16:
            return *static_cast<const uint16_t*>(buffer);
        case kBootScriptWidth32:
            return *static_cast<const uint32_t*>(buffer);
        default:
            return *static_cast<const uint64_t*>(buffer);
    }
}

// The opcode is taken, reported and handed on as the whole register the
// driver passed it in, so OVMF's save-state protocol sees what it would see
// from the driver directly; its low 16 bits say which arguments follow.
EFIAPI Status S3Write(const S3SaveStateProtocol*, uint64_t opcode, ...) {
    VaList args;
    KIV_VA_START(args, opcode);
    const uint64_t width = KIV_VA_ARG(args, uint64_t);
    const uint64_t address = KIV_VA_ARG(args, uint64_t);
    const uint16_t shape = static_cast<uint16_t>(opcode);
    Status s = kUnsupported;
    S3EntryMarker(++gS3Seen);
    if (shape == kBootScriptMemReadWrite) {
        const void* data = KIV_VA_ARG(args, const void*);
        const void* mask = KIV_VA_ARG(args, const void*);
        if (gS3Firmware != nullptr)
            s = gS3Firmware->write(gS3Firmware, opcode, width, address, data, mask);
        Print("KIV-S3 %lx width %lx address %lx data %lx mask %lx status %lx\n", opcode, width,
              address, S3Data(width, data), S3Data(width, mask), s);
    } else if (shape == kBootScriptIoWrite || shape == kBootScriptPciConfigWrite) {
        const uint64_t count = KIV_VA_ARG(args, uint64_t);
        const void* data = KIV_VA_ARG(args, const void*);
        if (gS3Firmware != nullptr)
            s = gS3Firmware->write(gS3Firmware, opcode, width, address, count, data);
        Print("KIV-S3 %lx width %lx address %lx count %lx data %lx status %lx\n", opcode, width,
              address, count, count == 1 ? S3Data(width, data) : 0, s);
    } else {
        Print("KIV-S3 %lx unsupported\n", opcode);
    }
    KIV_VA_END(args);
    if (!IsError(s)) gS3Count.stored = ++gS3Stored;
    return s;
}

EFIAPI Status S3Insert(const S3SaveStateProtocol*, uint8_t, void**, uint64_t opcode, ...) {
    Print("KIV-S3 insert %lx\n", opcode);
    return kUnsupported;
}
EFIAPI Status S3Label(const S3SaveStateProtocol*, uint8_t, uint8_t, void**, const char*) {
    Print("KIV-S3 label\n");
    return kUnsupported;
}
EFIAPI Status S3Compare(const S3SaveStateProtocol*, void*, void*, int64_t*) {
    Print("KIV-S3 compare\n");
    return kUnsupported;
}

S3SaveStateProtocol gS3Recorder = {S3Write, S3Insert, S3Label, S3Compare};

// --- HOBs ------------------------------------------------------------------------------------

void* FindConfigTable(const Guid& guid) {
    for (uint64_t i = 0; i < gSt->numberOfTableEntries; ++i) {
        if (GuidEqual(gSt->configurationTable[i].vendorGuid, guid)) {
            return gSt->configurationTable[i].vendorTable;
        }
    }
    return nullptr;
}

// A GUID-extension HOB (PI 1.8, volume 3): type 4, its length, four
// reserved bytes, the GUID, the data, padded to 8 bytes.
uint8_t* AppendGuidHob(uint8_t* at, const Guid& guid, const uint8_t* data, uint64_t size) {
    const uint64_t length = (24 + size + 7) & ~uint64_t{7};
    for (uint64_t i = 0; i < length; ++i)
        at[i] = 0;
    at[0] = 4;
    at[2] = static_cast<uint8_t>(length);
    at[3] = static_cast<uint8_t>(length >> 8);
    __builtin_memcpy(at + 8, &guid, 16);
    for (uint64_t i = 0; i < size; ++i)
        at[24 + i] = data[i];
    return at + length;
}

// A copy of the HOB list with the scenario's HOBs before its end HOB.
void* HobListWithScenario(void* original) {
    uint64_t length = 0;
    auto* p = static_cast<uint8_t*>(original);
    while (p != nullptr) {
        const uint16_t type = static_cast<uint16_t>(p[length] | p[length + 1] << 8);
        const uint16_t hobLength = static_cast<uint16_t>(p[length + 2] | p[length + 3] << 8);
        if (type == 0xFFFF || hobLength == 0) break;
        length += hobLength;
    }
    uint64_t extra = 8;
    for (uint32_t i = 0; i < gScenario.hobCount; ++i)
        extra += 32 + gScenario.hobs[i].size;
    void* copy = nullptr;
    if (IsError(gBs->allocatePool(kBootServicesData, length + extra, &copy))) return nullptr;
    auto* out = static_cast<uint8_t*>(copy);
    for (uint64_t i = 0; i < length; ++i)
        out[i] = p[i];
    uint8_t* at = out + length;
    for (uint32_t i = 0; i < gScenario.hobCount; ++i) {
        const HobRecord& h = gScenario.hobs[i];
        at = AppendGuidHob(at, *h.guid, h.data, h.size);
    }
    for (int i = 0; i < 8; ++i)
        at[i] = 0;
    at[0] = 0xFF;
    at[1] = 0xFF;
    at[2] = 8;
    return copy;
}

// --- standing in while the driver starts ------------------------------------------------------

Handle gPcdHandle = nullptr;
void* gPcdFirmware = nullptr;
Handle gS3Handle = nullptr;
void* gHobListFirmware = nullptr;
bool gStandingIn = false;
Handle gDriverImage = nullptr;
Handle gOwnParent = nullptr;
Event gReadyToBoot = nullptr;
Event gReadout = nullptr;

Handle FirstHandleWith(const Guid& protocol) {
    uint64_t count = 0;
    Handle* handles = nullptr;
    if (IsError(gBs->locateHandleBuffer(kByProtocol, &protocol, nullptr, &count, &handles)) ||
        count == 0) {
        return nullptr;
    }
    Handle first = handles[0];
    gBs->freePool(handles);
    return first;
}

void StandIn() {
    gPcd = MakePcd();
    gPcdHandle = FirstHandleWith(kPcdProtocolGuid);
    Status s = kNotFound;
    if (gPcdHandle != nullptr &&
        !IsError(gBs->handleProtocol(gPcdHandle, &kPcdProtocolGuid, &gPcdFirmware))) {
        s = gBs->reinstallProtocolInterface(gPcdHandle, &kPcdProtocolGuid, gPcdFirmware, &gPcd);
    } else {
        Handle none = nullptr;
        gPcdHandle = nullptr;
        s = gBs->installProtocolInterface(&none, &kPcdProtocolGuid, kNativeInterface, &gPcd);
    }
    Print("KIV-PLATFORM PCD protocol in place of the firmware's %lx\n", s);

    gS3Handle = FirstHandleWith(kS3SaveStateProtocolGuid);
    void* s3 = nullptr;
    if (gS3Handle != nullptr &&
        !IsError(gBs->handleProtocol(gS3Handle, &kS3SaveStateProtocolGuid, &s3))) {
        gS3Firmware = static_cast<const S3SaveStateProtocol*>(s3);
        s = gBs->reinstallProtocolInterface(gS3Handle, &kS3SaveStateProtocolGuid, s3, &gS3Recorder);
        Print("KIV-PLATFORM S3 save state recorded on its way to the firmware's %lx\n", s);
    } else {
        gS3Handle = nullptr;
        Print("KIV-PLATFORM no S3 save state protocol\n");
    }

    gHobListFirmware = FindConfigTable(kHobListGuid);
    s = gBs->installConfigurationTable(&kHobListGuid, HobListWithScenario(gHobListFirmware));
    Print("KIV-PLATFORM HOB list with the scenario's HOBs %lx\n", s);
    gStandingIn = true;
}

EFIAPI void Readout(Event event, void*);
EFIAPI void ReadyToBoot(Event event, void*);

// Puts the firmware's PCD and S3 interfaces and HOB list back, so that the
// drivers dispatched after this one see the firmware's own; the driver
// keeps the interfaces it found at its start.
void StandDown(const char* why) {
    if (!gStandingIn) return;
    gStandingIn = false;
    if (gPcdHandle != nullptr) {
        gBs->reinstallProtocolInterface(gPcdHandle, &kPcdProtocolGuid, &gPcd, gPcdFirmware);
    }
    if (gS3Handle != nullptr) {
        if (gS3Seen != 0) S3Marker("KIV-REPLAY end\n");
        gBs->reinstallProtocolInterface(gS3Handle, &kS3SaveStateProtocolGuid, &gS3Recorder,
                                        const_cast<S3SaveStateProtocol*>(gS3Firmware));
    }
    gBs->installConfigurationTable(&kHobListGuid, gHobListFirmware);
    Print("KIV-PLATFORM firmware interfaces back (%a)\n", why);
}

// The file name GUID of a dispatched image: the last firmware-file node of
// its file path; null for an image loaded from a buffer.
const Guid* FirmwareFileOf(const LoadedImageProtocol* image) {
    const DevicePath* node = image->filePath;
    const Guid* file = nullptr;
    for (int n = 0; node != nullptr && node->type != kEndDevicePath && n < 64; ++n) {
        if (node->type == kMediaDevicePath && node->subType == kMediaFirmwareFile) {
            file = reinterpret_cast<const Guid*>(node + 1);
        }
        const uint16_t length = static_cast<uint16_t>(node->length[0] | node->length[1] << 8);
        if (length < 4) break;
        node = reinterpret_cast<const DevicePath*>(reinterpret_cast<const uint8_t*>(node) + length);
    }
    return file;
}

// The dispatcher loads the driver's file: reported with where it came from.
// The next file it loads after the driver ends the stand-in, should the
// driver not have installed its protocols.
EFIAPI void ImageLoaded(Event, void* context) {
    void* registration = *static_cast<void**>(context);
    for (;;) {
        Handle handles[1];
        uint64_t size = sizeof handles;
        if (IsError(gBs->locateHandle(kByRegisterNotify, nullptr, registration, &size, handles))) {
            return;
        }
        LoadedImageProtocol* image = nullptr;
        if (IsError(gBs->handleProtocol(handles[0], &kLoadedImageProtocolGuid,
                                        reinterpret_cast<void**>(&image)))) {
            continue;
        }
        const Guid* file = FirmwareFileOf(image);
        if (file == nullptr) continue;
        if (gDriverImage != nullptr) {
            StandDown("the dispatcher loaded the next file");
            continue;
        }
        if (!gScenario.haveDriverFile || !GuidEqual(*file, gScenario.driverFile)) continue;
        gDriverImage = handles[0];
        void* fv = nullptr;
        const bool fromVolume =
            !IsError(gBs->handleProtocol(image->deviceHandle, &kFirmwareVolume2Guid, &fv));
        Print("KIV-IMAGE file %g volume %a parent %a code-type %d\n", file,
              fromVolume ? "yes" : "no", image->parentHandle == gOwnParent ? "dispatcher" : "other",
              image->imageCodeType);
    }
}

// The protocols the driver installs, reported in the order it installs them,
// each with the handle it went on. The last one ends the stand-in.
struct Watched {
    const Guid* protocol;
    const char* name;  // the name kivsim reports it by
    void* registration;
};
Watched gWatched[] = {{&kHeapListProtocolGuid, "HeapListProtocol", nullptr},
                      {&kKivInitProtocolGuid, "KivInitProtocol", nullptr},
                      {&kKivEnvDoneProtocolGuid, "KivEnvDoneProtocol", nullptr},
                      {&kKivMmioBaseProtocolGuid, "KivMmioBaseProtocol", nullptr}};

EFIAPI void ProtocolInstalled(Event, void* context) {
    auto* watched = static_cast<Watched*>(context);
    for (;;) {
        Handle handles[1];
        uint64_t size = sizeof handles;
        if (IsError(gBs->locateHandle(kByRegisterNotify, nullptr, watched->registration, &size,
                                      handles))) {
            break;
        }
        Print("KIV-INSTALLED %a on %a\n", watched->name,
              handles[0] == gDriverImage ? "the image handle" : "another handle");
    }
    if (GuidEqual(*watched->protocol, kKivMmioBaseProtocolGuid)) {
        StandDown("the driver's protocols are installed");
    }
}

// --- after the late phase ---------------------------------------------------------------------

void PrintBlock(const uint8_t* bytes) {
    for (uint32_t at = 0; at < kKivDataBlockSize; at += 32) {
        char line[100];
        uint32_t n = 0;
        for (uint32_t i = at; i < at + 32 && i < kKivDataBlockSize; ++i) {
            line[n++] = "0123456789ABCDEF"[bytes[i] >> 4];
            line[n++] = "0123456789ABCDEF"[bytes[i] & 15];
        }
        line[n] = 0;
        Print("KIV-BLOCK %04x %a\n", at, line);
    }
}

// ReadyToBoot reaches every notification of its group at TPL_CALLBACK,
// in an order UEFI leaves open (EDK2 runs the newest event first). So the
// readout is not this notification itself: it signals an event of no group,
// which runs after every notification already queued, the driver's late
// phase among them.
EFIAPI void ReadyToBoot(Event event, void*) {
    gBs->closeEvent(event);
    gBs->signalEvent(gReadout);
}

EFIAPI void Readout(Event event, void*) {
    // Should the late phase still not have run, wait one more round.
    static int deferred = 0;
    if (!gLateDone && deferred < 8) {
        ++deferred;
        gBs->signalEvent(event);
        return;
    }
    gBs->closeEvent(event);
    Print("KIV-READOUT late phase %a\n", gLateDone ? "done" : "not seen");

    if (gDriverImage != nullptr) {
        LoadedImageProtocol* image = nullptr;
        const bool loaded = !IsError(gBs->handleProtocol(gDriverImage, &kLoadedImageProtocolGuid,
                                                         reinterpret_cast<void**>(&image)));
        Print("KIV-LOADED %a\n", loaded ? "yes" : "no");
        Guid** protocols = nullptr;
        uint64_t count = 0;
        if (!IsError(gBs->protocolsPerHandle(gDriverImage, &protocols, &count))) {
            for (uint64_t i = 0; i < count; ++i) {
                if (GuidEqual(*protocols[i], kLoadedImageProtocolGuid) ||
                    GuidEqual(*protocols[i], kLoadedImageDevicePathProtocolGuid)) {
                    continue;  // the DXE core's own, on every image
                }
                Print("KIV-PROTOCOL %g\n", protocols[i]);
            }
            gBs->freePool(protocols);
        }
    }
    void* heapList = nullptr;
    Print("KIV-HEAPLIST %lx\n", gBs->locateProtocol(&kHeapListProtocolGuid, nullptr, &heapList));

    KivInitProtocol* init = nullptr;
    if (!IsError(
            gBs->locateProtocol(&kKivInitProtocolGuid, nullptr, reinterpret_cast<void**>(&init)))) {
        Print("KIV-INIT revision %lx block %lx\n", init->revision,
              reinterpret_cast<uint64_t>(init->dataBlock));
        PrintBlock(reinterpret_cast<const uint8_t*>(init->dataBlock));
    }
    void* envDone = nullptr;
    Print("KIV-ENVDONE %lx\n", gBs->locateProtocol(&kKivEnvDoneProtocolGuid, nullptr, &envDone));
    KivMmioBaseProtocol* mmio = nullptr;
    if (!IsError(gBs->locateProtocol(&kKivMmioBaseProtocolGuid, nullptr,
                                     reinterpret_cast<void**>(&mmio)))) {
        Print("KIV-MMIO revision %lx\n", mmio->revision);
        for (uint8_t block = 0; block <= kMmioBlockCount; ++block) {
            uint64_t base = 0;
            const Status s = mmio->getMmioBase(mmio, block, &base);
            Print("KIV-MMIO block %d status %lx base %lx\n", block, s, base);
        }
    }
    Print("KIV-OVMF-DONE\n");
    if ((gScenario.flags & kFlagPowerOffAfterReadout) != 0) {
        gSt->runtimeServices->resetSystem(kResetShutdown, kSuccess, 0, nullptr);
    }
}

// --- start ------------------------------------------------------------------------------------

// The part both modes share: the scenario, the Setup variable, the print
// service and the hook, and the watch for the driver's image and protocols.
bool Prepare(Handle self, SystemTable* st) {
    gSt = st;
    gBs = st->bootServices;
    Print("KIV-PLATFORM start, %a\n", gShellMode ? "shell" : "dispatch");
    LoadedImageProtocol* own = nullptr;
    if (!IsError(
            gBs->handleProtocol(self, &kLoadedImageProtocolGuid, reinterpret_cast<void**>(&own)))) {
        gOwnParent = own->parentHandle;
    }
    if (!gShellMode && !BoardLoad(self)) {
        Print("KIV-PLATFORM no board data in its own file\n");
    }
    if (!ScenarioLoad()) {
        Print("KIV-PLATFORM no scenario from the firmware configuration device\n");
        return false;
    }
    if (gScenario.setup != nullptr) {
        const Status s = st->runtimeServices->setVariable(
            u"Setup", &kSetupVariableGuid,
            kVariableNonVolatile | kVariableBootService | kVariableRuntime, gScenario.setupSize,
            gScenario.setup);
        Print("KIV-PLATFORM Setup variable, %d bytes %lx\n", gScenario.setupSize, s);
    } else {
        Print("KIV-PLATFORM no Setup variable\n");
    }
    Handle services = nullptr;
    gBs->installProtocolInterface(&services, &kDebugPrintProtocolGuid, kNativeInterface,
                                  &gDebugPrint);
    gBs->installProtocolInterface(&services, &kPlatformHookProtocolGuid, kNativeInterface, &gHook);
    gBs->installProtocolInterface(&services, &kKivTestS3CountGuid, kNativeInterface, &gS3Count);

    static void* imageRegistration = nullptr;
    Event loaded = nullptr;
    if (!IsError(gBs->createEvent(kEvtNotifySignal, kTplCallback, ImageLoaded, &imageRegistration,
                                  &loaded))) {
        gBs->registerProtocolNotify(&kLoadedImageProtocolGuid, loaded, &imageRegistration);
    }
    for (Watched& w : gWatched) {
        Event event = nullptr;
        if (!IsError(
                gBs->createEvent(kEvtNotifySignal, kTplCallback, ProtocolInstalled, &w, &event))) {
            gBs->registerProtocolNotify(w.protocol, event, &w.registration);
        }
    }
    gBs->createEvent(kEvtNotifySignal, kTplCallback, Readout, nullptr, &gReadout);
    gBs->createEventEx(kEvtNotifySignal, kTplCallback, ReadyToBoot, nullptr,
                       &kReadyToBootEventGroupGuid, &gReadyToBoot);
    StandIn();
    return true;
}

Status LoadFromShellVolume(Handle self, Handle* driver) {
    LoadedImageProtocol* loaded = nullptr;
    Status s =
        gBs->handleProtocol(self, &kLoadedImageProtocolGuid, reinterpret_cast<void**>(&loaded));
    if (IsError(s)) return s;
    SimpleFileSystemProtocol* fs = nullptr;
    s = gBs->handleProtocol(loaded->deviceHandle, &kSimpleFileSystemProtocolGuid,
                            reinterpret_cast<void**>(&fs));
    if (IsError(s)) return s;
    FileProtocol* root = nullptr;
    s = fs->openVolume(fs, &root);
    if (IsError(s)) return s;
    FileProtocol* file = nullptr;
    s = root->open(root, &file, u"kiv.efi", 1, 0);
    if (IsError(s)) return s;
    uint64_t size = 1 << 20;
    void* buffer = nullptr;
    s = gBs->allocatePool(kBootServicesData, size, &buffer);
    if (IsError(s)) return s;
    s = file->read(file, &size, buffer);
    file->close(file);
    root->close(root);
    if (IsError(s)) return s;
    Print("KIV-PLATFORM loaded kiv.efi, %d bytes\n", size);
    return gBs->loadImage(0, self, nullptr, buffer, size, driver);
}

EFIAPI void Nothing(Event, void*) {}

// The device path of a file on the volume an image came from: the device's
// own path, a file-path node, the end node; in boot-services pool.
DevicePath* FilePathOn(Handle device, const Char16* name) {
    DevicePath* devicePath = nullptr;
    if (IsError(gBs->handleProtocol(device, &kDevicePathProtocolGuid,
                                    reinterpret_cast<void**>(&devicePath)))) {
        return nullptr;
    }
    uint64_t prefix = 0;
    for (const auto* node = reinterpret_cast<const uint8_t*>(devicePath);;) {
        const auto* header = reinterpret_cast<const DevicePath*>(node);
        const uint16_t length = DevicePathLength(*header);
        if (header->type == kEndDevicePath || length < sizeof(DevicePath) || prefix > 4096) break;
        prefix += length;
        node += length;
    }
    uint64_t chars = 0;
    while (name[chars] != 0)
        ++chars;
    const uint64_t fileNode = sizeof(DevicePath) + 2 * (chars + 1);
    uint8_t* path = nullptr;
    if (IsError(gBs->allocatePool(kBootServicesData, prefix + fileNode + sizeof(DevicePath),
                                  reinterpret_cast<void**>(&path)))) {
        return nullptr;
    }
    gBs->copyMem(path, devicePath, prefix);
    uint8_t* file = path + prefix;
    file[0] = kMediaDevicePath;
    file[1] = kMediaFilePath;
    file[2] = static_cast<uint8_t>(fileNode);
    file[3] = static_cast<uint8_t>(fileNode >> 8);
    gBs->copyMem(file + sizeof(DevicePath), name, 2 * (chars + 1));
    uint8_t* end = file + fileNode;
    end[0] = kEndDevicePath;
    end[1] = kEndEntireDevicePath;
    end[2] = sizeof(DevicePath);
    end[3] = 0;
    return reinterpret_cast<DevicePath*>(path);
}

// OVMF's ACPI power-management block on q35 starts at port 0x600; its PM1a
// control register is at 0x604 (ACPI 6.4, 4.8.3.2.1): sleep type 1, which
// QEMU's machine takes for S3, with SLP_EN (bit 13) suspends.
constexpr uint16_t kPm1aControlPort = 0x604;
constexpr uint16_t kSleepTypeS3Enable = 1 << 10 | 1 << 13;

// The boot application's last step where the runner asks for it: suspend to
// S3 (the runner wakes the machine through QEMU's monitor, and the firmware
// replays its boot script). Without the test platform (the driver alone)
// there is nothing to ask, and it suspends; with it, only where the
// firmware's boot script holds entries of the driver.
void SuspendWhereAsked() {
    ScenarioLoad();
    if ((gScenario.flags & kFlagSuspendAfterBoot) == 0) return;
    KivTestS3Count* count = nullptr;
    const bool platform = !IsError(
        gBs->locateProtocol(&kKivTestS3CountGuid, nullptr, reinterpret_cast<void**>(&count)));
    if (platform && count->stored == 0) {
        Print("KIV-SUSPEND none: no boot-script entries of the driver\n");
        return;
    }
    Print("KIV-SUSPEND entries %d\n", platform ? count->stored : 0);
    Out16(kPm1aControlPort, kSleepTypeS3Enable);
    // The machine is suspended; should it not be, the caller powers it off.
    Print("KIV-SUSPEND did not suspend\n");
}

}  // namespace

// Dispatch mode: the DXE dispatcher starts this driver just before the Kiv
// driver; everything later happens in notifications.
extern "C" EFIAPI Status PlatformDriverMain(Handle self, SystemTable* st) {
    Prepare(self, st);
    Print("KIV-PLATFORM handing over to the dispatcher\n");
    return kSuccess;
}

// Shell mode: start the driver here and stand in for the PCI I/O
// installation and ReadyToBoot.
extern "C" EFIAPI Status PlatformMain(Handle self, SystemTable* st) {
    gShellMode = true;
    if (!Prepare(self, st)) return kSuccess;
    Handle driver = nullptr;
    Status s = LoadFromShellVolume(self, &driver);
    Print("KIV-PLATFORM LoadImage %lx\n", s);
    gDriverImage = driver;
    Print("KIV-PLATFORM handing over to the driver\n");
    if (!IsError(s)) {
        s = gBs->startImage(driver, nullptr, nullptr);
        Print("KIV-STATUS %lx\n", s);
    }
    StandDown("the driver returned");

    static uint64_t pciIo = 0;
    Handle device = nullptr;
    gBs->installProtocolInterface(&device, &kPciIoProtocolGuid, kNativeInterface, &pciIo);
    Event ready = nullptr;
    if (!IsError(gBs->createEventEx(kEvtNotifySignal, kTplCallback, Nothing, nullptr,
                                    &kReadyToBootEventGroupGuid, &ready))) {
        gBs->signalEvent(ready);
        gBs->closeEvent(ready);
    }
    return kSuccess;
}

// The last step of a dispatch-mode boot that reads the board back: the boot
// manager starts this application from the removable-media path of the FAT
// volume after ReadyToBoot (the test platform has read everything out and
// left the machine running); it starts kivdump.efi from the same volume,
// as an engineer would from a stick, and powers the machine off.
extern "C" EFIAPI Status PlatformBootMain(Handle self, SystemTable* st) {
    gSt = st;
    gBs = st->bootServices;
    Print("KIV-BOOT start\n");
    LoadedImageProtocol* own = nullptr;
    Status s = gBs->handleProtocol(self, &kLoadedImageProtocolGuid, reinterpret_cast<void**>(&own));
    uint8_t secureBoot = 0;
    uint64_t size = sizeof secureBoot;
    const Status sb = st->runtimeServices->getVariable(u"SecureBoot", &kGlobalVariableGuid, nullptr,
                                                       &size, &secureBoot);
    Print("KIV-BOOT secure-boot %d %lx\n", secureBoot, sb);
    // Where the stick holds an unsigned copy too, what loading it gives.
    if (!IsError(s)) {
        DevicePath* unsigned_ = FilePathOn(own->deviceHandle, u"\\kivdump-unsigned.efi");
        Handle image = nullptr;
        const Status u = unsigned_ == nullptr
                             ? kNotFound
                             : gBs->loadImage(0, self, unsigned_, nullptr, 0, &image);
        if (u != kNotFound) Print("KIV-BOOT LoadImage kivdump-unsigned.efi %lx\n", u);
        if (!IsError(u)) gBs->unloadImage(image);
    }
    DevicePath* path = IsError(s) ? nullptr : FilePathOn(own->deviceHandle, u"\\kivdump.efi");
    Handle dump = nullptr;
    s = path == nullptr ? kNotFound : gBs->loadImage(0, self, path, nullptr, 0, &dump);
    Print("KIV-BOOT LoadImage kivdump.efi %lx\n", s);
    if (!IsError(s)) {
        // As a shell would: the command line as the image's load options.
        static Char16 options[] = u"kivdump.efi --out kivdump.json";
        LoadedImageProtocol* image = nullptr;
        if (!IsError(gBs->handleProtocol(dump, &kLoadedImageProtocolGuid,
                                         reinterpret_cast<void**>(&image)))) {
            image->loadOptions = options;
            image->loadOptionsSize = sizeof options;
        }
        s = gBs->startImage(dump, nullptr, nullptr);
        Print("KIV-KIVDUMP status %lx\n", s);
    }
    Print("KIV-BOOT done\n");
    SuspendWhereAsked();
    st->runtimeServices->resetSystem(kResetShutdown, kSuccess, 0, nullptr);
    return kSuccess;
}
