#include "setup/setup_bridge.h"

namespace kiv {

// The chip handlers and converters arrive with the setup bridge; until then
// the tokens keep the values the platform gave them.
efi::Status KivSetupBridgeInit(efi::Handle, efi::SystemTable*) {
    return efi::kSuccess;
}

}  // namespace kiv
