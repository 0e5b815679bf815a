/*
 * Turns the analysis of one boot into a text or JSON report, and the analyses of two boots into a
 * list of differences. TextReport and JsonReport walk the same sections, asking the Filter first
 * whether a section is shown and then, in many of them, whether a single entry matches by space,
 * address or task. Compare does the same over two analyses and yields Difference entries, which
 * DiffReport and DiffJson only format. The section table is the one thing they share: it holds the
 * names and defaults that the filter and the parsers rely on. The analyses are read and never
 * changed, and no state is kept between calls.
 */
#include "report.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "kiv/post_code.h"

namespace kivsim {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// clang-format off
constexpr SectionRow kSections[] = {
    {Section::Summary, "summary", true, "outcome, entry status, where the run ended, time, accesses"},
    {Section::Notes, "notes", true, "why something did not happen, in plain words"},
    {Section::PostCodes, "post-codes", true, "post codes on port 0x80, with their phase or task"},
    {Section::Messages, "messages", true, "the driver's debug messages"},
    {Section::Protocols, "protocols", true, "the protocols on the driver's image handle"},
    {Section::MmioBase, "mmio-base", true, "GetMmioBase's answers, asked after the boot"},
    {Section::Calls, "calls", true, "the board's calls of other drivers, results and writes"},
    {Section::Record, "record", true, "the configuration record, field by field"},
    {Section::Tokens, "tokens", true, "every token read or written, with its final value"},
    {Section::S3, "s3", true, "the S3 boot-script entries, decoded"},
    {Section::Flash, "flash", true, "erases and programs of the SPI flash"},
    {Section::Registers, "registers", true, "every register written, its final value and name"},
    {Section::Writes, "writes", false, "every register write in order, old and new value, task"},
    {Section::Stray, "stray", true, "accesses that reached no device"},
    {Section::Violations, "violations", true, "hardware ordering rules the run broke"},
    {Section::Peek, "peek", true, "the --peek values"},
    {Section::Resume, "resume", false, "an S3 resume after the boot: the script replayed on the platform at power-on (--resume)"},
    {Section::Trace, "trace", false, "every access and service call, as it happened"},
};
// clang-format on

std::string PostCodeMeaning(uint32_t value) {
    // A code the table does not know gives an empty text, so the report still prints its time,
    // value and context.
    const kiv::PostCodeRow* row = kiv::PostCodeFind(value);
    return row != nullptr ? row->meaning : "";
}

// Fields of up to eight bytes are read as one little-endian number: width 2 with bytes 34 12 gives
// 0x34 | 0x12 << 8 = 0x1234. Wider fields do not fit a uint64_t and are shown as bytes instead.
// The loop relies on bytes holding at least width entries.
std::string FieldText(const FieldValue& f) {
    if (f.width <= 8) {
        uint64_t v = 0;
        for (size_t i = 0; i < f.width; ++i)
            v |= uint64_t{f.bytes[i]} << (8 * i);
        return Hex(v);
    }
    return HexBytes(f.bytes);
}

// Strips line ends from the end of the text only, so that the closing quote stays on the message's
// line. Line breaks inside the text remain. Compare uses it too, so two messages that differ only
// in their final line end count as equal.
std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

ordered_json S3Json(const sim::S3Entry& e, const S3View& v) {
    ordered_json j;
    // The opcode is the index. Opcodes 1 and 2 have an empty name and those from 5 up lie outside
    // the table; both kinds are given as a hex number. The bounds test has to come before the
    // lookup.
    static const char* kNames[] = {"io_write", "", "", "mem_read_write", "pci_config_write"};
    j["opcode"] = e.opcode < 5 && kNames[e.opcode][0] != 0 ? kNames[e.opcode] : Hex(e.opcode);
    j["width"] = e.width;
    j["address"] = Hex(e.address);
    if (e.opcode != 3) j["count"] = e.count;
    // The bytes are handed over last to first, so that little-endian data reads as a number: 78 56
    // 34 12 becomes 12 34 56 78. The whole buffer is turned round, so when an entry holds several
    // elements the last one comes first.
    j["data"] = "0x" + HexBytes(std::vector<uint8_t>(e.data.rbegin(), e.data.rend()));
    // Opcode 3 has a mask where the others have a count, so an object carries one of the two keys
    // and never both.
    if (e.opcode == 3) j["mask"] = Hex(e.mask);
    j["bits"] = v.bits;
    j["target"] = v.target;
    j["register"] = v.key ? RegisterName(*v.key) : "";
    return j;
}

// Works from the decoded view alone. Compare matches entries by this text, so a change to the
// format also changes what --diff prints, and whatever is left out here cannot show up as a
// difference there.
std::string S3Text(const S3View& v) {
    std::string text =
        fmt::format("{:<25} {:>2}-bit  {:<22} {}", v.operation, v.bits, v.target, v.action);
    if (v.key) {
        const std::string name = RegisterName(*v.key);
        if (!name.empty()) text += "  " + name;
    }
    return text;
}

ordered_json ResumeJson(const ResumeView& r, const Filter& f) {
    ordered_json accesses = ordered_json::array();
    for (const ResumeAccessView& x : r.accesses) {
        // The register and the bytes the access itself touched are tested separately, and both
        // must pass. The filter thins out only this list; the counts of entries, strays and broken
        // rules below stay those of the whole resume.
        if (!f.Matches(x.key) || !f.MatchesAddress(x.address, x.bits / 8)) continue;
        ordered_json j{{"entry", x.entry},
                       {"op", x.write ? "write" : "read"},
                       {"space", x.io ? "io" : "mem"},
                       {"address", Hex(x.address)},
                       {"bits", x.bits},
                       {"value", x.key.ValueText(x.value)}};
        const std::string name = RegisterName(x.key);
        // A register without a name gives null here, whereas target and stray are left out when
        // they have nothing to say.
        j["name"] = name.empty() ? ordered_json(nullptr) : ordered_json(name);
        if (!x.target.empty()) j["target"] = x.target;
        if (x.stray) j["stray"] = true;
        accesses.push_back(j);
    }
    ordered_json j{{"entries", r.entries},
                   {"accesses", accesses},
                   {"strays", r.strays.size()},
                   {"rule_violations", r.violation_count}};
    if (!r.why.empty()) j["why"] = r.why;
    return j;
}

std::string FlashText(const FlashOp& f) {
    return fmt::format("{} at flash offset {} ({} bytes)", f.kind, Hex(f.offset), f.length);
}

std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& s : items)
        out += (out.empty() ? "" : ", ") + s;
    return out;
}

