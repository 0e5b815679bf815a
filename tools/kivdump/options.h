// kivdump.efi's command line, from the load options its image was started
// with. Freestanding; the host tests parse the same bytes a shell or a boot
// manager would hand over.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace kiv::dump {

inline constexpr size_t kPathMax = 260;
inline constexpr size_t kLineMax = 1024;
inline constexpr size_t kWordsMax = 32;
inline constexpr char kDefaultFile[] = "kivdump.json";

struct Options {
    bool dryRun = false;
    bool help = false;
    // The first word not understood (an unknown option, a stray argument,
    // --out without its file), or null.
    const char* bad = nullptr;
    char out[kPathMax] = {};
    // Whether the load options were a command line at all.
    bool commandLine = false;
    char line[kLineMax] = {};  // the words, NUL-separated; `bad` points here
};

// Load options are taken as a command line when they are UCS-2 text of
// printable ASCII (and tabs) up to their end or a NUL: what a shell passes,
// the program's own name first. Anything else (a boot option's binary data,
// an odd size, text too long for kLineMax) counts as no options at all.
void OptionsParse(const void* loadOptions, uint32_t size, Options& options);

}  // namespace kiv::dump
