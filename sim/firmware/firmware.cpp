#include "firmware/firmware.h"

#include <fmt/format.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "uefi/guids.h"

namespace kiv::efi {
bool operator<(const Guid& a, const Guid& b) {
    return std::memcmp(&a, &b, 16) < 0;
}
}  // namespace kiv::efi

namespace sim {
namespace {

Firmware* gFirmware = nullptr;

template <size_t N>
struct FixedString {
    constexpr FixedString(const char (&s)[N]) { std::copy_n(s, N, text); }
    char text[N];
};

// Boot-service slots the platform does not offer to this driver: the call
// is recorded and answered with EFI_UNSUPPORTED.
template <FixedString Name, typename... Args>
EFIAPI efi::Status NotProvided(Args...) {
    Firmware::Current().Record(Name.text, "not provided", efi::kUnsupported);
    return efi::kUnsupported;
}
template <FixedString Name, typename First>
EFIAPI efi::Status NotProvidedVariadic(First, ...) {
    Firmware::Current().Record(Name.text, "not provided", efi::kUnsupported);
    return efi::kUnsupported;
}

std::string Ptr(const void* p) {
    return fmt::format("{:#x}", reinterpret_cast<uintptr_t>(p));
}

std::string Utf16ToUtf8(const efi::Char16* s) {
    std::string out;
    for (; s != nullptr && *s != 0; ++s)
        out += *s < 0x80 ? static_cast<char>(*s) : '?';
    return out;
}

// --- ms_abi entry points ------------------------------------------------------

EFIAPI efi::Tpl BsRaiseTpl(efi::Tpl tpl) {
    return Firmware::Current().RaiseTpl(tpl);
}
EFIAPI void BsRestoreTpl(efi::Tpl tpl) {
    Firmware::Current().RestoreTpl(tpl);
}
EFIAPI efi::Status BsAllocatePool(efi::MemoryType type, uint64_t size, void** buffer) {
    return Firmware::Current().AllocatePool(type, size, buffer);
}
EFIAPI efi::Status BsFreePool(void* buffer) {
    return Firmware::Current().FreePool(buffer);
}
EFIAPI efi::Status BsCreateEvent(uint32_t type, efi::Tpl tpl, efi::EventNotify notify,
                                 void* context, efi::Event* event) {
    return Firmware::Current().CreateEventEx(type, tpl, notify, context, nullptr, event);
}
EFIAPI efi::Status BsSignalEvent(efi::Event event) {
    return Firmware::Current().SignalEvent(event);
}
EFIAPI efi::Status BsCloseEvent(efi::Event event) {
    return Firmware::Current().CloseEvent(event);
}
EFIAPI efi::Status BsInstallProtocolInterface(efi::Handle* handle, const efi::Guid* protocol,
                                              efi::InterfaceType type, void* interface) {
    Firmware& fw = Firmware::Current();
    if (handle == nullptr || protocol == nullptr || type != efi::kNativeInterface) {
        fw.Record("InstallProtocolInterface", "invalid arguments", efi::kInvalidParameter);
        return efi::kInvalidParameter;
    }
    return fw.Install(handle, *protocol, interface);
}
EFIAPI efi::Status BsUninstallProtocolInterface(efi::Handle handle, const efi::Guid* protocol,
                                                void* interface) {
    return Firmware::Current().Uninstall(handle, *protocol, interface);
}
EFIAPI efi::Status BsHandleProtocol(efi::Handle handle, const efi::Guid* protocol,
                                    void** interface) {
    return Firmware::Current().HandleProtocol(handle, protocol, interface);
}
EFIAPI efi::Status BsRegisterProtocolNotify(const efi::Guid* protocol, efi::Event event,
                                            void** registration) {
    return Firmware::Current().RegisterProtocolNotify(protocol, event, registration);
}
EFIAPI efi::Status BsLocateProtocol(const efi::Guid* protocol, void* registration,
                                    void** interface) {
    return Firmware::Current().LocateProtocol(protocol, registration, interface);
}
EFIAPI efi::Status BsCalculateCrc32(void* data, uint64_t size, uint32_t* crc) {
    if (data == nullptr || crc == nullptr || size == 0) return efi::kInvalidParameter;
    uint32_t c = 0xFFFFFFFF;
    const auto* p = static_cast<const uint8_t*>(data);
    for (uint64_t i = 0; i < size; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    *crc = ~c;
    return efi::kSuccess;
}
EFIAPI void BsCopyMem(void* destination, const void* source, uint64_t length) {
    Firmware::Current().Record(
        "CopyMem", fmt::format("dst={} src={} len={}", Ptr(destination), Ptr(source), length), 0,
        false);
    std::memmove(destination, source, length);
}
EFIAPI void BsSetMem(void* buffer, uint64_t size, uint8_t value) {
    Firmware::Current().Record(
        "SetMem", fmt::format("buf={} len={} value={:#04x}", Ptr(buffer), size, value), 0, false);
    std::memset(buffer, value, size);
}
EFIAPI efi::Status BsCreateEventEx(uint32_t type, efi::Tpl tpl, efi::EventNotify notify,
                                   const void* context, const efi::Guid* group, efi::Event* event) {
    return Firmware::Current().CreateEventEx(type, tpl, notify, context, group, event);
}
EFIAPI efi::Status BsStall(uint64_t microseconds) {
    Firmware& fw = Firmware::Current();
    fw.machine().Advance(microseconds * 1000);
    fw.Record("Stall", fmt::format("{} us", microseconds), efi::kSuccess);
    return efi::kSuccess;
}

EFIAPI efi::Status RtGetVariable(const efi::Char16* name, const efi::Guid* guid,
                                 uint32_t* attributes, uint64_t* size, void* data) {
    return Firmware::Current().GetVariable(name, guid, attributes, size, data);
}
EFIAPI efi::Status RtSetVariable(const efi::Char16* name, const efi::Guid* guid,
                                 uint32_t attributes, uint64_t size, const void* data) {
    Firmware& fw = Firmware::Current();
    if (name == nullptr || guid == nullptr || (size != 0 && data == nullptr)) {
        fw.Record("SetVariable", "invalid arguments", efi::kInvalidParameter);
        return efi::kInvalidParameter;
    }
    std::u16string n(name);
    const auto* bytes = static_cast<const uint8_t*>(data);
    fw.SetVariable(n, *guid, attributes, std::vector<uint8_t>(bytes, bytes + size));
    fw.Record("SetVariable",
              fmt::format("name=\"{}\" guid={} size={}", Utf16ToUtf8(name), GuidName(*guid), size),
              efi::kSuccess);
    return efi::kSuccess;
}

EFIAPI void RtResetSystem(efi::ResetType type, efi::Status, uint64_t, void*) {
    Firmware::Current().Record("ResetSystem", fmt::format("type={}", uint32_t{type}), 0, false);
    Firmware::Current().machine().Stop(
        Outcome{OutcomeKind::Reset, 0, 0, 0, type, "ResetSystem runtime service"});
}

}  // namespace

// --- GUIDs ------------------------------------------------------------------------

std::string GuidText(const efi::Guid& g) {
    return fmt::format("{:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}",
                       g.data1, g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3],
                       g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
}

efi::Guid ParseGuid(const std::string& text) {
    efi::Guid g{};
    unsigned d[11];
    if (text.size() != 36 ||
        std::sscanf(text.c_str(), "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &d[0], &d[1], &d[2],
                    &d[3], &d[4], &d[5], &d[6], &d[7], &d[8], &d[9], &d[10]) != 11) {
        throw std::invalid_argument("not a GUID: \"" + text + "\"");
    }
    g.data1 = d[0];
    g.data2 = static_cast<uint16_t>(d[1]);
    g.data3 = static_cast<uint16_t>(d[2]);
    for (int i = 0; i < 8; ++i)
        g.data4[i] = static_cast<uint8_t>(d[3 + i]);
    return g;
}

std::string GuidName(const efi::Guid& g) {
    struct Known {
        const efi::Guid* guid;
        const char* name;
    };
    static const Known kKnown[] = {
        {&efi::kKivInitProtocolGuid, "KivInitProtocol"},
        {&efi::kKivEnvDoneProtocolGuid, "KivEnvDoneProtocol"},
        {&efi::kKivMmioBaseProtocolGuid, "KivMmioBaseProtocol"},
        {&efi::kPciIoProtocolGuid, "EFI_PCI_IO_PROTOCOL"},
        {&efi::kReadyToBootEventGroupGuid, "ReadyToBoot"},
        {&efi::kS3SaveStateProtocolGuid, "EFI_S3_SAVE_STATE_PROTOCOL"},
        {&efi::kPcdProtocolGuid, "PcdProtocol"},
        {&efi::kSetupVariableGuid, "SetupVariableGuid"},
        {&efi::kPlatformHookProtocolGuid, "PlatformHookProtocol"},
        {&efi::kDebugPrintProtocolGuid, "DebugPrintProtocol"},
        {&efi::kKivResetDataHobGuid, "KivResetDataHob"},
        {&efi::kKivMmioBaseHobGuid, "KivMmioBaseHob"},
        {&efi::kHeapHandOverHobGuid, "HeapHob"},
        {&efi::kHeapListProtocolGuid, "HeapListProtocol"},
        {&efi::kHobListGuid, "HobList"},
    };
    for (const Known& k : kKnown) {
        if (efi::GuidEqual(*k.guid, g)) return k.name;
    }
    return GuidText(g);
}

// --- Firmware -------------------------------------------------------------------------

Firmware::Firmware(Machine& machine, uint32_t revision) : machine_(machine), previous_(gFirmware) {
    // The arena lies at the first free one of a fixed series of addresses
    // below 4 GiB, so that the same board gives the same addresses on every
    // run; anywhere below 2 GiB otherwise.
    void* arena = MAP_FAILED;
    for (uint64_t k = 0; k < 64 && arena == MAP_FAILED; ++k) {
        void* want = reinterpret_cast<void*>(0x41000000 + k * kArenaSize);
        arena = mmap(want, kArenaSize, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (arena != MAP_FAILED && arena != want) {
            munmap(arena, kArenaSize);
            arena = MAP_FAILED;
        }
    }
    if (arena == MAP_FAILED) {
        arena = mmap(nullptr, kArenaSize, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    }
    if (arena == MAP_FAILED) throw std::runtime_error("cannot map the pool arena below 4 GiB");
    arena_ = static_cast<uint8_t*>(arena);
    machine_.MapHostRam(reinterpret_cast<uintptr_t>(arena_), kArenaSize, "pool", arena_);

    auto& bs = boot_services_;
    bs.hdr = {efi::kBootServicesSignature, revision, sizeof(efi::BootServices), 0, 0};
    bs.raiseTpl = BsRaiseTpl;
    bs.restoreTpl = BsRestoreTpl;
    bs.allocatePages = NotProvided<"AllocatePages", efi::AllocateType, efi::MemoryType, uint64_t,
                                   efi::PhysicalAddress*>;
    bs.freePages = NotProvided<"FreePages", efi::PhysicalAddress, uint64_t>;
    bs.getMemoryMap = NotProvided<"GetMemoryMap", uint64_t*, efi::MemoryDescriptor*, uint64_t*,
                                  uint64_t*, uint32_t*>;
    bs.allocatePool = BsAllocatePool;
    bs.freePool = BsFreePool;
    bs.createEvent = BsCreateEvent;
    bs.setTimer = NotProvided<"SetTimer", efi::Event, efi::TimerDelay, uint64_t>;
    bs.waitForEvent = NotProvided<"WaitForEvent", uint64_t, efi::Event*, uint64_t*>;
    bs.signalEvent = BsSignalEvent;
    bs.closeEvent = BsCloseEvent;
    bs.checkEvent = NotProvided<"CheckEvent", efi::Event>;
    bs.installProtocolInterface = BsInstallProtocolInterface;
    bs.reinstallProtocolInterface =
        NotProvided<"ReinstallProtocolInterface", efi::Handle, const efi::Guid*, void*, void*>;
    bs.uninstallProtocolInterface = BsUninstallProtocolInterface;
    bs.handleProtocol = BsHandleProtocol;
    bs.registerProtocolNotify = BsRegisterProtocolNotify;
    bs.locateHandle = NotProvided<"LocateHandle", efi::LocateSearchType, const efi::Guid*, void*,
                                  uint64_t*, efi::Handle*>;
    bs.locateDevicePath =
        NotProvided<"LocateDevicePath", const efi::Guid*, efi::DevicePath**, efi::Handle*>;
    bs.installConfigurationTable =
        NotProvided<"InstallConfigurationTable", const efi::Guid*, void*>;
    bs.loadImage = NotProvided<"LoadImage", uint8_t, efi::Handle, efi::DevicePath*, void*, uint64_t,
                               efi::Handle*>;
    bs.startImage = NotProvided<"StartImage", efi::Handle, uint64_t*, efi::Char16**>;
    bs.exit = NotProvided<"Exit", efi::Handle, efi::Status, uint64_t, efi::Char16*>;
    bs.unloadImage = NotProvided<"UnloadImage", efi::Handle>;
    bs.exitBootServices = NotProvided<"ExitBootServices", efi::Handle, uint64_t>;
    bs.getNextMonotonicCount = NotProvided<"GetNextMonotonicCount", uint64_t*>;
    bs.stall = BsStall;
    bs.setWatchdogTimer =
        NotProvided<"SetWatchdogTimer", uint64_t, uint64_t, uint64_t, efi::Char16*>;
    bs.connectController =
        NotProvided<"ConnectController", efi::Handle, efi::Handle*, efi::DevicePath*, uint8_t>;
    bs.disconnectController =
        NotProvided<"DisconnectController", efi::Handle, efi::Handle, efi::Handle>;
    bs.openProtocol = NotProvided<"OpenProtocol", efi::Handle, const efi::Guid*, void**,
                                  efi::Handle, efi::Handle, uint32_t>;
    bs.closeProtocol =
        NotProvided<"CloseProtocol", efi::Handle, const efi::Guid*, efi::Handle, efi::Handle>;
    bs.openProtocolInformation =
        NotProvided<"OpenProtocolInformation", efi::Handle, const efi::Guid*,
                    efi::OpenProtocolInformationEntry**, uint64_t*>;
    bs.protocolsPerHandle = NotProvided<"ProtocolsPerHandle", efi::Handle, efi::Guid***, uint64_t*>;
    bs.locateHandleBuffer = NotProvided<"LocateHandleBuffer", efi::LocateSearchType,
                                        const efi::Guid*, void*, uint64_t*, efi::Handle**>;
    bs.locateProtocol = BsLocateProtocol;
    bs.installMultipleProtocolInterfaces =
        NotProvidedVariadic<"InstallMultipleProtocolInterfaces", efi::Handle*>;
    bs.uninstallMultipleProtocolInterfaces =
        NotProvidedVariadic<"UninstallMultipleProtocolInterfaces", efi::Handle>;
    bs.calculateCrc32 = BsCalculateCrc32;
    bs.copyMem = BsCopyMem;
    bs.setMem = BsSetMem;
    bs.createEventEx = BsCreateEventEx;

    auto& rt = runtime_services_;
    rt.hdr = {efi::kRuntimeServicesSignature, revision, sizeof(efi::RuntimeServices), 0, 0};
    rt.getTime = NotProvided<"GetTime", efi::Time*, efi::TimeCapabilities*>;
    rt.setTime = NotProvided<"SetTime", efi::Time*>;
    rt.getWakeupTime = NotProvided<"GetWakeupTime", uint8_t*, uint8_t*, efi::Time*>;
    rt.setWakeupTime = NotProvided<"SetWakeupTime", uint8_t, efi::Time*>;
    rt.setVirtualAddressMap =
        NotProvided<"SetVirtualAddressMap", uint64_t, uint64_t, uint32_t, efi::MemoryDescriptor*>;
    rt.convertPointer = NotProvided<"ConvertPointer", uint64_t, void**>;
    rt.getVariable = RtGetVariable;
    rt.getNextVariableName =
        NotProvided<"GetNextVariableName", uint64_t*, efi::Char16*, efi::Guid*>;
    rt.setVariable = RtSetVariable;
    rt.getNextHighMonotonicCount = NotProvided<"GetNextHighMonotonicCount", uint32_t*>;
    rt.resetSystem = RtResetSystem;
    rt.updateCapsule =
        NotProvided<"UpdateCapsule", efi::CapsuleHeader**, uint64_t, efi::PhysicalAddress>;
    rt.queryCapsuleCapabilities = NotProvided<"QueryCapsuleCapabilities", efi::CapsuleHeader**,
                                              uint64_t, uint64_t*, efi::ResetType*>;
    rt.queryVariableInfo =
        NotProvided<"QueryVariableInfo", uint32_t, uint64_t*, uint64_t*, uint64_t*>;

    auto& st = system_table_;
    st.hdr = {efi::kSystemTableSignature, revision, sizeof(efi::SystemTable), 0, 0};
    static char16_t kVendor[] = u"Kiv simulated platform";
    st.firmwareVendor = kVendor;
    st.firmwareRevision = 0x00010000;
    st.runtimeServices = &runtime_services_;
    st.bootServices = &boot_services_;
    st.numberOfTableEntries = 0;
    st.configurationTable = nullptr;

    gFirmware = this;
}

Firmware::~Firmware() {
    gFirmware = previous_;
    munmap(arena_, kArenaSize);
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

void Firmware::Record(std::string name, std::string arguments, uint64_t status, bool has_status) {
    machine_.RecordService(ServiceCall{std::move(name), std::move(arguments), status, has_status});
}

// --- pool ---------------------------------------------------------------------------------

efi::Status Firmware::AllocatePool(efi::MemoryType type, uint64_t size, void** buffer) {
    ++allocation_calls_;
    auto record = [&](efi::Status status, const void* at) {
        Record("AllocatePool", fmt::format("type={} size={} -> {}", uint32_t{type}, size, Ptr(at)),
               status);
        return status;
    };
    if (buffer == nullptr) return record(efi::kInvalidParameter, nullptr);
    if (allocation_calls_ == fail_allocation_at_) return record(efi::kOutOfResources, nullptr);
    const uint64_t rounded = (size + 15) & ~uint64_t{15};
    if (rounded + 16 > kArenaSize - arena_used_) return record(efi::kOutOfResources, nullptr);
    uint8_t* at = arena_ + arena_used_ + 16;  // a guard gap between allocations
    arena_used_ += rounded + 16;
    // Pool memory is not cleared by firmware: fill it so that a reader of
    // bytes it never wrote sees a recognisable pattern.
    std::memset(at, 0xAF, size);
    allocations_.push_back({reinterpret_cast<uintptr_t>(at), size, type, false});
    *buffer = at;
    return record(efi::kSuccess, at);
}

efi::Status Firmware::FreePool(void* buffer) {
    for (auto& a : allocations_) {
        if (a.address == reinterpret_cast<uintptr_t>(buffer) && !a.freed) {
            a.freed = true;
            Record("FreePool", Ptr(buffer), efi::kSuccess);
            return efi::kSuccess;
        }
    }
    Record("FreePool", Ptr(buffer), efi::kInvalidParameter);
    return efi::kInvalidParameter;
}

uint8_t* Firmware::ReserveMemory(uint64_t size) {
    const uint64_t rounded = (size + 15) & ~uint64_t{15};
    if (rounded + 16 > kArenaSize - arena_used_) throw std::runtime_error("pool arena exhausted");
    uint8_t* at = arena_ + arena_used_ + 16;
    arena_used_ += rounded + 16;
    std::memset(at, 0, size);
    return at;
}

const PoolAllocation* Firmware::AllocationAt(const void* address) const {
    for (const auto& a : allocations_) {
        if (a.address == reinterpret_cast<uintptr_t>(address)) return &a;
    }
    return nullptr;
}

// --- protocols ------------------------------------------------------------------------------

efi::Handle Firmware::NewHandle() {
    handles_.push_back(std::make_unique<uint64_t>(0x48414E44));  // "HAND"
    return handles_.back().get();
}

efi::Status Firmware::Install(efi::Handle* handle, const efi::Guid& protocol, void* interface) {
    const std::string args = fmt::format("handle={} protocol={} interface={}", Ptr(*handle),
                                         GuidName(protocol), Ptr(interface));
    if (auto it = fail_install_.find(protocol); it != fail_install_.end()) {
        Record("InstallProtocolInterface", args, it->second);
        return it->second;
    }
    if (*handle != nullptr) {
        for (const auto& i : installations_) {
            if (!i.removed && i.handle == *handle && i.protocol == protocol) {
                Record("InstallProtocolInterface", args, efi::kInvalidParameter);
                return efi::kInvalidParameter;
            }
        }
    } else {
        *handle = NewHandle();
    }
    installations_.push_back({*handle, protocol, interface, false});
    Record("InstallProtocolInterface", args, efi::kSuccess);
    // Events registered for this protocol are signalled by each later
    // installation. Notify functions may create events, so pick them first.
    std::vector<EventRecord*> watchers;
    for (auto& e : events_) {
        if (!e->closed && std::find(e->notify_protocols.begin(), e->notify_protocols.end(),
                                    protocol) != e->notify_protocols.end()) {
            watchers.push_back(e.get());
        }
    }
    for (EventRecord* e : watchers)
        SignalEvent(e);
    return efi::kSuccess;
}

efi::Status Firmware::Uninstall(efi::Handle handle, const efi::Guid& protocol, void* interface) {
    for (auto& i : installations_) {
        if (!i.removed && i.handle == handle && i.protocol == protocol &&
            i.interface == interface) {
            i.removed = true;
            Record("UninstallProtocolInterface", GuidName(protocol), efi::kSuccess);
            return efi::kSuccess;
        }
    }
    Record("UninstallProtocolInterface", GuidName(protocol), efi::kNotFound);
    return efi::kNotFound;
}

void* Firmware::Locate(const efi::Guid& protocol) const {
    for (const auto& i : installations_) {
        if (!i.removed && i.protocol == protocol) return i.interface;
    }
    return nullptr;
}

std::vector<Installation> Firmware::InstallationsOn(efi::Handle handle) const {
    std::vector<Installation> out;
    for (const auto& i : installations_) {
        if (!i.removed && i.handle == handle) out.push_back(i);
    }
    return out;
}

efi::Status Firmware::LocateProtocol(const efi::Guid* protocol, void*, void** interface) {
    if (protocol == nullptr || interface == nullptr) {
        Record("LocateProtocol", "invalid arguments", efi::kInvalidParameter);
        return efi::kInvalidParameter;
    }
    for (const auto& i : installations_) {
        if (!i.removed && i.protocol == *protocol) {
            *interface = i.interface;
            Record("LocateProtocol", fmt::format("{} -> {}", GuidName(*protocol), Ptr(i.interface)),
                   efi::kSuccess);
            return efi::kSuccess;
        }
    }
    *interface = nullptr;
    Record("LocateProtocol", GuidName(*protocol), efi::kNotFound);
    return efi::kNotFound;
}

efi::Status Firmware::HandleProtocol(efi::Handle handle, const efi::Guid* protocol,
                                     void** interface) {
    for (const auto& i : installations_) {
        if (!i.removed && i.handle == handle && i.protocol == *protocol) {
            *interface = i.interface;
            Record("HandleProtocol", GuidName(*protocol), efi::kSuccess);
            return efi::kSuccess;
        }
    }
    Record("HandleProtocol", GuidName(*protocol), efi::kUnsupported);
    return efi::kUnsupported;
}

// --- events ---------------------------------------------------------------------------------

EventRecord* Firmware::FindEvent(efi::Event event) {
    for (auto& e : events_) {
        if (e.get() == event) return e.get();
    }
    return nullptr;
}

efi::Status Firmware::CreateEventEx(uint32_t type, efi::Tpl tpl, efi::EventNotify notify,
                                    const void* context, const efi::Guid* group,
                                    efi::Event* event) {
    const std::string args = fmt::format("type={:#x} tpl={} notify={} context={} group={}", type,
                                         tpl, Ptr(reinterpret_cast<const void*>(notify)),
                                         Ptr(context), group ? GuidName(*group) : "none");
    const bool notifies = (type & (efi::kEvtNotifySignal | efi::kEvtNotifyWait)) != 0;
    if (event == nullptr || (notifies && (notify == nullptr || tpl <= efi::kTplApplication ||
                                          tpl >= efi::kTplHighLevel))) {
        Record("CreateEventEx", args, efi::kInvalidParameter);
        return efi::kInvalidParameter;
    }
    auto record = std::make_unique<EventRecord>();
    record->type = type;
    record->notify_tpl = tpl;
    record->notify = notify;
    record->context = const_cast<void*>(context);
    if (group != nullptr) record->group = *group;
    record->created_at_ns = machine_.NowNs();
    *event = record.get();
    events_.push_back(std::move(record));
    Record("CreateEventEx", args + fmt::format(" -> {}", Ptr(*event)), efi::kSuccess);
    return efi::kSuccess;
}

efi::Status Firmware::RegisterProtocolNotify(const efi::Guid* protocol, efi::Event event,
                                             void** registration) {
    EventRecord* e = FindEvent(event);
    if (protocol == nullptr || registration == nullptr || e == nullptr || e->closed) {
        Record("RegisterProtocolNotify", "invalid arguments", efi::kInvalidParameter);
        return efi::kInvalidParameter;
    }
    e->notify_protocols.push_back(*protocol);
    *registration = e;
    Record("RegisterProtocolNotify", fmt::format("{} event={}", GuidName(*protocol), Ptr(event)),
           efi::kSuccess);
    return efi::kSuccess;
}

efi::Status Firmware::SignalEvent(efi::Event event) {
    EventRecord* e = FindEvent(event);
    if (e == nullptr || e->closed) return efi::kInvalidParameter;
    if (e->group) {
        SignalGroup(*e->group);
    } else if ((e->type & efi::kEvtNotifySignal) != 0) {
        e->pending = true;
        Dispatch();
    }
    return efi::kSuccess;
}

void Firmware::SignalGroup(const efi::Guid& group) {
    for (auto& e : events_) {
        if (!e->closed && e->group && *e->group == group && (e->type & efi::kEvtNotifySignal)) {
            e->pending = true;
        }
    }
    Dispatch();
}

efi::Status Firmware::CloseEvent(efi::Event event) {
    EventRecord* e = FindEvent(event);
    if (e == nullptr || e->closed) {
        Record("CloseEvent", Ptr(event), efi::kInvalidParameter);
        return efi::kInvalidParameter;
    }
    e->closed = true;
    e->pending = false;
    Record("CloseEvent", Ptr(event), efi::kSuccess);
    return efi::kSuccess;
}

void Firmware::Fire(EventRecord& e) {
    e.pending = false;
    ++e.fired;
    const efi::Tpl saved = tpl_;
    tpl_ = e.notify_tpl;
    e.notify(&e, e.context);
    tpl_ = saved;
}

// Runs pending notify functions whose TPL is above the current one, highest
// TPL first, in creation order within a TPL.
void Firmware::Dispatch() {
    for (;;) {
        EventRecord* next = nullptr;
        for (auto& e : events_) {
            if (e->pending && !e->closed && e->notify_tpl > tpl_ &&
                (next == nullptr || e->notify_tpl > next->notify_tpl)) {
                next = e.get();
            }
        }
        if (next == nullptr) return;
        Fire(*next);
    }
}

efi::Tpl Firmware::RaiseTpl(efi::Tpl tpl) {
    const efi::Tpl old = tpl_;
    tpl_ = std::max(tpl_, tpl);
    return old;
}

void Firmware::RestoreTpl(efi::Tpl tpl) {
    tpl_ = tpl;
    Dispatch();
}

// --- configuration table and variables ----------------------------------------------------------

void Firmware::AddConfigurationTable(const efi::Guid& guid, void* table) {
    config_tables_.push_back({guid, table});
    system_table_.numberOfTableEntries = config_tables_.size();
    system_table_.configurationTable = config_tables_.data();
}

void Firmware::SetVariable(const std::u16string& name, const efi::Guid& guid, uint32_t attributes,
                           std::vector<uint8_t> data) {
    variables_[{name, guid}] = Variable{attributes, std::move(data)};
}

efi::Status Firmware::GetVariable(const efi::Char16* name, const efi::Guid* guid,
                                  uint32_t* attributes, uint64_t* size, void* data) {
    if (name == nullptr || guid == nullptr || size == nullptr) {
        Record("GetVariable", "invalid arguments", efi::kInvalidParameter);
        return efi::kInvalidParameter;
    }
    std::string args =
        fmt::format("name=\"{}\" guid={} size={}", Utf16ToUtf8(name), GuidName(*guid), *size);
    auto it = variables_.find({std::u16string(name), *guid});
    if (it == variables_.end()) {
        Record("GetVariable", args, efi::kNotFound);
        return efi::kNotFound;
    }
    const Variable& v = it->second;
    if (*size < v.data.size()) {
        *size = v.data.size();
        Record("GetVariable", args + fmt::format(" -> needs {}", v.data.size()),
               efi::kBufferTooSmall);
        return efi::kBufferTooSmall;
    }
    if (data == nullptr && !v.data.empty()) {
        Record("GetVariable", args, efi::kInvalidParameter);
        return efi::kInvalidParameter;
    }
    if (!v.data.empty()) std::memcpy(data, v.data.data(), v.data.size());
    *size = v.data.size();
    if (attributes != nullptr) *attributes = v.attributes;
    Record("GetVariable", args + fmt::format(" -> {}", v.data.size()), efi::kSuccess);
    return efi::kSuccess;
}

}  // namespace sim
