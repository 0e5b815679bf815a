#include "hw/host_bridge.h"

#include "hw/access.h"

namespace kiv {
namespace {

constexpr uint32_t kHostBridgeVendorId = 0x1022;

}  // namespace

uint32_t DieBusNumber(uint8_t die) {
    const uint32_t address = 0x00C00000 + uint32_t{die} * 0x80000;
    uint16_t vendor = 0;
    PciRead(address, kWidth16, &vendor);
    if (vendor != kHostBridgeVendorId) return kNoBus;
    uint32_t value = 0;
    PciRead(address + 0x84, kWidth32, &value);
    return value & 0xFF;
}

bool HostBridgeMatches() {
    uint32_t identity = 0;
    PciRead(0, kWidth32, &identity);
    return identity == kHostBridgeIdentity;
}

}  // namespace kiv
