/*
 * Reduces a finished boot to plain numbers, bytes and names, and reports how it differs from a
 * baseline boot while making as little text as it can. FlatFactsOf gathers the flat form from the
 * platform, the run's result and the recorder; FactBaseline keeps that form and the full text of
 * one boot. For each section of the baseline's text, Compare goes from the cheapest test to the
 * dearest: whole flat forms, then single items, then a list rebuilt as text, then a full analysis.
 * The item indexes passed between these steps count places in the flat lists, and the baseline's
 * text must hold its items in the same order.
 */
#include "flat_facts.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>

#include "board/data_block_fields.h"
#include "kiv/data_block.h"

namespace kivsim {
namespace {

// Keeps the low `bits` bits, so 0x1FF at 8 bits gives 0xFF. Widths of 64 and more return early
// because shifting a 64-bit one by 64 is undefined in C++.
uint64_t AtWidth(uint64_t value, unsigned bits) {
    return bits >= 64 ? value : value & ((uint64_t{1} << bits) - 1);
}

bool SameAnswers(const std::vector<MmioBaseAnswer>& a, const std::vector<MmioBaseAnswer>& b) {
    // With both end iterators given, std::equal also compares the lengths, so a list that is only
    // the beginning of the other does not count as equal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const MmioBaseAnswer& x, const MmioBaseAnswer& y) {
                          return x.block == y.block && x.status == y.status && x.base == y.base;
                      });
}

bool SameScript(const std::vector<sim::S3Entry>& a, const std::vector<sim::S3Entry>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](const sim::S3Entry& x, const sim::S3Entry& y) {
            return x.opcode == y.opcode && x.width == y.width && x.address == y.address &&
                   x.count == y.count && x.mask == y.mask && x.data == y.data;
        });
}

void Outcome(const sim::BootResult& result, FlatFacts& f) {
    f.ending.kind = result.outcome.kind;
    f.ending.code = result.outcome.code;
    f.ending.port = result.outcome.port;
    f.ending.value = result.outcome.value;
    f.ending.reason = result.outcome.reason;
    f.ending.stage = result.stage;
    f.ending.entry_returned = result.entry_returned;
    f.ending.entry_status = result.entry_status;
}

// Contexts are stored by name rather than by the machine's index, so later comparisons need no
// access to the platform that produced them.
void Said(const sim::SimPlatform& s, FlatFacts& f) {
    const auto& names = s.machine.ContextNames();
    for (const auto& pc : s.platform.diag.PostCodes())
        f.post_codes.push_back({pc.value, names[pc.context]});
    for (const auto& m : s.debug_print.Messages())
        f.messages.push_back(m.text);
    for (const auto& i : s.firmware.InstallationsOn(s.image_handle)) {
        std::array<uint8_t, 16> guid;
        // The copy below takes the GUID as raw bytes, which is only right while both types have
        // the same size; a change of either stops the build here.
        static_assert(sizeof guid == sizeof i.protocol);
        std::memcpy(guid.data(), &i.protocol, sizeof guid);
        f.protocols.push_back(guid);
    }
    // Without a record the vector stays empty, which DifferingItems takes as the sign that fields
    // cannot be compared one by one.
    if (const uint8_t* bytes = RecordBytes(s))
        f.record.assign(bytes, bytes + kiv::kKivDataBlockSize);
}

// Takes the numbers from the writes but the type, value and buffer from what the database holds
// after the boot, so a token written several times gives one entry with its final value.
void TokensWritten(const sim::SimPlatform& s, FlatFacts& f) {
    std::vector<uint64_t> numbers;
    for (const auto& [token, value] : s.pcd.Writes())
        numbers.push_back(token);
    // Sorting must come before std::unique, which drops only neighbouring duplicates: writes to 5,
    // 3, 5 become 3, 5. Merged later relies on this ascending order.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (uint64_t n : numbers) {
        FlatFacts::Token t;
        t.number = n;
        // A token that was written but is not in the database keeps held false and the default
        // type and value, and still counts as an item.
        if (const sim::Token* held = s.pcd.Find(n)) {
            t.held = true;
            t.type = held->type;
            t.value = held->value;
            t.buffer = held->buffer;
        }
        f.tokens.push_back(std::move(t));
    }
}

