/*
 * Finds pairs of inputs whose joint effect on a board differs from the union of their single
 * effects. MeetingPairs takes the results of the single boots and keeps the pairs that have a
 * point in common; ShardPairs deals those out to shards, and ExplainPairs boots them in batches
 * through ExplainBoard. Reduce then turns the changes of the single and joint boots into Effects,
 * compares them and sums up a pair that interacts. RunBatch lays out the joint alternatives in the
 * order by which Reduce finds the two single boots behind each, so the two must change together.
 */
#include "explain_pairs.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "board/driver_tokens.h"
#include "registers.h"

namespace kivsim {
namespace {

using Key = std::pair<std::string, std::string>;  // section, key or list item

// One boot's changes as facts to combine: a keyed fact's value (with the
// board's beside it) and a list item's count of additions less removals.
struct Effect {
    std::map<Key, std::string> now, was, name;
    std::map<Key, int> items;

    bool Empty() const { return now.empty() && items.empty(); }
    // The board's values and the names are left out: two boots are alike when they end in the same
    // changes.
    bool operator==(const Effect& o) const { return now == o.now && items == o.items; }
};

// `own` must hold the record bytes of both inputs of a pair. A single boot's changes lack just its
// own input's bytes while the joint boot's lack both, so a byte of one input changed by the other
// would otherwise look like a lost effect.
Effect EffectOf(const std::vector<FactChange>& changes, const std::set<std::string>& own) {
    Effect e;
    for (const FactChange& c : changes) {
        if (c.section == "record" && own.count(c.key) != 0) continue;
        if (!c.key.empty()) {
            const Key k{c.section, c.key};
            e.now[k] = c.now;
            e.was[k] = c.was;
            if (!c.name.empty()) e.name[k] = c.name;
            continue;
        }
        // A change without a key is to a list: the old item goes, the new one comes. An item
        // removed once and added once counts 0 and is dropped below, so a mere move is no effect.
        if (!c.was.empty()) --e.items[{c.section, c.was}];
        if (!c.now.empty()) ++e.items[{c.section, c.now}];
    }
    std::erase_if(e.items, [](const auto& i) { return i.second == 0; });
    return e;
}

// Takes a "0x" text that is a number to its last character: "0x1F" is 31, while "0x", "31", "0x1G"
// and a number over 64 bits give nothing and are compared as text.
std::optional<uint64_t> Number(const std::string& text) {
    if (text.size() < 3 || text.compare(0, 2, "0x") != 0) return std::nullopt;
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), v, 16);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// The value two single boots together predict for a keyed fact: one text,
// a number, or two values that cannot both hold (each single boot wants its
// own; whatever the joint boot gives, one input's effect is lost).
struct Expected {
    std::vector<std::string> texts;
    std::optional<uint64_t> number;

