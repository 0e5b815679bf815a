/** @file
  The reset-data HOB: a GUID HOB the earlier boot phase leaves with settings
  the Kiv driver copies into its record.

  Its data follows the 8-byte HOB header and the 16-byte GUID (byte 24 of
  the HOB). Which HOB bytes go where is the driver's own table,
  kiv/reset_data_hob.h: HOB bytes from KIV_RESET_DATA_HOB_COPY_START on fill
  the record's reset-data copy.
**/

#ifndef __KIV_RESET_DATA_HOB_H__
#define __KIV_RESET_DATA_HOB_H__

#include "kiv/guids.h"
#include "kiv/reset_data_hob.h"

//
// KIV_RESET_DATA_HOB_GUID comes from kiv/guids.h.
//
extern EFI_GUID gKivResetDataHobGuid;

#define KIV_RESET_DATA_HOB_COPY_START KIV_FACE_NAME(kResetDataHobCopyStart)
#define KIV_RESET_DATA_HOB_POINTER_BYTE KIV_FACE_NAME(kResetDataHobPointerByte)

#endif
