// KivDataBlock: the driver's configuration record, 1377 packed bytes shared
// with other firmware drivers through KivInitProtocol. Other drivers read it
// by offset, so every field keeps its offset, width and default, including
// the reserved runs that this driver never reads.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace kiv {

inline constexpr size_t kKivDataBlockSize = 1377;
// The 252 bytes copied from the reset-data HOB start here.
inline constexpr size_t kResetDataOffset = 1117;
inline constexpr size_t kResetDataSize = 252;
inline constexpr size_t kXgbePortCount = 4;
inline constexpr size_t kXgbePortSettingsSize = 28;

struct __attribute__((packed)) KivDataBlock {
    uint32_t PciExpressBaseAddr;
    uint32_t PeripheralEnableMask;
    uint32_t PeripheralAuxMask;
    uint8_t Reserved12[14];
    uint16_t PeripheralSlotMap;
    uint8_t Reserved28[14];
    uint32_t FixedMmioBase;
    uint8_t Reserved46[15];
    uint8_t MiscE08Bit0;
    uint32_t AcpiReg35BSelect;
    uint8_t LateResetType;
    uint8_t AcpiReg37AEnable;
    uint64_t AcpiPlatformRegTable;
    uint8_t Reserved76[2];
    uint8_t PlatformToken322;
    uint32_t AcpiMmioBaseAddr;
    uint8_t Reserved83[1];
    uint8_t MiscE2EBit0;
    uint8_t MiscE2EBit1;
    uint8_t Reserved86[5];
    uint8_t Bridge54Enable;
    uint8_t Reserved92[8];
    uint8_t MiscE40Bit1;
    uint8_t Bridge10050Bit2;
    uint8_t Bridge54Bit2Select;
    uint8_t Bridge58Enable;
    uint8_t Reserved104[1];
    uint8_t Bridge208Bits7And9;
    uint8_t Bridge208Bits4To22;
    uint8_t Bridge180Bit0;
    uint8_t Bridge184Bit2;
    uint8_t Bridge180Field8;
    uint8_t Bridge180Bit5;
    uint8_t Reserved111[2];
    uint8_t Bridge22CBit11;
    uint8_t Bridge22CBit14;
    uint8_t Reserved115[41];
    uint8_t AcpiReg1000Bits0And2;
    uint8_t Reserved157[14];
    uint8_t ResetDataByte32;
    uint8_t ResetDataByte33;
    uint8_t Reserved173[13];
    uint32_t Smn10143SubsystemId;
    uint8_t Reserved190[31];
    uint8_t Sata440CBit18;
    uint32_t PlatformToken140;
    uint32_t SataRaidSubsystemId;
    uint32_t PlatformToken139;
    uint32_t SataAhciSubsystemId;
    uint8_t ResetDataByte45;
    uint8_t SataEnable;
    uint8_t ResetDataByte39;
    uint8_t Sata0000Bit2;
    uint8_t Reserved242[1];
    uint8_t ResetDataByte44;
    uint32_t SataClass;
    uint8_t Reserved248[6];
    uint8_t SataKeepPortMask;
    uint8_t SataKeepPort[8];
    uint8_t SataPortDisableMask;
    uint8_t SataPortDisable[8];
    uint16_t SataPortSpeedMap;
    uint8_t SataPortSpeed[8];
    uint8_t SataFCBit11;
    uint8_t SataFCBit12Keep;
    uint8_t SataDisableEmptyPorts;
    uint8_t SataFCBit1;
    uint8_t SataBiosOsHandoff;
    uint8_t SataFCBit10;
    uint8_t SataFCBit19;
    uint8_t SataFCBit26;
    uint8_t Reserved290[2];
    uint8_t ResetDataByte46;
    uint8_t Reserved293[1];
    uint8_t Sata0000Bit3;
    uint8_t Sata0000Bit1;
    uint8_t SataFCBit27;
    uint8_t SataEnclosureMessage;
    uint8_t Reserved298[1];
    uint8_t PlatformToken293;
    uint8_t Reserved300[1];
    uint8_t SataPortExtraMask;
    uint8_t SataPortExtra[8];
    uint8_t Sata0000Bit24;
    uint8_t Reserved311[2];
    uint8_t SataSlotBits456;
    uint8_t Sata1800Bit13;
    uint8_t SataPin0Enable;
    uint8_t SataPin1Enable;
    uint8_t Reserved317[4];
    uint8_t SataPin0Port;
    uint8_t SataPin1Port;
    uint32_t PciDev14SubsystemId;
    uint8_t Reserved327[40];
    uint8_t LpcReg78Bit1;
    uint32_t LpcSubsystemId;
    uint8_t Reserved372[4];
    uint8_t ResetDataByte47;
    uint8_t SpiFastReadSpeed;
    uint8_t ResetDataByte35;
    uint8_t SpiReadMode;
    uint8_t ResetDataByte37;
    uint8_t ResetDataByte38;
    uint8_t Reserved382[3];
    uint32_t SpiFlashJedecId;
    uint32_t SpiFlashSize;
    uint32_t SpiFlashSectorSize;
    uint16_t SpiFlashNormalReadRate;
    uint16_t SpiFlashFastReadRate;
    uint16_t SpiFlashDualReadRate;
    uint16_t SpiFlashQuadReadRate;
    uint8_t SpiFlashEnableReadOpcode;
    uint8_t SpiFlashStatusWriteOpcode;
    uint8_t SpiFlashStatusByteCount;
    uint16_t SpiFlashEnableMask;
    uint8_t Reserved410[25];
    uint32_t SdMode;
    uint8_t Reserved439[2];
    uint32_t SdSubsystemId;
    uint8_t Reserved445[8];
    uint8_t SdSlotType;
    uint8_t SdD0Bit17;
    uint8_t SdDmaLimit;
    uint8_t Reserved456[255];
    uint8_t HpetEnable;
    uint8_t HpetBit29Clear;
    uint32_t HpetBaseAddress;
    uint8_t AcpiReg3A0Bit0;
    uint8_t AcpiReg3A0Bit1;
    uint8_t AcpiReg3A0Bit10;
    uint8_t AcpiReg3A0Bit13;
    uint8_t AcpiReg3A0Bit15;
    uint8_t AcpiReg3A0Bit23;
    uint8_t AcpiReg3A0Bits2346;
    uint8_t Reserved724[196];
    uint8_t AcpiReg377Bit0;
    uint8_t HpetKeepTable;
    uint8_t Reserved922[2];
    uint8_t ResetDataByte40;
    uint8_t Reserved925[12];
    uint8_t AcpiReg3EDBit1;
    uint8_t Reserved938[20];
    uint8_t EspiProfile;
    uint8_t EspiPeripheral18Enable;
    uint8_t EspiTakeLpcPins;
    uint8_t EspiKeepA4Bit19;
    uint8_t EspiKeepA4Bit20;
    uint8_t EspiKeepA4Bit22;
    uint8_t EspiKeepA4Bit28;
    uint8_t EspiAuxMaskBit28;
    uint8_t XgbePortSettings[4][28];
    uint8_t XgbePortMac[4][8];
    uint8_t XgbePinSelect0;
    uint8_t XgbePinSelect1;
    uint8_t XgbePinSelect2;
    uint32_t XgbeNextPortNumber;
    uint8_t ResetDataCopy[252];
    uint64_t ResetDataPointer;
};