void Counts(const sim::SimPlatform& s, FlatFacts& f) {
    f.s3 = s.s3.Entries();
    for (const auto& op : s.platform.flash.Operations())
        f.flash.push_back({op.kind, op.address, op.length});
    const auto& names = s.machine.ContextNames();
    for (const sim::TraceEntry& e : s.machine.Strays())
        f.strays.push_back({e.kind, e.size, e.address, e.value, names[e.context]});
    for (const sim::Violation& v : s.machine.Violations())
        f.rules.push_back({v.rule, v.address, v.value, names[v.context]});
    // The total is kept beside the listed violations and compared with them, so boots with equal
    // lists but different totals are still told apart.
    f.rule_count = s.machine.ViolationCount();
}

void Registers(const Recorder& recorder, const FlatFacts* baseline, FlatFacts& f) {
    const WriteDecoder& writes = recorder.Writes();
    // An equal first-written order means the same set of registers, so the baseline's list can be
    // copied as it stands. The same registers written in another order take the other branch. The
    // values are read from this boot's recorder in both cases.
    if (baseline != nullptr && writes.FirstWritten() == baseline->first_written) {
        f.registers = baseline->registers;
    } else {
        f.registers = writes.Written();
    }
    // Filled only when there is no baseline, so facts made against a baseline cannot serve as the
    // baseline of another boot.
    if (baseline == nullptr) f.first_written = writes.FirstWritten();
    f.values.reserve(f.registers.size());
    for (const RegisterKey& key : f.registers)
        f.values.push_back(AtWidth(writes.Current(key), key.bits));
}

// Whether a section's facts are alike in two boots as a whole: their flat
// forms are (the text is made from nothing else). The keyed sections but
// the outcome are compared item by item instead; a section not named
// here, or the board's calls, are put in text whole.
bool SameWhole(const std::string& section, const FlatFacts& a, const FlatFacts& b) {
    if (section == "outcome") return a.ending == b.ending;
    if (section == "post_codes") return a.post_codes == b.post_codes;
    if (section == "messages") return a.messages == b.messages;
    if (section == "protocols") return a.protocols == b.protocols;
    if (section == "mmio_base") return SameAnswers(a.mmio_base, b.mmio_base);
    // The flat form knows only whether there are calls, not what they are, so sameness can be told
    // only when neither boot has them.
    if (section == "calls") return !a.calls && !b.calls;
    if (section == "s3") return SameScript(a.s3, b.s3);
    if (section == "flash") return a.flash == b.flash;
    if (section == "strays") return a.strays == b.strays;
    if (section == "rules") return a.rules == b.rules && a.rule_count == b.rule_count;
    // False means not settled here, not that the boots differ: registers, record and
    // tokens_written go on to DifferingItems, which may still find nothing.
    return false;
}

// The items of a keyed section that differ between two boots: those of
// the first whose value differs or that the second lacks, and those of the
// second whose value differs or that the first lacks. Compared as
// CompareFacts compares the whole sections, these alone give the same
// changes in the same order. None where the section is not compared so.
struct Differing {
    std::vector<size_t> was, now;
};

// Two lists sorted by key, merged.
template <typename Key, typename Same>
Differing Merged(const std::vector<Key>& a, const std::vector<Key>& b, const Same& same) {
    // Both lists must ascend without duplicates. The results are indexes, not keys: for a = {1, 3}
    // and b = {1, 2} with equal values at 1, `was` gets index 1 (key 3) and `now` gets index 1
    // (key 2).
    Differing d;
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        // The end of b is tested first, so b[j] is read only while j is in range; the next branch
        // guards a[i] in the same way.
        if (j == b.size() || (i < a.size() && a[i] < b[j])) {
            d.was.push_back(i++);
        } else if (i == a.size() || b[j] < a[i]) {
            d.now.push_back(j++);
        } else {
            if (!same(i, j)) {
                d.was.push_back(i);
                d.now.push_back(j);
            }
            ++i;
            ++j;
        }
    }
    return d;
}

