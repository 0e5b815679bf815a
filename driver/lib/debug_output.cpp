#include "lib/debug_output.h"

namespace kiv {

// At the driver's debug level 0 no back-end is supported, so there is
// nothing to prepare; the back-ends themselves arrive with the debug library.
efi::Status DebugOutputInit() {
    return efi::kSuccess;
}

}  // namespace kiv
