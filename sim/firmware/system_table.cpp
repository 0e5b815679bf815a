// The system table and its boot-services and runtime-services tables: each
// slot an ms_abi entry point that serves the current firmware, and the few
// services small enough to answer here. Slots the platform does not offer
// answer EFI_UNSUPPORTED and are recorded.
#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "firmware/firmware_internal.h"

namespace sim {
namespace {

// Lets a string literal be a template argument, so that each service name makes its own function
// with the name built in. The member must stay public, because the language allows only such class
// types as template parameters.
template <size_t N>
struct FixedString {
    // N counts the terminating zero, so "Exit" copies five characters and text can be read as a C
    // string.
    constexpr FixedString(const char (&s)[N]) { std::copy_n(s, N, text); }
    char text[N];
};

// Boot-service slots the platform does not offer to this driver: the call
// is recorded and answered with EFI_UNSUPPORTED.
template <FixedString Name, typename... Args>
EFIAPI efi::Status NotProvided(Args...) {
    // The arguments are not looked at; their types exist only to give the function the signature
    // of its slot.
    Firmware::Current().Record(Name.text, "not provided", efi::kUnsupported);
    return efi::kUnsupported;
}
// A function with an ellipsis has a different type from one with fixed parameters, so variadic
// slots need this second template. The arguments after the first are left unread.
template <FixedString Name, typename First>
EFIAPI efi::Status NotProvidedVariadic(First, ...) {
    Firmware::Current().Record(Name.text, "not provided", efi::kUnsupported);
    return efi::kUnsupported;
}

// --- ms_abi entry points ------------------------------------------------------

EFIAPI efi::Tpl BsRaiseTpl(efi::Tpl tpl) {
    // A table function receives no object pointer, so this and the other entry points find their
    // target through Firmware::Current(). The firmware that owns the tables must therefore be the
    // current one while the driver runs.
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
    // CreateEvent is CreateEventEx without an event group, so both slots share one implementation
    // and differ here only in the null group.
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
    // Install takes the GUID by reference, so a null protocol has to be turned away before it is
    // dereferenced. This path does not reach Install and so makes its own record.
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
// The usual reflected CRC-32, worked out bit by bit: it starts from all ones and ends with the
// complement, so the nine characters 123456789 give 0xCBF43926. The result is stored only after
// the last byte is read, so crc may point into the data itself, as it does for a table header
// whose CRC field was zeroed first. This service leaves no record.
EFIAPI efi::Status BsCalculateCrc32(void* data, uint64_t size, uint32_t* crc) {
    if (data == nullptr || crc == nullptr || size == 0) return efi::kInvalidParameter;
    uint32_t c = 0xFFFFFFFF;
    const auto* p = static_cast<const uint8_t*>(data);
    for (uint64_t i = 0; i < size; ++i) {
        c ^= p[i];
        // Each round shifts out one bit. If that bit was 1, 0u - 1 is all ones and lets the
        // polynomial through; if it was 0, the mask is zero and only the shift remains. So c = 1
        // becomes 0xEDB88320 and c = 2 becomes 1.
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    *crc = ~c;
    return efi::kSuccess;
}
EFIAPI void BsCopyMem(void* destination, const void* source, uint64_t length) {
    // Recorded before the copy, so the call is already in the log if the copy faults. The service
    // returns nothing, hence has_status is false and the 0 is only a filler.
    Firmware::Current().Record(
        "CopyMem", fmt::format("dst={} src={} len={}", Ptr(destination), Ptr(source), length), 0,
        false);
    // The UEFI service allows overlapping buffers, which memcpy does not.
    std::memmove(destination, source, length);
}
EFIAPI void BsSetMem(void* buffer, uint64_t size, uint8_t value) {
    Firmware::Current().Record(
        "SetMem", fmt::format("buf={} len={} value={:#04x}", Ptr(buffer), size, value), 0, false);
    // The service takes the size before the value, memset the value before the size.
    std::memset(buffer, value, size);
}
EFIAPI efi::Status BsCreateEventEx(uint32_t type, efi::Tpl tpl, efi::EventNotify notify,
                                   const void* context, const efi::Guid* group, efi::Event* event) {
    return Firmware::Current().CreateEventEx(type, tpl, notify, context, group, event);
}
EFIAPI efi::Status BsStall(uint64_t microseconds) {
    Firmware& fw = Firmware::Current();
    // The clock counts nanoseconds, so a stall of 50 us advances it by 50000. It moves before the
    // record is made, so a trace entry for the call carries the time at the end of the stall.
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
    // Goes to the free function and not to Firmware::SetVariable, because the checks on the
    // caller's pointers and the record are made there.
    return SetVariableService(Firmware::Current(), name, guid, attributes, size, data);
}

// Does not return to the driver. Of the arguments only the reset type is used, in the record and
// in the outcome.
EFIAPI void RtResetSystem(efi::ResetType type, efi::Status, uint64_t, void*) {
    Firmware::Current().Record("ResetSystem", fmt::format("type={}", uint32_t{type}), 0, false);
    // Stop throws, so the record has to be made before this call.
    Firmware::Current().machine().Stop(
        Outcome{OutcomeKind::Reset, 0, 0, 0, type, "ResetSystem runtime service"});
}

}  // namespace

// Fills the tables in place and links them by address. The boot and runtime tables must therefore
// outlive the system table and must not be moved afterwards.
void InitServiceTables(uint32_t revision, efi::SystemTable& st, efi::BootServices& bs,
                       efi::RuntimeServices& rt) {
    // The header holds the signature, revision and size in bytes, then the CRC and a reserved
    // word. No CRC is worked out here, so that field stays zero.
    bs.hdr = {efi::kBootServicesSignature, revision, sizeof(efi::BootServices), 0, 0};
    bs.raiseTpl = BsRaiseTpl;
    bs.restoreTpl = BsRestoreTpl;
    // The types after the name repeat the parameter list of the slot. The assignment compiles only
    // when they match the slot's function pointer, so a change to a slot's type in the table must
    // be made here as well.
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

    st.hdr = {efi::kSystemTableSignature, revision, sizeof(efi::SystemTable), 0, 0};
    // Static because the table keeps only the pointer, which must still be good after this
    // function returns.
    static char16_t kVendor[] = u"Kiv simulated platform";
    st.firmwareVendor = kVendor;
    st.firmwareRevision = 0x00010000;
    st.runtimeServices = &rt;
    st.bootServices = &bs;
    // The table list starts empty, and AddConfigurationTable fills in both fields later. Running
    // this function again after that would hide the added tables, although config_tables_ still
    // holds them.
    st.numberOfTableEntries = 0;
    st.configurationTable = nullptr;
}

// Configuration-table entries (the HOB list is one) are published through
// the system table.

void Firmware::AddConfigurationTable(const efi::Guid& guid, void* table) {
    // Entries are appended without a search for the GUID, so adding the same GUID twice gives two
    // entries. Only the table's address is kept, so the table must live as long as the driver may
    // read it.
    config_tables_.push_back({guid, table});
    // The push may have moved the vector's storage, so the address is renewed along with the count
    // on each addition. A pointer read from configurationTable earlier may be stale after this.
    system_table_.numberOfTableEntries = config_tables_.size();
    system_table_.configurationTable = config_tables_.data();
}

}  // namespace sim
