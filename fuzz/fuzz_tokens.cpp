// Platform token values: every token the driver reads, present or missing,
// pointer buffers of any size and contents.
#include "harness.h"
#include "kiv/token_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    sim::Board b = sim::DefaultBoard();
    bool reset = false;
    // These tokens are added to those of the table. A number that occurs twice is handled twice,
    // and the later choice stands.
    std::vector<uint64_t> numbers = {1, 144, 319, 362, 363, 364, 365, 740};
    for (const kiv::TokenRow& row : kiv::kTokenTable)
        numbers.push_back(row.token);
    for (uint64_t t : numbers) {
        // Once the input is used up, the remaining tokens keep the default board's values.
        if (in.remaining_bytes() == 0) break;
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
            case 0:
                b.tokens.erase(t);
                break;  // missing: reads 0 or null
            case 1:
                break;  // as the default board has it
            default: {
                sim::BoardToken token;
                token.type = sim::DriverTokenType(t);
                if (token.type == sim::TokenType::Pointer) {
                    token.bytes = kivfuzz::Bytes(in, 64);
                } else {
                    token.value = in.ConsumeIntegral<uint64_t>();
                    // Cuts the value to the width of its type: 0x1FF becomes 0xFF for a U8 and 1
                    // for a Bool.
                    if (token.type == sim::TokenType::U8) token.value &= 0xFF;
                    if (token.type == sim::TokenType::Bool) token.value &= 1;
                    if (token.type == sim::TokenType::U32) token.value &= 0xFFFFFFFF;
                }
                b.tokens[t] = token;
            }
        }
    }
    // Read after the loop, so it sees the final value, fuzzed or default. Values 1 to 3 allow the
    // run to end in a reset; a missing token does not.
    if (auto it = b.tokens.find(318); it != b.tokens.end()) {
        reset = it->second.value >= 1 && it->second.value <= 3;
    }
    kivfuzz::BootAndCheck(std::move(b), {reset});
    return 0;
}