// The fields the map knows of a register, with their bits of the value.
void FieldLines(const RegisterKey& key, uint64_t value, std::string& out) {
    // The lines go straight onto the caller's string, so they land under the register line that
    // was just added. A register without known fields adds nothing.
    for (const AccessField& f : FieldsOf(key, value)) {
        const std::string bits =
            f.msb == f.lsb ? fmt::format("bit {}", f.lsb) : fmt::format("bits {}:{}", f.msb, f.lsb);
        std::string line = fmt::format("        {:<10} = {:<8} {}", bits, Hex(f.value), f.name);
        if (!f.record.empty()) line += fmt::format("  <- record {}", f.record);
        out += line + "\n";
    }
}

// Tells whether a task named in the filter covers a context path. A match ends at a slash or at
// the end of the path, never inside a name: "env" covers "env/sata" but not "envelope", where the
// character after the prefix is 'e'.
bool ContextMatches(const std::string& task, const std::string& context) {
    if (task == context) return true;
    if (context.size() > task.size() && context.compare(0, task.size(), task) == 0 &&
        context[task.size()] == '/') {
        return true;
    }
    // A task's own name matches it in every phase: "sata" is env/sata and
    // late/sata.
    size_t at = 0;
    while ((at = context.find('/', at)) != std::string::npos) {
        // Stepping past the slash makes at the start of the next path part, and also keeps find
        // from returning the same slash forever. For "sata" in "env/sata" the slash is at 3, at
        // becomes 4, and the rest of the path equals the task.
        ++at;
        if (context.compare(at, std::string::npos, task) == 0) return true;
        if (context.size() > at + task.size() && context.compare(at, task.size(), task) == 0 &&
            context[at + task.size()] == '/') {
            return true;
        }
    }
    return false;
}

}  // namespace

// A register counts as shown when either its contexts or its tasks match. Without a task filter
// the result is true even if both lists are empty.
bool ShowsWriters(const Filter& f, const RegisterValue& r) {
    return f.MatchesContexts(r.contexts) || f.MatchesContexts(r.tasks);
}

bool ShowsWrite(const Filter& f, const WriteEntry& w) {
    return f.MatchesContext(w.context) || f.MatchesContext(w.task);
}

std::span<const SectionRow> Sections() {
    return kSections;
}

// The name must equal the table's spelling exactly, case included; nullopt tells the caller it is
// unknown.
std::optional<Section> ParseSection(const std::string& name) {
    for (const SectionRow& row : kSections) {
        if (name == row.name) return row.section;
    }
    return std::nullopt;
}

// A non-empty choice replaces the defaults instead of adding to them: choosing only "writes" hides
// the summary, the notes and the rest. Sections that are off by default can be shown in no other
// way.
bool Filter::Shows(Section section) const {
    if (!only.empty()) return only.count(section) != 0;
    for (const SectionRow& row : kSections) {
        if (row.section == section) return row.by_default;
    }
    return false;
}

// Tests whether two inclusive ranges overlap. With range 0x10-0x1F, four bytes at 0x0E end at
// 0x11, so 0x0E <= 0x1F and 0x10 <= 0x11 hold and the access matches although it starts below. A
// size of 0 is treated as one address, which keeps bytes - 1 from wrapping.
bool Filter::MatchesAddress(uint64_t first, uint64_t bytes) const {
    if (!range) return true;
    const uint64_t last = first + (bytes == 0 ? 0 : bytes - 1);
    return first <= range->second && range->first <= last;
}

// One matching space choice is enough, and bits 0 in a choice stands for every width. The address
// range is required on top of that and does not look at the space, so a range around 0x80 accepts
// memory and ports alike unless a space is chosen too.
bool Filter::Matches(const RegisterKey& key) const {
    if (!spaces.empty() && std::none_of(spaces.begin(), spaces.end(), [&](const SpaceChoice& c) {
            return c.space == key.space && (c.bits == 0 || c.bits == key.bits);
        })) {
        return false;
    }
    return MatchesAddress(key.address, key.bits / 8);
}

bool Filter::MatchesContext(const std::string& context) const {
    return tasks.empty() || std::any_of(tasks.begin(), tasks.end(), [&](const std::string& t) {
               return ContextMatches(t, context);
           });
}

// Without a task filter an entry with no contexts passes. Once a task is set, an empty list
// matches nothing, because any_of over no elements is false.
bool Filter::MatchesContexts(const std::vector<std::string>& contexts) const {
    return tasks.empty() || std::any_of(contexts.begin(), contexts.end(),
                                        [&](const std::string& c) { return MatchesContext(c); });
}

// Returns an empty string on success and the error text otherwise. Each success appends a choice,
// so repeated calls widen the filter, and a failed call leaves it as it was.
std::string ParseSpaceFilter(const std::string& text, Filter& filter) {
    if (const auto access = ParseSpaceName(text)) {
        filter.spaces.push_back({access->space, access->bits});
        return "";
    }
    for (const std::string& name : SpaceNames()) {
        // Reached when the text is not a complete space name. The known names are searched for one
        // with this base name; its own width is dropped and 0 is stored, so the choice covers
        // every width of that space.
        const auto access = ParseSpaceName(name);
        if (kiv::regmap::SpaceBaseName(access->space) == text) {
            filter.spaces.push_back({access->space, 0});
            return "";
        }
    }
    return fmt::format("unknown space \"{}\" (spaces: {}, or mem, io, pci for every width)", text,
                       Joined(SpaceNames()));
}

