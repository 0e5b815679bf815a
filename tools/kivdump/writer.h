// Text out of kivdump, freestanding: a sink that takes text, numbers put
// into it, and a JSON writer over it. kivdump.efi puts its dump into a pool
// buffer and its messages on the console; kivsim puts the same dump into a
// string.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace kiv::dump {

// Where text goes: ASCII, in pieces of any length.
struct Sink {
    void (*put)(void* context, const char* text, size_t length);
    void* context;
};

void Put(Sink sink, const char* text);
void PutChar(Sink sink, char c);
// "0x" and the value in upper-case hex, at least `digits` digits.
void PutHex(Sink sink, uint64_t value, uint32_t digits = 1);
void PutDecimal(Sink sink, uint64_t value);

// JSON with one member or element per line, except objects begun as one
// line ({"space": "mem", "address": "0xFED80300", ...}), which keep theirs
// on the line they start. The dump nests four levels deep; the writer keeps
// the layout of kMaxDepth levels (one past them would take its parent's).
class JsonWriter {
  public:
    explicit JsonWriter(Sink sink) : sink_(sink) {}

    void BeginObject(bool oneLine = false);
    void EndObject();
    void BeginArray();
    void EndArray();
    void Key(const char* key);
    void Text(const char* text);
    // UCS-2 text (the firmware's vendor string), at most `limit` characters;
    // what is not printable ASCII is written as \uXXXX.
    void Text16(const char16_t* text, size_t limit);
    void Hex(uint64_t value);
    void Number(uint64_t value);
    void Bool(bool value);
    // The bytes as one string of upper-case hex digit pairs.
    void HexBytes(const uint8_t* bytes, size_t count);
    // Ends the document with a line break.
    void Finish();

  private:
    static constexpr int kMaxDepth = 8;
    struct Level {
        bool oneLine;
        bool empty;
    };
    void BeforeValue();
    void Begin(char open, bool oneLine);
    void End(char close);
    void NewLine();
    void Escaped(uint32_t c);

    Sink sink_;
    Level levels_[kMaxDepth] = {};
    int depth_ = 0;
    int beyond_ = 0;  // levels opened past kMaxDepth, laid out as their parent
    bool afterKey_ = false;
};

}  // namespace kiv::dump
