// Variable arguments in the UEFI (Microsoft x64) layout: each argument takes
// one 64-bit slot. Used by functions declared EFIAPI with "...".
#pragma once

namespace kiv {
using VaList = __builtin_ms_va_list;
}  // namespace kiv

#define KIV_VA_START(list, last) __builtin_ms_va_start(list, last)
#define KIV_VA_ARG(list, type) __builtin_va_arg(list, type)
#define KIV_VA_END(list) __builtin_ms_va_end(list)
