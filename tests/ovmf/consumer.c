/** @file
  A consumer of the Kiv driver, as another DXE driver of a platform would be
  written: C99, with the package's EDK2 headers and nothing else of the
  project. Its dependency expression (consumer.dxs) holds once
  KIV_INIT_PROTOCOL is installed, so the dispatcher starts it after the Kiv
  driver.

  It makes the scenario's calls, which the test platform's scenario (QEMU's
  firmware configuration file opt/org.kiv/scenario) holds as call records,
  in order, and prints each on QEMU's debug console:

    KIV-CALL <n> begin
    KIV-CALL <n> <service> status <hex> [base <hex>]

  tests/ovmf/run compares them, and the unassigned-memory accesses QEMU logs
  between the two lines, with kivsim's calls of the same board.
**/

#include <Uefi.h>

#include <Protocol/KivInit.h>
#include <Protocol/KivMmioBase.h>

//
// The GUIDs the headers declare; an EDK2 build defines them from the DEC.
//
EFI_GUID gKivInitProtocolGuid = KIV_INIT_PROTOCOL_GUID;
EFI_GUID gKivMmioBaseProtocolGuid = KIV_MMIO_BASE_PROTOCOL_GUID;

//
// QEMU's debug console port, and its firmware configuration device: a
// selector port, a data port, and the file directory's selector.
//
#define DEBUG_CONSOLE_PORT 0x402
#define FW_CFG_SELECTOR 0x510
#define FW_CFG_DATA 0x511
#define FW_CFG_FILE_DIRECTORY 0x19

//
// The scenario's records (tests/ovmf/generate.py): an 8-byte magic, then
// records of a 32-bit kind and length, their payload padded to 8 bytes.
//
#define RECORD_END 0
#define RECORD_CALL 6
#define CALL_USB_PORT_DISABLE 1
#define CALL_USB_OVER_CURRENT_MAP 2
#define CALL_GET_MMIO_BASE 3

static VOID Out8(UINT16 Port, UINT8 Value) {
    __asm__ __volatile__("outb %0, %1" : : "a"(Value), "Nd"(Port));
}

static VOID Out16(UINT16 Port, UINT16 Value) {
    __asm__ __volatile__("outw %0, %1" : : "a"(Value), "Nd"(Port));
}

static UINT8 In8(UINT16 Port) {
    UINT8 Value;
    __asm__ __volatile__("inb %1, %0" : "=a"(Value) : "Nd"(Port));
    return Value;
}

static VOID PrintText(CONST CHAR8* Text) {
    while (*Text != 0) {
        Out8(DEBUG_CONSOLE_PORT, (UINT8)*Text++);
    }
}

static VOID PrintHex(UINT64 Value) {
    CHAR8 Digits[17];
    UINTN At = 16;
    Digits[16] = 0;
    do {
        Digits[--At] = "0123456789abcdef"[Value & 0xF];
        Value >>= 4;
    } while (Value != 0 && At > 0);
    PrintText(&Digits[At]);
}

static VOID PrintDecimal(UINT32 Value) {
    CHAR8 Digits[11];
    UINTN At = 10;
    Digits[10] = 0;
    do {
        Digits[--At] = (CHAR8)('0' + Value % 10);
        Value /= 10;
    } while (Value != 0 && At > 0);
    PrintText(&Digits[At]);
}

static UINT32 ReadLittle32(VOID) {
    UINT32 Value = 0;
    UINTN Index;
    for (Index = 0; Index < 4; Index++) {
        Value |= (UINT32)In8(FW_CFG_DATA) << (8 * Index);
    }
    return Value;
}

static UINT32 ReadBig32(VOID) {
    UINT32 Value = 0;
    UINTN Index;
    for (Index = 0; Index < 4; Index++) {
        Value = (Value << 8) | In8(FW_CFG_DATA);
    }
    return Value;
}

static VOID Skip(UINT32 Count) {
    while (Count-- > 0) {
        (VOID) In8(FW_CFG_DATA);
    }
}

