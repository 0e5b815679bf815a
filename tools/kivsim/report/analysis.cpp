/*
 * Turns a finished simulated boot into one `Analysis` of plain values and text. The shorter
 * `Analyze` overloads supply what the caller leaves out, first the replayed recorder and then the
 * driver's MMIO base answers, and end in the longest one, where `Collect` runs the collectors in a
 * fixed order over one shared `Analysis`. Two other paths work beside it: `ResumeOf` replays the
 * recorded S3 script on a resumed platform, and `Peek` answers a textual request for one value
 * after the run. Both paths and the collectors describe registers by `RegisterKey`, so an address
 * reads the same wherever it came from.
 */
#include "analysis.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>
#include <unordered_map>

#include "board/data_block_fields.h"
#include "board/s3_resume.h"
#include "kiv/data_block.h"
#include "kiv/guids.h"
#include "kiv/init_protocol.h"
#include "kiv/mmio_base.h"
#include "kiv/regs/pci_config.h"
#include "regmap/number.h"
#include "uefi/s3_save_state.h"

namespace kivsim {
namespace {

namespace efi = kiv::efi;

// A pointer token carries its content in `buffer`, so its bytes are shown; for the other types the
// number in `value` is the whole content.
std::string TokenText(const sim::Token& t) {
    if (t.type == sim::TokenType::Pointer) return HexBytes(t.buffer);
    return Hex(t.value);
}

// Width codes 0 to 3 mean 8, 16, 32 and 64 bits: code 2 gives 8 << 2 = 32. A larger code gives 0,
// which `S3ViewOf` takes as an unknown width.
unsigned WidthBits(uint64_t code) {
    return code <= 3 ? 8u << code : 0;
}

}  // namespace

// Splits the entry's raw data into items of its width, then words them by opcode. An entry of
// unknown width still gets its operation and target, but no items and no register key.
S3View S3ViewOf(const sim::S3Entry& e) {
    S3View v;
    v.bits = WidthBits(e.width);
    const unsigned bytes = v.bits / 8;
    std::vector<uint64_t> items;
    // The test for zero bytes comes first because a step of 0 would never end the loop. A tail
    // shorter than one item is dropped: 6 bytes at width 4 give one item, since 4 + 4 is past 6.
    for (size_t at = 0; bytes != 0 && at + bytes <= e.data.size(); at += bytes) {
        uint64_t item = 0;
        // Copying into a zeroed 64-bit item needs no alignment of the data and leaves the upper
        // bytes 0 for narrower widths; it relies on a little-endian host.
        std::memcpy(&item, &e.data[at], bytes);
        items.push_back(item);
    }
    // Two digits per byte, so 0x1F in a 16-bit entry prints as 0x001F. With an unknown width the
    // minimum of one byte keeps the field at two digits.
    auto value = [&](uint64_t x) { return fmt::format("0x{:0{}X}", x, std::max(bytes, 1u) * 2); };
    std::string data;
    for (uint64_t item : items)
        data += (data.empty() ? "" : ", ") + value(item);
    switch (e.opcode) {
        case efi::kBootScriptIoWrite:
            v.operation = "I/O write";
            v.target = fmt::format("port 0x{:X}", e.address);
            // Without a width there is no register to name, so the key stays as `S3View`
            // initialises it.
            if (v.bits != 0) v.key = RegisterKey{Space::Io, 0, e.address, v.bits};
            v.action = "<- " + data;
            break;
        case efi::kBootScriptMemReadWrite:
            v.operation = "memory read-modify-write";
            v.target = fmt::format("0x{:X}", e.address);
            if (v.bits != 0) v.key = RegisterKey{Space::Mem, 0, e.address, v.bits};
            // The mask is applied before the data is ORed in, so bits set in the mask are the ones
            // kept from the old value.
            v.action = fmt::format("(value & {}) | {}", value(e.mask), data);
            break;
        case efi::kBootScriptPciConfigWrite: {
            // The boot-script PCI address: register 7:0, function 15:8,
            // device 23:16, bus 31:24, extended register 63:32.
            v.operation = "PCI configuration write";
            const sim::BootScriptPciAddress at = sim::BootScriptPciAddress::Decode(e.address);
            v.target = fmt::format("{:02X}:{:02X}.{} register 0x{:X}", at.bus, at.device,
                                   at.function, at.reg);
            // The script's address layout is repacked into the key's own: bus from bit 24, device
            // from bit 19, function from bit 16, register below. Bus 0, device 0x14, function 3,
            // register 0x40 becomes 0xA30040. An address that fails `InWindowForm` keeps its
            // target text but gets no key.
            if (v.bits != 0 && at.InWindowForm()) {
                v.key = RegisterKey{Space::Pci, 0,
                                    uint64_t{at.bus} << 24 | uint64_t{at.device} << 19 |
                                        uint64_t{at.function} << 16 | at.reg,
                                    v.bits};
            }
            v.action = "<- " + data;
            break;
        }
        // Other opcodes are shown by number and address alone; their data is not worded, so
        // `action` stays unset here.
        default:
            v.operation = fmt::format("opcode {}", e.opcode);
            v.target = fmt::format("0x{:X}", e.address);
            break;
    }
    return v;
}

namespace {

std::string GuidName(const efi::Guid& g) {
    return sim::GuidName(g);
}

// Why things did not happen that the board looks as if it asks for.
void AddNote(Analysis& a, std::string source, std::string text) {
    a.notes.push_back(Note{std::move(source), std::move(text)});
}

// How a read of the `Setup` variable failed, when it did.
void SetupNotes(const sim::SimPlatform& s, Analysis& a) {
    // Each failed read adds its own note, so a driver that asks for `Setup` twice and fails twice
    // is reported twice.
    for (const sim::VariableRead& r : s.firmware.VariableReads()) {
        if (r.name != u"Setup" || !efi::GuidEqual(r.guid, efi::kSetupVariableGuid)) continue;
        if (r.status == efi::kBufferTooSmall) {
            AddNote(a, "run",
                    fmt::format("`Setup` is {} bytes; GetVariable returned EFI_BUFFER_TOO_SMALL "
                                "(the driver reads at most {}); no option applied",
                                r.size, r.offered));
        } else if (r.status == efi::kNotFound) {
            AddNote(a, "run",
                    "there is no `Setup` variable; GetVariable returned EFI_NOT_FOUND; no "
                    "option applied");
        } else if (r.status != efi::kSuccess) {
            AddNote(a, "run",
                    fmt::format("`Setup` could not be read: GetVariable returned {}; no "
                                "option applied",
                                StatusText(r.status)));
        }
    }
}

// The tokens the board sets that the driver never reads.
void TokenNotes(const sim::SimPlatform& s, const sim::Board& board, Analysis& a) {
    // Both sets serve the lookup by number below, where a token that was only written also counts
    // as used.
    const std::set<uint64_t> read(s.pcd.Reads().begin(), s.pcd.Reads().end());
    std::set<uint64_t> written;
    for (const auto& [token, value] : s.pcd.Writes())
        written.insert(token);
    for (const auto& [number, token] : board.tokens) {
        // The default board holds every token the driver's table names; a
        // token of that table that this configuration does not need is no
        // surprise. One the driver never reads at all is.
        if (read.count(number) != 0 || written.count(number) != 0) continue;
        if (sim::DriverTokenRead(number)) continue;
        AddNote(a, "board", fmt::format("token {} is set by the board and never read", number));
    }
}

// The board's faults and hook patch that never came into play.
void FaultNotes(sim::BoardPlatform& bp, Analysis& a) {
    const sim::SimPlatform& s = *bp.sim;
    const sim::Board& board = bp.board;
    // The fault came into play only if the firmware's list of refused installs holds this GUID; a
    // protocol that was never offered leaves no entry there.
    if (board.faults.fail_install) {
        const efi::Guid& g = *board.faults.fail_install;
        const auto& refused = s.firmware.RefusedInstalls();
        if (std::none_of(refused.begin(), refused.end(),
                         [&](const efi::Guid& r) { return efi::GuidEqual(r, g); })) {
            AddNote(a, "board",
                    fmt::format("fault fail_install named a protocol that was never "
                                "installed ({})",
                                GuidName(g)));
        }
    }
    // Allocations are counted from 1 here: with `fail_allocation` 5, four calls mean the fault
    // never came, while five calls mean it was reached and no note is due.
    if (board.faults.fail_allocation &&
        s.firmware.AllocationCalls() < *board.faults.fail_allocation) {
        AddNote(a, "board",
                fmt::format("fault fail_allocation {} never came: the driver made {} pool "
                            "allocation(s)",
                            *board.faults.fail_allocation, s.firmware.AllocationCalls()));
    }
    // The patch goes unused in two ways, with no hook present or with a hook nobody called. The
    // board's `platform_hook` flag picks which of the two the note tells.
    if (!board.protocols.platform_hook_patch.empty() &&
        (bp.hook == nullptr || bp.hook->Calls().empty())) {
        AddNote(a, "board",
                board.protocols.platform_hook
                    ? "protocols.platform_hook_patch is given, but the driver never called "
                      "the platform hook"
                    : "protocols.platform_hook_patch is given, but protocols.platform_hook "
                      "is false: there is no hook to apply it");
    }
}

// A host bridge the SATA tasks do not know, and the events a returned boot
// never saw.
void RunNotes(sim::SimPlatform& s, const sim::Board& board, const sim::BootResult& result,
              Analysis& a) {
    // The first four configuration bytes of 00:00.0 hold the vendor and device IDs, compared as
    // one 32-bit number. The read happens after `CollectMachine` has taken its counts, so it
    // cannot alter them in the report.
    const uint32_t identity = static_cast<uint32_t>(s.platform.pci.ConfigRead(0, 0, 0, 0, 4));
    if (identity != KIV_HOST_BRIDGE_IDENTITY) {
        AddNote(a, "run",
                fmt::format("host bridge 00:00.0 reads 0x{:08X}, which matches no known "
                            "identity (0x{:08X}): the SATA tasks stop early",
                            identity, KIV_HOST_BRIDGE_IDENTITY));
    }
    // A run that reset or halted may have ended before these events were due, so their absence
    // would explain nothing; the notes below are for a returned boot only.
    if (result.outcome.kind != sim::OutcomeKind::Returned) return;
    if (!board.events.install_pci_io) {
        AddNote(a, "board",
                "events.pci_io is false: no PCI I/O installation, so the middle phase "
                "never runs");
    }
    if (!board.events.ready_to_boot) {
        AddNote(a, "board",
                "events.ready_to_boot is false: ReadyToBoot is never signalled, so the "
                "late phase never runs");
    }
}

// Notes are appended in a fixed order: the board's own, then `Setup`, tokens, faults, the run, and
// last what the machine model noted. The helpers only append, so changing the calls changes the
// order in `a.notes`.
void Explain(sim::BoardPlatform& bp, const sim::BootResult& result, Analysis& a) {
    sim::SimPlatform& s = *bp.sim;
    for (const std::string& n : bp.board.notes)
        AddNote(a, "board", n);
    SetupNotes(s, a);
    TokenNotes(s, bp.board, a);
    FaultNotes(bp, a);
    RunNotes(s, bp.board, result, a);
    for (const std::string& n : s.machine.Notes())
        AddNote(a, "model", n);
}

// How the run ended.
void CollectOutcome(const sim::BoardPlatform& bp, const sim::BootResult& result, Analysis& a) {
    a.board = bp.board.name;
    a.description = bp.board.description;
    switch (result.outcome.kind) {
        case sim::OutcomeKind::Reset:
            a.outcome = "reset";
            break;
        // A hung run is also worded as "halted", but `CollectMachine` stores a halt code for
        // `Halted` alone. The outcome text therefore does not promise that `a.halt` is set.
        case sim::OutcomeKind::Halted:
        case sim::OutcomeKind::Hung:
            a.outcome = "halted";
            break;
        // Every kind not named above lands here, so a new `OutcomeKind` would be reported as
        // "returned" until it gets a case of its own.
        default:
            a.outcome = "returned";
            break;
    }
    a.reason = result.outcome.reason;
    // A run that ended inside the entry point has no status to show, so the field is written only
    // when the entry returned.
    if (result.entry_returned) a.status = result.entry_status;
    a.stage = result.stage;
}

// What the driver said and installed: post codes, messages, the protocols
// and the record they hand out.
void CollectProtocols(sim::SimPlatform& s, Analysis& a) {
    // Contexts are stored as indexes into this table; the report gets the names, so it can be read
    // without the machine.
    const auto& names = s.machine.ContextNames();
    for (const auto& pc : s.platform.diag.PostCodes())
        a.post_codes.push_back({pc.time_ns, pc.value, names[pc.context]});
    for (const auto& msg : s.debug_print.Messages())
        a.messages.push_back(msg.text);
    // Only protocols on the driver's own image handle are listed; what it installs on other
    // handles does not appear here.
    for (const auto& i : s.firmware.InstallationsOn(s.image_handle))
        a.protocols.push_back({sim::GuidText(i.protocol), sim::GuidName(i.protocol)});
    // With no record the block stays empty, which is how `CollectRecord` knows to skip the fields.
    // The bytes are copied, while the address keeps where the driver had them.
    if (const uint8_t* bytes = RecordBytes(s)) {
        a.data_block_address = reinterpret_cast<uintptr_t>(bytes);
        a.data_block.assign(bytes, bytes + kiv::kKivDataBlockSize);
    }
}

// The record's fields, and the tokens read or written.
void CollectRecord(const sim::BoardPlatform& bp, Analysis& a) {
    sim::SimPlatform& s = *bp.sim;
    // The fields are read from the copy that `CollectProtocols` made, so that call has to come
    // first.
    if (!a.data_block.empty()) {
        for (const sim::DataBlockField& f : sim::DataBlockFields())
            a.fields.push_back(FieldOf(f, a.data_block.data()));
    }
    // Indexing creates the entry on first use, so a token that is read repeatedly, or both read
    // and written, still has one entry, with each flag that applies.
    for (uint64_t t : s.pcd.Reads())
        a.tokens[t].read = true;
    for (const auto& [token, value] : s.pcd.Writes())
        a.tokens[token].written = true;
    // Runs after both loops above, when the set of touched tokens is complete. A token absent from
    // the platform's database has no type of its own, so the driver's table supplies one and the
    // value shows as 0x0.
    for (auto& [number, view] : a.tokens) {
        const sim::Token* token = s.pcd.Find(number);
        view.value = TokenValueText(token);
        view.type =
            std::string(sim::TokenTypeName(token ? token->type : sim::DriverTokenType(number)));
        view.from_board = bp.board.tokens.count(number) != 0;
    }
}

// The S3 boot script and the flash operations.
void CollectScriptAndFlash(sim::SimPlatform& s, Analysis& a) {
    // `s3` and `s3_views` run in parallel: the view at an index describes the raw entry at the
    // same index.
    a.s3 = s.s3.Entries();
    for (const sim::S3Entry& e : a.s3)
        a.s3_views.push_back(S3ViewOf(e));
    for (const auto& op : s.platform.flash.Operations())
        a.flash.push_back(FlashOpOf(op));
}

// The registers written, their sequence, and the calls of other drivers
// with the writes each made.
void CollectRegisters(const sim::BoardPlatform& bp, const Recorder& recorder, Analysis& a) {
    const auto& names = bp.sim->machine.ContextNames();
    const WriteDecoder& writes = recorder.Writes();
    // One entry per written register, holding its value as of the last write the decoder saw and
    // the contexts that wrote it.
    for (const RegisterKey& key : writes.Written()) {
        RegisterValue r{key, writes.Current(key), {}, {}};
        for (uint32_t c : writes.Contexts(key)) {
            r.contexts.push_back(names[c]);
            const std::string task = WritingTask(key, names[c]);
            // Different contexts can belong to the same task, so a task is added only once, in the
            // order first met. The linear search is enough for the short list of one register.
            if (std::find(r.tasks.begin(), r.tasks.end(), task) == r.tasks.end())
                r.tasks.push_back(task);
        }
        a.registers.push_back(std::move(r));
    }
    // Lets a reader of the analysis tell a sequence that was not kept from one with no writes in
    // it.
    a.writes_kept = writes.KeepsSequence();
    for (const RegisterWrite& w : writes.Sequence()) {
        const std::string& context = names[w.context];
        // The old value is empty rather than 0 when the decoder did not know it, so an unknown
        // value is not mistaken for a register that held zero.
        a.writes.push_back(WriteEntry{
            w.time_ns, context, WritingTask(w.key, context), w.key,
            w.has_old ? std::optional<uint64_t>(w.old_value) : std::nullopt, w.new_value});
    }
    // Each call's writes, found by its context in one pass over the
    // sequence: the time grows with the calls and the writes, not with
    // their product.
    std::unordered_map<std::string_view, std::vector<const WriteEntry*>> by_context;
    // The map points into `a.writes` and its keys view the context text, so `a.writes` must not
    // grow or move until the loop over the calls is done. Without calls the map is not needed and
    // stays empty.
    if (!bp.calls.empty()) {
        for (const WriteEntry& w : a.writes)
            by_context[w.context].push_back(&w);
    }
    for (const sim::CallResult& c : bp.calls) {
        CallView v{sim::CallText(c.call), c.context, c.made, c.why, c.status, c.base, {}};
        // Looking up with `find` avoids adding empty entries; a call that wrote nothing simply
        // keeps an empty list.
        if (const auto it = by_context.find(c.context); it != by_context.end()) {
            for (const WriteEntry* w : it->second)
                v.writes.push_back(*w);
        }
        a.calls.push_back(std::move(v));
    }
}

// The machine's own counts: time, accesses, strays, broken rules, and the
// reset or halt the run ended in.
void CollectMachine(sim::SimPlatform& s, const sim::BootResult& result, Analysis& a) {
    const auto& names = s.machine.ContextNames();
    // The simulator counts nanoseconds and the report shows microseconds, so 2500 ns becomes 2.5;
    // dividing as a double keeps the fraction.
    a.stall_us = static_cast<double>(s.platform.pm_timer.StallNs()) / 1000.0;
    a.sim_time_us = static_cast<double>(s.machine.NowNs()) / 1000.0;
    a.accesses = s.machine.AccessCount();
    a.strays = s.machine.Strays();
    // Runs parallel to `a.strays`: the name at an index is the context of the stray at that index.
    for (const sim::TraceEntry& e : a.strays)
        a.stray_contexts.push_back(names[e.context]);
    for (const sim::Violation& v : s.machine.Violations()) {
        a.violations.push_back({std::string(sim::RuleName(v.rule)),
                                std::string(sim::RuleText(v.rule)), names[v.context], v.time_ns,
                                v.address, v.value});
    }
    // Taken from the machine's own counter, not from the size of the list just built.
    a.violation_count = s.machine.ViolationCount();
    if (result.outcome.kind == sim::OutcomeKind::Reset) {
        a.reset = std::make_pair(result.outcome.port, result.outcome.value);
    }
    if (result.outcome.kind == sim::OutcomeKind::Halted) a.halt = result.outcome.code;
}

// The order matters: `CollectProtocols` fills the data block that `CollectRecord` decodes, and
// `Explain` comes last so that its own reads of the platform follow the collected counts.
void Collect(sim::BoardPlatform& bp, const sim::BootResult& result, const Recorder& recorder,
             std::vector<MmioBaseAnswer> mmio_base, Analysis& a) {
    sim::SimPlatform& s = *bp.sim;
    CollectOutcome(bp, result, a);
    CollectProtocols(s, a);
    a.mmio_base = std::move(mmio_base);
    CollectRecord(bp, a);
    CollectScriptAndFlash(s, a);
    CollectRegisters(bp, recorder, a);
    CollectMachine(s, result, a);
    Explain(bp, result, a);
}

// Describes one access of the replay, with `entry` telling which script entry made it. Accesses
// inside the PCI configuration window are renamed from memory to PCI, so they carry the same key
// as a configuration write in the script.
ResumeAccessView ResumeAccessOf(size_t entry, const sim::TraceEntry& e) {
    ResumeAccessView v;
    v.entry = entry;
    v.write = e.kind == sim::AccessKind::IoWrite || e.kind == sim::AccessKind::MemWrite;
    v.io = e.kind == sim::AccessKind::IoRead || e.kind == sim::AccessKind::IoWrite;
    v.address = e.address;
    v.bits = e.size * 8u;
    v.value = e.value;
    v.stray = e.stray;
    v.key = RegisterKey{v.io ? Space::Io : Space::Mem, 0, e.address, v.bits};
    const uint64_t window = sim::PciSpace::kWindowBase;
    // The subtraction is unsigned, so an address below the window wraps to a huge number and this
    // one comparison checks both ends.
    if (!v.io && e.address - window < sim::PciSpace::kWindowSize) {
        const uint64_t offset = e.address - window;
        // Undoes the window's layout: 1 MiB per bus, 32 KiB per device, 4 KiB per function. Offset
        // 0xA3040 gives bus 0, device 0x14, function 3 and, below, register 0x40. Shifts bind
        // tighter than the mask here.
        const uint64_t bus = offset >> 20, dev = offset >> 15 & 0x1F, fn = offset >> 12 & 7;
        const uint64_t reg = offset & 0xFFF;
        v.key = RegisterKey{Space::Pci, 0, bus << 24 | dev << 19 | fn << 16 | reg, v.bits};
        v.target = fmt::format("{:02X}:{:02X}.{} register 0x{:X}", bus, dev, fn, reg);
    }
    return v;
}

// Numbers in requests: the one grammar of every input.
std::optional<uint64_t> Number(const std::string& text) {
    return kiv::ParseNumber(text);
}

}  // namespace

// Builds a second platform from the state the boot left and replays the boot's script there. The
// accesses, strays and violations in the view come from that resumed machine, not from the one
// that booted.
ResumeView ResumeOf(const sim::BoardPlatform& bp, const sim::BootResult& result) {
    ResumeView v;
    // When no resume is possible the result is null, `why` carries the reason and `made` stays
    // false, which separates "not resumed" from a resume without accesses.
    const std::unique_ptr<sim::ResumedPlatform> resumed = sim::Resume(bp, result, &v.why);
    if (resumed == nullptr) return v;
    v.made = true;
    const sim::ResumeResult r = resumed->Replay(bp.sim->s3.Entries());
    v.entries = r.entries;
    for (const sim::ResumeAccess& a : r.accesses)
        v.accesses.push_back(ResumeAccessOf(a.entry, a.access));
    std::vector<std::string> why = r.skipped;
    // A replay that runs through leaves the machine running; any other outcome means an entry
    // stopped it, which is told after the skipped entries.
    if (r.outcome.kind != sim::OutcomeKind::Running) {
        why.push_back("the replay ended the run: " + r.outcome.reason);
    }
    // Reasons are joined with "; " after whatever `why` already holds.
    for (const std::string& w : why)
        v.why += (v.why.empty() ? "" : "; ") + w;
    const sim::Machine& m = resumed->machine;
    v.strays = m.Strays();
    for (const sim::Violation& x : m.Violations()) {
        v.violations.push_back({std::string(sim::RuleName(x.rule)),
                                std::string(sim::RuleText(x.rule)), m.ContextNames()[x.context],
                                x.time_ns, x.address, x.value});
    }
    v.violation_count = m.ViolationCount();
    return v;
}

// The fixed widths line up successive accesses in columns; a longer field is not cut but pushes
// the rest of its line to the right. The target and the stray mark appear only where they apply.
std::string ResumeAccessText(const ResumeAccessView& a) {
    std::string text = fmt::format("{:<5}  {:<7} {:<12} {}", a.write ? "write" : "read",
                                   fmt::format("{}{}", a.io ? "io" : "mem", a.bits), Hex(a.address),
                                   a.key.ValueText(a.value));
    if (!a.target.empty()) text += "  " + a.target;
    if (a.stray) text += "  (stray)";
    return text;
}

// Hex digits by hand: explain formats every register and field of every
// boot, and a general formatter per byte costs more than the boot.
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Writes the digits backwards from the end of the buffer, then the prefix. The 18 characters are
// exactly "0x" and the 16 digits of a full 64-bit value. Testing after the first digit makes 0
// come out as "0x0"; 0x1F stores F, then 1, then the prefix.
std::string Hex(uint64_t value) {
    char text[18];
    char* end = text + sizeof text;
    char* p = end;
    do {
        *--p = kHexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    *--p = 'x';
    *--p = '0';
    return std::string(p, end);
}

// Bytes appear in memory order, two digits each and with no separator: 0x0A, 0xF0 gives "0AF0".
// The string is sized in advance, so both digits are placed by index; an empty vector gives an
// empty string.
std::string HexBytes(const std::vector<uint8_t>& bytes) {
    std::string out(bytes.size() * 2, '0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        out[2 * i] = kHexDigits[bytes[i] >> 4];
        out[2 * i + 1] = kHexDigits[bytes[i] & 0xF];
    }
    return out;
}

// A known status shows its name with the number in parentheses, and one outside the table shows
// the number alone.
std::string StatusText(uint64_t status) {
    struct Name {
        uint64_t status;
        const char* name;
    };
    static const Name kNames[] = {
        {efi::kSuccess, "EFI_SUCCESS"},
        {efi::kLoadError, "EFI_LOAD_ERROR"},
        {efi::kInvalidParameter, "EFI_INVALID_PARAMETER"},
        {efi::kUnsupported, "EFI_UNSUPPORTED"},
        {efi::kBadBufferSize, "EFI_BAD_BUFFER_SIZE"},
        {efi::kBufferTooSmall, "EFI_BUFFER_TOO_SMALL"},
        {efi::kNotReady, "EFI_NOT_READY"},
        {efi::kDeviceError, "EFI_DEVICE_ERROR"},
        {efi::kWriteProtected, "EFI_WRITE_PROTECTED"},
        {efi::kOutOfResources, "EFI_OUT_OF_RESOURCES"},
        {efi::kNotFound, "EFI_NOT_FOUND"},
        {efi::kAccessDenied, "EFI_ACCESS_DENIED"},
        {efi::kTimeout, "EFI_TIMEOUT"},
        {efi::kAlreadyStarted, "EFI_ALREADY_STARTED"},
        {efi::kAborted, "EFI_ABORTED"},
    };
    for (const Name& n : kNames) {
        if (n.status == status) return fmt::format("{} ({})", n.name, Hex(status));
    }
    return Hex(status);
}

// For a caller without a recorder: replays the run into one that lives just for this call, since
// the analysis keeps values and not references to it.
Analysis Analyze(sim::BoardPlatform& bp, const sim::BootResult& result) {
    const std::unique_ptr<Recorder> recorder = Recorder::Replay(bp, true);
    return Analyze(bp, result, *recorder);
}

// Calls into the driver's protocol for the base answers before anything is collected; a caller
// that already holds them uses the overload below.
Analysis Analyze(sim::BoardPlatform& bp, const sim::BootResult& result, const Recorder& recorder) {
    return Analyze(bp, result, recorder, AskMmioBase(*bp.sim));
}

Analysis Analyze(sim::BoardPlatform& bp, const sim::BootResult& result, const Recorder& recorder,
                 std::vector<MmioBaseAnswer> mmio_base) {
    Analysis a;
    Collect(bp, result, recorder, std::move(mmio_base), a);
    return a;
}

// Calls the driver's own `getMmioBase` inside a simulator stage, as code of the driver must run
// there. Without that protocol on the image handle the list is empty.
std::vector<MmioBaseAnswer> AskMmioBase(sim::SimPlatform& s) {
    std::vector<MmioBaseAnswer> answers;
    for (const auto& i : s.firmware.InstallationsOn(s.image_handle)) {
        if (!efi::GuidEqual(i.protocol, efi::kKivMmioBaseProtocolGuid) || i.interface == nullptr) {
            continue;
        }
        auto* mmio = static_cast<kiv::KivMmioBaseProtocol*>(i.interface);
        // The stage needs a result to write to, but the boot's outcome must not be changed by this
        // readout, so a throwaway one takes it.
        sim::BootResult ignored;
        sim::RunStage(s, ignored, "readout", [&] {
            // The upper bound is included, so the index equal to `kMmioBlockCount` is asked as
            // well. The status is kept beside each base, because the 0 set here remains if the
            // call writes nothing.
            for (uint8_t block = 0; block <= kiv::kMmioBlockCount; ++block) {
                uint64_t base = 0;
                const uint64_t status = mmio->getMmioBase(mmio, block, &base);
                answers.push_back({block, status, base});
            }
        });
    }
    return answers;
}

// Returns a pointer into the driver's live record, not a copy, or null when there is no such
// protocol with an interface. With several installations the last one wins, as the loop does not
// stop at a match.
const uint8_t* RecordBytes(const sim::SimPlatform& s) {
    const uint8_t* bytes = nullptr;
    for (const auto& i : s.firmware.InstallationsOn(s.image_handle)) {
        if (efi::GuidEqual(i.protocol, efi::kKivInitProtocolGuid) && i.interface != nullptr) {
            const auto* init = static_cast<const kiv::KivInitProtocol*>(i.interface);
            bytes = reinterpret_cast<const uint8_t*>(init->dataBlock);
        }
    }
    return bytes;
}

// Copies one field and compares it with the same bytes of the default record. `record` must reach
// at least to the field's offset plus its width.
FieldValue FieldOf(const sim::DataBlockField& f, const uint8_t* record) {
    const auto* image = reinterpret_cast<const uint8_t*>(&kiv::kKivDataBlockDefault);
    std::vector<uint8_t> bytes(record + f.offset, record + f.offset + f.width);
    // Has to be worked out before the return, which moves `bytes` away.
    const bool differs = std::memcmp(bytes.data(), image + f.offset, f.width) != 0;
    return {f.name, f.offset, f.width, std::move(bytes), differs};
}

// `op.kind` indexes the table directly, so the names must stay in the order of the kinds and a new
// kind needs a name here.
FlashOp FlashOpOf(const sim::FlashOperation& op) {
    static const char* kNames[] = {"erase", "program", "status-write", "config-write"};
    return {kNames[op.kind], op.address, op.length, op.time_ns};
}

std::string TokenValueText(const sim::Token* token) {
    return token != nullptr ? TokenText(*token) : "0x0";
}

// The register spaces come from `SpaceNames`; the last two are the ones `Peek` handles itself, so
// a further special space has to be added in both places.
std::string PeekSpaces() {
    std::string spaces;
    for (const std::string& s : SpaceNames())
        spaces += s + " ";
    return spaces + "flash8 token";
}

// A token's value; an error message, or "".
std::string PeekToken(const sim::SimPlatform& s, const std::string& rest, PeekValue& out) {
    const std::optional<uint64_t> number = Number(rest);
    if (!number) return fmt::format("\"{}\" is not a token number", rest);
    const sim::Token* t = s.pcd.Find(*number);
    if (t == nullptr) {
        return fmt::format(
            "token {} is not in the platform's database (the driver "
            "would read it as 0)",
            *number);
    }
    // For a pointer token the text shows the buffer's bytes, while `value` still carries the
    // number field.
    out.value = t->value;
    out.text = TokenText(*t);
    out.name = fmt::format("token {}, {}", *number, sim::TokenTypeName(t->type));
    return "";
}

// A byte of the flash part; an error message, or "".
std::string PeekFlash(const sim::SimPlatform& s, const std::string& rest, PeekValue& out) {
    const std::optional<uint64_t> offset = Number(rest);
    if (!offset) return fmt::format("\"{}\" is not a flash offset", rest);
    // Checked on the full 64-bit offset before it is narrowed below; otherwise 0x100000000 would
    // turn into 0 and read the first byte.
    if (*offset >= s.platform.flash.Size()) {
        return fmt::format("flash offset {} lies past the end of the part ({:#x} bytes)",
                           Hex(*offset), s.platform.flash.Size());
    }
    out.value = s.platform.flash.ByteAt(static_cast<uint32_t>(*offset));
    out.text = fmt::format("0x{:02X}", out.value);
    out.name = "flash byte";
    return "";
}

// The last address of a space.
uint64_t SpaceLimit(Space space) {
    // The limits are inclusive, since the size of the full memory space would not fit in 64 bits.
    switch (space) {
        case Space::Mem:
            return ~uint64_t{0};
        case Space::Io:
            return 0xFFFF;
        case Space::Pm:
        case Space::Irq:
        case Space::SpiExt:
            return 0xFF;
        // The remaining spaces take 32-bit addresses, among them SMN and PCI, whose key holds the
        // bus in bits 31:24.
        default:
            return 0xFFFFFFFF;
    }
}

// The address of a register read: BUS:ADDRESS for SMN, ADDRESS for the
// rest; an error message, or "".
std::string ParsePeekAddress(const std::string& rest, RegisterKey& key) {
    std::string address_text = rest;
    if (key.space == Space::Smn) {
        // The space name is already cut off, so for "smn:0:0x1000" the rest is "0:0x1000" and this
        // colon splits bus from address. A missing colon and an unreadable bus give the same
        // message.
        const size_t second = rest.find(':');
        const std::optional<uint64_t> bus =
            second == std::string::npos ? std::nullopt : Number(rest.substr(0, second));
        if (!bus) return "expected smn:BUS:ADDRESS";
        // Each bus takes 1 MiB of the window, so its size shifted right by 20 is the number of
        // buses.
        if (*bus >= sim::PciSpace::kWindowSize >> 20)
            return fmt::format("bus {} lies beyond the PCI configuration window", *bus);
        key.bus = static_cast<uint32_t>(*bus);
        address_text = rest.substr(second + 1);
    }
    const std::optional<uint64_t> address = Number(address_text);
    if (!address) return fmt::format("\"{}\" is not an address", address_text);
    key.address = *address;
    return "";
}

// Whether a register read lies within its space; an error message, or "".
std::string CheckPeekAddress(const RegisterKey& key, const std::string& space) {
    // Expects a key with a width of at least 8 bits, as the arithmetic below subtracts 1 from the
    // byte count.
    const uint64_t bytes = key.bits / 8;
    const uint64_t limit = SpaceLimit(key.space);
    if (key.address > limit)
        return fmt::format("{} lies outside {} (0x0 to {})", Hex(key.address), space, Hex(limit));
    // Written as a subtraction because address plus size could wrap at the top of memory; the
    // check above keeps it from going negative. A 16-bit read of port 0xFFFF leaves 0 bytes after
    // it where 1 is needed and is refused, while 0xFFFE passes.
    if (limit - key.address < bytes - 1) {
        return fmt::format("a {}-bit read at {} runs past the end of {} ({})", key.bits,
                           Hex(key.address), space, Hex(limit));
    }
    if (key.space == Space::Pci) {
        // A register number has 12 bits but its slot below the function has 16, so these four bits
        // must be clear.
        if ((key.address & 0xF000) != 0)
            return "bits 15..12 are no part of bus << 24 | device << 19 | function << 16 | "
                   "register";
        if ((key.address >> 24) >= sim::PciSpace::kWindowSize >> 20)
            return fmt::format("bus {} lies beyond the PCI configuration window (64 buses)",
                               key.address >> 24);
        // The general limit cannot catch this, as the next function's addresses are valid too: 4
        // bytes at 0xFFE end at 0x1002, past the 0x1000 of one function.
        if ((key.address & 0xFFF) + bytes > 0x1000)
            return "runs past the function's 4096 bytes of configuration space";
    }
    if (key.space == Space::Smn && key.address % 4 != 0)
        return "SMN registers are 32 bits at addresses a multiple of 4";
    return "";
}

// A register's value after the run, named, or said to reach nothing.
void PeekRegister(sim::SimPlatform& s, const RegisterKey& key, PeekValue& out) {
    const WriteDecoder reader(s, false);
    out.key = key;
    out.value = reader.Current(key);
    out.text = key.ValueText(out.value);
    out.name = RegisterName(key);
    // An address nobody answers still yields a value, so the name is replaced to say that the ones
    // read are not a register's content.
    if (key.space == Space::Mem && s.machine.RegionName(key.address).empty())
        out.name = "open bus: no device or RAM answers, a read gives all ones";
    if (key.space == Space::Io && s.machine.PortName(static_cast<uint16_t>(key.address)).empty())
        out.name = "no device claims the port, a read gives all ones";
    // Both signs are required: a bus with no SMN registers and a value of all ones. Any other
    // value keeps the register's name.
    if (key.space == Space::Smn && s.platform.pci.SmnRegisters(key.bus).empty() &&
        out.value == 0xFFFFFFFF) {
        out.name = fmt::format("no host bridge on bus {}: no SMN answers", key.bus);
    }
}

// Answers a request of the form SPACE:ADDRESS. On failure it returns nothing and writes the reason
// to `*error`, which must not be null; on success `*error` is left as it was.
std::optional<PeekValue> Peek(sim::BoardPlatform& bp, const std::string& request,
                              std::string* error) {
    sim::SimPlatform& s = *bp.sim;
    // Reading a register after the run is no access of the driver's.
    const sim::Machine::Inspection reading(s.machine);
    auto fail = [&](std::string message) -> std::optional<PeekValue> {
        *error = std::move(message);
        return std::nullopt;
    };
    const size_t colon = request.find(':');
    if (colon == std::string::npos) return fail("expected SPACE:ADDRESS");
    const std::string space = request.substr(0, colon);
    const std::string rest = request.substr(colon + 1);
    PeekValue out;
    out.request = request;
    // These two are not register spaces and have no key, so they are settled before the name goes
    // to `ParseSpaceName`, which would not be the place to find them.
    if (space == "token" || space == "flash8") {
        std::string problem = space == "token" ? PeekToken(s, rest, out) : PeekFlash(s, rest, out);
        if (!problem.empty()) return fail(std::move(problem));
        return out;
    }
    const std::optional<kiv::regmap::Access> access = ParseSpaceName(space);
    if (!access) {
        return fail(fmt::format("unknown space \"{}\" (spaces: {})", space, PeekSpaces()));
    }
    // The space name fixes both space and width; bus and address are placeholders until
    // `ParsePeekAddress` fills them.
    RegisterKey key{access->space, 0, 0, access->bits};
    std::string problem = ParsePeekAddress(rest, key);
    // The range check runs only after a good parse, since otherwise it would judge the placeholder
    // address and could hide the real error.
    if (problem.empty()) problem = CheckPeekAddress(key, space);
    if (!problem.empty()) return fail(std::move(problem));
    PeekRegister(s, key, out);
    return out;
}

}  // namespace kivsim
