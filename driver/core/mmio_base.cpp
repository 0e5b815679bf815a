#include "core/mmio_base.h"

#include "core/driver.h"
#include "hw/access.h"
#include "hw/processor.h"
#include "kiv/guids.h"
#include "kiv/init_protocol.h"
#include "lib/hob.h"

namespace kiv {

EFIAPI efi::Status GetMmioBase(KivMmioBaseProtocol*, uint8_t block, uint64_t* base) {
    *base = 0;
    if (block >= kMmioBlockCount) return efi::kInvalidParameter;
    if (block == 0) {
        *base = kAcpiMmioBase;
        return efi::kSuccess;
    }
    GuidHob* hob = GuidHobFirst(&efi::kKivMmioBaseHobGuid);
    if (hob == nullptr) return efi::kUnsupported;
    uint64_t bases[kMmioBlockCount];
    // Copies 8 entries of 8 bytes, so the HOB must carry at least 64 bytes of data.
    MemCopy(bases, GuidHobData(hob), sizeof bases);
    *base = bases[block];
    return efi::kSuccess;
}

efi::Status KivMmioBaseInstall(efi::Handle imageHandle) {
    KivInitProtocol* init = nullptr;
    gBootServices->locateProtocol(&efi::kKivInitProtocolGuid, nullptr,
                                  reinterpret_cast<void**>(&init));
    void* memory = nullptr;
    const efi::Status allocated =
        gBootServices->allocatePool(efi::kBootServicesData, sizeof(KivMmioBaseRecord), &memory);
    // Without the 32 bytes there is nothing to publish.
    if (efi::IsError(allocated) || memory == nullptr) return efi::kOutOfResources;
    auto* record = static_cast<KivMmioBaseRecord*>(memory);
    MemZero(record, sizeof *record);
    record->signature = kKivMmioBaseSignature;
    record->protocol.revision = 1;
    record->protocol.word2 = init != nullptr ? init->word2 : 0;
    record->protocol.getMmioBase = GetMmioBase;
    efi::Handle handle = imageHandle;
    const efi::Status status = gBootServices->installProtocolInterface(
        &handle, &efi::kKivMmioBaseProtocolGuid, efi::kNativeInterface, &record->protocol);
    return efi::IsError(status) ? status : efi::kSuccess;
}

}  // namespace kiv
