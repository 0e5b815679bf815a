#include "core/init_protocol.h"

namespace kiv {

// The controller layouts per processor package arrive with the USB port
// services; until then no request is carried out.
EFIAPI efi::Status UsbOverCurrentMap(KivInitProtocol*, uint8_t, uint8_t, uint8_t) {
    return efi::kUnsupported;
}

EFIAPI efi::Status UsbPortDisable(KivInitProtocol*, uint8_t, uint32_t, uint32_t) {
    return efi::kUnsupported;
}

}  // namespace kiv