    // Numbers are compared by value, so leading zeros and the case of the digits do not matter.
    // With two texts neither test can succeed, which is how a conflict is reported whatever the
    // joint boot gives.
    bool Holds(const std::string& value) const {
        if (texts.size() == 1 && texts[0] == value) return true;
        const std::optional<uint64_t> v = Number(value);
        return number && v && *v == *number;
    }
    std::string Text(const std::string& was, const std::string& none) const {
        // Padded to the width of the board's value: a `was` of "0x0010" has six characters, so
        // four digits are printed. The 3 keeps the width at one digit or more.
        if (number) return fmt::format("0x{:0{}X}", *number, std::max<size_t>(was.size(), 3) - 2);
        std::string out;
        for (const std::string& t : texts)
            out += (out.empty() ? "" : " and ") + (t.empty() ? none : t);
        return out;
    }
};

// At least one of `a` and `b` must be given; null means that boot left the fact alone. Numbers
// combine by the bits flipped from the board's value: from 0x10, singles of 0x11 and 0x30 flip
// 0x01 and 0x20, so 0x31 is expected. A bit flipped by both ends up the same in both, so numbers
// do not conflict.
Expected Union(const std::string& was, const std::string* a, const std::string* b) {
    if (a == nullptr) return {{*b}, std::nullopt};
    if (b == nullptr || *a == *b) return {{*a}, std::nullopt};
    const std::optional<uint64_t> base = Number(was), na = Number(*a), nb = Number(*b);
    if (base && na && nb) return {{}, *base ^ ((*na ^ *base) | (*nb ^ *base))};
    return {{*a, *b}, std::nullopt};
}

// Both single boots' changes at once, against a list item's count.
int UnionCount(int a, int b) {
    // Changes in the same direction are taken for the same change: 2 added and 1 added give 2, not
    // 3. Opposite ones offset each other: 1 added and 1 removed give 0.
    if ((a > 0 && b > 0) || (a < 0 && b < 0)) return std::abs(a) > std::abs(b) ? a : b;
    return a + b;
}

std::string CountText(int n) {
    if (n == 0) return "";
    const char* what = n > 0 ? "added" : "removed";
    return std::abs(n) == 1 ? what : fmt::format("{} {} times", what, std::abs(n));
}

// Empty when the joint boot does just what the single boots predict. The keys of all three effects
// are gone through, not just the joint one's, because an effect that vanishes in the joint boot is
// an interaction too.
std::vector<PairDifference> PairDifferences(const Effect& a, const Effect& b, const Effect& joint) {
    std::vector<PairDifference> out;
    std::set<Key> keys;
    for (const Effect* e : {&a, &b, &joint}) {
        for (const auto& [k, v] : e->now)
            keys.insert(k);
    }
    for (const Key& k : keys) {
        const auto ia = a.now.find(k), ib = b.now.find(k), ij = joint.now.find(k);
        std::string was, name;
        for (const Effect* e : {&a, &b, &joint}) {
            if (auto w = e->was.find(k); w != e->was.end()) was = w->second;
            if (auto n = e->name.find(k); n != e->name.end()) name = n->second;
        }
        // A fact the joint boot does not list has kept the board's value.
        const std::string together = ij != joint.now.end() ? ij->second : was;
        // Neither input changes this fact alone, so the value expected of the two together is the
        // board's own.
        if (ia == a.now.end() && ib == b.now.end()) {
            out.push_back({k.first, k.second, was, together, name});
            continue;
        }
        const Expected expected = Union(was, ia != a.now.end() ? &ia->second : nullptr,
                                        ib != b.now.end() ? &ib->second : nullptr);
        if (!expected.Holds(together))
            out.push_back({k.first, k.second,
                           expected.Text(was, k.first == "registers" ? "(not written)" : "(none)"),
                           together, name});
    }
    std::set<Key> items;
    for (const Effect* e : {&a, &b, &joint}) {
        for (const auto& [k, n] : e->items)
            items.insert(k);
    }
    auto count = [](const Effect& e, const Key& k) {
        const auto it = e.items.find(k);
        return it == e.items.end() ? 0 : it->second;
    };
    for (const Key& k : items) {
        const int expected = UnionCount(count(a, k), count(b, k)), together = count(joint, k);
        if (expected != together)
            out.push_back({k.first, k.second, CountText(expected), CountText(together), ""});
    }
    return out;
}

// Where an input can meet another: see MeetingPairs.
std::set<std::string> MeetingPoints(const InputResult& r) {
    // Each point begins with its kind ("token 215", "record ..."), so that a token's number cannot
    // match a register key, while a token one input sets does match the same token written in
    // another input's boots.
    std::set<std::string> out;
    auto own = [&](const ExplainInput& in) {
        for (const std::string& f : in.own)
            out.insert("record " + f);
    };
    own(r.input);
    if (r.input.kind == ExplainInput::Kind::Token)
        out.insert(fmt::format("token {}", r.input.number));
    // A Setup byte acts through the tokens fed from it, so it takes on their points and the record
    // bytes they fill. It can then meet another input of the same token even if its own boots
    // changed nothing.
    if (r.input.kind == ExplainInput::Kind::Setup) {
        for (const sim::DriverToken& t : sim::DriverTokens()) {
            for (const sim::SetupSource& s : t.setup) {
                if (s.byte != r.input.number) continue;
                out.insert(fmt::format("token {}", t.number));
                std::string error;
                if (auto in = FindExplainInput(fmt::format("token:{}", t.number), &error)) own(*in);
            }
        }
    }
    for (const AlternativeResult& a : r.alternatives) {
        for (const FactChange& c : a.changes) {
            if (c.section == "record") out.insert("record " + c.key);
            if (c.section == "tokens_written") out.insert("token " + c.key);
            if (c.section != "registers") continue;
            out.insert("register " + c.key);
            const std::optional<RegisterKey> k = ParseRegisterFactKey(c.key);
            const kiv::regmap::Description* d = k ? Describe(*k) : nullptr;
            if (d == nullptr) continue;
            // Two inputs may change different registers that share a writer, so the writers are
            // points as well.
            for (const std::string& w : d->writers)
                out.insert("task " + w);
        }
    }
    return out;
}

// Walks both sets in their shared sort order, stepping whichever side is smaller, and stops at the
// first point they have in common.
bool Meet(const std::set<std::string>& a, const std::set<std::string>& b) {
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i == *j) return true;
        if (*i < *j) {
            ++i;
        } else {
            ++j;
        }
    }
    return false;
}

