#include "core/phases.h"

#include "hw/access.h"

namespace kiv {
namespace {

void KivMidNothing(KivDataBlock*) {}

constexpr KivTask KivEnvTaskTable[] = {nullptr};
constexpr KivTask KivMidTaskTable[] = {KivMidNothing, nullptr};
constexpr KivTask KivLateTaskTable[] = {nullptr};

}  // namespace

void PostCode(uint16_t code) {
    const uint32_t value = 0xB0000000u | code;
    IoWrite(kWidth32, 0x80, &value);
}

// One launcher walks every table, so the tables stay data in the image
// rather than being unrolled into each phase.
__attribute__((noinline)) efi::Status KivTaskLauncher(const KivTask* table, KivDataBlock* block,
                                                      uint16_t code) {
    PostCode(code);
    for (const KivTask* task = table; *task != nullptr; ++task)
        (*task)(block);
    return efi::kSuccess;
}

efi::Status KivInitEnv(KivDataBlock* block) {
    return KivTaskLauncher(KivEnvTaskTable, block, kPostEnvPhase);
}

efi::Status KivInitMid(KivDataBlock* block) {
    return KivTaskLauncher(KivMidTaskTable, block, kPostMidPhase);
}

efi::Status KivInitLate(KivDataBlock* block) {
    return KivTaskLauncher(KivLateTaskTable, block, kPostLatePhase);
}

}  // namespace kiv
