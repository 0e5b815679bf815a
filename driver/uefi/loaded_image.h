// EFI_LOADED_IMAGE_PROTOCOL, on the handle of every image the firmware
// loaded: where the image came from and the load options it was started
// with. Written from UEFI 2.10, 9.1.
#pragma once

#include "uefi/base.h"
#include "uefi/system_table.h"

namespace kiv::efi {

// 5B1B31A1-9562-11D2-8E3F-00A0C969723B
inline constexpr Guid kLoadedImageProtocolGuid = {
    0x5B1B31A1, 0x9562, 0x11D2, {0x8E, 0x3F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
// BC62157E-3E33-4FEC-9920-2D3B36D750DF: EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL
// (UEFI 2.10, 9.2), the image's device path, on the same handle.
inline constexpr Guid kLoadedImageDevicePathProtocolGuid = {
    0xBC62157E, 0x3E33, 0x4FEC, {0x99, 0x20, 0x2D, 0x3B, 0x36, 0xD7, 0x50, 0xDF}};

inline constexpr uint32_t kLoadedImageRevision = 0x1000;

struct LoadedImageProtocol {
    uint32_t revision;
    // The image that loaded this one; null for an image the firmware's
    // core loaded itself.
    Handle parentHandle;
    SystemTable* systemTable;
    // The device the image was read from: the handle that carries the file
    // system of a volume when the image came from a file.
    Handle deviceHandle;
    DevicePath* filePath;
    void* reserved;
    // What the image was started with: for an application started from a
    // shell, its command line in UCS-2; otherwise any bytes, or none.
    uint32_t loadOptionsSize;
    void* loadOptions;
    void* imageBase;
    uint64_t imageSize;
    MemoryType imageCodeType;
    MemoryType imageDataType;
    Status(EFIAPI* unload)(Handle imageHandle);
};

static_assert(offsetof(LoadedImageProtocol, parentHandle) == 8);
static_assert(offsetof(LoadedImageProtocol, systemTable) == 16);
static_assert(offsetof(LoadedImageProtocol, deviceHandle) == 24);
static_assert(offsetof(LoadedImageProtocol, filePath) == 32);
static_assert(offsetof(LoadedImageProtocol, loadOptionsSize) == 48);
static_assert(offsetof(LoadedImageProtocol, loadOptions) == 56);
static_assert(offsetof(LoadedImageProtocol, imageBase) == 64);
static_assert(offsetof(LoadedImageProtocol, imageSize) == 72);
static_assert(offsetof(LoadedImageProtocol, imageCodeType) == 80);
static_assert(offsetof(LoadedImageProtocol, imageDataType) == 84);
static_assert(offsetof(LoadedImageProtocol, unload) == 88);
static_assert(sizeof(LoadedImageProtocol) == 96);

}  // namespace kiv::efi