std::string InputWords(const ExplainInput& in) {
    switch (in.kind) {
        case ExplainInput::Kind::Token:
            return fmt::format("token {}", in.number);
        case ExplainInput::Kind::Setup:
            return fmt::format("Setup byte {}", in.number);
        case ExplainInput::Kind::Hob:
            return fmt::format("HOB byte {}", in.number);
    }
    return in.id;
}

// What the single and joint boots of one pair of inputs hold, for the
// reason in words.
struct Grid {
    const InputResult* x;
    const InputResult* y;
    std::vector<Effect> ex, ey;
    std::vector<std::pair<size_t, size_t>> interacting;  // (x, y) alternatives
    std::vector<const Effect*> joint;                    // of each interacting pair
};

// Joined as "A, B or C". The indexes come from a set, so each label is given once and in the order
// of the alternatives.
std::string Values(const InputResult& r, const std::set<size_t>& alternatives) {
    std::vector<std::string> labels;
    for (size_t a : alternatives)
        labels.push_back(r.alternatives[a].alternative.label);
    std::string out;
    for (size_t i = 0; i < labels.size(); ++i)
        out += (i == 0 ? "" : i + 1 == labels.size() ? " or " : ", ") + labels[i];
    return out;
}

// "X only counts when Y is V": X's alternatives change nothing alone and
// something with Y at V. "X does not count when Y is V": the joint boot is
// Y's alone. Otherwise "X acts otherwise when Y is V". Ranked in that order;
// "" when Y interacts at more than three values. `swap`: X is the second.
std::pair<int, std::string> Reason(const Grid& g, bool swap) {
    std::set<size_t> ys;
    // Both flags hold until an interacting pair breaks them; pairs that do not interact have no
    // say. An X that acts alone at some other value can therefore still be silent here.
    bool silent = true, masked = true;
    for (size_t i = 0; i < g.interacting.size(); ++i) {
        const auto [a, b] = g.interacting[i];
        const size_t x = swap ? b : a, y = swap ? a : b;
        ys.insert(y);
        silent &= (swap ? g.ey : g.ex)[x].Empty();
        masked &= *g.joint[i] == (swap ? g.ex : g.ey)[y];
    }
    // 99 ranks behind the three real reasons, so in Reduce the sentence told from the other
    // input's side wins if there is one.
    if (ys.empty() || ys.size() > 3) return {99, ""};
    const InputResult& X = swap ? *g.y : *g.x;
    const InputResult& Y = swap ? *g.x : *g.y;
    const std::string when = InputWords(Y.input) + " is " + Values(Y, ys);
    if (silent) return {0, InputWords(X.input) + " only counts when " + when};
    if (masked) return {1, InputWords(X.input) + " does not count when " + when};
    return {2, InputWords(X.input) + " acts otherwise when " + when};
}