// Returns an empty string on success and the error text otherwise. Both ends are inclusive:
// "0x100+0x10" gives 0x100 to 0x10F, and a lone address gives a range of one. A later call
// replaces the range, unlike ParseSpaceFilter, which adds to its list.
std::string ParseRangeFilter(const std::string& text, Filter& filter) {
    auto number = [](const std::string& t, uint64_t* out) {
        if (t.empty()) return false;
        try {
            size_t used = 0;
            // stoull would accept a minus sign and wrap the value round, so "5--1", whose second
            // part is "-1", has to be refused here.
            if (t[0] == '-' || t[0] == '+') return false;
            *out = std::stoull(t, &used, 0);
            // stoull stops quietly at the first character it cannot use, so "12x" is caught only
            // by comparing the consumed length.
            return used == t.size();
        } catch (const std::exception&) {
            return false;
        }
    };
    uint64_t first = 0, last = 0;
    const size_t dash = text.find('-');
    const size_t plus = text.find('+');
    bool ok = false;
    if (dash != std::string::npos) {
        ok = number(text.substr(0, dash), &first) && number(text.substr(dash + 1), &last);
    } else if (plus != std::string::npos) {
        uint64_t length = 0;
        // A zero length has no last address, and first + (length - 1) falling below first means
        // the sum wrapped. From 0xFFFFFFFFFFFFFFFF a length of 1 is accepted, while 2 wraps to 0
        // and is refused.
        ok = number(text.substr(0, plus), &first) && number(text.substr(plus + 1), &length) &&
             length != 0 && first + (length - 1) >= first;
        last = first + length - 1;
    } else {
        ok = number(text, &first);
        last = first;
    }
    // This also refuses ranges given backwards, such as 0x20-0x10. The last address computed above
    // may be meaningless when ok is false, so ok is tested first and the filter is not touched.
    if (!ok || last < first) {
        return fmt::format("\"{}\" is not a range (FIRST-LAST, FIRST+LENGTH or ADDRESS)", text);
    }
    filter.range = std::make_pair(first, last);
    return "";
}

ordered_json WriteJson(const WriteEntry& w) {
    return ordered_json{
        {"time_ns", w.time_ns},
        {"context", w.context},
        {"space", w.key.SpaceText()},
        {"address", w.key.AddressText()},
        {"old", w.old_value ? ordered_json(w.key.ValueText(*w.old_value)) : ordered_json(nullptr)},
        {"new", w.key.ValueText(w.new_value)},
        {"register", RegisterName(w.key)}};
}

// The entry holds indexes, not text: context points into the machine's context names and, for a
// service call, extra into its service calls. The entry must therefore come from this same
// machine. Times are kept in nanoseconds and printed in microseconds, so 1500 becomes 1.500.
std::string TraceLine(const sim::Machine& m, const sim::TraceEntry& e) {
    const std::string& context = m.ContextNames()[e.context];
    if (e.kind == sim::AccessKind::Service) {
        const sim::ServiceCall& call = m.ServiceCalls()[e.extra];
        std::string line = fmt::format("{:>14.3f} us  {:<18} service   {}({})", e.time_ns / 1e3,
                                       context, call.name, call.arguments);
        if (call.has_status) line += " -> " + StatusText(call.status);
        return line;
    }
    return fmt::format("{:>14.3f} us  {:<18} {:<9} {:>2} {:<12} {}{}", e.time_ns / 1e3, context,
                       sim::AccessKindName(e.kind), e.size * 8, Hex(e.address), Hex(e.value),
                       e.stray ? "  (stray)" : "");
}

ordered_json TraceJson(const sim::Machine& m, const sim::TraceEntry& e) {
    ordered_json t{{"time_ns", e.time_ns},  {"kind", sim::AccessKindName(e.kind)},
                   {"width", e.size},       {"address", Hex(e.address)},
                   {"value", Hex(e.value)}, {"context", m.ContextNames()[e.context]}};
    if (e.kind == sim::AccessKind::Service) {
        const auto& call = m.ServiceCalls()[e.extra];
        t["service"] = call.name;
        t["arguments"] = call.arguments;
    }
    return t;
}

