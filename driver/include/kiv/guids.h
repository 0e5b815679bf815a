// GUIDs the driver names.
#pragma once

#include "kiv/base.h"

// Each GUID once, as an initializer a C or C++ consumer can use.
// DB4A79AC-5BBB-4625-A69E-FEBF9D6D95EB: Init protocol: the data block and the USB port services.
#define KIV_INIT_PROTOCOL_GUID                             \
    {                                                      \
        0xDB4A79AC, 0x5BBB, 0x4625, {                      \
            0xA6, 0x9E, 0xFE, 0xBF, 0x9D, 0x6D, 0x95, 0xEB \
        }                                                  \
    }
// C63C0C73-F612-4C02-84A3-C640AD0BA622: Installed with a null interface once the environment phase
// has run.
#define KIV_ENV_DONE_PROTOCOL_GUID                         \
    {                                                      \
        0xC63C0C73, 0xF612, 0x4C02, {                      \
            0x84, 0xA3, 0xC6, 0x40, 0xAD, 0x0B, 0xA6, 0x22 \
        }                                                  \
    }
// AE8FA023-A0B6-4EBC-A3C7-3DF3A6A894E9: Base addresses of the southbridge register blocks.
#define KIV_MMIO_BASE_PROTOCOL_GUID                        \
    {                                                      \
        0xAE8FA023, 0xA0B6, 0x4EBC, {                      \
            0xA3, 0xC7, 0x3D, 0xF3, 0xA6, 0xA8, 0x94, 0xE9 \
        }                                                  \
    }
// 4CF5B200-68B8-4CA5-9EEC-B23E3F50029A: EFI_PCI_IO_PROTOCOL; its first installation starts the
// middle phase.
#define KIV_PCI_IO_PROTOCOL_GUID                           \
    {                                                      \
        0x4CF5B200, 0x68B8, 0x4CA5, {                      \
            0x9E, 0xEC, 0xB2, 0x3E, 0x3F, 0x50, 0x02, 0x9A \
        }                                                  \
    }
// 7CE88FB3-4BD7-4679-87A8-A8D8DEE50D2B: ReadyToBoot event group; starts the late phase.
#define KIV_READY_TO_BOOT_EVENT_GROUP_GUID                 \
    {                                                      \
        0x7CE88FB3, 0x4BD7, 0x4679, {                      \
            0x87, 0xA8, 0xA8, 0xD8, 0xDE, 0xE5, 0x0D, 0x2B \
        }                                                  \
    }
// E857CAF6-C046-45DC-BE3F-EE0765FBA887: EFI_S3_SAVE_STATE_PROTOCOL (PI 1.8, volume 5).
#define KIV_S3_SAVE_STATE_PROTOCOL_GUID                    \
    {                                                      \
        0xE857CAF6, 0xC046, 0x45DC, {                      \
            0xBE, 0x3F, 0xEE, 0x07, 0x65, 0xFB, 0xA8, 0x87 \
        }                                                  \
    }
// 11B34006-D85B-4D0A-A290-D5A571310EF7: The platform configuration database, by token number.
#define KIV_PCD_PROTOCOL_GUID                              \
    {                                                      \
        0x11B34006, 0xD85B, 0x4D0A, {                      \
            0xA2, 0x90, 0xD5, 0xA5, 0x71, 0x31, 0x0E, 0xF7 \
        }                                                  \
    }
// EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9: Vendor GUID of the Setup variable.
#define KIV_SETUP_VARIABLE_GUID                            \
    {                                                      \
        0xEC87D643, 0xEBA4, 0x4BB5, {                      \
            0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9 \
        }                                                  \
    }
// 0ECAD4A0-75E9-46D7-A3A6-81FE173F2ECA: The platform's hook, called while the data block is built.
#define KIV_PLATFORM_HOOK_PROTOCOL_GUID                    \
    {                                                      \
        0x0ECAD4A0, 0x75E9, 0x46D7, {                      \
            0xA3, 0xA6, 0x81, 0xFE, 0x17, 0x3F, 0x2E, 0xCA \
        }                                                  \
    }