// Gives nothing when each joint boot matches its prediction. `joint` must hold one result for each
// combination of alternatives, with x's in the outer loop and y's in the inner one.
std::optional<PairResult> Reduce(const InputResult& x, const InputResult& y,
                                 const InputResult& joint) {
    std::set<std::string> own(x.input.own.begin(), x.input.own.end());
    own.insert(y.input.own.begin(), y.input.own.end());
    Grid g{&x, &y, {}, {}, {}, {}};
    for (const AlternativeResult& a : x.alternatives)
        g.ex.push_back(EffectOf(a.changes, own));
    for (const AlternativeResult& b : y.alternatives)
        g.ey.push_back(EffectOf(b.changes, own));
    PairResult r;
    r.first = x.input.id;
    r.second = y.input.id;
    r.boots = joint.alternatives.size();
    std::map<std::string, std::string> registers;
    std::set<std::string> record, sections;
    std::vector<Effect> joints;
    joints.reserve(joint.alternatives.size());
    for (size_t i = 0; i < joint.alternatives.size(); ++i) {
        // Undoes the nesting of RunBatch: when y has 3 alternatives, joint boot 7 is x's
        // alternative 2 with y's alternative 1, counted from 0.
        const size_t a = i / y.alternatives.size(), b = i % y.alternatives.size();
        joints.push_back(EffectOf(joint.alternatives[i].changes, own));
        const std::vector<PairDifference> d = PairDifferences(g.ex[a], g.ey[b], joints.back());
        if (d.empty()) continue;
        // The first pair of alternatives that interacts serves as the example; later ones add to
        // the count and to the lists of what is touched.
        if (r.interacting++ == 0) {
            r.first_value = x.alternatives[a].alternative.label;
            r.second_value = y.alternatives[b].alternative.label;
            r.example = d;
        }
        g.interacting.push_back({a, b});
        for (const PairDifference& c : d) {
            if (c.section == "registers") {
                registers[c.key] = c.name;
            } else if (c.section == "record") {
                record.insert(c.key);
            } else {
                sections.insert(c.section);
            }
            r.outcome |= c.section == "outcome";
        }
    }
    if (r.interacting == 0) return std::nullopt;
    // The pointers are taken after the loop, when `joints` no longer grows and its elements stay
    // where they are.
    for (const auto& [a, b] : g.interacting)
        g.joint.push_back(&joints[a * y.alternatives.size() + b]);
    r.registers.assign(registers.begin(), registers.end());
    r.record.assign(record.begin(), record.end());
    r.sections.assign(sections.begin(), sections.end());
    // The lower rank wins. At equal ranks the pairs are compared by their text, so the choice does
    // not depend on which side was asked first.
    r.reason = std::min(Reason(g, false), Reason(g, true)).second;
    return r;
}

// Joint boots of a run of pairs: one input per pair (the first), whose
// alternatives each set the second input at the same time.
void RunBatch(const sim::Board& board, const std::vector<InputResult>& singles,
              const std::vector<MeetingPair>& batch, unsigned jobs, std::vector<PairResult>& out) {
    // The closing call in ExplainPairs comes with an empty batch when the last pair has just
    // filled one, or when there are no pairs.
    if (batch.empty()) return;
    std::vector<ExplainInput> inputs;
    std::vector<std::vector<Alternative>> chosen;
    for (const MeetingPair& p : batch) {
        const InputResult& x = singles[p.first];
        const InputResult& y = singles[p.second];
        inputs.push_back(x.input);
        std::vector<Alternative> alternatives;
        for (const AlternativeResult& a : x.alternatives) {
            for (const AlternativeResult& b : y.alternatives) {
                // The first input's alternative keeps its label and value and carries the second's
                // in `also`. The nesting of these two loops is what Reduce counts on.
                Alternative both = a.alternative;
                both.also.push_back({y.input, b.alternative});
                alternatives.push_back(std::move(both));
            }
        }
        chosen.push_back(std::move(alternatives));
    }
    const std::vector<InputResult> joint = ExplainBoard(board, inputs, jobs, &chosen);
    // Results are matched to pairs by position, not by id: an input that comes first in several
    // pairs is in the list once for each of them.
    for (size_t i = 0; i < batch.size(); ++i) {
        if (std::optional<PairResult> r =
                Reduce(singles[batch[i].first], singles[batch[i].second], joint[i]))
            out.push_back(std::move(*r));
    }
}

}  // namespace

