// Which inputs interact: for pairs of inputs that can meet (their single
// effects, or what they feed, share a register, a record field, a token or
// a task), the board is booted with both inputs changed at once, and the
// joint effect is compared with the union of the two single effects.
//
// The union of two effects: a register or record number takes the bits each
// single boot changed (bits both change, both change the same way); a value
// only one boot changes takes that boot's; two different values that are
// not both numbers (one boot stops a write the other changes) have no
// union: the pair interacts there whatever the joint boot gives. A list (post
// codes, messages, S3 entries, flash operations) is compared as the items
// each boot adds and removes. Whatever else the joint boot does is the
// pair's interaction.
#pragma once

#include <string>
#include <vector>

#include "board/board.h"
#include "explain.h"

namespace kivsim {

// At most `values` alternatives of an input (0: all of them), chosen from
// the board's value: 0 (all bytes zero), all ones, then the board's value
// with each single bit flipped from bit 0 up, then the rest in order. The
// board's own value is never one: with it, the pair is the other input's
// single boot.
std::vector<Alternative> ChosenAlternatives(const ExplainInput& input, const sim::Board& board,
                                            size_t values);

// Two inputs that can meet, by their place in the list of inputs.
struct MeetingPair {
    size_t first = 0, second = 0;
    size_t boots = 0;  // the alternatives' product
};

// The pairs, in order of the list (first, then second), whose meeting points
// intersect: the registers, record fields and tokens written that the single
// boots reach, the tasks that write those registers, and what the input
// feeds itself (its record field, or the tokens a Setup byte is copied into).
std::vector<MeetingPair> MeetingPairs(const std::vector<InputResult>& singles);

// Shard `k` of `n` of the pairs: consecutive runs, cut where the boots they
// need are shared out evenly.
std::vector<MeetingPair> ShardPairs(const std::vector<MeetingPair>& pairs, unsigned k, unsigned n);

// One fact the joint boot gives otherwise than the union of the two.
struct PairDifference {
    std::string section, key;
    std::string apart;     // the union of the single effects ("" none)
    std::string together;  // the joint boot's ("" none)
    std::string name;      // the register's name
};

struct PairResult {
    std::string first, second;  // input ids
    size_t boots = 0;
    size_t interacting = 0;  // alternative pairs whose joint effect differs
    // The first alternative pair that shows it, and its differences.
    std::string first_value, second_value;
    std::vector<PairDifference> example;
    // Over every interacting alternative pair: the registers (fact keys with
    // names), the record fields and the other sections that differ.
    std::vector<std::pair<std::string, std::string>> registers;
    std::vector<std::string> record, sections;
    bool outcome = false;
    std::string reason;  // one line where the pattern says it; "" otherwise
};

// Boots every pair of the alternatives of each meeting pair on `jobs`
// processes, a batch at a time; the pairs that interact, in order. `singles`
// are the single boots of `alternatives` (one list per input).
std::vector<PairResult> ExplainPairs(const sim::Board& board,
                                     const std::vector<InputResult>& singles,
                                     const std::vector<MeetingPair>& pairs, unsigned jobs);

// A pair that interacts as one line of JSON, and the pairs as text, headed by
// the run's figures.
std::string PairJsonLine(const PairResult& r);
std::string PairsText(const sim::Board& board, size_t inputs, size_t values,
                      const std::vector<MeetingPair>& pairs,
                      const std::vector<PairResult>& results);

}  // namespace kivsim