std::optional<Differing> DifferingItems(const std::string& section, const FlatFacts& a,
                                        const FlatFacts& b) {
    if (section == "registers") {
        return Merged(a.registers, b.registers,
                      [&](size_t i, size_t j) { return a.values[i] == b.values[j]; });
    }
    if (section == "record") {
        // With a record on one side only there are no fields to pair, so Compare falls through to
        // the full analysis.
        if (a.record.empty() || b.record.empty()) return std::nullopt;
        Differing d;
        const std::vector<sim::DataBlockField>& fields = sim::DataBlockFields();
        for (size_t i = 0; i < fields.size(); ++i) {
            if (std::memcmp(a.record.data() + fields[i].offset, b.record.data() + fields[i].offset,
                            fields[i].width) != 0) {
                // Both boots share one table of fields, so a differing field has the same index on
                // both sides.
                d.was.push_back(i);
                d.now.push_back(i);
            }
        }
        return d;
    }
    if (section == "tokens_written") {
        std::vector<uint64_t> na, nb;
        for (const FlatFacts::Token& t : a.tokens)
            na.push_back(t.number);
        for (const FlatFacts::Token& t : b.tokens)
            nb.push_back(t.number);
        return Merged(na, nb, [&](size_t i, size_t j) { return a.tokens[i] == b.tokens[j]; });
    }
    return std::nullopt;
}

// The items `which` of a keyed section of the boot, as its facts write
// them: an analysis holding only those.
FactSection ItemsText(const std::string& section, const FlatFacts& f,
                      const std::vector<size_t>& which) {
    // Only the members that the chosen section needs are filled; the rest of the analysis stays at
    // its defaults, so it must not be used for other sections.
    Analysis a;
    if (section == "registers") {
        for (size_t i : which)
            a.registers.push_back({f.registers[i], f.values[i], {}, {}});
    } else if (section == "record") {
        a.data_block = f.record;
        for (size_t i : which)
            a.fields.push_back(FieldOf(sim::DataBlockFields()[i], f.record.data()));
    } else if (section == "tokens_written") {
        for (size_t i : which) {
            const FlatFacts::Token& t = f.tokens[i];
            const sim::Token held{t.type, t.value, t.buffer};
            TokenView& view = a.tokens[t.number];
            view.value = TokenValueText(t.held ? &held : nullptr);
            // Tokens enter the flat form only through the platform's writes, so this holds for
            // each of them.
            view.written = true;
        }
    }
    std::optional<FactSection> s = SectionFactsOf(a, section);
    // If the section gives no facts, an empty keyed section stands in, so the baseline's items are
    // compared against nothing and not against a missing section.
    return s ? std::move(*s) : FactSection{section, true, {}, {}};
}

// A list section of the boot as its facts write it, for those made from
// the flat form alone; none for the others.
std::optional<FactSection> ListText(const std::string& section, const FlatFacts& f) {
    Analysis a;
    if (section == "post_codes") {
        // The 0 fills a member that the flat form does not keep; the flash operations below do the
        // same.
        for (const FlatFacts::PostCode& p : f.post_codes)
            a.post_codes.push_back({0, p.value, p.context});
    } else if (section == "messages") {
        a.messages = f.messages;
    } else if (section == "s3") {
        for (const sim::S3Entry& e : f.s3)
            a.s3_views.push_back(S3ViewOf(e));
    } else if (section == "flash") {
        for (const FlatFacts::Flash& op : f.flash)
            a.flash.push_back(FlashOpOf({op.kind, 0, op.address, op.length}));
    } else {
        return std::nullopt;
    }
    return SectionFactsOf(a, section);
}

}  // namespace

// The post codes and messages are copied before AskMmioBase runs, so nothing that asking might add
// to them enters the facts.
FlatFacts FlatFactsOf(sim::BoardPlatform& bp, const sim::BootResult& result,
                      const Recorder& recorder, const FlatFacts* baseline) {
    sim::SimPlatform& s = *bp.sim;
    FlatFacts f;
    Outcome(result, f);
    Said(s, f);
    f.mmio_base = AskMmioBase(s);
    f.calls = !bp.calls.empty();
    TokensWritten(s, f);
    Counts(s, f);
    Registers(recorder, baseline, f);
    return f;
}

// flat_ is declared before text_ and so is built first, which the second initializer needs: it
// hands the answers already held in flat_ to Analyze. No baseline is passed, so first_written gets
// filled for later boots.
FactBaseline::FactBaseline(sim::BoardPlatform& platform, const sim::BootResult& result,
                           const Recorder& recorder)
    : flat_(FlatFactsOf(platform, result, recorder)),
      text_(FactsOf(Analyze(platform, result, recorder, flat_.mmio_base))) {}

