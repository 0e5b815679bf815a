// The UEFI and PI values the driver names, against a table transcribed by
// hand from the published standards (UEFI 2.10; PI 1.8) and, for the
// platform's and the driver's own GUIDs, from the platform's interface list.
// The simulated firmware takes these values from the same headers as the
// driver, so a wrong value would pass on both sides of every boot; only this
// table stands outside them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kiv/guids.h"
#include "lib/hob.h"
#include "uefi/base.h"
#include "uefi/console.h"
#include "uefi/device_path.h"
#include "uefi/file_system.h"
#include "uefi/loaded_image.h"
#include "uefi/s3_save_state.h"
#include "uefi/system_table.h"

namespace kivtest {
namespace {

namespace efi = kiv::efi;

// A GUID's 16 bytes in memory from its registry form
// "aabbccdd-eeff-gghh-iijj-kkllmmnnoopp" (UEFI 2.10, appendix A): the first
// three groups are little-endian numbers of 32, 16 and 16 bits, the last
// eight bytes follow in the order written.
std::vector<uint8_t> GuidBytes(const std::string& text) {
    EXPECT_EQ(text.size(), 36u) << text;
    std::string hex;
    for (char c : text) {
        if (c != '-') hex += c;
    }
    std::vector<uint8_t> b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        b.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    if (b.size() != 16) return b;
    return {b[3], b[2], b[1],  b[0],  b[5],  b[4],  b[7],  b[6],
            b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]};
}

std::vector<uint8_t> Bytes(const efi::Guid& guid) {
    std::vector<uint8_t> b(16);
    std::memcpy(b.data(), &guid, 16);
    return b;
}

// The conversion itself, on the `Setup` variable's vendor GUID written out
// byte by byte.
TEST(UefiGuids, RegistryFormBecomesMemoryBytes) {
    EXPECT_EQ(GuidBytes("EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9"),
              (std::vector<uint8_t>{0x43, 0xD6, 0x87, 0xEC, 0xA4, 0xEB, 0xB5, 0x4B, 0xA1, 0xE5,
                                    0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}));
    EXPECT_EQ(Bytes(efi::kSetupVariableGuid),
              (std::vector<uint8_t>{0x43, 0xD6, 0x87, 0xEC, 0xA4, 0xEB, 0xB5, 0x4B, 0xA1, 0xE5,
                                    0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}));
}

struct GuidRow {
    const char* name;
    const char* text;
    const efi::Guid* guid;
};

const GuidRow kGuids[] = {
    // UEFI 2.10, 7.1 (CreateEventEx): EFI_EVENT_GROUP_READY_TO_BOOT.
    {"ReadyToBoot event group", "7CE88FB3-4BD7-4679-87A8-A8D8DEE50D2B",
     &efi::kReadyToBootEventGroupGuid},
    // UEFI 2.10, 9.1 and 9.2.
    {"EFI_LOADED_IMAGE_PROTOCOL", "5B1B31A1-9562-11D2-8E3F-00A0C969723B",
     &efi::kLoadedImageProtocolGuid},
    {"EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL", "BC62157E-3E33-4FEC-9920-2D3B36D750DF",
     &efi::kLoadedImageDevicePathProtocolGuid},
    // UEFI 2.10, 10.2.
    {"EFI_DEVICE_PATH_PROTOCOL", "09576E91-6D3F-11D2-8E39-00A0C969723B",
     &efi::kDevicePathProtocolGuid},
    // UEFI 2.10, 12.4.
    {"EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL", "387477C2-69C7-11D2-8E39-00A0C969723B",
     &efi::kSimpleTextOutputProtocolGuid},
    // UEFI 2.10, 13.4 and 13.5.
    {"EFI_SIMPLE_FILE_SYSTEM_PROTOCOL", "964E5B22-6459-11D2-8E39-00A0C969723B",
     &efi::kSimpleFileSystemProtocolGuid},
    {"EFI_FILE_INFO", "09576E92-6D3F-11D2-8E39-00A0C969723B", &efi::kFileInfoGuid},
    // UEFI 2.10, 14.4.
    {"EFI_PCI_IO_PROTOCOL", "4CF5B200-68B8-4CA5-9EEC-B23E3F50029A", &efi::kPciIoProtocolGuid},
    // PI 1.8, volume 5, chapter 8 (S3 resume).
    {"EFI_S3_SAVE_STATE_PROTOCOL", "E857CAF6-C046-45DC-BE3F-EE0765FBA887",
     &efi::kS3SaveStateProtocolGuid},
    // PI 1.8, volume 3 (the HOB list's configuration-table entry).
    {"HOB list", "7739F24C-93D7-11D4-9A3A-0090273FC14D", &efi::kHobListGuid},
    // The platform's interfaces.
    {"Setup variable vendor", "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9", &efi::kSetupVariableGuid},
    {"PCD protocol", "11B34006-D85B-4D0A-A290-D5A571310EF7", &efi::kPcdProtocolGuid},
    {"platform hook protocol", "0ECAD4A0-75E9-46D7-A3A6-81FE173F2ECA",
     &efi::kPlatformHookProtocolGuid},
    {"debug print protocol", "669ED5B1-49A3-4C59-9D2D-0432AD6CDB61", &efi::kDebugPrintProtocolGuid},
    // The driver's own protocols and the HOBs the earlier boot phase leaves it.
    {"KivInitProtocol", "DB4A79AC-5BBB-4625-A69E-FEBF9D6D95EB", &efi::kKivInitProtocolGuid},
    {"KivEnvDoneProtocol", "C63C0C73-F612-4C02-84A3-C640AD0BA622", &efi::kKivEnvDoneProtocolGuid},
    {"KivMmioBaseProtocol", "AE8FA023-A0B6-4EBC-A3C7-3DF3A6A894E9", &efi::kKivMmioBaseProtocolGuid},
    {"KivResetDataHob", "26AB8E31-6C47-480A-A039-1E043FA793CD", &efi::kKivResetDataHobGuid},
    {"KivMmioBaseHob", "F1167C37-CA4C-4C58-8719-1932026E708F", &efi::kKivMmioBaseHobGuid},
    {"heap hand-over HOB", "D97D161A-16CD-4ADA-B9F6-AEC3F9FCCC2C", &efi::kHeapHandOverHobGuid},
    {"heap list protocol", "AF62673D-DEDA-43AE-8F03-9C2D89FD78DA", &efi::kHeapListProtocolGuid},
};

TEST(UefiGuids, EveryGuidTheDriverNames) {
    for (const GuidRow& row : kGuids) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Bytes(*row.guid), GuidBytes(row.text));
    }
}

