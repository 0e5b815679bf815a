#include "hw/host_bridge.h"

#include "hw/access.h"
#include "kiv/regs/pci_config.h"

namespace kiv {
namespace {

constexpr uint32_t kHostBridgeVendorId = KIV_HOST_BRIDGE_VENDOR_ID;

}  // namespace

uint32_t DieBusNumber(uint8_t die) {
    const uint32_t address = KIV_PCI_DIE0 + uint32_t{die} * KIV_PCI_DIE_STRIDE;
    uint16_t vendor = 0;
    PciRead(address | KIV_PCI_VENDOR_ID, kWidth16, &vendor);
    if (vendor != kHostBridgeVendorId) return kNoBus;
    uint32_t value = 0;
    PciRead(address | KIV_DIE_BUS, kWidth32, &value);
    return value & KIV_DIE_BUS_NUMBER;
}

bool HostBridgeMatches() {
    uint32_t identity = 0;
    PciRead(KIV_PCI_HOST_BRIDGE | KIV_PCI_VENDOR_ID, kWidth32, &identity);
    return identity == kHostBridgeIdentity;
}

}  // namespace kiv
