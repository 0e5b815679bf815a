// The driver's own debug output back-ends: bytes framed on the POST-code
// port, a serial port, and an external hardware debugger alerted through an
// I/O breakpoint on port 0x99CC. A static level decides which back-ends are
// supported; the driver is built at level 0, where none is and the
// constructor touches no hardware. The library is a template over its
// static settings so that the other levels can be built and tested too.
#pragma once

#include <stdint.h>

#include "hw/access.h"
#include "hw/processor.h"
#include "kiv/regs/io_ports.h"
#include "lib/heap.h"
#include "uefi/base.h"

namespace kiv {

struct DebugBackend {
    bool (*supported)();
    void (*init)();
    bool (*query)(uint64_t* value);
    void (*write)(const uint8_t* bytes, uint64_t length);
};

struct DebugSettings {
    uint8_t level;
    uint16_t postPort;
    uint64_t serialBase;  // an I/O port base up to 0xFFFF, else a physical address
};

inline constexpr DebugSettings kDriverDebugSettings = {0, KIV_PORT_POST_CODE, KIV_PORT_SERIAL};

// The buffer shared with the external debugger (heap handle 0xA019).
inline constexpr uint32_t kDebuggerBufferHandle = 0xA019;
inline constexpr uint32_t kDebuggerBufferSignature = 0xDB1099CC;
inline constexpr uint32_t kDebuggerBufferCapacity = 6;   // 16 bits
inline constexpr uint32_t kDebuggerBufferFill = 8;       // 16 bits
inline constexpr uint32_t kDebuggerBufferAllowed = 10;   // 8 bits, 1 = output allowed
inline constexpr uint32_t kDebuggerBufferBuffered = 18;  // 8 bits, 1 = buffered
inline constexpr uint32_t kDebuggerBufferQuery = 24;     // 64 bits
inline constexpr uint32_t kDebuggerBufferData = 513;

inline constexpr uint16_t kDebuggerPort = KIV_PORT_DEBUGGER;
inline constexpr uint32_t kDebuggerPortWord = 0xC0BF99CC;
inline constexpr uint16_t kDebuggerAppendPort = KIV_PORT_DEBUGGER_APPEND;
inline constexpr uint64_t kDebuggerDr7 = 0x2000420;
inline constexpr uint64_t kCr4DebuggingExtensions = 1u << 3;
inline constexpr uint32_t kMsrDebugControl = 0xC001100A;

inline constexpr uint32_t kSerialTransmitPolls = 2000;

// The report record's GUID: 28932A0F-3784-4791-B335-334349AFCA1C.
inline constexpr efi::Guid kReportRecordGuid = {
    0x28932A0F, 0x3784, 0x4791, {0xB3, 0x35, 0x33, 0x43, 0x49, 0xAF, 0xCA, 0x1C}};

struct ReportTarget {
    efi::Status(EFIAPI* send)(ReportTarget* self, void* record, uint64_t* recordSize);
};
// Nothing in the driver sets the target; it stays null.
extern ReportTarget* gReportTarget;

// Fills the report buffer with the record for the arguments from `value` on
// and hands it to the report target, if there is one.
EFIAPI efi::Status ReportRecordSend(void* ignored, uint16_t value, ...);

template <DebugSettings S>
struct DebugOutput {
    // --- POST port ----------------------------------------------------------
    static bool PostSupported() { return S.level != 0; }
    static void PostInit() {}
    static bool PostQuery(uint64_t*) { return false; }
    static void PostWrite(const uint8_t* bytes, uint64_t length) {
        const uint32_t start = 0x5F535452;  // "RTS_"
        const uint32_t end = 0x5F454E44;    // "DNE_"
        IoWrite(kWidth32, S.postPort, &start);
        for (uint64_t i = 0; i < length; ++i)
            IoWrite(kWidth8, S.postPort, &bytes[i]);
        IoWrite(kWidth32, S.postPort, &end);
    }