// The board's name and description are printed whatever the filter says. The line helper and
// FieldLines append to the same string, so the output order is simply the order of the calls.
std::string TextReport(const Analysis& a, const Peeks& peeks, const Filter& f) {
    std::string out;
    auto line = [&out](const std::string& s) { out += s + "\n"; };
    bool first = true;
    // Every section after the first opens with an empty line.
    auto open = [&](Section s) {
        // This has a side effect, the separating line, so conditions that can drop a section must
        // stand before the call, as with the MmioBase and Calls sections. Tested afterwards, an
        // empty section would leave a stray blank line behind.
        if (!f.Shows(s)) return false;
        if (!first) line("");
        first = false;
        return true;
    };
    line(fmt::format("kivsim: board \"{}\"", a.board));
    if (!a.description.empty()) line(fmt::format("        {}", a.description));
    line("");
    // The summary does not go through open, since the header has just ended with an empty line. It
    // clears first itself, so that the next section is set apart. With the summary hidden, the
    // first section to open relies on the header's empty line in the same way.
    if (f.Shows(Section::Summary)) {
        first = false;
        std::string outcome = a.outcome;
        // A fatal stop and a reset each add their own detail to the outcome, the reset with the
        // port and the value written to it.
        if (a.halt) outcome += fmt::format(" (fatal stop {:#010x})", *a.halt);
        if (a.reset)
            outcome += fmt::format(" (port {:#x} <- {:#x})", a.reset->first, a.reset->second);
        line(fmt::format("outcome        {}", outcome));
        if (!a.reason.empty()) line(fmt::format("               {}", a.reason));
        line(fmt::format("entry status   {}", a.status ? StatusText(*a.status) : "did not return"));
        line(fmt::format("ended in       {}", a.stage));
        line(fmt::format("simulated time {:.3f} ms, of which {:.3f} ms in timer stalls",
                         a.sim_time_us / 1000, a.stall_us / 1000));
        line(fmt::format("accesses       {} hardware accesses, {} stray", a.accesses,
                         a.strays.size()));
        line(fmt::format("hardware rules {} broken", a.violation_count));
        line(fmt::format("notes          {}", a.notes.size()));
    }
    if (open(Section::Notes)) {
        line(fmt::format("notes ({})", a.notes.size()));
        for (const Note& n : a.notes)
            line(fmt::format("  {:<7} {}", "[" + n.source + "]", n.text));
    }
    if (open(Section::PostCodes)) {
        line("post codes (port 0x80)");
        for (const auto& pc : a.post_codes) {
            if (!f.MatchesContext(pc.context)) continue;
            line(fmt::format("  {:>12.3f} us  {:#010x}  {:<18} {}", pc.time_ns / 1e3, pc.value,
                             pc.context, PostCodeMeaning(pc.value)));
        }
    }
    if (open(Section::Messages)) {
        line("messages (DebugPrintProtocol)");
        for (const auto& m : a.messages)
            line(fmt::format("  \"{}\"", Trim(m)));
    }
    if (open(Section::Protocols)) {
        line("protocols on the image handle");
        for (const auto& [guid, name] : a.protocols)
            line(fmt::format("  {:<22} {}", name, guid));
    }
    if (!a.mmio_base.empty() && open(Section::MmioBase)) {
        line("GetMmioBase after the boot");
        for (const MmioBaseAnswer& m : a.mmio_base)
            line(fmt::format("  block {}  {:<20} {}", m.block, Hex(m.status), Hex(m.base)));
    }
    if (!a.calls.empty() && open(Section::Calls)) {
        line(fmt::format("calls of other drivers after the boot ({})", a.calls.size()));
        for (size_t i = 0; i < a.calls.size(); ++i) {
            const CallView& c = a.calls[i];
            line(fmt::format("  {:>3}  {}", i + 1, c.text));
            // A call that was not made has no status, base or writes worth printing, only the
            // reason.
            if (!c.made) {
                line("       not made: " + c.why);
                continue;
            }
            std::string result = "       status " + StatusText(c.status);
            if (c.base) result += ", base " + Hex(*c.base);
            line(result);
            if (c.writes.empty()) line("       no register written");
            for (const WriteEntry& w : c.writes) {
                line(fmt::format("       {:<7} {:<13} {:>18} -> {:<18} {}", w.key.SpaceText(),
                                 w.key.AddressText(),
                                 w.old_value ? w.key.ValueText(*w.old_value) : "?",
                                 w.key.ValueText(w.new_value), RegisterName(w.key)));
                // The fields are decoded from the new value, not the old one.
                FieldLines(w.key, w.new_value, out);
            }
        }
    }
    if (open(Section::Record)) {
        // An empty data block means that the driver built no record, and the field list is not
        // looked at.
        if (a.data_block.empty()) {
            line("configuration record: not built");
        } else {
            line(fmt::format("configuration record at {} (* differs from the default image)",
                             Hex(a.data_block_address)));
            for (const FieldValue& fv : a.fields) {
                line(fmt::format("  {} {:<28} {:>5}  {}", fv.differs ? '*' : ' ', fv.name,
                                 fv.offset, FieldText(fv)));
            }
        }
    }
    if (open(Section::Tokens)) {
        line(
            fmt::format("tokens read or written ({}; B: set by the board, W: written by the "
                        "driver)",
                        a.tokens.size()));
        for (const auto& [number, t] : a.tokens) {
            line(fmt::format("  {:>6}  {:<7} {}{}  {}", number, t.type, t.from_board ? 'B' : ' ',
                             t.written ? 'W' : ' ', t.value));
        }
    }
    if (open(Section::S3)) {
        line(fmt::format("S3 boot script ({} entries)", a.s3.size()));
        for (size_t i = 0; i < a.s3_views.size(); ++i) {
            const S3View& v = a.s3_views[i];
            // Entries without a register key are shown whatever the filter. The number printed is
            // the position in the whole script, so a filtered list has gaps, for example 2, 5, 9.
            // This keeps the numbers the same as those in Compare.
            if (v.key && !f.Matches(*v.key)) continue;
            line(fmt::format("  {:>3}  {}", i + 1, S3Text(v)));
        }
    }
    if (open(Section::Flash)) {
        line(fmt::format("flash operations ({})", a.flash.size()));
        for (const auto& fo : a.flash)
            line("  " + FlashText(fo));
    }
    if (open(Section::Registers)) {
        line("registers written (final values)");
        for (const RegisterValue& r : a.registers) {
            if (!f.Matches(r.key) || !ShowsWriters(f, r)) continue;
            line(fmt::format("  {:<7} {:<13} {:<18} {}  [{}]", r.key.SpaceText(),
                             r.key.AddressText(), r.key.ValueText(r.value), RegisterName(r.key),
                             Joined(r.tasks)));
            FieldLines(r.key, r.value, out);
        }
    }
    if (open(Section::Writes)) {
        // The lines are collected first because the heading above them needs the number that
        // passed the filter. With 3 of 12 writes shown it reads "3 of 12"; with all of them shown,
        // just the one number.
        std::string lines;
        size_t shown = 0;
        for (const WriteEntry& w : a.writes) {
            if (!f.Matches(w.key) || !ShowsWrite(f, w)) continue;
            ++shown;
            lines += fmt::format("  {:>12.3f} us  {:<18} {:<7} {:<13} {:>18} -> {:<18} {}\n",
                                 w.time_ns / 1e3, w.task, w.key.SpaceText(), w.key.AddressText(),
                                 w.old_value ? w.key.ValueText(*w.old_value) : "?",
                                 w.key.ValueText(w.new_value), RegisterName(w.key));
        }
        line(shown == a.writes.size()
                 ? fmt::format("register writes in order ({})", shown)
                 : fmt::format("register writes in order ({} of {})", shown, a.writes.size()));
        // Tells a run that kept no list of writes from one in which the driver wrote nothing.
        if (!a.writes_kept) line("  (not recorded in this run)");
        out += lines;
    }
    if (open(Section::Stray)) {
        line(fmt::format("stray accesses ({})", a.strays.size()));
        for (size_t i = 0; i < a.strays.size(); ++i) {
            const sim::TraceEntry& e = a.strays[i];
            // The strays and their contexts are parallel lists read with one index, so they must
            // have the same length. Only the task and address filters apply, not the space
            // choices, and the count in the heading stays that of the whole run.
            if (!f.MatchesContext(a.stray_contexts[i]) || !f.MatchesAddress(e.address, e.size))
                continue;
            line(fmt::format("  {} {} size {} value {}  in {}", sim::AccessKindName(e.kind),
                             Hex(e.address), int(e.size), Hex(e.value), a.stray_contexts[i]));
        }
    }
    if (open(Section::Violations)) {
        line(fmt::format("hardware rules broken ({})", a.violation_count));
        for (const RuleBreak& v : a.violations) {
            if (!f.MatchesContext(v.context)) continue;
            line(fmt::format("  {:>12.3f} us  {:<18} {:<34} at {} value {}", v.time_ns / 1e3,
                             v.context, v.rule, Hex(v.address), Hex(v.value)));
        }
        // The analysis may keep fewer broken rules than it counted. With 120 counted and 100 kept
        // the line says 20 more. Entries hidden by the task filter are not part of that number.
        if (a.violation_count > a.violations.size()) {
            line(fmt::format("  ... and {} more", a.violation_count - a.violations.size()));
        }
    }
    // The peeked values have no heading of their own, since each line already repeats the request.
    // Fields follow only where the request was resolved to a register key.
    if (!peeks.empty() && open(Section::Peek)) {
        for (const PeekValue& p : peeks) {
            line(fmt::format("{} = {}", p.request, p.text));
            if (!p.name.empty()) line(fmt::format("    {}", p.name));
            if (p.key) FieldLines(*p.key, p.value, out);
        }
    }
    if (a.resume && open(Section::Resume)) {
        const ResumeView& r = *a.resume;
        // When the resume did not take place the reason is the whole section. When it did, the
        // same member can still hold a remark, printed below the heading.
        if (!r.made) line("S3 resume: not made: " + r.why);
        if (r.made) {
            line(fmt::format(
                "S3 resume: the platform at power-on, RAM kept; {} of {} entries replayed, {} "
                "accesses, {} stray, {} hardware rules broken",
                r.entries, a.s3.size(), r.accesses.size(), r.strays.size(), r.violation_count));
            if (!r.why.empty()) line("  " + r.why);
            size_t entry = 0;
            for (const ResumeAccessView& x : r.accesses) {
                if (!f.Matches(x.key) || !f.MatchesAddress(x.address, x.bits / 8)) continue;
                // The entry number is printed only when it changes, so accesses of entries 4, 4
                // and 5 show 4, blank, 5. The last number is updated after the filter, which gives
                // the first visible access of an entry its number even if earlier ones were
                // hidden.
                const std::string number = x.entry != entry ? fmt::format("{:>3}", x.entry) : "   ";
                entry = x.entry;
                std::string text = fmt::format("  {}  {}", number, ResumeAccessText(x));
                const std::string name = RegisterName(x.key);
                if (!name.empty()) text += "  " + name;
                line(text);
            }
            // The resume's broken rules are listed without regard to the filter.
            for (const RuleBreak& v : r.violations) {
                line(fmt::format("  rule broken: {} at {} value {}", v.rule, Hex(v.address),
                                 Hex(v.value)));
            }
        }
    }
    return out;
}

