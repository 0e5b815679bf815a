#include "config/data_block.h"
#include "hw/processor.h"

namespace kiv {

void KivDataBlockBuild(KivDataBlock* block) {
    // The default image and its sources are filled in with the record's layout.
    MemZero(block, sizeof(KivDataBlock));
}

}  // namespace kiv
