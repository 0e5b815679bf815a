// The configuration surface of a board mapped by boots: for every input a
// board can set (each token the driver reads, each Setup option byte the
// bridge copies, each reset-data HOB byte the build reads), the board is
// booted with alternatives of that input and compared with the board as it
// is. A boolean or a byte takes every value; a wider number each single bit
// flipped and its extremes; a buffer each single bit flipped and all zeros
// and all ones; the chip name each chip the bridge knows and one it does not.
//
// The driver keeps its state in process-wide globals, so boots cannot run
// side by side in threads: the work is split over child processes, each
// booting its share on a platform of its own and comparing with its own
// boot of the board as it is.
#pragma once

#include <functional>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "board/board.h"
#include "facts.h"
#include "output.h"

namespace kivsim {

struct ExplainInput {
    enum class Kind : uint8_t { Token, Setup, Hob };
    Kind kind = Kind::Token;
    uint64_t number = 0;  // token number, Setup byte offset, HOB byte
    std::string id;       // "token:215", "setup:206", "hob:29"
    std::string type;     // "bool", "u8", "u32", "u64", "bytes", "string"
    std::string feeds;    // what the driver makes of it, in words
    // The record bytes the input fills itself (their change is the input's
    // own and not listed as an effect): "SataClass", "ResetDataCopy[35]".
    std::vector<std::string> own;
};

// Every input, in order: the tokens as the driver reads them, the Setup
// bytes and the HOB bytes by offset.
const std::vector<ExplainInput>& ExplainInputs();
// "token:215", "setup:206", "hob:29"; sets `error` for one that is not an
// input.
std::optional<ExplainInput> FindExplainInput(const std::string& id, std::string* error);

struct AlsoSet;

struct Alternative {
    std::string label;  // as reports print it
    std::optional<uint64_t> value;
    std::optional<std::vector<uint8_t>> bytes;
    // Other inputs set at the same time, for a boot of a pair: their record
    // bytes are left out of the changes as this input's own are.
    std::vector<AlsoSet> also;
};

struct AlsoSet {
    ExplainInput input;
    Alternative alternative;
};

// The input's value on the board, as text, and the alternatives booted for
// it (never the board's own value).
std::string BoardValue(const ExplainInput& input, const sim::Board& board);
std::vector<Alternative> Alternatives(const ExplainInput& input, const sim::Board& board);
// The board with the alternative in place of the input's value (and those
// it sets at the same time in place of theirs).
sim::Board WithAlternative(const sim::Board& board, const ExplainInput& input,
                           const Alternative& alternative);

struct AlternativeResult {
    Alternative alternative;
    bool outcome_changes = false;
    std::vector<FactChange> changes;  // the input's own record bytes left out
};

struct InputResult {
    ExplainInput input;
    std::string board_value;
    std::vector<AlternativeResult> alternatives;
    // Why an input that changes nothing has no effect on this board, where
    // that is known; "" otherwise.
    std::string note;
};

// What ExplainBoard has done so far: inputs whose every alternative is
// booted, and boots, each out of the total. Called often, from this process.
struct ExplainProgress {
    size_t inputs = 0, inputs_total = 0, boots = 0, boots_total = 0;
};
using ExplainProgressFn = std::function<void(const ExplainProgress&)>;

// A worker that did not finish: the run fails, naming how the worker
// ended and the inputs left unbooted (exit 3: the report cannot be made).
struct ExplainFailure : OutputError {
    using OutputError::OutputError;
};

// Boots every alternative of the inputs on `jobs` processes (1: this one);
// with `chosen`, those alternatives of each input instead. `progress`, when
// given, hears of each boot done.
std::vector<InputResult> ExplainBoard(const sim::Board& board,
                                      const std::vector<ExplainInput>& inputs, unsigned jobs,
                                      const std::vector<std::vector<Alternative>>* chosen = nullptr,
                                      const ExplainProgressFn& progress = nullptr);

// One input's line of `kivsim explain --json`.
nlohmann::ordered_json InputJson(const InputResult& r);

// The inputs of shard `k` (1 to n) of n: consecutive runs of the list, cut
// where the boots they need are shared out evenly, so that the shards'
// outputs in order are the whole.
std::vector<ExplainInput> Shard(const std::vector<ExplainInput>& inputs, const sim::Board& board,
                                unsigned k, unsigned n);

}  // namespace kivsim