// ordered_json keeps keys in the order they are added, so the order of these blocks is the order
// of the output. That is why the summary's keys are added in several places, and moving a block
// changes what readers of the JSON see.
ordered_json JsonReport(const Analysis& a, const Peeks& peeks, const Filter& f) {
    ordered_json j;
    const bool summary = f.Shows(Section::Summary);
    if (summary) {
        j["outcome"] = a.outcome;
        j["status"] = a.status ? ordered_json(Hex(*a.status)) : ordered_json(nullptr);
    }
    if (f.Shows(Section::PostCodes)) {
        j["post_codes"] = ordered_json::array();
        for (const auto& pc : a.post_codes) {
            if (f.MatchesContext(pc.context)) j["post_codes"].push_back(Hex(pc.value));
        }
    }
    if (f.Shows(Section::Messages)) j["messages"] = a.messages;
    if (f.Shows(Section::Protocols)) {
        j["protocols"] = ordered_json::array();
        for (const auto& [guid, name] : a.protocols)
            j["protocols"].push_back(ordered_json{{"guid", guid}, {"name", name}});
    }
    // An empty list is still written as an empty array here, while the text report drops the
    // section. The calls below are left out altogether when there are none.
    if (f.Shows(Section::MmioBase)) {
        j["mmio_base"] = ordered_json::array();
        for (const MmioBaseAnswer& m : a.mmio_base) {
            j["mmio_base"].push_back(
                ordered_json{{"block", m.block}, {"status", Hex(m.status)}, {"base", Hex(m.base)}});
        }
    }
    if (!a.calls.empty() && f.Shows(Section::Calls)) {
        j["calls"] = ordered_json::array();
        for (const CallView& c : a.calls) {
            ordered_json call{{"call", c.text}, {"made", c.made}};
            if (!c.made) {
                call["why"] = c.why;
            } else {
                call["status"] = Hex(c.status);
                if (c.base) call["base"] = Hex(*c.base);
                call["writes"] = ordered_json::array();
                for (const WriteEntry& w : c.writes)
                    call["writes"].push_back(WriteJson(w));
            }
            j["calls"].push_back(call);
        }
    }
    if (f.Shows(Section::Record)) {
        if (a.data_block.empty()) {
            // null stands for a record that was never built, so a reader can tell it from one
            // whose fields are all zero.
            j["data_block"] = nullptr;
        } else {
            ordered_json fields = ordered_json::object();
            for (const FieldValue& fv : a.fields)
                fields[fv.name] = FieldText(fv);
            j["data_block"] = ordered_json{{"address", Hex(a.data_block_address)},
                                           {"hex", HexBytes(a.data_block)},
                                           {"fields", fields}};
        }
    }
    if (f.Shows(Section::Tokens)) {
        ordered_json tokens = ordered_json::object();
        for (const auto& [number, t] : a.tokens)
            tokens[std::to_string(number)] = t.value;
        j["tokens"] = tokens;
    }
    if (f.Shows(Section::S3)) {
        j["s3_script"] = ordered_json::array();
        for (size_t i = 0; i < a.s3.size(); ++i) {
            // a.s3 and a.s3_views describe the same entries and share the index, so they must be
            // equally long. S3Json puts no position in the object, so after filtering the original
            // entry number cannot be recovered.
            if (a.s3_views[i].key && !f.Matches(*a.s3_views[i].key)) continue;
            j["s3_script"].push_back(S3Json(a.s3[i], a.s3_views[i]));
        }
    }
    if (f.Shows(Section::Flash)) {
        ordered_json erases = ordered_json::array(), programs = ordered_json::array();
        for (const auto& fo : a.flash) {
            ordered_json op{{"offset", Hex(fo.offset)}, {"length", fo.length}};
            // Operations are sorted into two lists by kind, each in run order. The order between
            // an erase and a program is lost here, while the text report keeps one list.
            if (fo.kind == "erase") {
                erases.push_back(op);
            } else if (fo.kind == "program") {
                programs.push_back(op);
            }
        }
        j["flash"] = ordered_json{{"erases", erases}, {"programs", programs}};
    }
    if (f.Shows(Section::Registers)) {
        ordered_json registers = ordered_json::object();
        for (const RegisterValue& r : a.registers) {
            if (!f.Matches(r.key) || !ShowsWriters(f, r)) continue;
            // The first register of a space creates its entry as null, which the next line turns
            // into an object. ordered_json stores its members in a vector, so adding another space
            // can move them; the reference is good only until the next lookup in registers.
            ordered_json& space = registers[r.key.SpaceText()];
            if (space.is_null()) space = ordered_json::object();
            space[r.key.AddressText()] = Hex(r.value);
        }
        j["registers"] = registers;
    }
    if (f.Shows(Section::Peek)) {
        ordered_json peek = ordered_json::object();
        for (const PeekValue& p : peeks)
            peek[p.request] = p.key ? Hex(p.value) : p.text;
        j["peek"] = peek;
    }
    if (summary) {
        j["stall_us"] = a.stall_us;
        j["sim_time_us"] = a.sim_time_us;
        j["accesses"] = a.accesses;
    }
    if (f.Shows(Section::Stray)) {
        j["stray"] = ordered_json::array();
        for (size_t i = 0; i < a.strays.size(); ++i) {
            const sim::TraceEntry& e = a.strays[i];
            if (!f.MatchesContext(a.stray_contexts[i]) || !f.MatchesAddress(e.address, e.size))
                continue;
            j["stray"].push_back(ordered_json{{"kind", sim::AccessKindName(e.kind)},
                                              {"address", Hex(e.address)},
                                              {"width", e.size},
                                              {"value", Hex(e.value)},
                                              {"context", a.stray_contexts[i]}});
        }
    }
    if (summary) {
        j["reset"] =
            a.reset ? ordered_json{{"port", Hex(a.reset->first)}, {"value", Hex(a.reset->second)}}
                    : ordered_json(nullptr);
        j["halt"] = a.halt ? ordered_json(Hex(*a.halt)) : ordered_json(nullptr);
    }
    if (f.Shows(Section::Violations)) {
        ordered_json broken = ordered_json::array();
        for (const RuleBreak& v : a.violations) {
            if (!f.MatchesContext(v.context)) continue;
            broken.push_back(ordered_json{{"rule", v.rule},
                                          {"text", v.text},
                                          {"context", v.context},
                                          {"time_ns", v.time_ns},
                                          {"address", Hex(v.address)},
                                          {"value", Hex(v.value)}});
        }
        // count is the analysis's total, while kept holds the stored entries that pass the task
        // filter. The two can differ both because not every break was stored and because of the
        // filter.
        j["rule_violations"] = ordered_json{{"count", a.violation_count}, {"kept", broken}};
    }
    if (f.Shows(Section::Notes)) {
        j["notes"] = ordered_json::array();
        for (const Note& n : a.notes)
            j["notes"].push_back(ordered_json{{"source", n.source}, {"text", n.text}});
    }
    // The resume key also appears with the summary, although its section is off by default, and is
    // null when no resume was run. The text report prints the section only when it is asked for.
    if (summary || f.Shows(Section::Resume))
        j["resume"] = a.resume ? ResumeJson(*a.resume, f) : ordered_json(nullptr);
    if (f.Shows(Section::Writes)) {
        j["writes"] = ordered_json::array();
        for (const WriteEntry& w : a.writes) {
            if (f.Matches(w.key) && ShowsWrite(f, w)) j["writes"].push_back(WriteJson(w));
        }
    }
    return j;
}