// Although const, it adds to the mutable names_ on a miss, so Compare is not a pure read of the
// baseline. The returned reference stays valid as more names are added, because std::map does not
// move its elements.
const FactBaseline::Named& FactBaseline::NameOf(const RegisterKey& key) const {
    auto it = names_.find(key);
    if (it != names_.end()) return it->second;
    Named n;
    n.key = RegisterFactKey(key);
    const std::optional<RegisterKey> back = ParseRegisterFactKey(n.key);
    n.exact = back && *back == key;
    if (n.exact) n.name = RegisterName(key);
    return names_.emplace(key, std::move(n)).first->second;
}

bool FactBaseline::RegisterChanges(const std::vector<size_t>& was, const FlatFacts& boot,
                                   const std::vector<size_t>& now,
                                   std::vector<FactChange>& out) const {
    // CompareFacts lists the changes of a keyed section by register, the
    // register read back from its key: where every key reads back, that is
    // the order both lists are in.
    for (size_t i : was) {
        if (!NameOf(flat_.registers[i]).exact) return false;
    }
    for (size_t j : now) {
        if (!NameOf(boot.registers[j]).exact) return false;
    }
    size_t a = 0, b = 0;
    while (a < was.size() || b < now.size()) {
        const RegisterKey* w = a < was.size() ? &flat_.registers[was[a]] : nullptr;
        const RegisterKey* n = b < now.size() ? &boot.registers[now[b]] : nullptr;
        // Both flags are true when neither key is less than the other, which gives one change with
        // both values and advances both sides. With was = {A, C} and now = {B, C}, the changes are
        // A gone, B new, then C with its old and new value.
        const bool from_was = w != nullptr && (n == nullptr || !(*n < *w));
        const bool from_now = n != nullptr && (w == nullptr || !(*w < *n));
        const RegisterKey& key = from_was ? *w : *n;
        const Named& named = NameOf(key);
        out.push_back({"registers", named.key,
                       from_was ? key.ValueText(flat_.values[was[a]]) : std::string(),
                       from_now ? key.ValueText(boot.values[now[b]]) : std::string(), named.name});
        a += from_was ? 1 : 0;
        b += from_now ? 1 : 0;
    }
    return true;
}

std::vector<FactChange> FactBaseline::Compare(sim::BoardPlatform& platform,
                                              const sim::BootResult& result,
                                              const Recorder& recorder) const {
    const FlatFacts now = FlatFactsOf(platform, result, recorder, &flat_);
    // The whole analysis of the boot, made once and only when a section
    // differs in a way its items alone cannot show.
    std::optional<Analysis> full;
    std::vector<FactChange> out;
    // Going through the baseline's sections in order puts the changes in that order too.
    for (const FactSection& e : text_) {
        if (SameWhole(e.name, flat_, now)) continue;
        if (const std::optional<Differing> differ = DifferingItems(e.name, flat_, now)) {
            if (differ->was.empty() && differ->now.empty()) continue;
            if (e.name == "registers" && RegisterChanges(differ->was, now, differ->now, out))
                continue;
            // Both sides are cut down to the differing items. e.map[i] is the text of flat item i
            // only because the two are in the same order.
            FactSection was{e.name, true, {}, {}};
            for (size_t i : differ->was)
                was.map.push_back(e.map[i]);
            const FactSection is = ItemsText(e.name, now, differ->now);
            CompareFactSection(was, &is, out);
            continue;
        }
        if (const std::optional<FactSection> is = ListText(e.name, now)) {
            CompareFactSection(e, &*is, out);
            continue;
        }
        // Reached by sections such as strays, rules or calls that the earlier steps could not
        // settle; the result is kept for the sections after it, so a boot is analysed at most once
        // per call.
        if (!full) full = Analyze(platform, result, recorder, now.mmio_base);
        const std::optional<FactSection> is = SectionFactsOf(*full, e.name);
        // A null pointer tells CompareFactSection that this boot has no such section.
        CompareFactSection(e, is ? &*is : nullptr, out);
    }
    return out;
}

}  // namespace kivsim
