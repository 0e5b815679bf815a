// The three initialisation phases and their task launcher.
#pragma once

#include <stdint.h>

#include "hw/post_code.h"
#include "kiv/data_block.h"
#include "lib/debug_print.h"
#include "uefi/base.h"

namespace kiv {

using KivTask = void (*)(KivDataBlock* block);

efi::Status KivTaskLauncher(const KivTask* table, KivDataBlock* block, uint16_t code);
efi::Status KivInitEnv(KivDataBlock* block);
efi::Status KivInitMid(KivDataBlock* block);
efi::Status KivInitLate(KivDataBlock* block);

}  // namespace kiv
