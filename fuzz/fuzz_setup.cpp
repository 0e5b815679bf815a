// The Setup variable, its size and bytes, under each chip name.
#include "harness.h"

namespace {
// Widens each char to two bytes, low byte first, which is right for ASCII names only. Two zero
// bytes end the text: "Oskel" gives 12 bytes, the empty name 2.
std::vector<uint8_t> Utf16(const std::string& s) {
    std::vector<uint8_t> out;
    for (char c : s) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    sim::Board b = sim::DefaultBoard();
    const char* chips[] = {"Oskel", "Mirrane", "Corvale", "OskelX", ""};
    // The range includes 5, one past the names: 0 to 4 pick a name, 5 gives raw bytes that may
    // lack an end mark.
    const size_t chip = in.ConsumeIntegralInRange<size_t>(0, 5);
    if (chip < 5) {
        b.tokens[1] = sim::BoardToken{sim::TokenType::Pointer, 0, Utf16(chips[chip])};
    } else {
        b.tokens[1] = sim::BoardToken{sim::TokenType::Pointer, 0, kivfuzz::Bytes(in, 16)};
    }
    b.tokens[144] = sim::BoardToken{sim::TokenType::U8, in.ConsumeIntegral<uint8_t>(), {}};
    if (in.ConsumeBool()) {
        b.setup.reset();
    } else {
        sim::SetupVariable v;
        // Size and bytes are drawn apart. With a size of 10 and 600 bytes, the platform keeps the
        // first 10 and drops the rest.
        v.size = in.ConsumeIntegralInRange<size_t>(0, 600);
        v.fill = in.ConsumeIntegral<uint8_t>();
        const std::vector<uint8_t> bytes = kivfuzz::Bytes(in, 600);
        for (size_t i = 0; i < bytes.size(); ++i)
            v.bytes[i] = bytes[i];
        b.setup = v;
    }
    // A Setup byte may ask for a reset through a token the bridge writes.
    kivfuzz::BootAndCheck(std::move(b), {true});
    return 0;
}