static_assert(sizeof(KivDataBlock) == kKivDataBlockSize);
static_assert(offsetof(KivDataBlock, PciExpressBaseAddr) == 0);
static_assert(offsetof(KivDataBlock, PeripheralEnableMask) == 4);
static_assert(offsetof(KivDataBlock, PeripheralAuxMask) == 8);
static_assert(offsetof(KivDataBlock, Reserved12) == 12);
static_assert(offsetof(KivDataBlock, PeripheralSlotMap) == 26);
static_assert(offsetof(KivDataBlock, Reserved28) == 28);
static_assert(offsetof(KivDataBlock, FixedMmioBase) == 42);
static_assert(offsetof(KivDataBlock, Reserved46) == 46);
static_assert(offsetof(KivDataBlock, MiscE08Bit0) == 61);
static_assert(offsetof(KivDataBlock, AcpiReg35BSelect) == 62);
static_assert(offsetof(KivDataBlock, LateResetType) == 66);
static_assert(offsetof(KivDataBlock, AcpiReg37AEnable) == 67);
static_assert(offsetof(KivDataBlock, AcpiPlatformRegTable) == 68);
static_assert(offsetof(KivDataBlock, Reserved76) == 76);
static_assert(offsetof(KivDataBlock, PlatformToken322) == 78);
static_assert(offsetof(KivDataBlock, AcpiMmioBaseAddr) == 79);
static_assert(offsetof(KivDataBlock, Reserved83) == 83);
static_assert(offsetof(KivDataBlock, MiscE2EBit0) == 84);
static_assert(offsetof(KivDataBlock, MiscE2EBit1) == 85);
static_assert(offsetof(KivDataBlock, Reserved86) == 86);
static_assert(offsetof(KivDataBlock, Bridge54Enable) == 91);
static_assert(offsetof(KivDataBlock, Reserved92) == 92);
static_assert(offsetof(KivDataBlock, MiscE40Bit1) == 100);
static_assert(offsetof(KivDataBlock, Bridge10050Bit2) == 101);
static_assert(offsetof(KivDataBlock, Bridge54Bit2Select) == 102);
static_assert(offsetof(KivDataBlock, Bridge58Enable) == 103);
static_assert(offsetof(KivDataBlock, Reserved104) == 104);
static_assert(offsetof(KivDataBlock, Bridge208Bits7And9) == 105);
static_assert(offsetof(KivDataBlock, Bridge208Bits4To22) == 106);
static_assert(offsetof(KivDataBlock, Bridge180Bit0) == 107);
static_assert(offsetof(KivDataBlock, Bridge184Bit2) == 108);
static_assert(offsetof(KivDataBlock, Bridge180Field8) == 109);
static_assert(offsetof(KivDataBlock, Bridge180Bit5) == 110);
static_assert(offsetof(KivDataBlock, Reserved111) == 111);
static_assert(offsetof(KivDataBlock, Bridge22CBit11) == 113);
static_assert(offsetof(KivDataBlock, Bridge22CBit14) == 114);
static_assert(offsetof(KivDataBlock, Reserved115) == 115);
static_assert(offsetof(KivDataBlock, AcpiReg1000Bits0And2) == 156);
static_assert(offsetof(KivDataBlock, Reserved157) == 157);
static_assert(offsetof(KivDataBlock, ResetDataByte32) == 171);
static_assert(offsetof(KivDataBlock, ResetDataByte33) == 172);
static_assert(offsetof(KivDataBlock, Reserved173) == 173);
static_assert(offsetof(KivDataBlock, Smn10143SubsystemId) == 186);
static_assert(offsetof(KivDataBlock, Reserved190) == 190);
static_assert(offsetof(KivDataBlock, Sata440CBit18) == 221);
static_assert(offsetof(KivDataBlock, PlatformToken140) == 222);
static_assert(offsetof(KivDataBlock, SataRaidSubsystemId) == 226);
static_assert(offsetof(KivDataBlock, PlatformToken139) == 230);
static_assert(offsetof(KivDataBlock, SataAhciSubsystemId) == 234);
static_assert(offsetof(KivDataBlock, ResetDataByte45) == 238);
static_assert(offsetof(KivDataBlock, SataEnable) == 239);
static_assert(offsetof(KivDataBlock, ResetDataByte39) == 240);
static_assert(offsetof(KivDataBlock, Sata0000Bit2) == 241);
static_assert(offsetof(KivDataBlock, Reserved242) == 242);
static_assert(offsetof(KivDataBlock, ResetDataByte44) == 243);
static_assert(offsetof(KivDataBlock, SataClass) == 244);
static_assert(offsetof(KivDataBlock, Reserved248) == 248);
static_assert(offsetof(KivDataBlock, SataKeepPortMask) == 254);
static_assert(offsetof(KivDataBlock, SataKeepPort) == 255);
static_assert(offsetof(KivDataBlock, SataPortDisableMask) == 263);
static_assert(offsetof(KivDataBlock, SataPortDisable) == 264);
static_assert(offsetof(KivDataBlock, SataPortSpeedMap) == 272);
static_assert(offsetof(KivDataBlock, SataPortSpeed) == 274);
static_assert(offsetof(KivDataBlock, SataFCBit11) == 282);
static_assert(offsetof(KivDataBlock, SataFCBit12Keep) == 283);
static_assert(offsetof(KivDataBlock, SataDisableEmptyPorts) == 284);
static_assert(offsetof(KivDataBlock, SataFCBit1) == 285);
static_assert(offsetof(KivDataBlock, SataBiosOsHandoff) == 286);
static_assert(offsetof(KivDataBlock, SataFCBit10) == 287);
static_assert(offsetof(KivDataBlock, SataFCBit19) == 288);
static_assert(offsetof(KivDataBlock, SataFCBit26) == 289);
static_assert(offsetof(KivDataBlock, Reserved290) == 290);
static_assert(offsetof(KivDataBlock, ResetDataByte46) == 292);
static_assert(offsetof(KivDataBlock, Reserved293) == 293);
static_assert(offsetof(KivDataBlock, Sata0000Bit3) == 294);
static_assert(offsetof(KivDataBlock, Sata0000Bit1) == 295);
static_assert(offsetof(KivDataBlock, SataFCBit27) == 296);
static_assert(offsetof(KivDataBlock, SataEnclosureMessage) == 297);
static_assert(offsetof(KivDataBlock, Reserved298) == 298);
static_assert(offsetof(KivDataBlock, PlatformToken293) == 299);
static_assert(offsetof(KivDataBlock, Reserved300) == 300);
static_assert(offsetof(KivDataBlock, SataPortExtraMask) == 301);
static_assert(offsetof(KivDataBlock, SataPortExtra) == 302);
static_assert(offsetof(KivDataBlock, Sata0000Bit24) == 310);
static_assert(offsetof(KivDataBlock, Reserved311) == 311);
static_assert(offsetof(KivDataBlock, SataSlotBits456) == 313);
static_assert(offsetof(KivDataBlock, Sata1800Bit13) == 314);
static_assert(offsetof(KivDataBlock, SataPin0Enable) == 315);
static_assert(offsetof(KivDataBlock, SataPin1Enable) == 316);
static_assert(offsetof(KivDataBlock, Reserved317) == 317);
static_assert(offsetof(KivDataBlock, SataPin0Port) == 321);
static_assert(offsetof(KivDataBlock, SataPin1Port) == 322);
static_assert(offsetof(KivDataBlock, PciDev14SubsystemId) == 323);
static_assert(offsetof(KivDataBlock, Reserved327) == 327);
static_assert(offsetof(KivDataBlock, LpcReg78Bit1) == 367);
static_assert(offsetof(KivDataBlock, LpcSubsystemId) == 368);
static_assert(offsetof(KivDataBlock, Reserved372) == 372);
static_assert(offsetof(KivDataBlock, ResetDataByte47) == 376);
static_assert(offsetof(KivDataBlock, SpiFastReadSpeed) == 377);
static_assert(offsetof(KivDataBlock, ResetDataByte35) == 378);
static_assert(offsetof(KivDataBlock, SpiReadMode) == 379);
static_assert(offsetof(KivDataBlock, ResetDataByte37) == 380);
static_assert(offsetof(KivDataBlock, ResetDataByte38) == 381);
static_assert(offsetof(KivDataBlock, Reserved382) == 382);
static_assert(offsetof(KivDataBlock, SpiFlashJedecId) == 385);
static_assert(offsetof(KivDataBlock, SpiFlashSize) == 389);
static_assert(offsetof(KivDataBlock, SpiFlashSectorSize) == 393);
static_assert(offsetof(KivDataBlock, SpiFlashNormalReadRate) == 397);
static_assert(offsetof(KivDataBlock, SpiFlashFastReadRate) == 399);
static_assert(offsetof(KivDataBlock, SpiFlashDualReadRate) == 401);
static_assert(offsetof(KivDataBlock, SpiFlashQuadReadRate) == 403);
static_assert(offsetof(KivDataBlock, SpiFlashEnableReadOpcode) == 405);
static_assert(offsetof(KivDataBlock, SpiFlashStatusWriteOpcode) == 406);
static_assert(offsetof(KivDataBlock, SpiFlashStatusByteCount) == 407);
static_assert(offsetof(KivDataBlock, SpiFlashEnableMask) == 408);
static_assert(offsetof(KivDataBlock, Reserved410) == 410);
static_assert(offsetof(KivDataBlock, SdMode) == 435);
static_assert(offsetof(KivDataBlock, Reserved439) == 439);
static_assert(offsetof(KivDataBlock, SdSubsystemId) == 441);
static_assert(offsetof(KivDataBlock, Reserved445) == 445);
static_assert(offsetof(KivDataBlock, SdSlotType) == 453);
static_assert(offsetof(KivDataBlock, SdD0Bit17) == 454);
static_assert(offsetof(KivDataBlock, SdDmaLimit) == 455);
static_assert(offsetof(KivDataBlock, Reserved456) == 456);
static_assert(offsetof(KivDataBlock, HpetEnable) == 711);
static_assert(offsetof(KivDataBlock, HpetBit29Clear) == 712);
static_assert(offsetof(KivDataBlock, HpetBaseAddress) == 713);
static_assert(offsetof(KivDataBlock, AcpiReg3A0Bit0) == 717);
static_assert(offsetof(KivDataBlock, AcpiReg3A0Bit1) == 718);
static_assert(offsetof(KivDataBlock, AcpiReg3A0Bit10) == 719);
static_assert(offsetof(KivDataBlock, AcpiReg3A0Bit13) == 720);
static_assert(offsetof(KivDataBlock, AcpiReg3A0Bit15) == 721);
static_assert(offsetof(KivDataBlock, AcpiReg3A0Bit23) == 722);
static_assert(offsetof(KivDataBlock, AcpiReg3A0Bits2346) == 723);
static_assert(offsetof(KivDataBlock, Reserved724) == 724);
static_assert(offsetof(KivDataBlock, AcpiReg377Bit0) == 920);
static_assert(offsetof(KivDataBlock, HpetKeepTable) == 921);
static_assert(offsetof(KivDataBlock, Reserved922) == 922);
static_assert(offsetof(KivDataBlock, ResetDataByte40) == 924);
static_assert(offsetof(KivDataBlock, Reserved925) == 925);
static_assert(offsetof(KivDataBlock, AcpiReg3EDBit1) == 937);
static_assert(offsetof(KivDataBlock, Reserved938) == 938);
static_assert(offsetof(KivDataBlock, EspiProfile) == 958);
static_assert(offsetof(KivDataBlock, EspiPeripheral18Enable) == 959);
static_assert(offsetof(KivDataBlock, EspiTakeLpcPins) == 960);
static_assert(offsetof(KivDataBlock, EspiKeepA4Bit19) == 961);
static_assert(offsetof(KivDataBlock, EspiKeepA4Bit20) == 962);
static_assert(offsetof(KivDataBlock, EspiKeepA4Bit22) == 963);
static_assert(offsetof(KivDataBlock, EspiKeepA4Bit28) == 964);
static_assert(offsetof(KivDataBlock, EspiAuxMaskBit28) == 965);
static_assert(offsetof(KivDataBlock, XgbePortSettings) == 966);
static_assert(offsetof(KivDataBlock, XgbePortMac) == 1078);
static_assert(offsetof(KivDataBlock, XgbePinSelect0) == 1110);
static_assert(offsetof(KivDataBlock, XgbePinSelect1) == 1111);
static_assert(offsetof(KivDataBlock, XgbePinSelect2) == 1112);
static_assert(offsetof(KivDataBlock, XgbeNextPortNumber) == 1113);
static_assert(offsetof(KivDataBlock, ResetDataCopy) == 1117);
static_assert(offsetof(KivDataBlock, ResetDataPointer) == 1369);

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

// Calls the platform hook, when the platform has one, with the record
// {argument, block} and the hook ID.
void PlatformHookCall(uint32_t hookId, uint64_t argument, KivDataBlock* block);

// Fills the record from the default image, the reset-data HOB, the
// platform hook and the platform tokens; returns the block.
KivDataBlock* KivDataBlockBuild(KivDataBlock* block);

}  // namespace kiv
