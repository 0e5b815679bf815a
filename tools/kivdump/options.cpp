/*
 * Turns an image's raw load options into an Options value without allocating. CommandLine narrows
 * the text into options.line, then OptionsParse cuts that line into words in place and matches
 * them. Since options.bad points into options.line, it is valid only as long as that same Options
 * object.
 */
#include "kivdump/options.h"

namespace kiv::dump {
namespace {

bool Same(const char* a, const char* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// Cuts text that is too long and always ends it with a NUL; capacity must be at least 1.
void Copy(char* to, const char* from, size_t capacity) {
    size_t i = 0;
    for (; from[i] != 0 && i + 1 < capacity; ++i)
        to[i] = from[i];
    to[i] = 0;
}

// line needs room for kLineMax characters. On refusal it is left empty, so the parser finds no
// words.
bool CommandLine(const void* loadOptions, uint32_t size, char* line) {
    line[0] = 0;
    if (loadOptions == nullptr || size < 2 || size % 2 != 0) return false;
    const auto* text = static_cast<const char16_t*>(loadOptions);
    const size_t count = size / 2;
    size_t n = 0;
    for (size_t i = 0; i < count && text[i] != 0; ++i) {
        const char16_t c = text[i];
        // One place is kept for the NUL: 1023 characters fit, and one more refuses the whole line.
        if (((c < 0x20 || c > 0x7E) && c != u'\t') || n + 1 >= kLineMax) {
            line[0] = 0;
            return false;
        }
        line[n++] = c == u'\t' ? ' ' : static_cast<char>(c);
    }
    line[n] = 0;
    return true;
}

}  // namespace

void OptionsParse(const void* loadOptions, uint32_t size, Options& options) {
    options = Options{};
    Copy(options.out, kDefaultFile, kPathMax);
    options.commandLine = CommandLine(loadOptions, size, options.line);
    char* words[kWordsMax];
    size_t count = 0;
    for (char* p = options.line; *p != 0;) {
        while (*p == ' ')
            *p++ = 0;
        if (*p == 0) break;
        char* word = p;
        while (*p != 0 && *p != ' ')
            ++p;
        // Steps on only past a space; stepping past the final NUL would leave the line.
        if (*p != 0) *p++ = 0;
        if (count == kWordsMax) {
            options.bad = word;  // more words than any use of kivdump has
            return;
        }
        words[count++] = word;
    }
    // A first word without a dash is the program's name and is skipped.
    size_t i = count > 0 && words[0][0] != '-' ? 1 : 0;
    for (; i < count; ++i) {
        const char* w = words[i];
        if (Same(w, "--dry-run") || Same(w, "-n")) {
            options.dryRun = true;
        } else if (Same(w, "--help") || Same(w, "-h") || Same(w, "-?")) {
            // As the last word, --out falls through to the error branch. Otherwise it takes the
            // next word even if that starts with a dash.
            options.help = true;
        } else if ((Same(w, "--out") || Same(w, "-o")) && i + 1 < count) {
            Copy(options.out, words[++i], kPathMax);
        } else {
            options.bad = w;
            return;
        }
    }
}

}  // namespace kiv::dump