// Ranks the alternatives and keeps the first `values` (0: all of them): zero, the greatest, single
// flipped bits from the lowest up, then the rest in their own order. For a Setup byte that is 5 on
// the board and 4 values, these are 0, 255, 4 and 7.
std::vector<Alternative> ChosenAlternatives(const ExplainInput& input, const sim::Board& board,
                                            size_t values) {
    std::vector<Alternative> all = Alternatives(input, board);
    if (values == 0 || all.size() <= values) return all;
    // The board's value, as a number or as bytes, to flip bits of.
    std::optional<uint64_t> number;
    std::vector<uint8_t> bytes;
    if (input.kind == ExplainInput::Kind::Token) {
        const auto it = board.tokens.find(input.number);
        if (it != board.tokens.end()) {
            number = it->second.value;
            bytes = it->second.bytes;
        } else {
            // A token the board does not hold is ranked as if it were 0, so its flips are the
            // single bits 1, 2, 4 and so on.
            number = 0;
        }
    } else {
        // A Setup or HOB byte takes every value but the board's: the one
        // value missing from 0 to 255 is the board's.
        for (uint64_t v = 0; v <= 0xFF && !number; ++v) {
            if (std::none_of(all.begin(), all.end(),
                             [&](const Alternative& a) { return a.value && *a.value == v; }))
                number = v;
        }
    }
    std::vector<size_t> rank;
    // An alternative keeps the place of the first step that matched it, so none is chosen twice.
    // For a byte of 0xFF on the board the greatest alternative is 0xFE, which the flip of bit 0
    // would match again.
    auto take = [&](auto matches) {
        for (size_t i = 0; i < all.size(); ++i) {
            if (matches(all[i]) && std::find(rank.begin(), rank.end(), i) == rank.end())
                rank.push_back(i);
        }
    };
    // True when each byte is `fill`, so it finds all zeros as well as all ones. An empty buffer is
    // refused by itself because all_of holds for it.
    auto ones = [](const Alternative& a, uint8_t fill) {
        return a.bytes && !a.bytes->empty() &&
               std::all_of(a.bytes->begin(), a.bytes->end(), [&](uint8_t b) { return b == fill; });
    };
    take([&](const Alternative& a) { return (a.value && *a.value == 0) || ones(a, 0x00); });
    // The greatest is sought among the alternatives rather than taken from the width of the type,
    // since the board's own value is not one of them.
    uint64_t max = 0;
    for (const Alternative& a : all) {
        if (a.value) max = std::max(max, *a.value);
    }
    take([&](const Alternative& a) { return (a.value && *a.value == max) || ones(a, 0xFF); });
    for (unsigned bit = 0; bit < 64 && number; ++bit) {
        const uint64_t v = *number ^ (uint64_t{1} << bit);
        take([&](const Alternative& a) { return a.value && *a.value == v; });
    }
    // Buffers are matched whole against the board's bytes with one bit flipped, going through the
    // bytes in order and the bits of each from the lowest up.
    for (size_t byte = 0; byte < bytes.size(); ++byte) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            std::vector<uint8_t> b = bytes;
            b[byte] ^= static_cast<uint8_t>(1u << bit);
            take([&](const Alternative& a) { return a.bytes && *a.bytes == b; });
        }
    }
    // Puts in whatever no step matched, such as chip names. `rank` then has an entry for each
    // alternative, and as `values` is below all.size() here, the loop that follows stays within
    // it.
    take([](const Alternative&) { return true; });
    std::vector<Alternative> out;
    for (size_t i = 0; i < values; ++i)
        out.push_back(all[rank[i]]);
    return out;
}

// Compares each input with those after it, so a pair is found once and `first` is the lower index.
// The indexes are into `singles`, and the same list must be handed to ExplainPairs.
std::vector<MeetingPair> MeetingPairs(const std::vector<InputResult>& singles) {
    std::vector<std::set<std::string>> points;
    for (const InputResult& r : singles)
        points.push_back(MeetingPoints(r));
    std::vector<MeetingPair> out;
    for (size_t i = 0; i < singles.size(); ++i) {
        // An input without alternatives gives no joint boots to compare, so it is left out of the
        // pairs.
        if (singles[i].alternatives.empty()) continue;
        for (size_t j = i + 1; j < singles.size(); ++j) {
            if (singles[j].alternatives.empty() || !Meet(points[i], points[j])) continue;
            out.push_back({i, j, singles[i].alternatives.size() * singles[j].alternatives.size()});
        }
    }
    return out;
}

std::vector<MeetingPair> ShardPairs(const std::vector<MeetingPair>& pairs, unsigned k, unsigned n) {
    size_t total = 0;
    for (const MeetingPair& p : pairs)
        total += p.boots;
    std::vector<MeetingPair> out;
    size_t before = 0;
    for (const MeetingPair& p : pairs) {
        // A pair goes to the shard in which its first boot falls. With pairs of 10, 10 and 20
        // boots and n of 2, `before` is 0, 10 and 20 of 40, giving shards 1, 1 and 2. As `before`
        // does not fall, each shard is a consecutive run and the shards in order are the whole
        // list. The min holds back a pair without boots at the very end.
        const size_t shard = total == 0 ? 1 : std::min<size_t>(before * n / total + 1, n);
        if (shard == k) out.push_back(p);
        before += p.boots;
    }
    return out;
}

std::vector<PairResult> ExplainPairs(const sim::Board& board,
                                     const std::vector<InputResult>& singles,
                                     const std::vector<MeetingPair>& pairs, unsigned jobs) {
    // A batch holds enough boots to keep every process busy and few enough
    // that their results stay small.
    const size_t limit = std::max<size_t>(4096, size_t{1024} * jobs);
    std::vector<PairResult> out;
    std::vector<MeetingPair> batch;
    size_t boots = 0;
    for (const MeetingPair& p : pairs) {
        batch.push_back(p);
        boots += p.boots;
        // A pair is not split, so a batch may go over the limit by part of its last pair. The
        // limit is 4096 boots for up to 4 jobs and 8192 for 8. Batches run in the order of
        // `pairs`, and so do the results.
        if (boots >= limit) {
            RunBatch(board, singles, batch, jobs, out);
            batch.clear();
            boots = 0;
        }
    }
    RunBatch(board, singles, batch, jobs, out);
    return out;
}

