// Building the configuration record at start-up.
#pragma once

#include "kiv/data_block.h"

namespace kiv {

// Fills the record from the default image, the reset-data HOB, the
// platform hook and the platform tokens; returns the block.
KivDataBlock* KivDataBlockBuild(KivDataBlock* block);

}  // namespace kiv
