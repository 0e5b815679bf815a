// EFI_DEVICE_PATH_PROTOCOL: a device path is a list of variable-length nodes
// ending in an end node. Written from UEFI 2.10, 10.2 and 10.3.
#pragma once

#include "uefi/base.h"

namespace kiv::efi {

// 09576E91-6D3F-11D2-8E39-00A0C969723B
inline constexpr Guid kDevicePathProtocolGuid = {
    0x09576E91, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

// The header of every node; the node's data follows it, `length` counting
// the header too (little-endian, unaligned).
struct DevicePath {
    uint8_t type;
    uint8_t subType;
    uint8_t length[2];
};
static_assert(sizeof(DevicePath) == 4);

inline constexpr uint8_t kMediaDevicePath = 4;
// A media node naming a file by its path: UCS-2, NUL-terminated, after the header.
inline constexpr uint8_t kMediaFilePath = 4;
// A media node naming a firmware file by its name GUID (PI 1.8, volume 3).
inline constexpr uint8_t kMediaFirmwareFile = 6;
inline constexpr uint8_t kEndDevicePath = 0x7F;
inline constexpr uint8_t kEndEntireDevicePath = 0xFF;

constexpr uint16_t DevicePathLength(const DevicePath& node) {
    return static_cast<uint16_t>(node.length[0] | node.length[1] << 8);
}

}  // namespace kiv::efi