//
// Selects the scenario's file; its size, or 0 when there is none.
//
static UINT32 ScenarioSelect(VOID) {
    static CONST CHAR8 Name[] = "opt/org.kiv/scenario";
    UINT32 Count;
    UINT32 Size = 0;
    UINT16 Select = 0;
    Out16(FW_CFG_SELECTOR, FW_CFG_FILE_DIRECTORY);
    for (Count = ReadBig32(); Count > 0; Count--) {
        UINT32 EntrySize = ReadBig32();
        UINT16 EntrySelect = (UINT16)(In8(FW_CFG_DATA) << 8);
        BOOLEAN Same = 1;
        UINTN Index;
        EntrySelect |= In8(FW_CFG_DATA);
        Skip(2);
        for (Index = 0; Index < 56; Index++) {
            CHAR8 Ch = (CHAR8)In8(FW_CFG_DATA);
            if (Index < sizeof Name && Ch != Name[Index]) {
                Same = 0;
            }
        }
        if (Same) {
            Size = EntrySize;
            Select = EntrySelect;
        }
    }
    if (Select == 0 || Size < 16) {
        return 0;
    }
    Out16(FW_CFG_SELECTOR, Select);
    return Size;
}

static CONST CHAR8* CallName(UINT32 Kind) {
    switch (Kind) {
        case CALL_USB_PORT_DISABLE:
            return "UsbPortDisable";
        case CALL_USB_OVER_CURRENT_MAP:
            return "UsbOverCurrentMap";
        case CALL_GET_MMIO_BASE:
            return "GetMmioBase";
        default:
            return "unknown";
    }
}

EFI_STATUS EFIAPI ConsumerMain(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE* SystemTable) {
    KIV_INIT_PROTOCOL* Kiv = NULL;
    KIV_MMIO_BASE_PROTOCOL* MmioBase = NULL;
    EFI_STATUS Status;
    UINT32 Size;
    UINT32 At;
    UINT32 Number = 0;

    (VOID) ImageHandle;
    Status = SystemTable->BootServices->LocateProtocol(&gKivInitProtocolGuid, NULL, (VOID**)&Kiv);
    PrintText("KIV-CONSUMER start, KivInitProtocol ");
    PrintHex(Status);
    if (!EFI_ERROR(Status)) {
        PrintText(" revision ");
        PrintHex(Kiv->Revision);
    }
    PrintText("\n");
    if (EFI_ERROR(Status)) {
        return Status;
    }
    //
    // The MMIO-base protocol is installed in the driver's start too; a
    // GetMmioBase call without it is reported as not made.
    //
    if (EFI_ERROR(SystemTable->BootServices->LocateProtocol(&gKivMmioBaseProtocolGuid, NULL,
                                                            (VOID**)&MmioBase))) {
        MmioBase = NULL;
    }

    Size = ScenarioSelect();
    if (Size == 0) {
        PrintText("KIV-CONSUMER no scenario\n");
        return EFI_SUCCESS;
    }
    Skip(8);
    for (At = 8; At + 8 <= Size;) {
        UINT32 Kind = ReadLittle32();
        UINT32 Length = ReadLittle32();
        UINT32 Padded = (Length + 7) & ~(UINT32)7;
        At += 8;
        if (Kind == RECORD_END || Padded > Size - At) {
            break;
        }
        At += Padded;
        if (Kind != RECORD_CALL || Length < 16) {
            Skip(Padded);
            continue;
        }
        {
            UINT32 Call = ReadLittle32();
            UINT32 First = ReadLittle32();
            UINT32 Second = ReadLittle32();
            UINT32 Third = ReadLittle32();
            UINT64 Base = 0;
            Skip(Padded - 16);
            Number++;
            PrintText("KIV-CALL ");
            PrintDecimal(Number);
            PrintText(" begin\n");
            switch (Call) {
                case CALL_USB_PORT_DISABLE:
                    Status = Kiv->UsbPortDisable(Kiv, (UINT8)First, Second, Third);
                    break;
                case CALL_USB_OVER_CURRENT_MAP:
                    Status = Kiv->UsbOverCurrentMap(Kiv, (UINT8)First, (UINT8)Second, (UINT8)Third);
                    break;
                case CALL_GET_MMIO_BASE:
                    Status = MmioBase != NULL ? MmioBase->GetMmioBase(MmioBase, (UINT8)First, &Base)
                                              : EFI_NOT_FOUND;
                    break;
                default:
                    Status = EFI_UNSUPPORTED;
                    break;
            }
            PrintText("KIV-CALL ");
            PrintDecimal(Number);
            PrintText(" ");
            PrintText(CallName(Call));
            PrintText(" status ");
            PrintHex(Status);
            if (Call == CALL_GET_MMIO_BASE) {
                PrintText(" base ");
                PrintHex(Base);
            }
            PrintText("\n");
        }
    }
    PrintText("KIV-CONSUMER done, ");
    PrintDecimal(Number);
    PrintText(" calls\n");
    return EFI_SUCCESS;
}
