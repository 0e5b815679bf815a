// The heap hand-over HOB: a buffer the earlier boot phase leaves for the
// platform's drivers, as a 16-byte header followed by its contents.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kiv/base.h"

#ifdef __cplusplus
namespace kiv {
#else
typedef struct HeapHandOver HeapHandOver;
#endif

KIV_CONSTANT uint32_t kHeapSignature = 0x50414548;  // "HEAP"
KIV_CONSTANT uint8_t kHeapKindRuntime = 8;
KIV_CONSTANT uint8_t kHeapImport = 1;

// The data of a HeapHob: a 16-byte header, then `size` bytes of contents.
struct HeapHandOver {
    uint32_t signature;
    uint32_t handle;
    uint32_t size;
    uint8_t memoryKind;  // 8: runtime-services data, other: boot-services data
    uint8_t importFlag;  // 1: import
    uint16_t reserved;
};
KIV_STATIC_ASSERT(offsetof(HeapHandOver, signature) == 0);
KIV_STATIC_ASSERT(offsetof(HeapHandOver, handle) == 4);
KIV_STATIC_ASSERT(offsetof(HeapHandOver, size) == 8);
KIV_STATIC_ASSERT(offsetof(HeapHandOver, memoryKind) == 12);
KIV_STATIC_ASSERT(offsetof(HeapHandOver, importFlag) == 13);
KIV_STATIC_ASSERT(offsetof(HeapHandOver, reserved) == 14);
KIV_STATIC_ASSERT(sizeof(HeapHandOver) == 16);

#ifdef __cplusplus
}  // namespace kiv
#endif
