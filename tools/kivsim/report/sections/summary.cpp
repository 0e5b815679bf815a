// The outcome of the boot: how it ended, the entry point's status, where the
// run ended, the simulated time and the counts of the sections below.
#include <fmt/format.h>

#include "json_schema.h"
#include "section.h"

namespace kivsim {
namespace {
namespace summary_section {

using nlohmann::ordered_json;

// The status is optional, and an empty one means that the entry point never came back. Text, Diff
// and Facts all take their wording from here, so they agree; Json writes null for the same case.
std::string EntryStatus(const Analysis& a) {
    return a.status ? StatusText(*a.status) : "did not return";
}

void Text(const ReportInput& in, std::string& out) {
    const Analysis& a = in.a;
    // Works on a copy, since the analysis is const and the suffixes below belong to the printed
    // line only. Json, Diff and Facts use the bare outcome.
    std::string outcome = a.outcome;
    // The width of 10 includes the 0x prefix, which leaves eight digits: 0x1F prints as
    // 0x0000001f.
    if (a.halt) outcome += fmt::format(" (fatal stop {:#010x})", *a.halt);
    if (a.reset) outcome += fmt::format(" (port {:#x} <- {:#x})", a.reset->first, a.reset->second);
    Line(out, fmt::format("outcome        {}", outcome));
    if (!a.reason.empty()) Line(out, fmt::format("               {}", a.reason));
    Line(out, fmt::format("entry status   {}", EntryStatus(a)));
    Line(out, fmt::format("ended in       {}", a.stage));
    // Times are held in microseconds as floating-point values, so the division keeps the fraction:
    // 2500 prints as 2.500 ms.
    Line(out, fmt::format("simulated time {:.3f} ms, of which {:.3f} ms in timer stalls",
                          a.sim_time_us / 1000, a.stall_us / 1000));
    Line(out,
         fmt::format("accesses       {} hardware accesses, {} stray", a.accesses, a.strays.size()));
    // Uses the counter and not the size of the list of violations, which can hold fewer than were
    // counted.
    Line(out, fmt::format("hardware rules {} broken", a.violation_count));
    Line(out, fmt::format("notes          {}", a.notes.size()));
}

void Json(const ReportInput& in, ordered_json& j) {
    const Analysis& a = in.a;
    j["outcome"] = a.outcome;
    // Null keeps an entry point that did not return apart from one that returned a status of zero.
    j["status"] = a.status ? ordered_json(Hex(*a.status)) : ordered_json(nullptr);
    j["stall_us"] = a.stall_us;
    j["sim_time_us"] = a.sim_time_us;
    j["accesses"] = a.accesses;
    // Both branches must be of the JSON type for the conditional to compile. The pair holds the
    // port first and the value written second.
    j["reset"] = a.reset
                     ? ordered_json{{"port", Hex(a.reset->first)}, {"value", Hex(a.reset->second)}}
                     : ordered_json(nullptr);
    j["halt"] = a.halt ? ordered_json(Hex(*a.halt)) : ordered_json(nullptr);
    // The S3 resume's key stands in every report: null unless the resume
    // section (report --resume) fills it.
    j["resume"] = nullptr;
}

// Compares how the run ended and nothing more: times, access counts and the reason are left out,
// so a change in those alone adds no row here.
void Diff(const Analysis& a, const Analysis& b, const Filter&, Differences& out) {
    out.Add("summary", "outcome", a.outcome, b.outcome);
    out.Add("summary", "entry status", EntryStatus(a), EntryStatus(b));
    out.Add("summary", "ended in", a.stage, b.stage);
}

void Facts(const Analysis& a, FactSection& s) {
    s.keyed = true;
    s.map.push_back({"outcome", a.outcome});
    s.map.push_back({"entry_status", EntryStatus(a)});
    s.map.push_back({"ended_in", a.stage});
    // The test is on the exact word that Schema lists for a normal end, so renaming that outcome
    // means changing it here too. Text instead prints the reason whenever there is one.
    if (a.outcome != "returned") s.map.push_back({"reason", a.reason});
    // Here the prefix is literal text, so the width of 8 counts digits alone, and the digits are
    // upper case: 0x1F becomes 0x0000001F, where Text has a lower-case f.
    if (a.halt) s.map.push_back({"halt_code", fmt::format("0x{:08X}", *a.halt)});
    if (a.reset) {
        s.map.push_back(
            {"reset", fmt::format("port 0x{:X} <- 0x{:X}", a.reset->first, a.reset->second)});
    }
}

// The schema of each key Json writes.
ordered_json Schema() {
    using namespace schema;
    // The outcome is limited to the three words listed, so a new one has to be added here. The
    // "resume" entry covers only the null this section writes; the resume section describes the
    // same key in its filled form.
    return {
        {"outcome", Described("how the boot ended", {{"enum", {"returned", "reset", "halted"}}})},
        {"status",
         Described("the entry point's status; null when it did not return", OrNull(HexText()))},
        {"stall_us", Described("the time the driver stalled, in microseconds", Number())},
        {"sim_time_us", Described("the simulated time of the boot, in microseconds", Number())},
        {"accesses", Described("the accesses the driver made", Integer())},
        {"reset", Described("the reset request: the port written and its value",
                            OrNull(Object({{"port", HexText()}, {"value", HexText()}})))},
        {"halt", Described("the post code the boot halted at", OrNull(HexText()))},
        {"resume", Described("null: the S3 resume was not replayed", {{"type", "null"}})}};
}

}  // namespace summary_section
}  // namespace

// Declared extern so that the const row can be linked to from other source files.
extern const SectionRow kSummarySection;
// The facts are filed under "outcome", not under the section's own name.
const SectionRow kSummarySection{
    .name = "summary",
    .title = "outcome, entry status, where the run ended, time, accesses",
    .by_default = true,
    .text = summary_section::Text,
    .json = summary_section::Json,
    .schema = summary_section::Schema,
    .diff = summary_section::Diff,
    .facts_name = "outcome",
    .facts = summary_section::Facts,
};

}  // namespace kivsim
