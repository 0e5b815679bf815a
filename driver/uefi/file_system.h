// EFI_SIMPLE_FILE_SYSTEM_PROTOCOL and EFI_FILE_PROTOCOL: a volume's root
// directory and the files under it. Written from UEFI 2.10, 13.4 and 13.5.
#pragma once

#include "uefi/base.h"

namespace kiv::efi {

// 964E5B22-6459-11D2-8E39-00A0C969723B
inline constexpr Guid kSimpleFileSystemProtocolGuid = {
    0x964E5B22, 0x6459, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
// 09576E92-6D3F-11D2-8E39-00A0C969723B: EFI_FILE_INFO, for GetInfo and SetInfo.
inline constexpr Guid kFileInfoGuid = {
    0x09576E92, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

inline constexpr uint64_t kSimpleFileSystemRevision = 0x00010000;

// Open modes: read, read and write, or read, write and create.
inline constexpr uint64_t kFileModeRead = 0x0000000000000001;
inline constexpr uint64_t kFileModeWrite = 0x0000000000000002;
inline constexpr uint64_t kFileModeCreate = 0x8000000000000000;

// File attributes.
inline constexpr uint64_t kFileReadOnly = 0x01;
inline constexpr uint64_t kFileHidden = 0x02;
inline constexpr uint64_t kFileSystem = 0x04;
inline constexpr uint64_t kFileReserved = 0x08;
inline constexpr uint64_t kFileDirectory = 0x10;
inline constexpr uint64_t kFileArchive = 0x20;

// Delete returns this warning when it closed the file but could not delete it.
inline constexpr Status kWarnDeleteFailure = 2;

struct FileIoToken;

struct FileProtocol {
    uint64_t revision;
    // Opens a file relative to this one (a directory): a name with
    // backslashes, "\" first for the volume's root.
    Status(EFIAPI* open)(FileProtocol* self, FileProtocol** newHandle, const Char16* fileName,
                         uint64_t openMode, uint64_t attributes);
    Status(EFIAPI* close)(FileProtocol* self);
    // Closes the file and deletes it.
    Status(EFIAPI* remove)(FileProtocol* self);
    Status(EFIAPI* read)(FileProtocol* self, uint64_t* bufferSize, void* buffer);
    // Writes at the current position; the size comes back as what was written.
    Status(EFIAPI* write)(FileProtocol* self, uint64_t* bufferSize, const void* buffer);
    Status(EFIAPI* getPosition)(FileProtocol* self, uint64_t* position);
    Status(EFIAPI* setPosition)(FileProtocol* self, uint64_t position);
    Status(EFIAPI* getInfo)(FileProtocol* self, const Guid* informationType, uint64_t* bufferSize,
                            void* buffer);
    Status(EFIAPI* setInfo)(FileProtocol* self, const Guid* informationType, uint64_t bufferSize,
                            const void* buffer);
    Status(EFIAPI* flush)(FileProtocol* self);
    // Revision 2 and later: the same with an optional token for
    // non-blocking use.
    Status(EFIAPI* openEx)(FileProtocol* self, FileProtocol** newHandle, const Char16* fileName,
                           uint64_t openMode, uint64_t attributes, FileIoToken* token);
    Status(EFIAPI* readEx)(FileProtocol* self, FileIoToken* token);
    Status(EFIAPI* writeEx)(FileProtocol* self, FileIoToken* token);
    Status(EFIAPI* flushEx)(FileProtocol* self, FileIoToken* token);
};

static_assert(offsetof(FileProtocol, open) == 8);
static_assert(offsetof(FileProtocol, close) == 16);
static_assert(offsetof(FileProtocol, remove) == 24);
static_assert(offsetof(FileProtocol, read) == 32);
static_assert(offsetof(FileProtocol, write) == 40);
static_assert(offsetof(FileProtocol, getPosition) == 48);
static_assert(offsetof(FileProtocol, setPosition) == 56);
static_assert(offsetof(FileProtocol, getInfo) == 64);
static_assert(offsetof(FileProtocol, setInfo) == 72);
static_assert(offsetof(FileProtocol, flush) == 80);
static_assert(offsetof(FileProtocol, openEx) == 88);
static_assert(offsetof(FileProtocol, flushEx) == 112);
static_assert(sizeof(FileProtocol) == 120);

struct SimpleFileSystemProtocol {
    uint64_t revision;
    // The root directory of the volume.
    Status(EFIAPI* openVolume)(SimpleFileSystemProtocol* self, FileProtocol** root);
};

static_assert(offsetof(SimpleFileSystemProtocol, openVolume) == 8);
static_assert(sizeof(SimpleFileSystemProtocol) == 16);

}  // namespace kiv::efi
