/** @file
  The few UEFI 2.10 definitions (2.3.1 data types, 4.3 and 4.4 tables,
  appendix D status codes) that the Kiv EDK2 headers and the test consumer
  driver use, in place of MdePkg's Uefi.h. Ours, written from the standard,
  minimal: only what is used, with the same names, widths and layouts.
**/

#ifndef __KIV_TEST_UEFI_H__
#define __KIV_TEST_UEFI_H__

#include <kiv/base.h>

#ifndef EFIAPI
#define EFIAPI __attribute__((ms_abi))
#endif
#define IN
#define OUT
#define OPTIONAL
#define CONST const

typedef uint8_t BOOLEAN;
typedef int8_t INT8;
typedef uint8_t UINT8;
typedef int16_t INT16;
typedef uint16_t UINT16;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef int64_t INTN;
typedef uint64_t UINTN;
typedef char CHAR8;
typedef uint16_t CHAR16;
typedef void VOID;

typedef KIV_FACE_NAME(KivStatus) EFI_STATUS;
typedef KIV_FACE_NAME(KivGuid) EFI_GUID;
typedef KIV_FACE_NAME(KivEvent) EFI_EVENT;
typedef void* EFI_HANDLE;

#define ENCODE_ERROR(StatusCode) ((EFI_STATUS)((StatusCode) | (((UINT64)1) << 63)))
#define EFI_ERROR(Status) (((INT64)(EFI_STATUS)(Status)) < 0)
#define EFI_SUCCESS ((EFI_STATUS)0)
#define EFI_INVALID_PARAMETER ENCODE_ERROR(2)
#define EFI_UNSUPPORTED ENCODE_ERROR(3)
#define EFI_NOT_FOUND ENCODE_ERROR(14)

typedef struct {
    UINT64 Signature;
    UINT32 Revision;
    UINT32 HeaderSize;
    UINT32 CRC32;
    UINT32 Reserved;
} EFI_TABLE_HEADER;

typedef EFI_STATUS(EFIAPI* EFI_LOCATE_PROTOCOL)(IN EFI_GUID* Protocol,
                                                IN VOID* Registration OPTIONAL,
                                                OUT VOID** Interface);

//
// EFI_BOOT_SERVICES (UEFI 2.10, 4.4): the services up to LocateProtocol, the
// 38th entry after the header; the ones the consumer does not call are
// reserved slots of pointer size.
//
typedef struct {
    EFI_TABLE_HEADER Hdr;
    VOID* Reserved1[37];
    EFI_LOCATE_PROTOCOL LocateProtocol;
} EFI_BOOT_SERVICES;

//
// EFI_SYSTEM_TABLE (UEFI 2.10, 4.3), up to BootServices.
//
typedef struct {
    EFI_TABLE_HEADER Hdr;
    CHAR16* FirmwareVendor;
    UINT32 FirmwareRevision;
    EFI_HANDLE ConsoleInHandle;
    VOID* ConIn;
    EFI_HANDLE ConsoleOutHandle;
    VOID* ConOut;
    EFI_HANDLE StandardErrorHandle;
    VOID* StdErr;
    VOID* RuntimeServices;
    EFI_BOOT_SERVICES* BootServices;
} EFI_SYSTEM_TABLE;

KIV_STATIC_ASSERT(sizeof(EFI_TABLE_HEADER) == 24);
KIV_STATIC_ASSERT(offsetof(EFI_SYSTEM_TABLE, BootServices) == 96);
KIV_STATIC_ASSERT(offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 320);

#endif
