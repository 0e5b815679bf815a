// Image entry point and start-up sequence.
#include "config/data_block_build.h"
#include "core/driver.h"
#include "core/mmio_base.h"
#include "core/phases.h"
#include "core/usb.h"
#include "hw/access.h"
#include "kiv/guids.h"
#include "kiv/init_protocol.h"
#include "lib/debug_output.h"
#include "lib/heap.h"
#include "lib/hob.h"
#include "setup/setup_bridge.h"

namespace kiv {

namespace {
constexpr uint64_t kReportBufferSize = 32;
}  // namespace

// The event is registered for installs of the PCI I/O protocol and would fire again for later
// ones. Closing it here makes the mid phase run once.
EFIAPI void KivMidNotify(efi::Event event, void* context) {
    KivInitMid(static_cast<KivDataBlock*>(context));
    gBootServices->closeEvent(event);
}

EFIAPI void KivLateNotify(efi::Event event, void* context) {
    KivInitLate(static_cast<KivDataBlock*>(context));
    gBootServices->closeEvent(event);
}

// CreateEventEx joined the boot services table with UEFI 2.0, so the revision is tested before
// that entry is used.
efi::Status ReadyToBootEventCreate(efi::EventNotify notify, void* context, efi::Event* event) {
    if (gSystemTable->hdr.revision < efi::kRevision2_0) return efi::kUnsupported;
    return gBootServices->createEventEx(efi::kEvtNotifySignal, efi::kTplCallback, notify, context,
                                        &efi::kReadyToBootEventGroupGuid, event);
}

efi::Status KivDriverMain(efi::Handle imageHandle, efi::SystemTable*) {
    PostCode(kPostDriverMainStart);

    void* privateMemory = nullptr;
    void* blockMemory = nullptr;
    // ACPI NVS memory stays reserved after the operating system takes over, so the record and the
    // block it points to keep their place.
    efi::Status status =
        gBootServices->allocatePool(efi::kAcpiMemoryNvs, kKivInitPrivateSize, &privateMemory);
    if (efi::IsError(status) || privateMemory == nullptr) return efi::kOutOfResources;
    status = gBootServices->allocatePool(efi::kAcpiMemoryNvs, kKivDataBlockSize, &blockMemory);
    if (efi::IsError(status) || blockMemory == nullptr) return efi::kOutOfResources;
    auto* priv = static_cast<KivInitPrivate*>(privateMemory);
    auto* block = static_cast<KivDataBlock*>(blockMemory);

    // The block is filled before the protocol is installed, because other drivers can reach it
    // through dataBlock from that moment on.
    KivDataBlockBuild(block);

    priv->signature = kKivInitSignature;
    priv->protocol.revision = kKivInitRevision;
    priv->protocol.word2 = 0;
    priv->protocol.dataBlock = block;
    // This points into the block rather than at a copy, so a change through either path is seen by
    // both.
    priv->protocol.resetData = block->ResetDataCopy;
    priv->protocol.usbPortDisable = UsbPortDisable;
    priv->protocol.usbOverCurrentMap = UsbOverCurrentMap;

    // The install call takes the handle by address; a non-null value adds the interface to that
    // existing handle. A local variable keeps imageHandle itself unchanged.
    efi::Handle handle = imageHandle;
    status = gBootServices->installProtocolInterface(&handle, &efi::kKivInitProtocolGuid,
                                                     efi::kNativeInterface, &priv->protocol);
    if (efi::IsError(status)) return status;

    // The tasks of this phase run to their end inside the call, so the marker protocol installed
    // further down appears only after them.
    KivInitEnv(block);

    efi::Event midEvent = nullptr;
    void* registration = nullptr;
    gBootServices->createEventEx(efi::kEvtNotifySignal, efi::kTplNotify, KivMidNotify, block,
                                 nullptr, &midEvent);
    gBootServices->registerProtocolNotify(&efi::kPciIoProtocolGuid, midEvent, &registration);
    // The event is kept in the published record, where users of the protocol can find it; the
    // block becomes the context of KivLateNotify.
    ReadyToBootEventCreate(KivLateNotify, block, &priv->protocol.readyToBootEvent);

    handle = imageHandle;
    // The interface is null because the GUID's presence alone carries the message.
    status = gBootServices->installProtocolInterface(&handle, &efi::kKivEnvDoneProtocolGuid,
                                                     efi::kNativeInterface, nullptr);
    if (efi::IsError(status)) return status;
    // Comes after KivInitProtocol is installed, since it locates that protocol to copy word2.
    status = KivMmioBaseInstall(imageHandle);
    if (efi::IsError(status)) return status;

    PostCode(kPostDriverMainDone);
    return efi::kSuccess;
}

}  // namespace kiv

using namespace kiv;

extern "C" EFIAPI efi::Status KivImageEntry(efi::Handle imageHandle,
                                            efi::SystemTable* systemTable) {
    // Has to come first: the calls below go through gBootServices.
    FirmwareGlobalsSet(imageHandle, systemTable);

    void* report = nullptr;
    if (efi::IsError(
            gBootServices->allocatePool(efi::kRuntimeServicesData, kReportBufferSize, &report))) {
        // A failed allocation does not end start-up; the global pointer is then null.
        report = nullptr;
    }
    gReportBuffer = report;

    HobListGet();
    HeapInit(imageHandle, systemTable);
    void* s3 = nullptr;
    if (efi::IsError(gBootServices->locateProtocol(&efi::kS3SaveStateProtocolGuid, nullptr, &s3))) {
        s3 = nullptr;
    }
    gS3SaveState = s3;
    DebugOutputInit();
    KivSetupBridgeInit(imageHandle, systemTable);
    return KivDriverMain(imageHandle, systemTable);
}