namespace {

// An empty text means no value on that side and is written as null, so a reader of the JSON can
// tell it from a value.
nlohmann::ordered_json Side(const std::string& v) {
    return v.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(v);
}

// The words for an empty side depend on the section: a register was not written, a record byte has
// no value, and a list item, whose own text is the key, is unchanged in number.
std::string SideText(const PairDifference& d, const std::string& v) {
    if (!v.empty()) return v;
    if (d.section == "registers") return "(not written)";
    return d.key.empty() || d.section == "record" ? "(none)" : "unchanged";
}

}  // namespace

std::string PairJsonLine(const PairResult& r) {
    using nlohmann::ordered_json;
    ordered_json differences = ordered_json::array();
    for (const PairDifference& d : r.example) {
        ordered_json j{{"section", d.section}, {"key", d.key}};
        j["apart"] = Side(d.apart);
        j["together"] = Side(d.together);
        // The name is left out when it is empty, as it is for list items.
        if (!d.name.empty()) j["register"] = d.name;
        differences.push_back(j);
    }
    ordered_json registers = ordered_json::array();
    for (const auto& [key, name] : r.registers)
        registers.push_back(ordered_json{{"key", key}, {"name", name}});
    return ordered_json{
               {"pair", {r.first, r.second}},
               {"boots", r.boots},
               {"interacting", r.interacting},
               {"reason", r.reason},
               {"example",
                {{"values", {r.first_value, r.second_value}}, {"differences", differences}}},
               {"registers", registers},
               {"record", r.record},
               {"sections", r.sections},
               {"outcome_changes", r.outcome}}
               .dump() +
           "\n";
}

std::string PairsText(const sim::Board& board, size_t inputs, size_t values,
                      const std::vector<MeetingPair>& pairs,
                      const std::vector<PairResult>& results) {
    // Counts the boots of all pairs that meet, including those that turned out not to interact and
    // so are not in `results`.
    size_t boots = 0;
    for (const MeetingPair& p : pairs)
        boots += p.boots;
    std::string out = fmt::format(
        "kivsim explain --pairs: board \"{}\", {} inputs ({} alternatives each), {} pairs that "
        "meet, {} boots of both; {} pairs interact (their joint effect differs from the union "
        "of their single effects)\n",
        board.name, inputs, values == 0 ? std::string("all") : fmt::format("at most {}", values),
        pairs.size(), boots, results.size());
    for (const PairResult& r : results) {
        out += fmt::format("\n{} x {}  {} of {} alternative pairs interact{}\n", r.first, r.second,
                           r.interacting, r.boots, r.outcome ? " (the outcome changes)" : "");
        if (!r.reason.empty()) out += "    " + r.reason + "\n";
        out += fmt::format("    for example {} = {}, {} = {}: apart -> together\n", r.first,
                           r.first_value, r.second, r.second_value);
        std::string section;
        for (const PairDifference& d : r.example) {
            // PairDifferences gives keyed facts sorted by section and then list items sorted
            // likewise, so a heading at each change of section is enough to group them.
            if (d.section != section) {
                section = d.section;
                out += "      " + section + "\n";
            }
            out +=
                fmt::format("        {}{}: {} -> {}\n", d.key, d.name.empty() ? "" : "  " + d.name,
                            SideText(d, d.apart), SideText(d, d.together));
        }
        if (!r.registers.empty()) {
            std::string list;
            for (const auto& [key, name] : r.registers)
                list += (list.empty() ? "" : "; ") + key + (name.empty() ? "" : " (" + name + ")");
            out += "    registers: " + list + "\n";
        }
        if (!r.record.empty()) {
            std::string list;
            for (const std::string& f : r.record)
                list += (list.empty() ? "" : ", ") + f;
            out += "    record: " + list + "\n";
        }
        if (!r.sections.empty()) {
            std::string list;
            for (const std::string& f : r.sections)
                list += (list.empty() ? "" : ", ") + f;
            out += "    also: " + list + "\n";
        }
    }
    return out;
}

}  // namespace kivsim
