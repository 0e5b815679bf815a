/** @file
  KIV_MMIO_BASE_PROTOCOL: the base addresses of the Kiv southbridge's
  register blocks, by block number.

  The slots and GetMmioBase's parameters come from the driver's own face,
  kiv/mmio_base.h.
**/

#ifndef __KIV_MMIO_BASE_PROTOCOL_H__
#define __KIV_MMIO_BASE_PROTOCOL_H__

#include "kiv/guids.h"
#include "kiv/mmio_base.h"

//
// KIV_MMIO_BASE_PROTOCOL_GUID comes from kiv/guids.h.
//
extern EFI_GUID gKivMmioBaseProtocolGuid;

typedef struct _KIV_MMIO_BASE_PROTOCOL KIV_MMIO_BASE_PROTOCOL;

//
// How many register blocks there are: GetMmioBase takes 0 to one less.
//
#define KIV_MMIO_BLOCK_COUNT KIV_FACE_NAME(kMmioBlockCount)

/**
  Gives the base address of a register block.

  @param  self   This protocol.
  @param  block  The block number; block 0 is the ACPI-MMIO region, the
                 others come from the MMIO-base HOB.
  @param  base   Receives the base address; 0 on an error.

  @retval EFI_SUCCESS            *base holds the block's base.
  @retval EFI_INVALID_PARAMETER  There is no such block.
  @retval EFI_UNSUPPORTED        The earlier boot phase left no MMIO-base HOB.
**/
typedef EFI_STATUS(EFIAPI* KIV_GET_MMIO_BASE) KIV_GET_MMIO_BASE_PARAMETERS(KIV_MMIO_BASE_PROTOCOL);

#define KIV_EDK2_SLOT(Type, Name, Edk2Type, Edk2Name, Offset) Edk2Type Edk2Name;

///
/// The protocol, slot by slot: Revision, Word2, GetMmioBase.
///
struct _KIV_MMIO_BASE_PROTOCOL {
    KIV_MMIO_BASE_PROTOCOL_LAYOUT(KIV_EDK2_SLOT)
};

#undef KIV_EDK2_SLOT

#define KIV_EDK2_SLOT_CHECK(Type, Name, Edk2Type, Edk2Name, Offset)            \
    KIV_STATIC_ASSERT(offsetof(KIV_MMIO_BASE_PROTOCOL, Edk2Name) == (Offset)); \
    KIV_STATIC_ASSERT(sizeof(((KIV_MMIO_BASE_PROTOCOL*)0)->Edk2Name) ==        \
                      sizeof(((KIV_FACE_NAME(KivMmioBaseProtocol)*)0)->Name));
KIV_MMIO_BASE_PROTOCOL_LAYOUT(KIV_EDK2_SLOT_CHECK)
#undef KIV_EDK2_SLOT_CHECK
KIV_STATIC_ASSERT(sizeof(KIV_MMIO_BASE_PROTOCOL) == sizeof(KIV_FACE_NAME(KivMmioBaseProtocol)));

#endif
