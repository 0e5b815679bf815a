// The few C runtime routines the compiler may call in a freestanding image.
// Written as plain byte loops; the EFI build uses -fno-builtin, so the
// compiler does not turn these loops back into calls to themselves.
#include <stddef.h>

extern "C" {

void* memcpy(void* destination, const void* source, size_t length) {
    auto* dst = static_cast<unsigned char*>(destination);
    const auto* src = static_cast<const unsigned char*>(source);
    for (size_t i = 0; i < length; ++i)
        dst[i] = src[i];
    return destination;
}

void* memmove(void* destination, const void* source, size_t length) {
    auto* dst = static_cast<unsigned char*>(destination);
    const auto* src = static_cast<const unsigned char*>(source);
    if (dst < src) {
        for (size_t i = 0; i < length; ++i)
            dst[i] = src[i];
    } else {
        for (size_t i = length; i > 0; --i)
            dst[i - 1] = src[i - 1];
    }
    return destination;
}

void* memset(void* buffer, int value, size_t length) {
    auto* dst = static_cast<unsigned char*>(buffer);
    for (size_t i = 0; i < length; ++i)
        dst[i] = static_cast<unsigned char>(value);
    return buffer;
}

int memcmp(const void* a, const void* b, size_t length) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < length; ++i) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

}  // extern "C"
