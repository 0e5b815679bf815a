// The UEFI system table, boot services and runtime services with every slot
// in the order of UEFI 2.10, 4.3 to 4.5, and the configuration table.
#pragma once

#include "uefi/base.h"

namespace kiv::efi {

// The tables hold only pointers to these types, so declarations without a body are enough here;
// code that reads a field of one needs its full definition.
struct MemoryDescriptor;
struct DevicePath;
struct Time;
struct TimeCapabilities;
struct CapsuleHeader;
struct OpenProtocolInformationEntry;

// Callers reach each service by its byte offset in a table the firmware fills, so the order of the
// slots is a binary contract. A 24-byte header and 44 slots of 8 bytes give 24 + 44 * 8 = 376. A
// slot moved, dropped or added in the middle would send calls to the wrong service. EFIAPI on each
// pointer fixes the firmware's calling convention, whatever the compiler's default is.
struct BootServices {
    TableHeader hdr;
    // Task priority services.
    Tpl(EFIAPI* raiseTpl)(Tpl newTpl);
    // Takes the level raiseTpl returned, so nested raises are undone in reverse order.
    void(EFIAPI* restoreTpl)(Tpl oldTpl);
    // Memory services.
    Status(EFIAPI* allocatePages)(AllocateType type, MemoryType memoryType, uint64_t pages,
                                  PhysicalAddress* memory);
    // The caller has to keep the page count, as the address alone does not carry it. A page is 4
    // KiB: 3 pages are 12288 bytes.
    Status(EFIAPI* freePages)(PhysicalAddress memory, uint64_t pages);
    // memoryMapSize goes in as the size of the buffer and comes back as the size used or needed,
    // so a buffer that is too small calls for a larger one and another try. Step through the
    // entries by descriptorSize, not by sizeof, since firmware may use longer descriptors. mapKey
    // stands for this state of the map and is what exitBootServices wants.
    Status(EFIAPI* getMemoryMap)(uint64_t* memoryMapSize, MemoryDescriptor* memoryMap,
                                 uint64_t* mapKey, uint64_t* descriptorSize,
                                 uint32_t* descriptorVersion);
    Status(EFIAPI* allocatePool)(MemoryType poolType, uint64_t size, void** buffer);
    Status(EFIAPI* freePool)(void* buffer);
    // Event and timer services.
    Status(EFIAPI* createEvent)(uint32_t type, Tpl notifyTpl, EventNotify notifyFunction,
                                void* notifyContext, Event* event);
    // triggerTime counts units of 100 ns, so 1 ms is 10000 here but 1000 in stall, which counts
    // microseconds.
    Status(EFIAPI* setTimer)(Event event, TimerDelay type, uint64_t triggerTime);
    Status(EFIAPI* waitForEvent)(uint64_t numberOfEvents, Event* event, uint64_t* index);
    Status(EFIAPI* signalEvent)(Event event);
    Status(EFIAPI* closeEvent)(Event event);
    Status(EFIAPI* checkEvent)(Event event);
    // Protocol handler services.
    Status(EFIAPI* installProtocolInterface)(Handle* handle, const Guid* protocol,
                                             InterfaceType interfaceType, void* interface);
    Status(EFIAPI* reinstallProtocolInterface)(Handle handle, const Guid* protocol,
                                               void* oldInterface, void* newInterface);
    Status(EFIAPI* uninstallProtocolInterface)(Handle handle, const Guid* protocol,
                                               void* interface);
    Status(EFIAPI* handleProtocol)(Handle handle, const Guid* protocol, void** interface);
    // No service, but its 8 bytes must stay: it lies at offset 160 and puts registerProtocolNotify
    // at 168, as asserted below.
    void* reserved;
    Status(EFIAPI* registerProtocolNotify)(const Guid* protocol, Event event, void** registration);
    // bufferSize counts bytes, not handles: room for 3 handles is 24. locateHandleBuffer counts
    // handles instead.
    Status(EFIAPI* locateHandle)(LocateSearchType searchType, const Guid* protocol, void* searchKey,
                                 uint64_t* bufferSize, Handle* buffer);
    Status(EFIAPI* locateDevicePath)(const Guid* protocol, DevicePath** devicePath, Handle* device);
    Status(EFIAPI* installConfigurationTable)(const Guid* guid, void* table);
    // Image services.
    Status(EFIAPI* loadImage)(uint8_t bootPolicy, Handle parentImageHandle, DevicePath* devicePath,
                              void* sourceBuffer, uint64_t sourceSize, Handle* imageHandle);
    Status(EFIAPI* startImage)(Handle imageHandle, uint64_t* exitDataSize, Char16** exitData);
    Status(EFIAPI* exit)(Handle imageHandle, Status exitStatus, uint64_t exitDataSize,
                         Char16* exitData);
    Status(EFIAPI* unloadImage)(Handle imageHandle);
    // mapKey must come from the latest getMemoryMap. An allocation in between can change the map,
    // and the call then fails on the stale key. After success no boot service may be called.
    Status(EFIAPI* exitBootServices)(Handle imageHandle, uint64_t mapKey);
    // Miscellaneous services.
    Status(EFIAPI* getNextMonotonicCount)(uint64_t* count);
    Status(EFIAPI* stall)(uint64_t microseconds);
    // The timeout is in seconds, and 0 turns the watchdog off.
    Status(EFIAPI* setWatchdogTimer)(uint64_t timeout, uint64_t watchdogCode, uint64_t dataSize,
                                     Char16* watchdogData);
    // Driver support services.
    Status(EFIAPI* connectController)(Handle controllerHandle, Handle* driverImageHandle,
                                      DevicePath* remainingDevicePath, uint8_t recursive);
    Status(EFIAPI* disconnectController)(Handle controllerHandle, Handle driverImageHandle,
                                         Handle childHandle);
    // Open and close protocol services.
    Status(EFIAPI* openProtocol)(Handle handle, const Guid* protocol, void** interface,
                                 Handle agentHandle, Handle controllerHandle, uint32_t attributes);
    // The agent and controller handles must be those given to openProtocol, since they identify
    // which opening is closed.
    Status(EFIAPI* closeProtocol)(Handle handle, const Guid* protocol, Handle agentHandle,
                                  Handle controllerHandle);
    Status(EFIAPI* openProtocolInformation)(Handle handle, const Guid* protocol,
                                            OpenProtocolInformationEntry** entryBuffer,
                                            uint64_t* entryCount);
    // Library services.
    Status(EFIAPI* protocolsPerHandle)(Handle handle, Guid*** protocolBuffer,
                                       uint64_t* protocolBufferCount);
    // The service allocates the buffer itself, and the caller releases it with freePool.
    Status(EFIAPI* locateHandleBuffer)(LocateSearchType searchType, const Guid* protocol,
                                       void* searchKey, uint64_t* noHandles, Handle** buffer);
    Status(EFIAPI* locateProtocol)(const Guid* protocol, void* registration, void** interface);
    // The arguments after the handle are pairs of a GUID pointer and an interface, ended by a null
    // pointer. The end mark must be as wide as a pointer, because each argument is read as a
    // 64-bit slot.
    Status(EFIAPI* installMultipleProtocolInterfaces)(Handle* handle, ...);
    Status(EFIAPI* uninstallMultipleProtocolInterfaces)(Handle handle, ...);
    // 32-bit CRC services.
    Status(EFIAPI* calculateCrc32)(void* data, uint64_t dataSize, uint32_t* crc32);
    // Miscellaneous services.
    void(EFIAPI* copyMem)(void* destination, const void* source, uint64_t length);
    // The size comes before the value, the reverse of the C memset; swapped arguments would still
    // compile.
    void(EFIAPI* setMem)(void* buffer, uint64_t size, uint8_t value);
    Status(EFIAPI* createEventEx)(uint32_t type, Tpl notifyTpl, EventNotify notifyFunction,
                                  const void* notifyContext, const Guid* eventGroup, Event* event);
};

// The offsets are checked at points along the table, so a slot lost or added between two of them
// fails the build near the mistake.
static_assert(offsetof(BootServices, raiseTpl) == 24);
static_assert(offsetof(BootServices, allocatePool) == 64);
static_assert(offsetof(BootServices, createEvent) == 80);
static_assert(offsetof(BootServices, closeEvent) == 112);
static_assert(offsetof(BootServices, installProtocolInterface) == 128);
static_assert(offsetof(BootServices, registerProtocolNotify) == 168);
static_assert(offsetof(BootServices, installConfigurationTable) == 192);
static_assert(offsetof(BootServices, stall) == 248);
static_assert(offsetof(BootServices, openProtocol) == 280);
static_assert(offsetof(BootServices, locateProtocol) == 320);
static_assert(offsetof(BootServices, calculateCrc32) == 344);
static_assert(offsetof(BootServices, copyMem) == 352);
static_assert(offsetof(BootServices, setMem) == 360);
static_assert(offsetof(BootServices, createEventEx) == 368);
// Catches a slot added after the last checked offset.
static_assert(sizeof(BootServices) == 376);

// Follows the same layout rule as BootServices: 24 + 14 * 8 = 136. Unlike those, these services
// stay callable after exitBootServices.
struct RuntimeServices {
    TableHeader hdr;
    // Time services.
    Status(EFIAPI* getTime)(Time* time, TimeCapabilities* capabilities);
    Status(EFIAPI* setTime)(Time* time);
    Status(EFIAPI* getWakeupTime)(uint8_t* enabled, uint8_t* pending, Time* time);
    Status(EFIAPI* setWakeupTime)(uint8_t enable, Time* time);
    // Virtual memory services.
    Status(EFIAPI* setVirtualAddressMap)(uint64_t memoryMapSize, uint64_t descriptorSize,
                                         uint32_t descriptorVersion, MemoryDescriptor* virtualMap);
    Status(EFIAPI* convertPointer)(uint64_t debugDisposition, void** address);
    // Variable services.
    Status(EFIAPI* getVariable)(const Char16* variableName, const Guid* vendorGuid,
                                uint32_t* attributes, uint64_t* dataSize, void* data);
    // Name and GUID are both input and output: start with an empty name, then pass back the pair
    // last returned to get the next one.
    Status(EFIAPI* getNextVariableName)(uint64_t* variableNameSize, Char16* variableName,
                                        Guid* vendorGuid);
    // A dataSize of 0 without the append attribute deletes the variable.
    Status(EFIAPI* setVariable)(const Char16* variableName, const Guid* vendorGuid,
                                uint32_t attributes, uint64_t dataSize, const void* data);
    // Miscellaneous services.
    Status(EFIAPI* getNextHighMonotonicCount)(uint32_t* highCount);
    void(EFIAPI* resetSystem)(ResetType resetType, Status resetStatus, uint64_t dataSize,
                              void* resetData);
    // Capsule services.
    Status(EFIAPI* updateCapsule)(CapsuleHeader** capsuleHeaderArray, uint64_t capsuleCount,
                                  PhysicalAddress scatterGatherList);
    Status(EFIAPI* queryCapsuleCapabilities)(CapsuleHeader** capsuleHeaderArray,
                                             uint64_t capsuleCount, uint64_t* maximumCapsuleSize,
                                             ResetType* resetType);
    // Variable information.
    Status(EFIAPI* queryVariableInfo)(uint32_t attributes, uint64_t* maximumVariableStorageSize,
                                      uint64_t* remainingVariableStorageSize,
                                      uint64_t* maximumVariableSize);
};

static_assert(offsetof(RuntimeServices, getTime) == 24);
static_assert(offsetof(RuntimeServices, getVariable) == 72);
static_assert(offsetof(RuntimeServices, setVariable) == 88);
static_assert(offsetof(RuntimeServices, resetSystem) == 104);
static_assert(sizeof(RuntimeServices) == 136);

// An entry is found by comparing vendorGuid; what vendorTable points to depends on that GUID.
struct ConfigurationTable {
    Guid vendorGuid;
    void* vendorTable;
};
// A 16-byte GUID and an 8-byte pointer; this is also the stride of the array in SystemTable.
static_assert(sizeof(ConfigurationTable) == 24);

struct SystemTable {
    TableHeader hdr;
    Char16* firmwareVendor;
    // Four bytes of padding follow, which moves the next handle from 36 to 40.
    uint32_t firmwareRevision;
    Handle consoleInHandle;
    void* conIn;
    Handle consoleOutHandle;
    void* conOut;
    Handle standardErrorHandle;
    void* stdErr;
    RuntimeServices* runtimeServices;
    BootServices* bootServices;
    // Counts entries, not bytes, and is the only bound on the array, which needs no end mark.
    uint64_t numberOfTableEntries;
    ConfigurationTable* configurationTable;
};

static_assert(offsetof(SystemTable, firmwareVendor) == 24);
static_assert(offsetof(SystemTable, firmwareRevision) == 32);
static_assert(offsetof(SystemTable, consoleInHandle) == 40);
static_assert(offsetof(SystemTable, runtimeServices) == 88);
static_assert(offsetof(SystemTable, bootServices) == 96);
static_assert(offsetof(SystemTable, numberOfTableEntries) == 104);
static_assert(offsetof(SystemTable, configurationTable) == 112);
static_assert(sizeof(SystemTable) == 120);

// The first character is the lowest byte, as these values are compared with a header read on a
// little-endian machine.
inline constexpr uint64_t kSystemTableSignature = 0x5453595320494249;      // "IBI SYST"
inline constexpr uint64_t kBootServicesSignature = 0x56524553544F4F42;     // "BOOTSERV"
inline constexpr uint64_t kRuntimeServicesSignature = 0x56524553544E5552;  // "RUNTSERV"

}  // namespace kiv::efi