// 669ED5B1-49A3-4C59-9D2D-0432AD6CDB61: The platform's print service.
#define KIV_DEBUG_PRINT_PROTOCOL_GUID                      \
    {                                                      \
        0x669ED5B1, 0x49A3, 0x4C59, {                      \
            0x9D, 0x2D, 0x04, 0x32, 0xAD, 0x6C, 0xDB, 0x61 \
        }                                                  \
    }
// 26AB8E31-6C47-480A-A039-1E043FA793CD: GUID HOB with settings from the earlier boot phase.
#define KIV_RESET_DATA_HOB_GUID                            \
    {                                                      \
        0x26AB8E31, 0x6C47, 0x480A, {                      \
            0xA0, 0x39, 0x1E, 0x04, 0x3F, 0xA7, 0x93, 0xCD \
        }                                                  \
    }
// F1167C37-CA4C-4C58-8719-1932026E708F: GUID HOB with the register block bases.
#define KIV_MMIO_BASE_HOB_GUID                             \
    {                                                      \
        0xF1167C37, 0xCA4C, 0x4C58, {                      \
            0x87, 0x19, 0x19, 0x32, 0x02, 0x6E, 0x70, 0x8F \
        }                                                  \
    }
// D97D161A-16CD-4ADA-B9F6-AEC3F9FCCC2C: GUID HOB with heap buffers handed over by the earlier boot
// phase.
#define KIV_HEAP_HAND_OVER_HOB_GUID                        \
    {                                                      \
        0xD97D161A, 0x16CD, 0x4ADA, {                      \
            0xB9, 0xF6, 0xAE, 0xC3, 0xF9, 0xFC, 0xCC, 0x2C \
        }                                                  \
    }
// AF62673D-DEDA-43AE-8F03-9C2D89FD78DA: The heap list shared between drivers.
#define KIV_HEAP_LIST_PROTOCOL_GUID                        \
    {                                                      \
        0xAF62673D, 0xDEDA, 0x43AE, {                      \
            0x8F, 0x03, 0x9C, 0x2D, 0x89, 0xFD, 0x78, 0xDA \
        }                                                  \
    }
// 7739F24C-93D7-11D4-9A3A-0090273FC14D: Configuration-table entry of the HOB list (PI 1.8,
// volume 3).
#define KIV_HOB_LIST_GUID                                  \
    {                                                      \
        0x7739F24C, 0x93D7, 0x11D4, {                      \
            0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D \
        }                                                  \
    }

#ifdef __cplusplus

namespace kiv::efi {

inline constexpr Guid kKivInitProtocolGuid = KIV_INIT_PROTOCOL_GUID;
inline constexpr Guid kKivEnvDoneProtocolGuid = KIV_ENV_DONE_PROTOCOL_GUID;
inline constexpr Guid kKivMmioBaseProtocolGuid = KIV_MMIO_BASE_PROTOCOL_GUID;
inline constexpr Guid kPciIoProtocolGuid = KIV_PCI_IO_PROTOCOL_GUID;
inline constexpr Guid kReadyToBootEventGroupGuid = KIV_READY_TO_BOOT_EVENT_GROUP_GUID;
inline constexpr Guid kS3SaveStateProtocolGuid = KIV_S3_SAVE_STATE_PROTOCOL_GUID;
inline constexpr Guid kPcdProtocolGuid = KIV_PCD_PROTOCOL_GUID;
inline constexpr Guid kSetupVariableGuid = KIV_SETUP_VARIABLE_GUID;
inline constexpr Guid kPlatformHookProtocolGuid = KIV_PLATFORM_HOOK_PROTOCOL_GUID;
inline constexpr Guid kDebugPrintProtocolGuid = KIV_DEBUG_PRINT_PROTOCOL_GUID;
inline constexpr Guid kKivResetDataHobGuid = KIV_RESET_DATA_HOB_GUID;
inline constexpr Guid kKivMmioBaseHobGuid = KIV_MMIO_BASE_HOB_GUID;
inline constexpr Guid kHeapHandOverHobGuid = KIV_HEAP_HAND_OVER_HOB_GUID;
inline constexpr Guid kHeapListProtocolGuid = KIV_HEAP_LIST_PROTOCOL_GUID;
inline constexpr Guid kHobListGuid = KIV_HOB_LIST_GUID;

}  // namespace kiv::efi

#endif
