// The test platform: a UEFI application that plays, on real firmware
// (OVMF), the platform the Kiv driver expects. It sets the Setup variable,
// stands in for the PCD protocol with the scenario's tokens for the
// driver's start, provides the print service and the platform hook, puts
// the driver's HOBs into a copy of the HOB list, starts kiv.efi, fires the
// middle and late phases, and prints what the driver published.
#include <stddef.h>
#include <stdint.h>

#include "core/init_protocol.h"
#include "core/mmio_base.h"
#include "scenario.h"
#include "uefi/debug_print.h"
#include "uefi/guids.h"
#include "uefi/pcd.h"
#include "uefi/platform_hook.h"
#include "uefi/system_table.h"
#include "uefi/varargs.h"

using namespace kiv;
using namespace kiv::efi;

namespace {

// --- UEFI definitions used only here ------------------------------------------------------

struct SimpleTextOutput {
    Status(EFIAPI* reset)(SimpleTextOutput* self, uint8_t extended);
    Status(EFIAPI* outputString)(SimpleTextOutput* self, const Char16* text);
};

struct LoadedImage {
    uint32_t revision;
    Handle parentHandle;
    SystemTable* systemTable;
    Handle deviceHandle;
    void* filePath;
    void* reserved;
    uint32_t loadOptionsSize;
    void* loadOptions;
    void* imageBase;
    uint64_t imageSize;
    MemoryType imageCodeType;
    MemoryType imageDataType;
    void* unload;
};

struct FileProtocol {
    uint64_t revision;
    Status(EFIAPI* open)(FileProtocol* self, FileProtocol** file, const Char16* name, uint64_t mode,
                         uint64_t attributes);
    Status(EFIAPI* close)(FileProtocol* self);
    Status(EFIAPI* remove)(FileProtocol* self);
    Status(EFIAPI* read)(FileProtocol* self, uint64_t* size, void* buffer);
};

struct SimpleFileSystem {
    uint64_t revision;
    Status(EFIAPI* openVolume)(SimpleFileSystem* self, FileProtocol** root);
};

constexpr Guid kLoadedImageGuid = {
    0x5B1B31A1, 0x9562, 0x11D2, {0x8E, 0x3F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
constexpr Guid kSimpleFileSystemGuid = {
    0x964E5B22, 0x6459, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

SystemTable* gSt = nullptr;
BootServices* gBs = nullptr;

// --- output ---------------------------------------------------------------------------------

void Put(const char* text) {
    Char16 buffer[256];
    size_t n = 0;
    for (const char* p = text; *p != 0; ++p) {
        if (*p == '\n') buffer[n++] = u'\r';
        buffer[n++] = static_cast<Char16>(*p);
        if (n >= 250) {
            buffer[n] = 0;
            static_cast<SimpleTextOutput*>(gSt->conOut)
                ->outputString(static_cast<SimpleTextOutput*>(gSt->conOut), buffer);
            n = 0;
        }
    }
    buffer[n] = 0;
    static_cast<SimpleTextOutput*>(gSt->conOut)
        ->outputString(static_cast<SimpleTextOutput*>(gSt->conOut), buffer);
}

// A small formatter: %x %X %lx %llx %d %u %a %c and a zero-padded width.
void Format(char* out, size_t cap, const char* format, const uint64_t* slots) {
    size_t n = 0;
    auto emit = [&](char c) {
        if (n + 1 < cap) out[n++] = c;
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
        if (!wide && *p != 'a') v &= 0xFFFFFFFF;
        char digits[24];
        size_t d = 0;
        switch (*p) {
            case 'a':
                for (const char* s = reinterpret_cast<const char*>(v); s && *s; ++s)
                    emit(*s);
                continue;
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

// --- the platform's protocols ---------------------------------------------------------------

EFIAPI void DebugPrintService(uint64_t level, const char* format, VaList args) {
    char text[512];
    Format(text, sizeof text, format, reinterpret_cast<const uint64_t*>(args));
    Print("KIV-DEBUG %lx %a", level, text);
}

DebugPrintProtocol gDebugPrint = {DebugPrintService};

EFIAPI Status HookService(BootServices*, PlatformHookRecord* record, uint32_t id) {
    Print("KIV-HOOK %x %lx\n", id, record != nullptr ? record->argument : 0);
    return kSuccess;
}

PlatformHookProtocol gHook = {HookService};

// The token database: the scenario's tokens, and what the driver writes,
// as the platform's own database would keep them.
struct LiveToken {
    uint64_t number;
    uint64_t value;
    const uint8_t* bytes;
    uint64_t size;
};
constexpr uint32_t kMaxTokens = 256;
LiveToken gTokens[kMaxTokens];
uint32_t gTokenCount = 0;

void TokensLoad() {
    for (const scenario::Token& t : scenario::kTokens) {
        if (gTokenCount < kMaxTokens) gTokens[gTokenCount++] = {t.number, t.value, t.bytes, t.size};
    }
}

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

Status TokenStore(uint64_t number, uint64_t value) {
    LiveToken* t = FindToken(number);
    if (t == nullptr) {
        if (gTokenCount == kMaxTokens) return kOutOfResources;
        t = &gTokens[gTokenCount++];
        *t = {number, 0, nullptr, 0};
    }
    t->value = value;
    return kSuccess;
}

EFIAPI void PcdSetSku(uint64_t) {}
EFIAPI uint8_t PcdGet8(uint64_t t) {
    return static_cast<uint8_t>(TokenValue(t));
}
EFIAPI uint16_t PcdGet16(uint64_t t) {
    return static_cast<uint16_t>(TokenValue(t));
}
EFIAPI uint32_t PcdGet32(uint64_t t) {
    return static_cast<uint32_t>(TokenValue(t));
}
EFIAPI uint64_t PcdGet64(uint64_t t) {
    return TokenValue(t);
}
EFIAPI void* PcdGetPtr(uint64_t t) {
    const LiveToken* token = FindToken(t);
    return token != nullptr ? const_cast<uint8_t*>(token->bytes) : nullptr;
}
EFIAPI uint8_t PcdGetBool(uint64_t t) {
    return TokenValue(t) != 0 ? 1 : 0;
}
EFIAPI uint64_t PcdGetSize(uint64_t t) {
    const LiveToken* token = FindToken(t);
    return token != nullptr ? token->size : 0;
}
EFIAPI Status PcdSet8(uint64_t t, uint8_t v) {
    return TokenStore(t, v);
}
EFIAPI Status PcdSet16(uint64_t t, uint16_t v) {
    return TokenStore(t, v);
}
EFIAPI Status PcdSet32(uint64_t t, uint32_t v) {
    return TokenStore(t, v);
}
EFIAPI Status PcdSet64(uint64_t t, uint64_t v) {
    return TokenStore(t, v);
}
EFIAPI Status PcdSetBool(uint64_t t, uint8_t v) {
    return TokenStore(t, v != 0 ? 1 : 0);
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

// --- HOBs
// -----------------------------------------------------------------------------------------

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

void* FindConfigTable(const Guid& guid) {
    for (uint64_t i = 0; i < gSt->numberOfTableEntries; ++i) {
        if (GuidEqual(gSt->configurationTable[i].vendorGuid, guid)) {
            return gSt->configurationTable[i].vendorTable;
        }
    }
    return nullptr;
}

// A copy of the HOB list with the driver's HOBs before its end HOB.
void* HobListWithScenario(void* original) {
    uint64_t length = 0;
    auto* p = static_cast<uint8_t*>(original);
    while (p != nullptr) {
        const uint16_t type = static_cast<uint16_t>(p[length] | p[length + 1] << 8);
        const uint16_t hobLength = static_cast<uint16_t>(p[length + 2] | p[length + 3] << 8);
        if (type == 0xFFFF || hobLength == 0) break;
        length += hobLength;
    }
    const uint64_t extra = 1024 + sizeof scenario::kResetData + sizeof scenario::kHeapRecord;
    void* copy = nullptr;
    if (IsError(gBs->allocatePool(kBootServicesData, length + extra, &copy))) return nullptr;
    auto* out = static_cast<uint8_t*>(copy);
    for (uint64_t i = 0; i < length; ++i)
        out[i] = p[i];
    uint8_t* at = out + length;
    at = AppendGuidHob(at, kKivResetDataHobGuid, scenario::kResetData, sizeof scenario::kResetData);
    at = AppendGuidHob(at, kKivMmioBaseHobGuid,
                       reinterpret_cast<const uint8_t*>(scenario::kMmioBase), 64);
    at = AppendGuidHob(at, kHeapHandOverHobGuid, scenario::kHeapRecord,
                       sizeof scenario::kHeapRecord);
    for (int i = 0; i < 8; ++i)
        at[i] = 0;
    at[0] = 0xFF;
    at[1] = 0xFF;
    at[2] = 8;
    return copy;
}

// --- loading the driver -------------------------------------------------------------------------

Status LoadDriver(Handle self, Handle* driver) {
    LoadedImage* loaded = nullptr;
    Status s = gBs->handleProtocol(self, &kLoadedImageGuid, reinterpret_cast<void**>(&loaded));
    if (IsError(s)) return s;
    SimpleFileSystem* fs = nullptr;
    s = gBs->handleProtocol(loaded->deviceHandle, &kSimpleFileSystemGuid,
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

}  // namespace

extern "C" EFIAPI Status PlatformMain(Handle self, SystemTable* st) {
    gSt = st;
    gBs = st->bootServices;
    Print("KIV-PLATFORM start\n");

    Status s = st->runtimeServices->setVariable(u"Setup", &kSetupVariableGuid, 7,
                                                sizeof scenario::kSetup, scenario::kSetup);
    Print("KIV-PLATFORM setup variable %lx\n", s);

    // Stand in for the firmware's PCD protocol while the driver starts.
    void* original = nullptr;
    Handle pcdHandle = nullptr;
    if (!IsError(gBs->locateProtocol(&kPcdProtocolGuid, nullptr, &original))) {
        uint64_t count = 0;
        Handle* handles = nullptr;
        if (!IsError(gBs->locateHandleBuffer(kByProtocol, &kPcdProtocolGuid, nullptr, &count,
                                             &handles)) &&
            count > 0) {
            pcdHandle = handles[0];
            s = gBs->uninstallProtocolInterface(pcdHandle, &kPcdProtocolGuid, original);
            Print("KIV-PLATFORM firmware PCD protocol uninstalled %lx\n", s);
            if (IsError(s)) pcdHandle = nullptr;
        }
    }
    TokensLoad();
    gPcd = MakePcd();
    Handle ours = nullptr;
    gBs->installProtocolInterface(&ours, &kPcdProtocolGuid, kNativeInterface, &gPcd);
    Handle services = nullptr;
    gBs->installProtocolInterface(&services, &kDebugPrintProtocolGuid, kNativeInterface,
                                  &gDebugPrint);
    gBs->installProtocolInterface(&services, &kPlatformHookProtocolGuid, kNativeInterface, &gHook);

    void* hobs = FindConfigTable(kHobListGuid);
    void* withScenario = HobListWithScenario(hobs);
    s = gBs->installConfigurationTable(&kHobListGuid, withScenario);
    Print("KIV-PLATFORM HOB list with the scenario %lx\n", s);

    Handle driver = nullptr;
    s = LoadDriver(self, &driver);
    Print("KIV-PLATFORM LoadImage %lx\n", s);
    if (!IsError(s)) {
        s = gBs->startImage(driver, nullptr, nullptr);
        Print("KIV-STATUS %lx\n", s);
    }

    gBs->installConfigurationTable(&kHobListGuid, hobs);
    gBs->uninstallProtocolInterface(ours, &kPcdProtocolGuid, &gPcd);
    if (pcdHandle != nullptr) {
        gBs->installProtocolInterface(&pcdHandle, &kPcdProtocolGuid, kNativeInterface, original);
    }

    // The platform's later events: a PCI I/O installation, then ReadyToBoot.
    static uint64_t pciIo = 0;
    Handle device = nullptr;
    gBs->installProtocolInterface(&device, &kPciIoProtocolGuid, kNativeInterface, &pciIo);
    Event ready = nullptr;
    if (!IsError(gBs->createEventEx(kEvtNotifySignal, kTplCallback, Nothing, nullptr,
                                    &kReadyToBootEventGroupGuid, &ready))) {
        gBs->signalEvent(ready);
        gBs->closeEvent(ready);
    }

    KivInitProtocol* init = nullptr;
    if (!IsError(
            gBs->locateProtocol(&kKivInitProtocolGuid, nullptr, reinterpret_cast<void**>(&init)))) {
        Print("KIV-INIT revision %lx\n", init->revision);
        const auto* bytes = reinterpret_cast<const uint8_t*>(init->dataBlock);
        for (uint32_t at = 0; at < kKivDataBlockSize; at += 32) {
            char line[100];
            uint32_t n = 0;
            for (uint32_t i = at; i < at + 32 && i < kKivDataBlockSize; ++i) {
                const char* hex = "0123456789ABCDEF";
                line[n++] = hex[bytes[i] >> 4];
                line[n++] = hex[bytes[i] & 15];
            }
            line[n] = 0;
            Print("KIV-BLOCK %04x %a\n", at, line);
        }
    }
    void* envDone = nullptr;
    s = gBs->locateProtocol(&kKivEnvDoneProtocolGuid, nullptr, &envDone);
    Print("KIV-ENVDONE %lx\n", s);
    KivMmioBaseProtocol* mmio = nullptr;
    if (!IsError(gBs->locateProtocol(&kKivMmioBaseProtocolGuid, nullptr,
                                     reinterpret_cast<void**>(&mmio)))) {
        Print("KIV-MMIO revision %lx\n", mmio->revision);
        const uint8_t blocks[] = {0, 3, 8};
        for (uint8_t block : blocks) {
            uint64_t base = 1;
            s = mmio->getMmioBase(mmio, block, &base);
            Print("KIV-MMIO block %d status %lx base %lx\n", block, s, base);
        }
    }
    Print("KIV-OVMF-DONE\n");
    return kSuccess;
}
