// What the miscellaneous environment task publishes to later software: the
// data block's address, in KIV_DATA_BLOCK_ADDRESS (kiv/regs/acpi_mmio.h).
#pragma once

#include "kiv/regs/acpi_mmio.h"
