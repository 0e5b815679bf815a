/*
 * Formats numbers and text in small stack arrays and passes each piece straight to the caller's
 * sink, with a JSON layout built on top. The value methods of JsonWriter start with BeforeValue,
 * which puts the comma, line break or space the current level calls for; Begin pushes a level and
 * End pops it. This state is shared, so calls must come in document order: Key directly before its
 * value, each Begin matched by its End, Finish last. Nothing checks that order.
 */
#include "kivdump/writer.h"

namespace kiv::dump {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

size_t Length(const char* text) {
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

}  // namespace

void Put(Sink sink, const char* text) {
    sink.put(sink.context, text, Length(text));
}

void PutChar(Sink sink, char c) {
    sink.put(sink.context, &c, 1);
}

// Counts the digits the value needs, stopping at 16 so that no shift reaches 64 bits, then widens
// to the request, capped at what the array holds. 0xAB with digits 4 has n = 2, raised to 4, and
// gives 0x00AB.
void PutHex(Sink sink, uint64_t value, uint32_t digits) {
    char text[2 + 16];
    uint32_t n = 1;
    while (n < 16 && (value >> (4 * n)) != 0)
        ++n;
    if (n < digits) n = digits > 16 ? 16 : digits;
    text[0] = '0';
    text[1] = 'x';
    for (uint32_t i = 0; i < n; ++i)
        text[2 + i] = kDigits[(value >> (4 * (n - 1 - i))) & 0xF];
    sink.put(sink.context, text, 2 + n);
}

// Digits come lowest first, so the array fills from its end; 20 places hold the largest 64-bit
// value. The do loop makes zero print as 0.
void PutDecimal(Sink sink, uint64_t value) {
    char text[20];
    size_t n = 0;
    do {
        text[sizeof text - 1 - n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    sink.put(sink.context, text + sizeof text - n, n);
}

void JsonWriter::NewLine() {
    PutChar(sink_, '\n');
    for (int i = 0; i < depth_; ++i)
        Put(sink_, "  ");
}

void JsonWriter::BeforeValue() {
    // A value after a key stays on the key's line: the flag is used up and no separator is
    // written.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (depth_ == 0) return;
    Level& level = levels_[depth_ - 1];
    const bool first = level.empty;
    level.empty = false;
    if (!first) PutChar(sink_, ',');
    if (!level.oneLine) {
        NewLine();
    } else if (!first) {
        PutChar(sink_, ' ');
    }
}

void JsonWriter::Begin(char open, bool oneLine) {
    // Must run before the push, while the parent is still the top level and its empty flag decides
    // the comma.
    BeforeValue();
    PutChar(sink_, open);
    if (depth_ == kMaxDepth) {
        ++beyond_;
        return;
    }
    // An object on one line keeps everything inside it on that line.
    const bool inherited = depth_ > 0 && levels_[depth_ - 1].oneLine;
    levels_[depth_++] = {oneLine || inherited, true};
}

void JsonWriter::End(char close) {
    if (beyond_ > 0) {
        --beyond_;
    } else if (depth_ > 0) {
        const Level level = levels_[--depth_];
        if (!level.empty && !level.oneLine) NewLine();
    }
    PutChar(sink_, close);
}

void JsonWriter::BeginObject(bool oneLine) {
    Begin('{', oneLine);
}
void JsonWriter::EndObject() {
    End('}');
}
void JsonWriter::BeginArray() {
    Begin('[', false);
}
void JsonWriter::EndArray() {
    End(']');
}

void JsonWriter::Key(const char* key) {
    // Text goes through BeforeValue, so the separator lands before the key. Setting the flag any
    // earlier would make the key pass for a value and lose its comma.
    Text(key);
    Put(sink_, ": ");
    afterKey_ = true;
}

void JsonWriter::Escaped(uint32_t c) {
    switch (c) {
        case '"':
            Put(sink_, "\\\"");
            return;
        case '\\':
            Put(sink_, "\\\\");
            return;
        default:
            break;
    }
    if (c >= 0x20 && c < 0x7F) {
        PutChar(sink_, static_cast<char>(c));
        return;
    }
    char text[6] = {'\\',
                    'u',
                    kDigits[(c >> 12) & 0xF],
                    kDigits[(c >> 8) & 0xF],
                    kDigits[(c >> 4) & 0xF],
                    kDigits[c & 0xF]};
    sink_.put(sink_.context, text, sizeof text);
}

void JsonWriter::Text(const char* text) {
    BeforeValue();
    PutChar(sink_, '"');
    for (const char* p = text; *p != 0; ++p)
        Escaped(static_cast<uint8_t>(*p));
    PutChar(sink_, '"');
}

void JsonWriter::Text16(const char16_t* text, size_t limit) {
    BeforeValue();
    PutChar(sink_, '"');
    for (size_t i = 0; text != nullptr && i < limit && text[i] != 0; ++i)
        Escaped(text[i]);
    PutChar(sink_, '"');
}

void JsonWriter::Hex(uint64_t value) {
    BeforeValue();
    PutChar(sink_, '"');
    PutHex(sink_, value);
    PutChar(sink_, '"');
}

void JsonWriter::Number(uint64_t value) {
    BeforeValue();
    PutDecimal(sink_, value);
}

void JsonWriter::Bool(bool value) {
    BeforeValue();
    Put(sink_, value ? "true" : "false");
}

void JsonWriter::HexBytes(const uint8_t* bytes, size_t count) {
    BeforeValue();
    PutChar(sink_, '"');
    char pair[2];
    for (size_t i = 0; i < count; ++i) {
        pair[0] = kDigits[bytes[i] >> 4];
        pair[1] = kDigits[bytes[i] & 0xF];
        sink_.put(sink_.context, pair, 2);
    }
    PutChar(sink_, '"');
}

void JsonWriter::Finish() {
    PutChar(sink_, '\n');
}

}  // namespace kiv::dump
