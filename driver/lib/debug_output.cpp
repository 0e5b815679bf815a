#include "lib/debug_output.h"

#include "uefi/globals.h"
#include "uefi/varargs.h"

namespace kiv {

KIV_GLOBAL ReportTarget* gReportTarget = nullptr;

efi::Status DebugOutputInit() {
    return DebugOutput<kDriverDebugSettings>::DebugOutputInit();
}

EFIAPI efi::Status ReportRecordSend(void*, uint16_t value, ...) {
    VaList arguments;
    // In this calling convention the 16-bit value has a slot of its own, so
    // starting the list after it is well defined.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif
    KIV_VA_START(arguments, value);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    // In the UEFI variable-argument layout every argument has a 64-bit slot
    // and the named ones lie directly before the rest, so the list from
    // `value` on starts one slot before the first unnamed argument. That slot
    // is the home slot of `value` in the caller's frame, which the callee
    // owns; store the value there so the list is complete whatever the
    // compiler kept in registers.
    const uint64_t list = reinterpret_cast<uint64_t>(arguments) - 8;
    const uint64_t valueSlot = value;
    __builtin_memcpy(reinterpret_cast<void*>(list), &valueSlot, 8);
    KIV_VA_END(arguments);

    auto* record = static_cast<uint8_t*>(gReportBuffer);
    if (record != nullptr) {
        const uint64_t fieldSize = 8;
        gBootServices->copyMem(record, &kReportRecordGuid, sizeof(efi::Guid));
        __builtin_memcpy(record + 16, &fieldSize, 8);
        __builtin_memcpy(record + 24, &list, 8);
    }
    if (gReportTarget == nullptr) return efi::kSuccess;
    uint64_t recordSize = 32;
    return gReportTarget->send(gReportTarget, record, &recordSize);
}

}  // namespace kiv
