/** @file
  The heap hand-over HOB: a buffer the earlier boot phase leaves for the
  platform's drivers, a 16-byte KIV_HEAP_HAND_OVER header and then its
  contents. The layout is the driver's own, kiv/heap_hand_over.h.
**/

#ifndef __KIV_HEAP_HAND_OVER_H__
#define __KIV_HEAP_HAND_OVER_H__

#include "kiv/guids.h"
#include "kiv/heap_hand_over.h"

//
// KIV_HEAP_HAND_OVER_HOB_GUID comes from kiv/guids.h.
//
extern EFI_GUID gKivHeapHandOverHobGuid;

typedef KIV_FACE_NAME(HeapHandOver) KIV_HEAP_HAND_OVER;

#define KIV_HEAP_HAND_OVER_SIGNATURE KIV_FACE_NAME(kHeapSignature)
#define KIV_HEAP_HAND_OVER_KIND_RUNTIME KIV_FACE_NAME(kHeapKindRuntime)
#define KIV_HEAP_HAND_OVER_IMPORT KIV_FACE_NAME(kHeapImport)

#endif