// The form main uses: the report under a default filter, with the trace added when a platform is
// given. The pointer alone decides that; Section::Trace is not consulted. The platform must still
// be alive, since TraceJson looks up names in its machine.
ordered_json JsonReport(const Analysis& a, const Peeks& peeks, const sim::SimPlatform* trace_of) {
    ordered_json j = JsonReport(a, peeks, Filter{});
    if (trace_of != nullptr) {
        ordered_json trace = ordered_json::array();
        for (const auto& e : trace_of->machine.Trace())
            trace.push_back(TraceJson(trace_of->machine, e));
        j["trace"] = trace;
    }
    return j;
}

// Collects what differs between two boots, section by section, with "-" for something one side
// lacks. The values are compared as the text that would be printed, so whatever the formatting
// leaves out is no difference. Both output forms use this list, so a rule changed here holds for
// each of them.
std::vector<Difference> Compare(const Analysis& a, const Analysis& b, const Filter& f) {
    std::vector<Difference> out;
    auto add = [&out](Section s, std::string what, std::string x, std::string y,
                      std::string name = "") {
        // The comparison has to come before the moves, which leave the strings unspecified.
        if (x != y)
            out.push_back({s, std::move(what), std::move(x), std::move(y), std::move(name)});
    };
    if (f.Shows(Section::Summary)) {
        add(Section::Summary, "outcome", a.outcome, b.outcome);
        add(Section::Summary, "entry status", a.status ? StatusText(*a.status) : "did not return",
            b.status ? StatusText(*b.status) : "did not return");
        add(Section::Summary, "ended in", a.stage, b.stage);
    }
    if (f.Shows(Section::Notes)) {
        auto list = [](const Analysis& x) {
            std::vector<std::string> v;
            for (const Note& n : x.notes)
                v.push_back(n.text);
            return v;
        };
        const std::vector<std::string> na = list(a), nb = list(b);
        // Notes are compared as sets: one that is present on both sides is dropped wherever it
        // stands, so order and repeats do not matter. The two loops give first what only a has,
        // then what only b has.
        for (const std::string& n : na) {
            if (std::find(nb.begin(), nb.end(), n) == nb.end())
                out.push_back({Section::Notes, "note", n, "-", ""});
        }
        for (const std::string& n : nb) {
            if (std::find(na.begin(), na.end(), n) == na.end())
                out.push_back({Section::Notes, "note", "-", n, ""});
        }
    }
    if (f.Shows(Section::PostCodes)) {
        // The codes that pass the task filter are joined into one string, so a changed sequence
        // counts as one difference however many codes it touches. Their times are not compared.
        auto list = [&f](const Analysis& x) {
            std::string s;
            for (const auto& p : x.post_codes) {
                if (f.MatchesContext(p.context)) s += (s.empty() ? "" : " ") + Hex(p.value);
            }
            return s;
        };
        add(Section::PostCodes, "post codes", list(a), list(b));
    }
    if (f.Shows(Section::Messages)) {
        const size_t n = std::max(a.messages.size(), b.messages.size());
        // Messages are paired by position. If b has one extra in the middle, x z y against x y,
        // message 2 is reported as y against z and message 3 as "-" against y. The quotes keep a
        // message that is itself a dash apart from a missing one.
        for (size_t i = 0; i < n; ++i) {
            add(Section::Messages, fmt::format("message {}", i + 1),
                i < a.messages.size() ? "\"" + Trim(a.messages[i]) + "\"" : "-",
                i < b.messages.size() ? "\"" + Trim(b.messages[i]) + "\"" : "-");
        }
    }
    if (f.Shows(Section::Protocols)) {
        // Only the names are compared, in their listed order; the GUIDs play no part.
        auto list = [](const Analysis& x) {
            std::vector<std::string> v;
            for (const auto& [guid, name] : x.protocols)
                v.push_back(name);
            return Joined(v);
        };
        add(Section::Protocols, "protocols", list(a), list(b));
    }
    if (f.Shows(Section::Calls)) {
        // A call with its status, base and writes becomes one string, so a single changed write
        // makes the whole call differ. For calls that were not made on either side the reasons are
        // not compared.
        auto text = [](const CallView& c) {
            if (!c.made) return c.text + ": not made";
            std::string t = c.text + ": " + StatusText(c.status);
            if (c.base) t += ", base " + Hex(*c.base);
            for (const WriteEntry& w : c.writes)
                t += fmt::format("; {} {} <- {}", w.key.SpaceText(), w.key.AddressText(),
                                 w.key.ValueText(w.new_value));
            return t;
        };
        const size_t n = std::max(a.calls.size(), b.calls.size());
        for (size_t i = 0; i < n; ++i) {
            add(Section::Calls, fmt::format("call {}", i + 1),
                i < a.calls.size() ? text(a.calls[i]) : "-",
                i < b.calls.size() ? text(b.calls[i]) : "-");
        }
    }
    if (f.Shows(Section::Record)) {
        // Fields are paired by position, and the loop stops at the shorter list. If only one board
        // built a record, the check after the loop reports that.
        for (size_t i = 0; i < a.fields.size() && i < b.fields.size(); ++i) {
            if (a.fields[i].bytes != b.fields[i].bytes) {
                add(Section::Record, "field " + a.fields[i].name, FieldText(a.fields[i]),
                    FieldText(b.fields[i]));
            }
        }
        if (a.data_block.empty() != b.data_block.empty()) {
            add(Section::Record, "configuration record",
                a.data_block.empty() ? "not built" : "built",
                b.data_block.empty() ? "not built" : "built");
        }
    }
    if (f.Shows(Section::Tokens)) {
        // The set joins the token numbers of both sides, so each is visited once and in ascending
        // order, including tokens only one board has.
        std::set<uint64_t> numbers;
        for (const auto& [n, t] : a.tokens)
            numbers.insert(n);
        for (const auto& [n, t] : b.tokens)
            numbers.insert(n);
        for (uint64_t n : numbers) {
            auto ia = a.tokens.find(n), ib = b.tokens.find(n);
            add(Section::Tokens, fmt::format("token {}", n),
                ia == a.tokens.end() ? "-" : ia->second.value,
                ib == b.tokens.end() ? "-" : ib->second.value);
        }
    }
    if (f.Shows(Section::S3)) {
        const size_t n = std::max(a.s3_views.size(), b.s3_views.size());
        for (size_t i = 0; i < n; ++i) {
            const S3View* va = i < a.s3_views.size() ? &a.s3_views[i] : nullptr;
            const S3View* vb = i < b.s3_views.size() ? &b.s3_views[i] : nullptr;
            // i is below the larger of the two sizes, so at least one of the pointers is set. The
            // filter looks at a's entry where there is one and at b's otherwise.
            const S3View* either = va ? va : vb;
            if (either->key && !f.Matches(*either->key)) continue;
            add(Section::S3, fmt::format("s3 entry {}", i + 1), va ? S3Text(*va) : "-",
                vb ? S3Text(*vb) : "-");
        }
    }
    if (f.Shows(Section::Flash)) {
        const size_t n = std::max(a.flash.size(), b.flash.size());
        for (size_t i = 0; i < n; ++i) {
            add(Section::Flash, fmt::format("flash operation {}", i + 1),
                i < a.flash.size() ? FlashText(a.flash[i]) : "-",
                i < b.flash.size() ? FlashText(b.flash[i]) : "-");
        }
    }
    if (f.Shows(Section::Registers)) {
        // Joins the two register lists by key. A new map entry starts with both pointers null, so
        // a side that never wrote the register stays null and is shown as "-". The pointers lead
        // into the analyses, which outlive the map.
        std::map<RegisterKey, std::pair<const RegisterValue*, const RegisterValue*>> keys;
        for (const RegisterValue& r : a.registers)
            keys[r.key].first = &r;
        for (const RegisterValue& r : b.registers)
            keys[r.key].second = &r;
        for (const auto& [key, pair] : keys) {
            if (!f.Matches(key)) continue;
            std::vector<std::string> contexts;
            // The writers of both sides are put together, so under a task filter a register is
            // kept if the task wrote it on either board, including one that only one of them
            // wrote.
            for (const RegisterValue* r : {pair.first, pair.second}) {
                if (r != nullptr)
                    contexts.insert(contexts.end(), r->contexts.begin(), r->contexts.end());
            }
            if (!f.MatchesContexts(contexts)) continue;
            add(Section::Registers,
                fmt::format("register {} {}", key.SpaceText(), key.AddressText()),
                pair.first ? key.ValueText(pair.first->value) : "-",
                pair.second ? key.ValueText(pair.second->value) : "-", RegisterName(key));
        }
    }
    if (f.Shows(Section::Stray)) {
        // Only the totals are compared, without the task or address filter: two runs with the same
        // number of strays at different addresses show no difference. The broken rules below are
        // treated the same way.
        add(Section::Stray, "stray accesses", std::to_string(a.strays.size()),
            std::to_string(b.strays.size()));
    }
    if (f.Shows(Section::Violations)) {
        add(Section::Violations, "hardware rules broken", std::to_string(a.violation_count),
            std::to_string(b.violation_count));
    }
    if (f.Shows(Section::MmioBase)) {
        const size_t n = std::max(a.mmio_base.size(), b.mmio_base.size());
        // Past the end of the shorter list the answer is "-", so a block that only one board
        // reports still shows up.
        auto text = [](const std::vector<MmioBaseAnswer>& v, size_t i) {
            return i < v.size() ? fmt::format("{} {}", Hex(v[i].status), Hex(v[i].base))
                                : std::string("-");
        };
        for (size_t i = 0; i < n; ++i) {
            add(Section::MmioBase, fmt::format("GetMmioBase block {}", i), text(a.mmio_base, i),
                text(b.mmio_base, i));
        }
    }
    return out;
}

