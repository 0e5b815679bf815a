// Base UEFI types, written from UEFI 2.10, 2.3.1 (data types) and appendix D (status codes).
#pragma once

#include <stddef.h>
#include <stdint.h>

// Every function the firmware calls, or that the driver calls through a
// firmware table, uses the Microsoft x64 calling convention on both builds.
#define EFIAPI __attribute__((ms_abi))

namespace kiv::efi {

using Status = uint64_t;
using Handle = void*;
using Event = void*;
using Tpl = uint64_t;
using PhysicalAddress = uint64_t;
using Char16 = char16_t;

// The top bit alone separates errors from warnings: a warning is a small non-zero value with this
// bit clear, so it differs from kSuccess without being an error.
inline constexpr Status kErrorBit = uint64_t{1} << 63;
// Error(14) gives 0x800000000000000E, which is kNotFound; the code stays readable in the low bits.
constexpr Status Error(uint64_t code) {
    return kErrorBit | code;
}
// Tests the top bit, not inequality with kSuccess, so a warning status of 2 counts as no error.
constexpr bool IsError(Status status) {
    return (status & kErrorBit) != 0;
}

inline constexpr Status kSuccess = 0;
inline constexpr Status kLoadError = Error(1);
inline constexpr Status kInvalidParameter = Error(2);
inline constexpr Status kUnsupported = Error(3);
inline constexpr Status kBadBufferSize = Error(4);
inline constexpr Status kBufferTooSmall = Error(5);
inline constexpr Status kNotReady = Error(6);
inline constexpr Status kDeviceError = Error(7);
inline constexpr Status kWriteProtected = Error(8);
inline constexpr Status kOutOfResources = Error(9);
inline constexpr Status kNotFound = Error(14);
inline constexpr Status kAccessDenied = Error(15);
inline constexpr Status kTimeout = Error(18);
inline constexpr Status kAlreadyStarted = Error(20);
inline constexpr Status kAborted = Error(21);

// The first three fields are integers stored in native byte order, while data4 holds the last two
// groups of the text form byte by byte. The fields fill 16 bytes without padding, matching the
// firmware's layout.
struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(Guid) == 16);

// Compares by value, since equal GUIDs may sit at different addresses. Going field by field keeps
// it usable in constant expressions, where memcmp is not.
constexpr bool GuidEqual(const Guid& a, const Guid& b) {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (a.data4[i] != b.data4[i]) return false;
    }
    return true;
}

// At 24 bytes, the header leaves a pointer that follows it aligned on 8 without padding.
struct TableHeader {
    uint64_t signature;
    uint32_t revision;
    uint32_t headerSize;
    uint32_t crc32;
    uint32_t reserved;
};
static_assert(sizeof(TableHeader) == 24);
static_assert(offsetof(TableHeader, revision) == 8);
static_assert(offsetof(TableHeader, headerSize) == 12);
static_assert(offsetof(TableHeader, crc32) == 16);

// Memory types.
enum MemoryType : uint32_t {
    kReservedMemoryType = 0,
    kLoaderCode = 1,
    kLoaderData = 2,
    kBootServicesCode = 3,
    kBootServicesData = 4,
    kRuntimeServicesCode = 5,
    kRuntimeServicesData = 6,
    kConventionalMemory = 7,
    kUnusableMemory = 8,
    kAcpiReclaimMemory = 9,
    kAcpiMemoryNvs = 10,
    kMemoryMappedIo = 11,
    kMemoryMappedIoPortSpace = 12,
    kPalCode = 13,
    kPersistentMemory = 14,
};

// Task priority levels.
inline constexpr Tpl kTplApplication = 4;
inline constexpr Tpl kTplCallback = 8;
inline constexpr Tpl kTplNotify = 16;
inline constexpr Tpl kTplHighLevel = 31;

// Event types.
inline constexpr uint32_t kEvtTimer = 0x80000000;
inline constexpr uint32_t kEvtRuntime = 0x40000000;
inline constexpr uint32_t kEvtNotifyWait = 0x00000100;
inline constexpr uint32_t kEvtNotifySignal = 0x00000200;
// Already contains the kEvtNotifySignal bit (0x200), with 1 in the low bits selecting the event;
// it is a complete type, not a flag to add to others.
inline constexpr uint32_t kEvtSignalExitBootServices = 0x00000201;
inline constexpr uint32_t kEvtSignalVirtualAddressChange = 0x60000202;

// The fixed 32-bit underlying type keeps each enum at four bytes, as the firmware's interfaces
// expect.
enum InterfaceType : uint32_t { kNativeInterface = 0 };
enum LocateSearchType : uint32_t { kAllHandles = 0, kByRegisterNotify = 1, kByProtocol = 2 };
enum AllocateType : uint32_t {
    kAllocateAnyPages = 0,
    kAllocateMaxAddress = 1,
    kAllocateAddress = 2
};
enum TimerDelay : uint32_t { kTimerCancel = 0, kTimerPeriodic = 1, kTimerRelative = 2 };
enum ResetType : uint32_t {
    kResetCold = 0,
    kResetWarm = 1,
    kResetShutdown = 2,
    kResetPlatformSpecific = 3
};

// Header revisions: (major << 16) | minor.
inline constexpr uint32_t kRevision2_0 = 0x00020000;
// The minor half is 0x46, decimal 70, because UEFI 2.7 is encoded in tenths. Revisions packed this
// way compare correctly as plain integers.
inline constexpr uint32_t kRevision2_70 = 0x00020046;

using EventNotify = void(EFIAPI*)(Event event, void* context);

}  // namespace kiv::efi
