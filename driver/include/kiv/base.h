// The few UEFI base types the published headers use, for C and for C++
// (UEFI 2.10, 2.3.1). A C++ translation unit takes them from the driver's
// uefi/base.h, so they are the driver's own types; a C translation unit gets
// typedefs of the same widths and layout. The published headers declare in
// namespace kiv for C++ and at file scope for C.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus

#include "uefi/base.h"

// A constant of the published headers: constexpr for C++, a static const
// object for C.
#define KIV_CONSTANT inline constexpr
#define KIV_STATIC_ASSERT(condition) static_assert(condition)
// A name of the published headers from outside them (the EDK2 headers of
// kiv/edk2 declare at file scope): kiv::name for C++, the name itself for C.
#define KIV_FACE_NAME(name) ::kiv::name

namespace kiv {
typedef efi::Status KivStatus;
typedef efi::Event KivEvent;
typedef efi::Guid KivGuid;
}  // namespace kiv

#else

#ifndef EFIAPI
#define EFIAPI __attribute__((ms_abi))
#endif
#define KIV_CONSTANT static const
#define KIV_FACE_NAME(name) name
#if defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define KIV_STATIC_ASSERT(condition) _Static_assert(condition, #condition)
#else
// Before C11: an array of negative size when the condition fails; a
// declaration may be repeated, so every check declares the same array.
#define KIV_STATIC_ASSERT(condition) extern char kKivLayoutCheck[(condition) ? 1 : -1]
#endif

typedef uint64_t KivStatus;
typedef void* KivEvent;
typedef struct KivGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} KivGuid;

#endif
