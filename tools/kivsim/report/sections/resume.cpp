// The S3 resume after the boot (report --resume, and every check): the
// platform back at power-on with its RAM, the recorded script replayed.
#include <fmt/format.h>

#include "json_schema.h"
#include "section.h"

namespace kivsim {
namespace {
namespace resume_section {

using nlohmann::ordered_json;

// An access must match both by register and by address range. The width is held in bits and the
// address test takes bytes, so a 32-bit access is tested as 4 bytes. Text and ResumeJson use this;
// Facts takes each access.
bool Shown(const Filter& f, const ResumeAccessView& x) {
    return f.Matches(x.key) && f.MatchesAddress(x.address, x.bits / 8);
}

void Text(const ReportInput& in, std::string& out) {
    // With no resume in the analysis Text prints nothing, not even a heading, whereas Json still
    // writes null.
    if (!in.a.resume) return;
    const ResumeView& r = *in.a.resume;
    // A resume can be present but not made. Then only the reason is printed, since there is no
    // replay to count.
    if (!r.made) {
        Line(out, "S3 resume: not made: " + r.why);
        return;
    }
    // The totals are those of the whole replay. The filter thins out only the access lines below,
    // so fewer lines than the stated number of accesses is normal.
    Line(out, fmt::format("S3 resume: the platform at power-on, RAM kept; {} of {} entries "
                          "replayed, {} accesses, {} stray, {} hardware rules broken",
                          r.entries, in.a.s3.size(), r.accesses.size(), r.strays.size(),
                          r.violation_count));
    // A resume that was made can carry a reason as well, so this is tested apart from the case
    // above.
    if (!r.why.empty()) Line(out, "  " + r.why);
    // Remembers the entry of the last line printed, so that an entry's number stands only on its
    // first line: accesses of entries 1, 1 and 2 are marked 1, blank and 2. Starting from 0 needs
    // entry numbers that begin above 0.
    size_t entry = 0;
    for (const ResumeAccessView& x : r.accesses) {
        // Skipping comes before the entry is remembered. If the first access of an entry is
        // hidden, its number moves to the next one shown.
        if (!Shown(in.filter, x)) continue;
        const std::string number = x.entry != entry ? fmt::format("{:>3}", x.entry) : "   ";
        entry = x.entry;
        std::string text = fmt::format("  {}  {}", number, ResumeAccessText(x));
        const std::string name = RegisterName(x.key);
        if (!name.empty()) text += "  " + name;
        Line(out, text);
    }
    for (const RuleBreak& v : r.violations)
        Line(out,
             fmt::format("  rule broken: {} at {} value {}", v.rule, Hex(v.address), Hex(v.value)));
}

ordered_json ResumeJson(const ResumeView& r, const Filter& f) {
    ordered_json accesses = ordered_json::array();
    for (const ResumeAccessView& x : r.accesses) {
        if (!Shown(f, x)) continue;
        ordered_json j{{"entry", x.entry},
                       {"op", x.write ? "write" : "read"},
                       {"space", x.io ? "io" : "mem"},
                       {"address", Hex(x.address)},
                       {"bits", x.bits},
                       {"value", x.key.ValueText(x.value)}};
        const std::string name = RegisterName(x.key);
        // A register without a name gets null, so the key is always there. Both branches are
        // wrapped because the conditional needs one common type.
        j["name"] = name.empty() ? ordered_json(nullptr) : ordered_json(name);
        // The target and the stray mark are written only when they apply; Schema names these two
        // as keys that may be absent.
        if (!x.target.empty()) j["target"] = x.target;
        if (x.stray) j["stray"] = true;
        accesses.push_back(j);
    }
    // The stray and rule counts cover the whole replay, while the accesses array holds just those
    // the filter let through.
    ordered_json j{{"entries", r.entries},
                   {"accesses", accesses},
                   {"strays", r.strays.size()},
                   {"rule_violations", r.violation_count}};
    if (!r.why.empty()) j["why"] = r.why;
    return j;
}

void Json(const ReportInput& in, ordered_json& j) {
    // Replaces the null that the summary section writes under the same key, so this section must
    // run after the summary. A resume that was not made still gives an object here, with the
    // reason under "why" if there is one.
    j["resume"] = in.a.resume ? ResumeJson(*in.a.resume, in.filter) : ordered_json(nullptr);
}

// How many entries ran, each access (entry, read or write, space and width,
// address, value, and the PCI register it reaches), then the broken rules.
void Facts(const Analysis& a, FactSection& s) {
    // No resume leaves the section without facts, which differs from a resume that was tried and
    // not made: that one leaves its reason.
    if (!a.resume) return;
    const ResumeView& r = *a.resume;
    if (!r.made) {
        s.items.push_back("not made: " + r.why);
        return;
    }
    s.items.push_back(fmt::format("{} entries replayed", r.entries));
    if (!r.why.empty()) s.items.push_back(r.why);
    for (const ResumeAccessView& x : r.accesses) {
        // Space and width are run together, so a 32-bit memory write in entry 3 begins "3 write
        // mem32". The target and the stray mark follow only when present.
        std::string line =
            fmt::format("{} {} {}{} {} {}", x.entry, x.write ? "write" : "read",
                        x.io ? "io" : "mem", x.bits, Hex(x.address), x.key.ValueText(x.value));
        if (!x.target.empty()) line += " " + x.target;
        if (x.stray) line += " stray";
        s.items.push_back(line);
    }
    for (const RuleBreak& v : r.violations)
        s.items.push_back(fmt::format("{} at {} value {}", v.rule, Hex(v.address), Hex(v.value)));
    // The list may hold fewer rules than were counted: 12 counted and 10 kept gives "and 2 more".
    // The comparison also keeps the unsigned subtraction from wrapping round.
    if (r.violation_count > r.violations.size())
        s.items.push_back(fmt::format("and {} more", r.violation_count - r.violations.size()));
}

// The schema of each key Json writes.
ordered_json Schema() {
    using namespace schema;
    // The second argument lists the keys an access may lack. It has to agree with the conditional
    // writes in ResumeJson.
    const ordered_json access = Object({{"entry", Integer()},
                                        {"op", {{"enum", {"write", "read"}}}},
                                        {"space", {{"enum", {"io", "mem"}}}},
                                        {"address", HexText()},
                                        {"bits", Integer()},
                                        {"value", HexText()},
                                        {"name", OrNull(String())},
                                        {"target", String()},
                                        {"stray", {{"const", true}}}},
                                       {"target", "stray"});
    return {{"resume", OrNull(Object({{"entries", Integer()},
                                      {"accesses", ArrayOf(access)},
                                      {"strays", Integer()},
                                      {"rule_violations", Integer()},
                                      {"why", String()}},
                                     {"why"}))}};
}

}  // namespace resume_section
}  // namespace

extern const SectionRow kResumeSection;
// There is no diff entry, so that member keeps its default and this section supplies no comparison
// of two boots.
const SectionRow kResumeSection{
    .name = "resume",
    .title =
        "an S3 resume after the boot: the script replayed on the platform at power-on "
        "(--resume)",
    .by_default = false,
    .text = resume_section::Text,
    .json = resume_section::Json,
    .schema = resume_section::Schema,
    .facts_name = "resume",
    .facts = resume_section::Facts,
    .facts_always = true,
};

}  // namespace kivsim
