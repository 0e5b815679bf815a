/*
 * Runs the driver's work in three phases, each an ordered table of task functions that one
 * launcher walks. Every task of a phase receives the same data block. Tasks return nothing, so the
 * launcher reports success whatever they did, and the status printed and returned by a phase says
 * only that its table was walked.
 */
#include "core/phases.h"

#include "tasks/tasks.h"

namespace kiv {
namespace {

void KivMidNothing(KivDataBlock*) {}

// Tasks run in the order listed. The launcher has no count and stops at nullptr, so a new task
// goes before it.
constexpr KivTask KivEnvTaskTable[] = {
    KivInitEnvMisc, KivInitEnvAcpi, KivInitEnvRom,  KivInitEnvSd,     KivInitEnvSubsystemId,
    KivInitEnvSata, KivInitEnvXgbe, KivInitEnvEspi, KivInitEnvBridge, nullptr,
};
constexpr KivTask KivMidTaskTable[] = {KivMidNothing, nullptr};
constexpr KivTask KivLateTaskTable[] = {KivInitLateRom, KivInitLateSata, KivInitLateAcpi, nullptr};

}  // namespace

// One launcher walks every table, so the tables stay data in the image
// rather than being unrolled into each phase.
__attribute__((noinline)) efi::Status KivTaskLauncher(const KivTask* table, KivDataBlock* block,
                                                      uint16_t code) {
    // The code goes out before the first task, so it marks a phase that has begun, not one that
    // has finished.
    PostCode(code);
    for (const KivTask* task = table; *task != nullptr; ++task)
        (*task)(block);
    return efi::kSuccess;
}

efi::Status KivInitEnv(KivDataBlock* block) {
    const efi::Status status = KivTaskLauncher(KivEnvTaskTable, block, kPostEnvPhase);
    KivDebugPrint(kDebugLevelInfo, "  KivInitEnv Exit... Status = [0x%x]\n",
                  static_cast<uint32_t>(status));
    return status;
}

efi::Status KivInitMid(KivDataBlock* block) {
    KivDebugPrint(kDebugLevelInfo, "  KivInitMid Enter... \n");
    const efi::Status status = KivTaskLauncher(KivMidTaskTable, block, kPostMidPhase);
    KivDebugPrint(kDebugLevelInfo, "  KivInitMid Exit... Status = [0x%x]\n",
                  static_cast<uint32_t>(status));
    return status;
}

efi::Status KivInitLate(KivDataBlock* block) {
    KivDebugPrint(kDebugLevelInfo, "  KivInitLate Enter... \n");
    const efi::Status status = KivTaskLauncher(KivLateTaskTable, block, kPostLatePhase);
    KivDebugPrint(kDebugLevelInfo, "  KivInitLate Exit... Status = [0x%x]\n",
                  static_cast<uint32_t>(status));
    return status;
}

}  // namespace kiv
