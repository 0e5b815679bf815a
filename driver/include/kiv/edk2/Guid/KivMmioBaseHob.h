/** @file
  The MMIO-base HOB: a GUID HOB the earlier boot phase leaves with the base
  addresses of the southbridge's register blocks, KIV_MMIO_BLOCK_COUNT 64-bit
  bases by block number, which GetMmioBase of KIV_MMIO_BASE_PROTOCOL hands
  out.
**/

#ifndef __KIV_MMIO_BASE_HOB_H__
#define __KIV_MMIO_BASE_HOB_H__

#include "kiv/guids.h"
#include "kiv/mmio_base.h"

//
// KIV_MMIO_BASE_HOB_GUID comes from kiv/guids.h.
//
extern EFI_GUID gKivMmioBaseHobGuid;

#ifndef KIV_MMIO_BLOCK_COUNT
#define KIV_MMIO_BLOCK_COUNT KIV_FACE_NAME(kMmioBlockCount)
#endif

#endif
