// kivsim explain compares each boot with the board as it is in flat form
// (report/flat_facts.h), on one platform reset between boots. What it
// finds must be what comparing the two boots' facts as text finds, change
// for change and in the same order, whatever the input reaches: a
// register's value, registers and post codes that come and go, the record
// and the tokens written, the flash rewritten, the chip name, the calls of
// other drivers.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_json.h"
#include "facts.h"
#include "flat_facts.h"

namespace kivtest {
namespace {

using kivsim::FactChange;

// What comparing the facts as text finds: the board and then the changed
// board booted on a platform of their own, reset between the two (the same
// memory, so the same addresses), each boot's facts put in text whole.
std::vector<FactChange> TextChanges(const sim::Board& board, const sim::Board& changed) {
    sim::BoardPlatform platform(board);
    std::vector<std::vector<kivsim::FactSection>> facts;
    for (const sim::Board* b : {&board, &changed}) {
        if (!facts.empty()) {
            platform.board = *b;
            platform.Reset();
        }
        kivsim::Recorder recorder(platform,
                                  kivsim::RecorderOptions{!b->calls.empty(), nullptr, false});
        const sim::BootResult result = platform.Boot();
        recorder.Stop();
        facts.push_back(kivsim::FactsOf(kivsim::Analyze(platform, result, recorder)));
    }
    return kivsim::CompareFacts(facts[0], facts[1]);
}

std::string Lines(const std::vector<FactChange>& changes) {
    std::string out;
    for (const FactChange& c : changes)
        out += c.section + " | " + c.key + " | " + c.was + " | " + c.now + " | " + c.name + "\n";
    return out;
}

sim::Board Board(const std::string& file) {
    return sim::LoadBoardFile(std::string(KIV_BOARDS) + "/" + file);
}

void SetHob(sim::Board& b, uint64_t byte, uint8_t value) {
    if (!b.reset_data) b.reset_data = sim::DefaultBoard().reset_data;
    b.reset_data->bytes[byte] = value;
}

void SetSetup(sim::Board& b, uint64_t byte, uint8_t value) {
    if (!b.setup) b.setup.emplace();
    b.setup->bytes[byte] = value;
}

void SetToken(sim::Board& b, uint64_t number, sim::TokenType type, uint64_t value) {
    sim::BoardToken t;
    t.type = type;
    t.value = value;
    b.tokens[number] = t;
}

TEST(KivsimExplainFlatFacts, FindTheChangesTheTextFactsShow) {
    const struct {
        const char* what;
        const char* board;
        std::function<void(sim::Board&)> change;
    } cases[] = {
        {"a register's value", "default.json",
         [](sim::Board& b) { SetToken(b, 305, sim::TokenType::U8, 0); }},
        {"the SATA tasks off: registers and post codes go", "default.json",
         [](sim::Board& b) { SetHob(b, 29, 0); }},
        {"a Setup byte: the record and a token written", "default.json",
         [](sim::Board& b) { SetSetup(b, 206, 0); }},
        {"a reset-data byte the flash keeps: the flash rewritten", "default.json",
         [](sim::Board& b) { SetHob(b, 36, 0x5A); }},
        {"a chip name no setup handler knows", "default.json",
         [](sim::Board& b) {
             sim::BoardToken t;
             t.type = sim::TokenType::Pointer;
             t.bytes = {'O', 0, 't', 0, 'h', 0, 'e', 0, 'r', 0, 0, 0};
             b.tokens[1] = t;
         }},
        {"a board that calls other drivers", "usb-calls.json",
         [](sim::Board& b) { SetToken(b, 305, sim::TokenType::U8, 0); }},
        {"a board whose first boot rewrites the ROM", "rom-first-boot.json",
         [](sim::Board& b) { SetHob(b, 29, 0); }},
        {"a board with the Setup options of a chip", "mirrane-setup.json",
         [](sim::Board& b) { SetSetup(b, 163, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const sim::Board board = Board(c.board);
        sim::Board changed = board;
        c.change(changed);
        const std::vector<FactChange> expected = TextChanges(board, changed);
        // The input reaches something: the cases compare changes, not none.
        ASSERT_FALSE(expected.empty());

        // As explain boots: the baseline first, then the boot, on one
        // platform, without the contexts of the writes.
        sim::BoardPlatform platform(board);
        const kivsim::RecorderOptions options{!board.calls.empty(), nullptr, false, false};
        std::unique_ptr<kivsim::FactBaseline> baseline;
        {
            kivsim::Recorder recorder(platform, options);
            const sim::BootResult result = platform.Boot();
            recorder.Stop();
            baseline = std::make_unique<kivsim::FactBaseline>(platform, result, recorder);
        }
        for (const sim::Board* b : {static_cast<const sim::Board*>(&changed), &board}) {
            platform.board = *b;
            platform.Reset();
            kivsim::Recorder recorder(platform, options);
            const sim::BootResult result = platform.Boot();
            recorder.Stop();
            EXPECT_EQ(Lines(baseline->Compare(platform, result, recorder)),
                      b == &board ? "" : Lines(expected));
        }
    }
}

}  // namespace
}  // namespace kivtest
