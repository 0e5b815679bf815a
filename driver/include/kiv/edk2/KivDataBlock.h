/** @file
  KIV_DATA_BLOCK: the Kiv southbridge driver's configuration record, 1377
  packed bytes, reached through the DataBlock slot of KIV_INIT_PROTOCOL.

  Other drivers read it by offset: every field keeps its offset, width and
  default from one revision of the record to the next. The layout is the
  driver's own, kiv/data_block.h (KIV_DATA_BLOCK_LAYOUT lists each field with
  its offset); this header gives it its EDK2 names.
**/

#ifndef __KIV_DATA_BLOCK_H__
#define __KIV_DATA_BLOCK_H__

#include "kiv/data_block.h"
#include "kiv/init_protocol.h"

typedef KIV_FACE_NAME(KivDataBlock) KIV_DATA_BLOCK;

//
// The record's revision: the Revision slot of the KIV_INIT_PROTOCOL that
// hands it out. A consumer that reads fields by offset checks it first.
//
#define KIV_DATA_BLOCK_REVISION KIV_FACE_NAME(kKivInitRevision)

//
// The record's size, and where the bytes copied from the reset-data HOB lie
// in it (the ResetData slot of KIV_INIT_PROTOCOL points there).
//
#define KIV_DATA_BLOCK_SIZE KIV_FACE_NAME(kKivDataBlockSize)
#define KIV_DATA_BLOCK_RESET_DATA KIV_FACE_NAME(kResetDataOffset)
#define KIV_DATA_BLOCK_RESET_SIZE KIV_FACE_NAME(kResetDataSize)

#endif
