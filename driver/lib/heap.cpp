#include "lib/heap.h"

namespace kiv {

// Joining or creating the shared heap list arrives with the heap library;
// until then the driver keeps no hand-over buffers.
efi::Status HeapInit(efi::Handle, efi::SystemTable*) {
    return efi::kSuccess;
}

}  // namespace kiv