// The heading is printed even when nothing differs, so equal boots give that one line.
std::string DiffReport(const Analysis& a, const Analysis& b, const Filter& f) {
    std::string out = fmt::format("kivsim: \"{}\" against \"{}\"\n", a.board, b.board);
    for (const Difference& d : Compare(a, b, f)) {
        // The codes are one long string for each side, so they go on two lines below each other,
        // where the point at which they part is easier to see.
        if (d.section == Section::PostCodes) {
            out += "post codes:\n  - " + d.a + "\n  + " + d.b + "\n";
            continue;
        }
        out += fmt::format("{}: {} | {}", d.what, d.a, d.b);
        if (!d.name.empty()) out += "  " + d.name;
        out += "\n";
    }
    return out;
}

ordered_json DiffJson(const Analysis& a, const Analysis& b, const Filter& f) {
    const std::vector<Difference> diffs = Compare(a, b, f);
    // differs lets a script test the result without looking at the list, which is empty exactly
    // when it is false.
    ordered_json j{{"a", a.board}, {"b", b.board}, {"differs", !diffs.empty()}};
    ordered_json list = ordered_json::array();
    for (const Difference& d : diffs) {
        std::string section;
        // Looks up the name in the same table ParseSection reads, so the section given here can be
        // used as a filter's section name.
        for (const SectionRow& row : kSections) {
            if (row.section == d.section) section = row.name;
        }
        ordered_json item{{"section", section}, {"what", d.what}, {"a", d.a}, {"b", d.b}};
        if (!d.name.empty()) item["register"] = d.name;
        list.push_back(item);
    }
    j["differences"] = list;
    return j;
}

}  // namespace kivsim
