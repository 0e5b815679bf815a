// KivDataBlock: the driver's configuration record, 1377 packed bytes shared
// with other firmware drivers through KivInitProtocol. Other drivers read it
// by offset, so every field keeps its offset, width and default, including
// the reserved runs that this driver never reads.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kiv/base.h"

#ifdef __cplusplus
namespace kiv {
#endif

KIV_CONSTANT size_t kKivDataBlockSize = 1377;
// The 252 bytes copied from the reset-data HOB start here.
KIV_CONSTANT size_t kResetDataOffset = 1117;
KIV_CONSTANT size_t kResetDataSize = 252;
KIV_CONSTANT size_t kXgbePortCount = 4;
KIV_CONSTANT size_t kXgbePortSettingsSize = 28;

// The record's layout, written once: every field in order with its type,
// array extent and offset, and every reserved run with its offset and
// length. The struct, its offset checks and the field list that reports
// print are all expanded from it.
//   FIELD(type, name, extent, offset)
//   RESERVED(offset, length)      a run of bytes named Reserved<offset>
// clang-format off
#define KIV_DATA_BLOCK_LAYOUT(FIELD, RESERVED) \
    FIELD(uint32_t, PciExpressBaseAddr, , 0) \
    FIELD(uint32_t, PeripheralEnableMask, , 4) \
    FIELD(uint32_t, PeripheralAuxMask, , 8) \
    RESERVED(12, 14) \
    FIELD(uint16_t, PeripheralSlotMap, , 26) \
    RESERVED(28, 14) \
    FIELD(uint32_t, FixedMmioBase, , 42) \
    RESERVED(46, 15) \
    FIELD(uint8_t, MiscE08Bit0, , 61) \
    FIELD(uint32_t, AcpiReg35BSelect, , 62) \
    FIELD(uint8_t, LateResetType, , 66) \
    FIELD(uint8_t, AcpiReg37AEnable, , 67) \
    FIELD(uint64_t, AcpiPlatformRegTable, , 68) \
    RESERVED(76, 2) \
    FIELD(uint8_t, PlatformToken322, , 78) \
    FIELD(uint32_t, AcpiMmioBaseAddr, , 79) \
    RESERVED(83, 1) \
    FIELD(uint8_t, MiscE2EBit0, , 84) \
    FIELD(uint8_t, MiscE2EBit1, , 85) \
    RESERVED(86, 5) \
    FIELD(uint8_t, Bridge54Enable, , 91) \
    RESERVED(92, 8) \
    FIELD(uint8_t, MiscE40Bit1, , 100) \
    FIELD(uint8_t, Bridge10050Bit2, , 101) \
    FIELD(uint8_t, Bridge54Bit2Select, , 102) \
    FIELD(uint8_t, Bridge58Enable, , 103) \
    RESERVED(104, 1) \
    FIELD(uint8_t, Bridge208Bits7And9, , 105) \
    FIELD(uint8_t, Bridge208Bits4To22, , 106) \
    FIELD(uint8_t, Bridge180Bit0, , 107) \
    FIELD(uint8_t, Bridge184Bit2, , 108) \
    FIELD(uint8_t, Bridge180Field8, , 109) \
    FIELD(uint8_t, Bridge180Bit5, , 110) \
    RESERVED(111, 2) \
    FIELD(uint8_t, Bridge22CBit11, , 113) \
    FIELD(uint8_t, Bridge22CBit14, , 114) \
    RESERVED(115, 41) \
    FIELD(uint8_t, AcpiReg1000Bits0And2, , 156) \
    RESERVED(157, 14) \
    FIELD(uint8_t, ResetDataByte32, , 171) \
    FIELD(uint8_t, ResetDataByte33, , 172) \
    RESERVED(173, 13) \
    FIELD(uint32_t, Smn10143SubsystemId, , 186) \
    RESERVED(190, 31) \
    FIELD(uint8_t, Sata440CBit18, , 221) \
    FIELD(uint32_t, PlatformToken140, , 222) \
    FIELD(uint32_t, SataRaidSubsystemId, , 226) \
    FIELD(uint32_t, PlatformToken139, , 230) \
    FIELD(uint32_t, SataAhciSubsystemId, , 234) \
    FIELD(uint8_t, ResetDataByte45, , 238) \
    FIELD(uint8_t, SataEnable, , 239) \
    FIELD(uint8_t, ResetDataByte39, , 240) \
    FIELD(uint8_t, Sata0000Bit2, , 241) \
    RESERVED(242, 1) \
    FIELD(uint8_t, ResetDataByte44, , 243) \
    FIELD(uint32_t, SataClass, , 244) \
    RESERVED(248, 6) \
    FIELD(uint8_t, SataKeepPortMask, , 254) \
    FIELD(uint8_t, SataKeepPort, [8], 255) \
    FIELD(uint8_t, SataPortDisableMask, , 263) \
    FIELD(uint8_t, SataPortDisable, [8], 264) \
    FIELD(uint16_t, SataPortSpeedMap, , 272) \
    FIELD(uint8_t, SataPortSpeed, [8], 274) \
    FIELD(uint8_t, SataFCBit11, , 282) \
    FIELD(uint8_t, SataFCBit12Keep, , 283) \
    FIELD(uint8_t, SataDisableEmptyPorts, , 284) \
    FIELD(uint8_t, SataFCBit1, , 285) \
    FIELD(uint8_t, SataBiosOsHandoff, , 286) \
    FIELD(uint8_t, SataFCBit10, , 287) \
    FIELD(uint8_t, SataFCBit19, , 288) \
    FIELD(uint8_t, SataFCBit26, , 289) \
    RESERVED(290, 2) \
    FIELD(uint8_t, ResetDataByte46, , 292) \
    RESERVED(293, 1) \
    FIELD(uint8_t, Sata0000Bit3, , 294) \
    FIELD(uint8_t, Sata0000Bit1, , 295) \
    FIELD(uint8_t, SataFCBit27, , 296) \
    FIELD(uint8_t, SataEnclosureMessage, , 297) \
    RESERVED(298, 1) \
    FIELD(uint8_t, PlatformToken293, , 299) \
    RESERVED(300, 1) \
    FIELD(uint8_t, SataPortExtraMask, , 301) \
    FIELD(uint8_t, SataPortExtra, [8], 302) \
    FIELD(uint8_t, Sata0000Bit24, , 310) \
    RESERVED(311, 2) \
    FIELD(uint8_t, SataSlotBits456, , 313) \
    FIELD(uint8_t, Sata1800Bit13, , 314) \
    FIELD(uint8_t, SataPin0Enable, , 315) \
    FIELD(uint8_t, SataPin1Enable, , 316) \
    RESERVED(317, 4) \
    FIELD(uint8_t, SataPin0Port, , 321) \
    FIELD(uint8_t, SataPin1Port, , 322) \
    FIELD(uint32_t, PciDev14SubsystemId, , 323) \
    RESERVED(327, 40) \
    FIELD(uint8_t, LpcReg78Bit1, , 367) \
    FIELD(uint32_t, LpcSubsystemId, , 368) \
    RESERVED(372, 4) \
    FIELD(uint8_t, ResetDataByte47, , 376) \
    FIELD(uint8_t, SpiFastReadSpeed, , 377) \
    FIELD(uint8_t, ResetDataByte35, , 378) \
    FIELD(uint8_t, SpiReadMode, , 379) \
    FIELD(uint8_t, ResetDataByte37, , 380) \
    FIELD(uint8_t, ResetDataByte38, , 381) \
    RESERVED(382, 3) \
    FIELD(uint32_t, SpiFlashJedecId, , 385) \
    FIELD(uint32_t, SpiFlashSize, , 389) \
    FIELD(uint32_t, SpiFlashSectorSize, , 393) \
    FIELD(uint16_t, SpiFlashNormalReadRate, , 397) \
    FIELD(uint16_t, SpiFlashFastReadRate, , 399) \
    FIELD(uint16_t, SpiFlashDualReadRate, , 401) \
    FIELD(uint16_t, SpiFlashQuadReadRate, , 403) \
    FIELD(uint8_t, SpiFlashEnableReadOpcode, , 405) \
    FIELD(uint8_t, SpiFlashStatusWriteOpcode, , 406) \
    FIELD(uint8_t, SpiFlashStatusByteCount, , 407) \
    FIELD(uint16_t, SpiFlashEnableMask, , 408) \
    RESERVED(410, 25) \
    FIELD(uint32_t, SdMode, , 435) \
    RESERVED(439, 2) \
    FIELD(uint32_t, SdSubsystemId, , 441) \
    RESERVED(445, 8) \
    FIELD(uint8_t, SdSlotType, , 453) \
    FIELD(uint8_t, SdD0Bit17, , 454) \
    FIELD(uint8_t, SdDmaLimit, , 455) \
    RESERVED(456, 255) \
    FIELD(uint8_t, HpetEnable, , 711) \
    FIELD(uint8_t, HpetBit29Clear, , 712) \
    FIELD(uint32_t, HpetBaseAddress, , 713) \
    FIELD(uint8_t, AcpiReg3A0Bit0, , 717) \
    FIELD(uint8_t, AcpiReg3A0Bit1, , 718) \
    FIELD(uint8_t, AcpiReg3A0Bit10, , 719) \
    FIELD(uint8_t, AcpiReg3A0Bit13, , 720) \
    FIELD(uint8_t, AcpiReg3A0Bit15, , 721) \
    FIELD(uint8_t, AcpiReg3A0Bit23, , 722) \
    FIELD(uint8_t, AcpiReg3A0Bits2346, , 723) \
    RESERVED(724, 196) \
    FIELD(uint8_t, AcpiReg377Bit0, , 920) \
    FIELD(uint8_t, HpetKeepTable, , 921) \
    RESERVED(922, 2) \
    FIELD(uint8_t, ResetDataByte40, , 924) \
    RESERVED(925, 12) \
    FIELD(uint8_t, AcpiReg3EDBit1, , 937) \
    RESERVED(938, 20) \
    FIELD(uint8_t, EspiProfile, , 958) \
    FIELD(uint8_t, EspiPeripheral18Enable, , 959) \
    FIELD(uint8_t, EspiTakeLpcPins, , 960) \
    FIELD(uint8_t, EspiKeepA4Bit19, , 961) \
    FIELD(uint8_t, EspiKeepA4Bit20, , 962) \
    FIELD(uint8_t, EspiKeepA4Bit22, , 963) \
    FIELD(uint8_t, EspiKeepA4Bit28, , 964) \
    FIELD(uint8_t, EspiAuxMaskBit28, , 965) \
    FIELD(uint8_t, XgbePortSettings, [4][28], 966) \
    FIELD(uint8_t, XgbePortMac, [4][8], 1078) \
    FIELD(uint8_t, XgbePinSelect0, , 1110) \
    FIELD(uint8_t, XgbePinSelect1, , 1111) \
    FIELD(uint8_t, XgbePinSelect2, , 1112) \
    FIELD(uint32_t, XgbeNextPortNumber, , 1113) \
    FIELD(uint8_t, ResetDataCopy, [252], 1117) \
    FIELD(uint64_t, ResetDataPointer, , 1369)
// clang-format on

#define KIV_DATA_BLOCK_MEMBER(type, name, extent, offset) type name extent;
#define KIV_DATA_BLOCK_RESERVED(offset, length) uint8_t Reserved##offset[length];
#ifndef __cplusplus
typedef struct KivDataBlock KivDataBlock;
#endif
struct __attribute__((packed)) KivDataBlock {
    KIV_DATA_BLOCK_LAYOUT(KIV_DATA_BLOCK_MEMBER, KIV_DATA_BLOCK_RESERVED)
};
#undef KIV_DATA_BLOCK_MEMBER
#undef KIV_DATA_BLOCK_RESERVED

#define KIV_DATA_BLOCK_CHECK(type, name, extent, offset) \
    KIV_STATIC_ASSERT(offsetof(KivDataBlock, name) == (offset));
#define KIV_DATA_BLOCK_CHECK_RESERVED(offset, length) \
    KIV_STATIC_ASSERT(offsetof(KivDataBlock, Reserved##offset) == (offset));
KIV_DATA_BLOCK_LAYOUT(KIV_DATA_BLOCK_CHECK, KIV_DATA_BLOCK_CHECK_RESERVED)
#undef KIV_DATA_BLOCK_CHECK
#undef KIV_DATA_BLOCK_CHECK_RESERVED

#ifdef __cplusplus

static_assert(sizeof(KivDataBlock) == kKivDataBlockSize);

// The default image: the first thing copied into every block.
inline constexpr KivDataBlock kKivDataBlockDefault = {
    .PciExpressBaseAddr = 0xF8000000,
    .PeripheralEnableMask = 0,
    .PeripheralAuxMask = 0,
    .Reserved12 = {},
    .PeripheralSlotMap = 0xE400,
    .Reserved28 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0B, 0x20, 0x0B, 0x00,
                   0x0E},
    .FixedMmioBase = 0xFEC000F0,
    .Reserved46 = {0x00, 0x04, 0x04, 0x04, 0x08, 0x04, 0x10, 0x04, 0x20, 0x04, 0xB0, 0x00, 0x00,
                   0xFE, 0x01},
    .MiscE08Bit0 = 1,
    .AcpiReg35BSelect = 3,
    .LateResetType = 0,
    .AcpiReg37AEnable = 0,
    .AcpiPlatformRegTable = 0,
    .Reserved76 = {0x01, 0x00},
    .PlatformToken322 = 0,
    .AcpiMmioBaseAddr = 0xFED80000,
    .Reserved83 = {},
    .MiscE2EBit0 = 1,
    .MiscE2EBit1 = 1,
    .Reserved86 = {0x03, 0x03, 0x03, 0x03, 0x01},
    .Bridge54Enable = 1,
    .Reserved92 = {},
    .MiscE40Bit1 = 0,
    .Bridge10050Bit2 = 0,
    .Bridge54Bit2Select = 1,
    .Bridge58Enable = 1,
    .Reserved104 = {},
    .Bridge208Bits7And9 = 1,
    .Bridge208Bits4To22 = 1,
    .Bridge180Bit0 = 0,
    .Bridge184Bit2 = 0,
    .Bridge180Field8 = 0,
    .Bridge180Bit5 = 0,
    .Reserved111 = {0x03, 0x03},
    .Bridge22CBit11 = 0,
    .Bridge22CBit14 = 0,
    .Reserved115 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    .AcpiReg1000Bits0And2 = 0,
    .Reserved157 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x28, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
                    0x01},
    .ResetDataByte32 = 0,
    .ResetDataByte33 = 0,
    .Reserved173 = {},
    .Smn10143SubsystemId = 0,
    .Reserved190 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x21, 0x21, 0x21, 0x22, 0x22,
                    0x22, 0x22, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x24, 0x24, 0x21,
                    0x21, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},
    .Sata440CBit18 = 0,
    .PlatformToken140 = 0,
    .SataRaidSubsystemId = 0,
    .PlatformToken139 = 0,
    .SataAhciSubsystemId = 0,
    .ResetDataByte45 = 0,
    .SataEnable = 1,
    .ResetDataByte39 = 0,
    .Sata0000Bit2 = 1,
    .Reserved242 = {},
    .ResetDataByte44 = 1,
    .SataClass = 2,
    .Reserved248 = {},
    .SataKeepPortMask = 0,
    .SataKeepPort = {},
    .SataPortDisableMask = 0,
    .SataPortDisable = {},
    .SataPortSpeedMap = 0,
    .SataPortSpeed = {},
    .SataFCBit11 = 1,
    .SataFCBit12Keep = 1,
    .SataDisableEmptyPorts = 1,
    .SataFCBit1 = 1,
    .SataBiosOsHandoff = 0,
    .SataFCBit10 = 1,
    .SataFCBit19 = 0,
    .SataFCBit26 = 1,
    .Reserved290 = {},
    .ResetDataByte46 = 0,
    .Reserved293 = {},
    .Sata0000Bit3 = 0,
    .Sata0000Bit1 = 0,
    .SataFCBit27 = 0,
    .SataEnclosureMessage = 0,
    .Reserved298 = {},
    .PlatformToken293 = 0,
    .Reserved300 = {},
    .SataPortExtraMask = 0,
    .SataPortExtra = {},
    .Sata0000Bit24 = 0,
    .Reserved311 = {},
    .SataSlotBits456 = 0,
    .Sata1800Bit13 = 1,
    .SataPin0Enable = 0,
    .SataPin1Enable = 0,
    .Reserved317 = {},
    .SataPin0Port = 0,
    .SataPin1Port = 0,
    .PciDev14SubsystemId = 0,
    .Reserved327 = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    .LpcReg78Bit1 = 0,
    .LpcSubsystemId = 0,
    .Reserved372 = {},
    .ResetDataByte47 = 0,
    .SpiFastReadSpeed = 0,
    .ResetDataByte35 = 0,
    .SpiReadMode = 0,
    .ResetDataByte37 = 0,
    .ResetDataByte38 = 0,
    .Reserved382 = {0x01, 0x01, 0x00},
    .SpiFlashJedecId = 0,
    .SpiFlashSize = 0,
    .SpiFlashSectorSize = 0,
    .SpiFlashNormalReadRate = 0,
    .SpiFlashFastReadRate = 0,
    .SpiFlashDualReadRate = 0,
    .SpiFlashQuadReadRate = 0,
    .SpiFlashEnableReadOpcode = 0,
    .SpiFlashStatusWriteOpcode = 0,
    .SpiFlashStatusByteCount = 0,
    .SpiFlashEnableMask = 0,
    .Reserved410 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x10, 0xD6, 0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    .SdMode = 0,
    .Reserved439 = {},
    .SdSubsystemId = 0,
    .Reserved445 = {0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x03},
    .SdSlotType = 0,
    .SdD0Bit17 = 0,
    .SdDmaLimit = 0,
    .Reserved456 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x23},
    .HpetEnable = 1,
    .HpetBit29Clear = 1,
    .HpetBaseAddress = 0xFED00000,
    .AcpiReg3A0Bit0 = 0,
    .AcpiReg3A0Bit1 = 0,
    .AcpiReg3A0Bit10 = 0,
    .AcpiReg3A0Bit13 = 0,
    .AcpiReg3A0Bit15 = 0,
    .AcpiReg3A0Bit23 = 0,
    .AcpiReg3A0Bits2346 = 0,
    .Reserved724 = {},
    .AcpiReg377Bit0 = 0,
    .HpetKeepTable = 0,
    .Reserved922 = {},
    .ResetDataByte40 = 0,
    .Reserved925 = {0x00, 0x00, 0xE8, 0x03, 0x00, 0x00, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x00},
    .AcpiReg3EDBit1 = 0,
    .Reserved938 = {},
    .EspiProfile = 1,
    .EspiPeripheral18Enable = 0,
    .EspiTakeLpcPins = 0,
    .EspiKeepA4Bit19 = 0,
    .EspiKeepA4Bit20 = 0,
    .EspiKeepA4Bit22 = 0,
    .EspiKeepA4Bit28 = 0,
    .EspiAuxMaskBit28 = 0,
    .XgbePortSettings = {},
    .XgbePortMac = {},
    .XgbePinSelect0 = 0,
    .XgbePinSelect1 = 0,
    .XgbePinSelect2 = 0,
    .XgbeNextPortNumber = 0,
    .ResetDataCopy = {0x01, 0x01, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01,
                      0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
                      0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                      0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01,
                      0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
                      0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
                      0x01, 0x01, 0x01, 0x01, 0x0F, 0x0F, 0x01, 0x01, 0x04, 0x03, 0x03, 0x00, 0x01,
                      0x04, 0x01, 0x0F, 0x0F, 0x01, 0x01, 0x04, 0x04, 0x03, 0x00, 0x01, 0x04, 0x01,
                      0x0F, 0x01, 0x04, 0x0F, 0x01, 0x08, 0x0F, 0x01, 0x04, 0x0F, 0x01, 0x08, 0x0F,
                      0x01, 0x04, 0x0F, 0x01, 0x08, 0x05, 0x05, 0x07, 0x07, 0x05, 0x05, 0x05, 0x05,
                      0x05, 0x05, 0x00, 0x04, 0x08, 0x00, 0x01, 0x01, 0x00, 0x02, 0x03, 0x00, 0x04,
                      0x08, 0x00, 0x01, 0x01, 0x00, 0x02, 0x03, 0x00, 0x04, 0x08, 0x00, 0x01, 0x01,
                      0x00, 0x02, 0x03, 0x00, 0x04, 0x08, 0x00, 0x01, 0x01, 0x00, 0x02, 0x03, 0x00,
                      0x04, 0x08, 0x00, 0x01, 0x01, 0x00, 0x02, 0x03, 0x00, 0x04, 0x08, 0x00, 0x01,
                      0x01, 0x00, 0x02, 0x03, 0x00, 0x04, 0x08, 0x00, 0x01, 0x01, 0x00, 0x02, 0x03,
                      0x00, 0x04, 0x08, 0x00, 0x01, 0x01, 0x00, 0x02, 0x03, 0x01, 0x01, 0x01, 0x01,
                      0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21,
                      0x1B, 0x42, 0x11, 0x21, 0x1B, 0x62, 0x10, 0x21, 0x1B, 0x01, 0x02, 0x21, 0x1B,
                      0x06, 0x33, 0x21, 0x1B, 0x06, 0x33, 0x21, 0x1B, 0x06, 0x33, 0x21, 0x1B, 0x06,
                      0x33, 0x21, 0x1B, 0x06, 0x33},
    .ResetDataPointer = 0,
};

}  // namespace kiv

#endif
