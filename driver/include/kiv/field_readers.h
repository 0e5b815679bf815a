// The record fields each task uses: for every task, by the context name its
// post code gives it ("env/acpi"), and every source file it runs in, the
// KivDataBlock fields that file names, read or filled. A field no task
// names here is one the driver only stores for other drivers to read.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Tables of constexpr rows, for C++ consumers.
#ifdef __cplusplus

#include "kiv/data_block.h"

namespace kiv {

// A field by its member name, offset and size in the record.
struct FieldUse {
    const char* name;
    uint16_t offset;
    uint16_t size;
};

// The fields one task names in one of its source files (a path from the
// driver's folder, "tasks/acpi/acpi_env.cpp").
struct FieldReaders {
    const char* task;
    const char* source;
    const FieldUse* fields;
    uint16_t count;
};

#define KIV_FIELD_USE(name)                                             \
    FieldUse {                                                          \
#name, offsetof(KivDataBlock, name), sizeof(KivDataBlock::name) \
    }

inline constexpr FieldUse kEnvMiscFields[] = {KIV_FIELD_USE(MiscE08Bit0)};

inline constexpr FieldUse kEnvAcpiFields[] = {
    KIV_FIELD_USE(PeripheralEnableMask), KIV_FIELD_USE(PeripheralSlotMap),
    KIV_FIELD_USE(AcpiReg35BSelect),     KIV_FIELD_USE(AcpiPlatformRegTable),
    KIV_FIELD_USE(PciDev14SubsystemId),  KIV_FIELD_USE(HpetEnable),
    KIV_FIELD_USE(HpetBit29Clear),       KIV_FIELD_USE(AcpiReg377Bit0),
    KIV_FIELD_USE(HpetKeepTable),        KIV_FIELD_USE(AcpiReg3EDBit1),
};

inline constexpr FieldUse kEnvLpcBridgeFields[] = {
    KIV_FIELD_USE(LpcReg78Bit1),
    KIV_FIELD_USE(LpcSubsystemId),
};

// SpiRomSetup in the ROM task's file; the flash-part lookup it calls fills
// the read mode, the fast-read speed and the flash part's row from
// SpiFlashJedecId on.
inline constexpr FieldUse kEnvRomSpiFields[] = {
    KIV_FIELD_USE(SpiFastReadSpeed),
    KIV_FIELD_USE(SpiReadMode),
    KIV_FIELD_USE(SpiFlashSize),
};
inline constexpr FieldUse kEnvRomSpiFlashFields[] = {
    KIV_FIELD_USE(SpiFastReadSpeed),
    KIV_FIELD_USE(SpiReadMode),
    KIV_FIELD_USE(SpiFlashJedecId),
};

inline constexpr FieldUse kEnvSdFields[] = {
    KIV_FIELD_USE(SdMode),    KIV_FIELD_USE(SdSubsystemId), KIV_FIELD_USE(SdSlotType),
    KIV_FIELD_USE(SdD0Bit17), KIV_FIELD_USE(SdDmaLimit),
};

inline constexpr FieldUse kEnvSubsystemIdFields[] = {KIV_FIELD_USE(Smn10143SubsystemId)};

inline constexpr FieldUse kEnvSataFields[] = {
    KIV_FIELD_USE(AcpiMmioBaseAddr),
    KIV_FIELD_USE(Sata440CBit18),
    KIV_FIELD_USE(SataRaidSubsystemId),
    KIV_FIELD_USE(SataAhciSubsystemId),
    KIV_FIELD_USE(SataEnable),
    KIV_FIELD_USE(Sata0000Bit2),
    KIV_FIELD_USE(SataClass),
    KIV_FIELD_USE(SataKeepPortMask),
    KIV_FIELD_USE(SataKeepPort),
    KIV_FIELD_USE(SataPortDisableMask),
    KIV_FIELD_USE(SataPortDisable),
    KIV_FIELD_USE(SataPortSpeedMap),
    KIV_FIELD_USE(SataPortSpeed),
    KIV_FIELD_USE(SataFCBit11),
    KIV_FIELD_USE(SataFCBit12Keep),
    KIV_FIELD_USE(SataDisableEmptyPorts),
    KIV_FIELD_USE(SataFCBit1),
    KIV_FIELD_USE(SataBiosOsHandoff),
    KIV_FIELD_USE(SataFCBit10),
    KIV_FIELD_USE(SataFCBit19),
    KIV_FIELD_USE(SataFCBit26),
    KIV_FIELD_USE(Sata0000Bit3),
    KIV_FIELD_USE(Sata0000Bit1),
    KIV_FIELD_USE(SataFCBit27),
    KIV_FIELD_USE(SataEnclosureMessage),
    KIV_FIELD_USE(SataPortExtraMask),
    KIV_FIELD_USE(SataPortExtra),
    KIV_FIELD_USE(Sata0000Bit24),
    KIV_FIELD_USE(SataSlotBits456),
    KIV_FIELD_USE(Sata1800Bit13),
    KIV_FIELD_USE(SataPin0Enable),
    KIV_FIELD_USE(SataPin1Enable),
    KIV_FIELD_USE(SataPin0Port),
    KIV_FIELD_USE(SataPin1Port),
};

inline constexpr FieldUse kEnvXgbeFields[] = {
    KIV_FIELD_USE(AcpiMmioBaseAddr),   KIV_FIELD_USE(XgbePortSettings),
    KIV_FIELD_USE(XgbePortMac),        KIV_FIELD_USE(XgbePinSelect0),
    KIV_FIELD_USE(XgbePinSelect1),     KIV_FIELD_USE(XgbePinSelect2),
    KIV_FIELD_USE(XgbeNextPortNumber),
};

inline constexpr FieldUse kEnvEspiFields[] = {
    KIV_FIELD_USE(PeripheralEnableMask), KIV_FIELD_USE(PeripheralAuxMask),
    KIV_FIELD_USE(EspiProfile),          KIV_FIELD_USE(EspiPeripheral18Enable),
    KIV_FIELD_USE(EspiTakeLpcPins),      KIV_FIELD_USE(EspiKeepA4Bit19),
    KIV_FIELD_USE(EspiKeepA4Bit20),      KIV_FIELD_USE(EspiKeepA4Bit22),
    KIV_FIELD_USE(EspiKeepA4Bit28),      KIV_FIELD_USE(EspiAuxMaskBit28),
};

inline constexpr FieldUse kEnvBridgeFields[] = {
    KIV_FIELD_USE(MiscE2EBit0),        KIV_FIELD_USE(MiscE2EBit1),
    KIV_FIELD_USE(Bridge54Enable),     KIV_FIELD_USE(MiscE40Bit1),
    KIV_FIELD_USE(Bridge10050Bit2),    KIV_FIELD_USE(Bridge54Bit2Select),
    KIV_FIELD_USE(Bridge58Enable),     KIV_FIELD_USE(Bridge208Bits7And9),
    KIV_FIELD_USE(Bridge208Bits4To22), KIV_FIELD_USE(Bridge180Bit0),
    KIV_FIELD_USE(Bridge184Bit2),      KIV_FIELD_USE(Bridge180Field8),
    KIV_FIELD_USE(Bridge180Bit5),      KIV_FIELD_USE(Bridge22CBit11),
    KIV_FIELD_USE(Bridge22CBit14),
};

inline constexpr FieldUse kLateSataFields[] = {
    KIV_FIELD_USE(Sata440CBit18),
    KIV_FIELD_USE(SataEnable),
    KIV_FIELD_USE(SataClass),
};

inline constexpr FieldUse kLateAcpiFields[] = {
    KIV_FIELD_USE(PeripheralSlotMap),  KIV_FIELD_USE(LateResetType),
    KIV_FIELD_USE(AcpiReg37AEnable),   KIV_FIELD_USE(AcpiReg1000Bits0And2),
    KIV_FIELD_USE(AcpiReg3A0Bit0),     KIV_FIELD_USE(AcpiReg3A0Bit1),
    KIV_FIELD_USE(AcpiReg3A0Bit10),    KIV_FIELD_USE(AcpiReg3A0Bit13),
    KIV_FIELD_USE(AcpiReg3A0Bit15),    KIV_FIELD_USE(AcpiReg3A0Bit23),
    KIV_FIELD_USE(AcpiReg3A0Bits2346),
};

#undef KIV_FIELD_USE

template <size_t N>
constexpr FieldReaders FieldReadersRow(const char* task, const char* source,
                                       const FieldUse (&fields)[N]) {
    return FieldReaders{task, source, fields, static_cast<uint16_t>(N)};
}

// In the order the phases run the tasks.
inline constexpr FieldReaders kFieldReaders[] = {
    FieldReadersRow("env/misc", "tasks/misc/misc_env.cpp", kEnvMiscFields),
    FieldReadersRow("env/acpi", "tasks/acpi/acpi_env.cpp", kEnvAcpiFields),
    FieldReadersRow("env/rom/lpc-bridge", "tasks/rom/rom.cpp", kEnvLpcBridgeFields),
    FieldReadersRow("env/rom/spi", "tasks/rom/rom.cpp", kEnvRomSpiFields),
    FieldReadersRow("env/rom/spi", "tasks/rom/spi_flash.cpp", kEnvRomSpiFlashFields),
    FieldReadersRow("env/sd", "tasks/controllers/sd.cpp", kEnvSdFields),
    FieldReadersRow("env/subsystem-id", "tasks/controllers/subsystem_id.cpp",
                    kEnvSubsystemIdFields),
    FieldReadersRow("env/sata", "tasks/sata/sata_env.cpp", kEnvSataFields),
    FieldReadersRow("env/xgbe", "tasks/controllers/xgbe.cpp", kEnvXgbeFields),
    FieldReadersRow("env/espi", "tasks/espi/espi_env.cpp", kEnvEspiFields),
    FieldReadersRow("env/bridge", "tasks/bridge/bridge_env.cpp", kEnvBridgeFields),
    FieldReadersRow("late/sata", "tasks/sata/sata_late.cpp", kLateSataFields),
    FieldReadersRow("late/acpi", "tasks/acpi/acpi_late.cpp", kLateAcpiFields),
};

}  // namespace kiv

#endif
