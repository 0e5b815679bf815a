// The platform tokens the data-block build reads, in reading order, with
// the member that reads each, the field's offset and width, and the rule a
// row follows.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Tables of constexpr rows, for C++ consumers.
#ifdef __cplusplus

#include "kiv/data_block.h"

namespace kiv {

enum class Read : uint8_t { Get8, GetBool, Get32, Get64, GetPtr };
enum class Note : uint8_t {
    None,
    XgbeSettings,    // flag byte; a true flag copies 28 bytes from token + 4 (GetPtr)
    XgbeMac,         // low half at the offset, high half four bytes later
    PeripheralMask,  // also stores the PCI Express base at offset 0
    SlotSource,      // source of the slot map, read only when its mask bit is set
    HpetBase,        // then the HPET base at offset 713
    FixedMmio,       // then the fixed MMIO base at offset 42
};

// The platform's tokens: those the data-block build reads, named by the
// record field each fills, and those only the setup bridge writes.
inline constexpr uint16_t kTokenChipName = 1;
inline constexpr uint16_t kTokenPciDev14SubsystemId = 136;
inline constexpr uint16_t kTokenSataAhciSubsystemId = 137;
inline constexpr uint16_t kTokenSataRaidSubsystemId = 138;
inline constexpr uint16_t kTokenPlatform139 = 139;
inline constexpr uint16_t kTokenPlatform140 = 140;
inline constexpr uint16_t kTokenSmn10143SubsystemId = 141;
inline constexpr uint16_t kTokenLpcSubsystemId = 142;
inline constexpr uint16_t kTokenSdSubsystemId = 143;
inline constexpr uint16_t kTokenOskelKeepPorts = 144;
inline constexpr uint16_t kTokenSataClass = 215;
inline constexpr uint16_t kTokenSataSlotBits456 = 216;
inline constexpr uint16_t kTokenSata1800Bit13 = 217;
inline constexpr uint16_t kTokenSataPin0Enable = 218;
inline constexpr uint16_t kTokenSataPin1Enable = 219;
inline constexpr uint16_t kTokenPlatform222 = 222;
inline constexpr uint16_t kTokenAcpiReg35BSelect = 223;
inline constexpr uint16_t kTokenSlotSource0 = 224;
inline constexpr uint16_t kTokenSlotSource1 = 225;
inline constexpr uint16_t kTokenSlotSource2 = 226;
inline constexpr uint16_t kTokenSlotSource3 = 227;
inline constexpr uint16_t kTokenEspiProfile = 228;
inline constexpr uint16_t kTokenEspiPeripheral18Enable = 229;
inline constexpr uint16_t kTokenEspiAuxMaskBit28 = 230;
inline constexpr uint16_t kTokenEspiTakeLpcPins = 231;
inline constexpr uint16_t kTokenPlatform257 = 257;
inline constexpr uint16_t kTokenPlatform258 = 258;
inline constexpr uint16_t kTokenMiscE08Bit0 = 270;
inline constexpr uint16_t kTokenSataFCBit11 = 282;
inline constexpr uint16_t kTokenSataFCBit12Keep = 283;
inline constexpr uint16_t kTokenSataDisableEmptyPorts = 284;
inline constexpr uint16_t kTokenSataFCBit1 = 285;
inline constexpr uint16_t kTokenSataFCBit26 = 286;
inline constexpr uint16_t kTokenSataFCBit10 = 287;
inline constexpr uint16_t kTokenSataFCBit19 = 288;
inline constexpr uint16_t kTokenPlatform289 = 289;
inline constexpr uint16_t kTokenSata0000Bit3 = 290;
inline constexpr uint16_t kTokenSataFCBit27 = 291;
inline constexpr uint16_t kTokenSata0000Bit1 = 292;
inline constexpr uint16_t kTokenPlatform293 = 293;
inline constexpr uint16_t kTokenSataPortSpeed0 = 297;
inline constexpr uint16_t kTokenSataPortSpeed1 = 298;
inline constexpr uint16_t kTokenSataKeepPort0 = 299;
inline constexpr uint16_t kTokenSataKeepPort1 = 300;
inline constexpr uint16_t kTokenSataPortDisable0 = 301;
inline constexpr uint16_t kTokenSataPortDisable1 = 302;
inline constexpr uint16_t kTokenMiscE2EBit0 = 303;
inline constexpr uint16_t kTokenMiscE2EBit1 = 304;
inline constexpr uint16_t kTokenBridge54Enable = 305;
inline constexpr uint16_t kTokenBridge208Bits7And9 = 309;
inline constexpr uint16_t kTokenBridge208Bits4To22 = 310;
inline constexpr uint16_t kTokenBridge180Bit0 = 311;
inline constexpr uint16_t kTokenBridge184Bit2 = 312;
inline constexpr uint16_t kTokenBridge180Field8 = 313;
inline constexpr uint16_t kTokenBridge180Bit5 = 314;
inline constexpr uint16_t kTokenBridge10050Bit2 = 315;
inline constexpr uint16_t kTokenHpetEnable = 316;
inline constexpr uint16_t kTokenHpetBit29Clear = 317;
inline constexpr uint16_t kTokenLateResetType = 318;
inline constexpr uint16_t kTokenAcpiPlatformRegTable = 319;
inline constexpr uint16_t kTokenAcpiReg377Bit0 = 320;
inline constexpr uint16_t kTokenAcpiReg3EDBit1 = 321;
inline constexpr uint16_t kTokenPlatform322 = 322;
inline constexpr uint16_t kTokenPeripheralMask = 323;
inline constexpr uint16_t kTokenAcpiReg1000Bits0And2 = 327;
inline constexpr uint16_t kTokenSataPin0Port = 330;
inline constexpr uint16_t kTokenSataPin1Port = 331;
inline constexpr uint16_t kTokenSata440CBit18 = 332;
inline constexpr uint16_t kTokenSataPortSpeed2 = 333;
inline constexpr uint16_t kTokenSataPortSpeed3 = 334;
inline constexpr uint16_t kTokenSataPortSpeed4 = 335;
inline constexpr uint16_t kTokenSataPortSpeed5 = 336;
inline constexpr uint16_t kTokenSataPortSpeed6 = 337;
inline constexpr uint16_t kTokenSataPortSpeed7 = 338;
inline constexpr uint16_t kTokenSataKeepPort2 = 339;
inline constexpr uint16_t kTokenSataKeepPort3 = 340;
inline constexpr uint16_t kTokenSataKeepPort4 = 341;
inline constexpr uint16_t kTokenSataKeepPort5 = 342;
inline constexpr uint16_t kTokenSataKeepPort6 = 343;
inline constexpr uint16_t kTokenSataKeepPort7 = 344;
inline constexpr uint16_t kTokenAcpiReg3A0Bit1 = 345;
inline constexpr uint16_t kTokenAcpiReg3A0Bit10 = 346;
inline constexpr uint16_t kTokenBridge22CBit11 = 353;
inline constexpr uint16_t kTokenBridge22CBit14 = 354;
inline constexpr uint16_t kTokenXgbePinSelect0 = 355;
inline constexpr uint16_t kTokenXgbePinSelect1 = 356;
inline constexpr uint16_t kTokenXgbePinSelect2 = 357;
inline constexpr uint16_t kTokenXgbePortSettings0 = 358;
inline constexpr uint16_t kTokenXgbePortSettings1 = 359;
inline constexpr uint16_t kTokenXgbePortSettings2 = 360;
inline constexpr uint16_t kTokenXgbePortSettings3 = 361;
inline constexpr uint16_t kTokenXgbePortMac0 = 366;
inline constexpr uint16_t kTokenXgbePortMac1 = 367;
inline constexpr uint16_t kTokenXgbePortMac2 = 368;
inline constexpr uint16_t kTokenXgbePortMac3 = 369;
inline constexpr uint16_t kTokenSataPortDisable2 = 370;
inline constexpr uint16_t kTokenSataPortDisable3 = 371;
inline constexpr uint16_t kTokenSataPortDisable4 = 372;
inline constexpr uint16_t kTokenSataPortDisable5 = 373;
inline constexpr uint16_t kTokenSataPortDisable6 = 374;
inline constexpr uint16_t kTokenSataPortDisable7 = 375;
inline constexpr uint16_t kTokenPlatform391 = 391;
inline constexpr uint16_t kTokenPlatform393 = 393;
inline constexpr uint16_t kTokenPlatform394 = 394;
inline constexpr uint16_t kTokenPlatform395 = 395;
inline constexpr uint16_t kTokenResetDataWord = 740;
inline constexpr uint16_t kTokenSataEnclosureMessage = 742;
inline constexpr uint16_t kTokenEspiKeepA4Bit19 = 744;
inline constexpr uint16_t kTokenEspiKeepA4Bit20 = 745;
inline constexpr uint16_t kTokenEspiKeepA4Bit22 = 746;
inline constexpr uint16_t kTokenEspiKeepA4Bit28 = 747;

struct TokenRow {
    uint16_t token;
    Read read;
    uint16_t offset;
    uint8_t width;  // a Get8 into a 4-byte field is zero-extended
    Note note;
};

// The record field a row fills: its offset and width come from the layout.
#define KIV_TOKEN_FIELD(member) \
    .offset = offsetof(KivDataBlock, member), .width = sizeof(KivDataBlock::member)
// Element `index` of an array field.
#define KIV_TOKEN_ELEMENT(member, index)                                                  \
    .offset = offsetof(KivDataBlock, member) + (index) * sizeof(KivDataBlock::member[0]), \
    .width = sizeof(KivDataBlock::member[0])
// The first byte of element `index` of a two-dimensional byte array.
#define KIV_TOKEN_ELEMENT_BYTE(member, index)                                             \
    .offset = offsetof(KivDataBlock, member) + (index) * sizeof(KivDataBlock::member[0]), \
    .width = sizeof(KivDataBlock::member[0][0])

// In reading order.
inline constexpr TokenRow kTokenTable[] = {
    {.token = kTokenBridge54Enable,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(Bridge54Enable),
     .note = Note::None},
    {.token = kTokenMiscE2EBit0,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(MiscE2EBit0),
     .note = Note::None},
    {.token = kTokenMiscE2EBit1,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(MiscE2EBit1),
     .note = Note::None},
    {.token = kTokenBridge208Bits7And9,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(Bridge208Bits7And9),
     .note = Note::None},
    {.token = kTokenBridge208Bits4To22,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(Bridge208Bits4To22),
     .note = Note::None},
    {.token = kTokenBridge180Bit0,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(Bridge180Bit0),
     .note = Note::None},
    {.token = kTokenBridge184Bit2,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(Bridge184Bit2),
     .note = Note::None},
    {.token = kTokenBridge180Field8,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(Bridge180Field8),
     .note = Note::None},
    {.token = kTokenBridge180Bit5,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(Bridge180Bit5),
     .note = Note::None},
    {.token = kTokenBridge22CBit11,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(Bridge22CBit11),
     .note = Note::None},
    {.token = kTokenBridge22CBit14,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(Bridge22CBit14),
     .note = Note::None},
    {.token = kTokenBridge10050Bit2,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(Bridge10050Bit2),
     .note = Note::None},
    {.token = kTokenSataClass, .read = Read::Get8, KIV_TOKEN_FIELD(SataClass), .note = Note::None},
    {.token = kTokenSataFCBit11,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(SataFCBit11),
     .note = Note::None},
    {.token = kTokenSataFCBit12Keep,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(SataFCBit12Keep),
     .note = Note::None},
    {.token = kTokenSataFCBit1,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(SataFCBit1),
     .note = Note::None},
    {.token = kTokenSataFCBit26,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(SataFCBit26),
     .note = Note::None},
    {.token = kTokenSataDisableEmptyPorts,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(SataDisableEmptyPorts),
     .note = Note::None},
    {.token = kTokenSataFCBit10,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(SataFCBit10),
     .note = Note::None},
    {.token = kTokenSataFCBit19,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(SataFCBit19),
     .note = Note::None},
    {.token = kTokenSata0000Bit1,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(Sata0000Bit1),
     .note = Note::None},
    {.token = kTokenSataPortSpeed0,
     .read = Read::Get8,
     KIV_TOKEN_ELEMENT(SataPortSpeed, 0),
     .note = Note::None},
    {.token = kTokenSataPortSpeed1,
     .read = Read::Get8,
     KIV_TOKEN_ELEMENT(SataPortSpeed, 1),
     .note = Note::None},
    {.token = kTokenSataPortSpeed2,
     .read = Read::Get8,
     KIV_TOKEN_ELEMENT(SataPortSpeed, 2),
     .note = Note::None},
    {.token = kTokenSataPortSpeed3,
     .read = Read::Get8,
     KIV_TOKEN_ELEMENT(SataPortSpeed, 3),
     .note = Note::None},
    {.token = kTokenSataPortSpeed4,
     .read = Read::Get8,
     KIV_TOKEN_ELEMENT(SataPortSpeed, 4),
     .note = Note::None},
    {.token = kTokenSataPortSpeed5,
     .read = Read::Get8,
     KIV_TOKEN_ELEMENT(SataPortSpeed, 5),
     .note = Note::None},
    {.token = kTokenSataPortSpeed6,
     .read = Read::Get8,
     KIV_TOKEN_ELEMENT(SataPortSpeed, 6),
     .note = Note::None},
    {.token = kTokenSataPortSpeed7,
     .read = Read::Get8,
     KIV_TOKEN_ELEMENT(SataPortSpeed, 7),
     .note = Note::None},
    {.token = kTokenSataKeepPort0,
     .read = Read::Get8,
     KIV_TOKEN_ELEMENT(SataKeepPort, 0),
     .note = Note::None},
    {.token = kTokenSataKeepPort1,
     .read = Read::Get8,
     KIV_TOKEN_ELEMENT(SataKeepPort, 1),
     .note = Note::None},
    {.token = kTokenSataKeepPort2,
     .read = Read::Get8,
     KIV_TOKEN_ELEMENT(SataKeepPort, 2),
     .note = Note::None},
    {.token = kTokenSataKeepPort3,
     .read = Read::Get8,
     KIV_TOKEN_ELEMENT(SataKeepPort, 3),
     .note = Note::None},
    {.token = kTokenSataKeepPort4,
     .read = Read::Get8,
     KIV_TOKEN_ELEMENT(SataKeepPort, 4),
     .note = Note::None},
    {.token = kTokenSataKeepPort5,
     .read = Read::Get8,
     KIV_TOKEN_ELEMENT(SataKeepPort, 5),
     .note = Note::None},
    {.token = kTokenSataKeepPort6,
     .read = Read::Get8,
     KIV_TOKEN_ELEMENT(SataKeepPort, 6),
     .note = Note::None},
    {.token = kTokenSataKeepPort7,
     .read = Read::Get8,
     KIV_TOKEN_ELEMENT(SataKeepPort, 7),
     .note = Note::None},
    {.token = kTokenSataPortDisable0,
     .read = Read::Get8,
     KIV_TOKEN_ELEMENT(SataPortDisable, 0),
     .note = Note::None},
    {.token = kTokenSataPortDisable1,
     .read = Read::Get8,
     KIV_TOKEN_ELEMENT(SataPortDisable, 1),
     .note = Note::None},
    {.token = kTokenSataPortDisable2,
     .read = Read::Get8,
     KIV_TOKEN_ELEMENT(SataPortDisable, 2),
     .note = Note::None},
    {.token = kTokenSataPortDisable3,
     .read = Read::Get8,
     KIV_TOKEN_ELEMENT(SataPortDisable, 3),
     .note = Note::None},
    {.token = kTokenSataPortDisable4,
     .read = Read::Get8,
     KIV_TOKEN_ELEMENT(SataPortDisable, 4),
     .note = Note::None},
    {.token = kTokenSataPortDisable5,
     .read = Read::Get8,
     KIV_TOKEN_ELEMENT(SataPortDisable, 5),
     .note = Note::None},
    {.token = kTokenSataPortDisable6,
     .read = Read::Get8,
     KIV_TOKEN_ELEMENT(SataPortDisable, 6),
     .note = Note::None},
    {.token = kTokenSataPortDisable7,
     .read = Read::Get8,
     KIV_TOKEN_ELEMENT(SataPortDisable, 7),
     .note = Note::None},
    {.token = kTokenSata0000Bit3,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(Sata0000Bit3),
     .note = Note::None},
    {.token = kTokenSataFCBit27,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(SataFCBit27),
     .note = Note::None},
    {.token = kTokenSata440CBit18,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(Sata440CBit18),
     .note = Note::None},
    {.token = kTokenSataSlotBits456,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(SataSlotBits456),
     .note = Note::None},
    {.token = kTokenSata1800Bit13,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(Sata1800Bit13),
     .note = Note::None},
    {.token = kTokenSataPin0Enable,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(SataPin0Enable),
     .note = Note::None},
    {.token = kTokenSataPin1Enable,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(SataPin1Enable),
     .note = Note::None},
    {.token = kTokenSataPin0Port,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(SataPin0Port),
     .note = Note::None},
    {.token = kTokenSataPin1Port,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(SataPin1Port),
     .note = Note::None},
    {.token = kTokenPlatform293,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(PlatformToken293),
     .note = Note::None},
    {.token = kTokenSataEnclosureMessage,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(SataEnclosureMessage),
     .note = Note::None},
    {.token = kTokenHpetEnable,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(HpetEnable),
     .note = Note::None},
    {.token = kTokenHpetBit29Clear,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(HpetBit29Clear),
     .note = Note::HpetBase},
    {.token = kTokenMiscE08Bit0,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(MiscE08Bit0),
     .note = Note::FixedMmio},
    {.token = kTokenAcpiReg3EDBit1,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(AcpiReg3EDBit1),
     .note = Note::None},
    {.token = kTokenAcpiReg35BSelect,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(AcpiReg35BSelect),
     .note = Note::None},
    {.token = kTokenLateResetType,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(LateResetType),
     .note = Note::None},
    {.token = kTokenPlatform322,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(PlatformToken322),
     .note = Note::None},
    {.token = kTokenAcpiPlatformRegTable,
     .read = Read::GetPtr,
     KIV_TOKEN_FIELD(AcpiPlatformRegTable),
     .note = Note::None},
    {.token = kTokenAcpiReg1000Bits0And2,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(AcpiReg1000Bits0And2),
     .note = Note::None},
    {.token = kTokenAcpiReg3A0Bit1,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(AcpiReg3A0Bit1),
     .note = Note::None},
    {.token = kTokenAcpiReg3A0Bit10,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(AcpiReg3A0Bit10),
     .note = Note::None},
    {.token = kTokenAcpiReg377Bit0,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(AcpiReg377Bit0),
     .note = Note::None},
    {.token = kTokenEspiProfile,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(EspiProfile),
     .note = Note::None},
    {.token = kTokenEspiPeripheral18Enable,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(EspiPeripheral18Enable),
     .note = Note::None},
    {.token = kTokenEspiTakeLpcPins,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(EspiTakeLpcPins),
     .note = Note::None},
    {.token = kTokenEspiKeepA4Bit19,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(EspiKeepA4Bit19),
     .note = Note::None},
    {.token = kTokenEspiKeepA4Bit20,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(EspiKeepA4Bit20),
     .note = Note::None},
    {.token = kTokenEspiKeepA4Bit22,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(EspiKeepA4Bit22),
     .note = Note::None},
    {.token = kTokenEspiKeepA4Bit28,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(EspiKeepA4Bit28),
     .note = Note::None},
    {.token = kTokenEspiAuxMaskBit28,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(EspiAuxMaskBit28),
     .note = Note::None},
    {.token = kTokenXgbePinSelect0,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(XgbePinSelect0),
     .note = Note::None},
    {.token = kTokenXgbePinSelect1,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(XgbePinSelect1),
     .note = Note::None},
    {.token = kTokenXgbePinSelect2,
     .read = Read::GetBool,
     KIV_TOKEN_FIELD(XgbePinSelect2),
     .note = Note::None},
    {.token = kTokenXgbePortSettings0,
     .read = Read::GetBool,
     KIV_TOKEN_ELEMENT_BYTE(XgbePortSettings, 0),
     .note = Note::XgbeSettings},
    {.token = kTokenXgbePortMac0,
     .read = Read::Get64,
     KIV_TOKEN_ELEMENT(XgbePortMac, 0),
     .note = Note::XgbeMac},
    {.token = kTokenXgbePortSettings1,
     .read = Read::GetBool,
     KIV_TOKEN_ELEMENT_BYTE(XgbePortSettings, 1),
     .note = Note::XgbeSettings},
    {.token = kTokenXgbePortMac1,
     .read = Read::Get64,
     KIV_TOKEN_ELEMENT(XgbePortMac, 1),
     .note = Note::XgbeMac},
    {.token = kTokenXgbePortSettings2,
     .read = Read::GetBool,
     KIV_TOKEN_ELEMENT_BYTE(XgbePortSettings, 2),
     .note = Note::XgbeSettings},
    {.token = kTokenXgbePortMac2,
     .read = Read::Get64,
     KIV_TOKEN_ELEMENT(XgbePortMac, 2),
     .note = Note::XgbeMac},
    {.token = kTokenXgbePortSettings3,
     .read = Read::GetBool,
     KIV_TOKEN_ELEMENT_BYTE(XgbePortSettings, 3),
     .note = Note::XgbeSettings},
    {.token = kTokenXgbePortMac3,
     .read = Read::Get64,
     KIV_TOKEN_ELEMENT(XgbePortMac, 3),
     .note = Note::XgbeMac},
    {.token = kTokenPeripheralMask,
     .read = Read::Get32,
     KIV_TOKEN_FIELD(PeripheralEnableMask),
     .note = Note::PeripheralMask},
    {.token = kTokenSlotSource0,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(PeripheralSlotMap),
     .note = Note::SlotSource},
    {.token = kTokenSlotSource1,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(PeripheralSlotMap),
     .note = Note::SlotSource},
    {.token = kTokenSlotSource2,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(PeripheralSlotMap),
     .note = Note::SlotSource},
    {.token = kTokenSlotSource3,
     .read = Read::Get8,
     KIV_TOKEN_FIELD(PeripheralSlotMap),
     .note = Note::SlotSource},
    {.token = kTokenPciDev14SubsystemId,
     .read = Read::Get32,
     KIV_TOKEN_FIELD(PciDev14SubsystemId),
     .note = Note::None},
    {.token = kTokenSataAhciSubsystemId,
     .read = Read::Get32,
     KIV_TOKEN_FIELD(SataAhciSubsystemId),
     .note = Note::None},
    {.token = kTokenPlatform140,
     .read = Read::Get32,
     KIV_TOKEN_FIELD(PlatformToken140),
     .note = Note::None},
    {.token = kTokenPlatform139,
     .read = Read::Get32,
     KIV_TOKEN_FIELD(PlatformToken139),
     .note = Note::None},
    {.token = kTokenSataRaidSubsystemId,
     .read = Read::Get32,
     KIV_TOKEN_FIELD(SataRaidSubsystemId),
     .note = Note::None},
    {.token = kTokenLpcSubsystemId,
     .read = Read::Get32,
     KIV_TOKEN_FIELD(LpcSubsystemId),
     .note = Note::None},
    {.token = kTokenSdSubsystemId,
     .read = Read::Get32,
     KIV_TOKEN_FIELD(SdSubsystemId),
     .note = Note::None},
    {.token = kTokenSmn10143SubsystemId,
     .read = Read::Get32,
     KIV_TOKEN_FIELD(Smn10143SubsystemId),
     .note = Note::None},
};

#undef KIV_TOKEN_FIELD
#undef KIV_TOKEN_ELEMENT
#undef KIV_TOKEN_ELEMENT_BYTE

inline constexpr uint32_t kTokenTableRows = sizeof kTokenTable / sizeof kTokenTable[0];

// A true XgbeSettings flag of token n copies the buffer of token n + 4 (GetPtr).
inline constexpr uint16_t kXgbeSettingsTokenStep = 4;
// Slot-map sources 0 to 3 are tokens 224 to 227, each read only when its bit
// of PeripheralEnableMask is set.
inline constexpr uint16_t kSlotSourceFirstToken = kTokenSlotSource0;
inline constexpr uint8_t kSlotSourceBits[] = {11, 12, 16, 26};

}  // namespace kiv

#endif