    // --- hardware debugger --------------------------------------------------
    static bool DebuggerSupported() {
        if (S.level == 0) return false;
        if (S.level == 1) return true;
        return Dr2Read() == kDebuggerPort;
    }
    static bool DebugTrapArmed() {
        if ((MsrRead(kMsrDebugControl) & 1) == 0) return false;
        if ((Dr7Read() & kDebuggerDr7) != kDebuggerDr7) return false;
        return (Cr4Read() & kCr4DebuggingExtensions) != 0;
    }
    static void DebuggerInit() {
        if (!DebuggerSupported() || DebugTrapArmed()) return;
        MsrOr(kMsrDebugControl, 1);
        Dr2Write(kDebuggerPort);
        Dr7Write(kDebuggerDr7);
        Cr4Write(Cr4Read() | kCr4DebuggingExtensions);
    }
    static bool DebugBufferFind(uint8_t** buffer) {
        if (Dr3Read() == 0) return false;
        HeapBufferRequest request = {kDebuggerBufferHandle, 0, 0};
        if (HeapBufferLocate(&request) != kHeapBufferFound) return false;
        auto* contents = reinterpret_cast<uint8_t*>(request.address);
        uint32_t signature = 0;
        __builtin_memcpy(&signature, contents, 4);
        if (signature != kDebuggerBufferSignature) return false;
        *buffer = contents;
        return true;
    }
    static bool DebuggerQuery(uint64_t* value) {
        uint8_t* buffer = nullptr;
        if (DebugBufferFind(&buffer)) __builtin_memcpy(value, buffer + kDebuggerBufferQuery, 8);
        return true;
    }
    static void Signal(uint32_t address, uint32_t count) {
        IoWrite32Tagged(kDebuggerPortWord, address, count);
    }
    static void DebugBufferAppend(const uint8_t* bytes, uint64_t length, uint8_t* buffer) {
        if (bytes == nullptr || buffer == nullptr) return;
        uint16_t firstTwo = 0;
        __builtin_memcpy(&firstTwo, bytes, 2);
        IoWrite(kWidth16, kDebuggerAppendPort, &firstTwo);
        uint16_t capacity, fill;
        __builtin_memcpy(&capacity, buffer + kDebuggerBufferCapacity, 2);
        uint8_t* data = buffer + kDebuggerBufferData;
        for (uint64_t i = 0; i < length; ++i) {
            __builtin_memcpy(&fill, buffer + kDebuggerBufferFill, 2);
            if (fill >= capacity) {
                Signal(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)), capacity);
                fill = 0;
            }
            data[fill] = bytes[i];
            fill = static_cast<uint16_t>(fill + 1);
            __builtin_memcpy(buffer + kDebuggerBufferFill, &fill, 2);
        }
    }
    static void DebuggerWrite(const uint8_t* bytes, uint64_t length) {
        if (!DebuggerSupported()) return;
        uint8_t* buffer = nullptr;
        const auto direct = [&] {
            Signal(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bytes)),
                   static_cast<uint32_t>(length));
        };
        if (!DebugBufferFind(&buffer)) {
            direct();
            return;
        }
        if (buffer[kDebuggerBufferAllowed] != 1) return;
        if (buffer[kDebuggerBufferBuffered] == 1) {
            DebugBufferAppend(bytes, length, buffer);
        } else {
            direct();
        }
    }

    // --- serial port ----------------------------------------------------------
    static uint8_t SerialRead(unsigned reg) {
        uint8_t value = 0;
        if (S.serialBase <= 0xFFFF) {
            IoRead(kWidth8, static_cast<uint16_t>(S.serialBase + reg), &value);
        } else {
            MemRead(kWidth8, S.serialBase + 4 * reg, &value);
        }
        return value;
    }
    static void SerialWriteRegister(unsigned reg, uint8_t value) {
        if (S.serialBase <= 0xFFFF) {
            IoWrite(kWidth8, static_cast<uint16_t>(S.serialBase + reg), &value);
        } else {
            MemWrite(kWidth8, S.serialBase + 4 * reg, &value);
        }
    }
    static bool SerialSupported() {
        if (S.level == 0) return false;
        const uint8_t modemStatus = SerialRead(6);
        if (modemStatus == 0xFF) return false;
        return (modemStatus & 0x30) == 0x30;
    }
    static void SerialInit() {}
    static bool SerialQuery(uint64_t*) { return false; }
    static bool SerialPutByte(uint8_t byte) {
        for (uint32_t poll = 0; poll < kSerialTransmitPolls; ++poll) {
            if ((SerialRead(5) & 0x20) != 0) {
                SerialWriteRegister(0, byte);
                return true;
            }
        }
        return false;
    }
    static void SerialWrite(const uint8_t* bytes, uint64_t length) {
        for (uint64_t i = 0; i < length; ++i) {
            if (bytes[i] == 0x0A) SerialPutByte(0x0D);
            SerialPutByte(bytes[i]);
        }
    }

    static constexpr DebugBackend PostPortBackend = {PostSupported, PostInit, PostQuery, PostWrite};
    static constexpr DebugBackend DebuggerPortBackend = {DebuggerSupported, DebuggerInit,
                                                         DebuggerQuery, DebuggerWrite};
    static constexpr DebugBackend SerialBackend = {SerialSupported, SerialInit, SerialQuery,
                                                   SerialWrite};
    static constexpr const DebugBackend* DebugBackendTable[] = {
        &PostPortBackend, &DebuggerPortBackend, &SerialBackend, nullptr};

    static bool DebugAnySupported(const DebugBackend* const* table) {
        bool any = false;
        for (const DebugBackend* const* b = table; *b != nullptr; ++b) {
            if ((*b)->supported()) any = true;  // every back-end is asked
        }
        return any;
    }

    static efi::Status DebugOutputInit() {
        if (!DebugAnySupported(DebugBackendTable)) return efi::kSuccess;
        for (uint8_t i = 0; DebugBackendTable[i] != nullptr; ++i) {
            if (DebugBackendTable[i]->supported()) DebugBackendTable[i]->init();
        }
        return efi::kSuccess;
    }
};

// The constructor of the driver's debug output (called by the image entry point once the S3
// protocol is known).
efi::Status DebugOutputInit();

}  // namespace kiv