struct ValueRow {
    const char* name;
    uint64_t expected;
    uint64_t actual;
};

const ValueRow kValues[] = {
    // UEFI 2.10, 7.1: event types.
    {"EVT_TIMER", 0x80000000, efi::kEvtTimer},
    {"EVT_RUNTIME", 0x40000000, efi::kEvtRuntime},
    {"EVT_NOTIFY_WAIT", 0x00000100, efi::kEvtNotifyWait},
    {"EVT_NOTIFY_SIGNAL", 0x00000200, efi::kEvtNotifySignal},
    {"EVT_SIGNAL_EXIT_BOOT_SERVICES", 0x00000201, efi::kEvtSignalExitBootServices},
    {"EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE", 0x60000202, efi::kEvtSignalVirtualAddressChange},
    // UEFI 2.10, 7.1: task priority levels.
    {"TPL_APPLICATION", 4, efi::kTplApplication},
    {"TPL_CALLBACK", 8, efi::kTplCallback},
    {"TPL_NOTIFY", 16, efi::kTplNotify},
    {"TPL_HIGH_LEVEL", 31, efi::kTplHighLevel},
    // UEFI 2.10, 7.1: SetTimer's delay types.
    {"TimerCancel", 0, efi::kTimerCancel},
    {"TimerPeriodic", 1, efi::kTimerPeriodic},
    {"TimerRelative", 2, efi::kTimerRelative},
    // UEFI 2.10, 7.2: memory types, in the order of EFI_MEMORY_TYPE.
    {"EfiReservedMemoryType", 0, efi::kReservedMemoryType},
    {"EfiLoaderCode", 1, efi::kLoaderCode},
    {"EfiLoaderData", 2, efi::kLoaderData},
    {"EfiBootServicesCode", 3, efi::kBootServicesCode},
    {"EfiBootServicesData", 4, efi::kBootServicesData},
    {"EfiRuntimeServicesCode", 5, efi::kRuntimeServicesCode},
    {"EfiRuntimeServicesData", 6, efi::kRuntimeServicesData},
    {"EfiConventionalMemory", 7, efi::kConventionalMemory},
    {"EfiUnusableMemory", 8, efi::kUnusableMemory},
    {"EfiACPIReclaimMemory", 9, efi::kAcpiReclaimMemory},
    {"EfiACPIMemoryNVS", 10, efi::kAcpiMemoryNvs},
    {"EfiMemoryMappedIO", 11, efi::kMemoryMappedIo},
    {"EfiMemoryMappedIOPortSpace", 12, efi::kMemoryMappedIoPortSpace},
    {"EfiPalCode", 13, efi::kPalCode},
    {"EfiPersistentMemory", 14, efi::kPersistentMemory},
    // UEFI 2.10, 7.2: AllocatePages' allocation types.
    {"AllocateAnyPages", 0, efi::kAllocateAnyPages},
    {"AllocateMaxAddress", 1, efi::kAllocateMaxAddress},
    {"AllocateAddress", 2, efi::kAllocateAddress},
    // UEFI 2.10, 7.3: interface and search types.
    {"EFI_NATIVE_INTERFACE", 0, efi::kNativeInterface},
    {"AllHandles", 0, efi::kAllHandles},
    {"ByRegisterNotify", 1, efi::kByRegisterNotify},
    {"ByProtocol", 2, efi::kByProtocol},
    // UEFI 2.10, 8.5.1: ResetSystem's reset types.
    {"EfiResetCold", 0, efi::kResetCold},
    {"EfiResetWarm", 1, efi::kResetWarm},
    {"EfiResetShutdown", 2, efi::kResetShutdown},
    {"EfiResetPlatformSpecific", 3, efi::kResetPlatformSpecific},
    // UEFI 2.10, 4.2 to 4.5: table signatures ("IBI SYST", "BOOTSERV",
    // "RUNTSERV" read as little-endian 64-bit words) and revisions.
    {"EFI_SYSTEM_TABLE_SIGNATURE", 0x5453595320494249, efi::kSystemTableSignature},
    {"EFI_BOOT_SERVICES_SIGNATURE", 0x56524553544F4F42, efi::kBootServicesSignature},
    {"EFI_RUNTIME_SERVICES_SIGNATURE", 0x56524553544E5552, efi::kRuntimeServicesSignature},
    {"EFI_2_00_SYSTEM_TABLE_REVISION", (2u << 16) | 0, efi::kRevision2_0},
    {"EFI_2_70_SYSTEM_TABLE_REVISION", (2u << 16) | 70, efi::kRevision2_70},
    // UEFI 2.10, appendix D: status codes, errors with the top bit set.
    {"EFI_SUCCESS", 0, efi::kSuccess},
    {"EFI_LOAD_ERROR", 0x8000000000000001, efi::kLoadError},
    {"EFI_INVALID_PARAMETER", 0x8000000000000002, efi::kInvalidParameter},
    {"EFI_UNSUPPORTED", 0x8000000000000003, efi::kUnsupported},
    {"EFI_BAD_BUFFER_SIZE", 0x8000000000000004, efi::kBadBufferSize},
    {"EFI_BUFFER_TOO_SMALL", 0x8000000000000005, efi::kBufferTooSmall},
    {"EFI_NOT_READY", 0x8000000000000006, efi::kNotReady},
    {"EFI_DEVICE_ERROR", 0x8000000000000007, efi::kDeviceError},
    {"EFI_WRITE_PROTECTED", 0x8000000000000008, efi::kWriteProtected},
    {"EFI_OUT_OF_RESOURCES", 0x8000000000000009, efi::kOutOfResources},
    {"EFI_NOT_FOUND", 0x800000000000000E, efi::kNotFound},
    {"EFI_ACCESS_DENIED", 0x800000000000000F, efi::kAccessDenied},
    {"EFI_TIMEOUT", 0x8000000000000012, efi::kTimeout},
    {"EFI_ALREADY_STARTED", 0x8000000000000014, efi::kAlreadyStarted},
    {"EFI_ABORTED", 0x8000000000000015, efi::kAborted},
    // UEFI 2.10, 9.1.
    {"EFI_LOADED_IMAGE_PROTOCOL_REVISION", 0x1000, efi::kLoadedImageRevision},
    // UEFI 2.10, 10.2 and 10.3.1: the end node; 10.3.5: media nodes.
    {"END_DEVICE_PATH_TYPE", 0x7F, efi::kEndDevicePath},
    {"END_ENTIRE_DEVICE_PATH_SUBTYPE", 0xFF, efi::kEndEntireDevicePath},
    {"MEDIA_DEVICE_PATH", 4, efi::kMediaDevicePath},
    {"MEDIA_FILEPATH_DP", 4, efi::kMediaFilePath},
    {"MEDIA_PIWG_FW_FILE_DP", 6, efi::kMediaFirmwareFile},
    // UEFI 2.10, 13.4 and 13.5.
    {"EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION", 0x00010000, efi::kSimpleFileSystemRevision},
    {"EFI_FILE_MODE_READ", 0x0000000000000001, efi::kFileModeRead},
    {"EFI_FILE_MODE_WRITE", 0x0000000000000002, efi::kFileModeWrite},
    {"EFI_FILE_MODE_CREATE", 0x8000000000000000, efi::kFileModeCreate},
    {"EFI_FILE_READ_ONLY", 0x01, efi::kFileReadOnly},
    {"EFI_FILE_HIDDEN", 0x02, efi::kFileHidden},
    {"EFI_FILE_SYSTEM", 0x04, efi::kFileSystem},
    {"EFI_FILE_RESERVED", 0x08, efi::kFileReserved},
    {"EFI_FILE_DIRECTORY", 0x10, efi::kFileDirectory},
    {"EFI_FILE_ARCHIVE", 0x20, efi::kFileArchive},
    // PI 1.8, volume 5, chapter 8: boot-script opcodes and widths
    // (EFI_BOOT_SCRIPT_WIDTH: Uint8, Uint16, Uint32, Uint64).
    {"EFI_BOOT_SCRIPT_IO_WRITE_OPCODE", 0x00, efi::kBootScriptIoWrite},
    {"EFI_BOOT_SCRIPT_MEM_READ_WRITE_OPCODE", 0x03, efi::kBootScriptMemReadWrite},
    {"EFI_BOOT_SCRIPT_PCI_CONFIG_WRITE_OPCODE", 0x04, efi::kBootScriptPciConfigWrite},
    {"EfiBootScriptWidthUint8", 0, efi::kBootScriptWidth8},
    {"EfiBootScriptWidthUint16", 1, efi::kBootScriptWidth16},
    {"EfiBootScriptWidthUint32", 2, efi::kBootScriptWidth32},
    {"EfiBootScriptWidthUint64", 3, efi::kBootScriptWidth64},
    // PI 1.8, volume 3, 5.2: HOB types.
    {"EFI_HOB_TYPE_HANDOFF", 0x0001, kiv::kHobTypeHandoff},
    {"EFI_HOB_TYPE_GUID_EXTENSION", 0x0004, kiv::kHobTypeGuidExtension},
    {"EFI_HOB_TYPE_END_OF_HOB_LIST", 0xFFFF, kiv::kHobTypeEnd},
};

TEST(UefiValues, EveryValueTheDriverNames) {
    for (const ValueRow& row : kValues) {
        EXPECT_EQ(row.actual, row.expected) << row.name;
    }
}

}  // namespace
}  // namespace kivtest
