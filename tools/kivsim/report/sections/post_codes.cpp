// The post codes the driver wrote to port 0x80, with the phase or task that
// wrote each.
#include <fmt/format.h>

#include "json_schema.h"
#include "kiv/post_code.h"
#include "section.h"

namespace kivsim {
namespace {
namespace post_codes_section {

using nlohmann::ordered_json;

std::string Meaning(uint32_t value) {
    // A value the table does not list gives an empty string, so its line simply ends after the
    // context.
    const kiv::PostCodeRow* row = kiv::PostCodeFind(value);
    return row != nullptr ? row->meaning : "";
}

void Text(const ReportInput& in, std::string& out) {
    Line(out, "post codes (port 0x80)");
    for (const auto& pc : in.a.post_codes) {
        // The heading is already out by now, so it stands alone when the filter takes no code.
        if (!in.filter.MatchesContext(pc.context)) continue;
        // Nanoseconds become microseconds with three decimals: 1234567 prints as 1234.567. The
        // code's width of ten counts the "0x", so 0x1F prints as 0x0000001f.
        Line(out, fmt::format("  {:>12.3f} us  {:#010x}  {:<18} {}", pc.time_ns / 1e3, pc.value,
                              pc.context, Meaning(pc.value)));
    }
}

void Json(const ReportInput& in, ordered_json& j) {
    j["post_codes"] = ordered_json::array();
    for (const auto& pc : in.a.post_codes) {
        // Only the value is written; the time and context are left to the text report.
        if (in.filter.MatchesContext(pc.context)) j["post_codes"].push_back(Hex(pc.value));
    }
}

std::string Codes(const Analysis& x, const Filter& f) {
    std::string s;
    for (const auto& p : x.post_codes) {
        // The separator goes before each code but the first, so the series has no stray space at
        // either end.
        if (f.MatchesContext(p.context)) s += (s.empty() ? "" : " ") + Hex(p.value);
    }
    return s;
}

// The two series, each on a line of its own.
void Diff(const Analysis& a, const Analysis& b, const Filter& f, Differences& out) {
    // The whole series is one difference, so an inserted code does not show as a change of each
    // code after it. Both sides pass through the same filter, and a side with no codes is an empty
    // string, not "-".
    const std::string x = Codes(a, f), y = Codes(b, f);
    if (x != y) out.list.push_back({"post-codes", "post codes", x, y, "", true});
}

void Facts(const Analysis& a, FactSection& s) {
    // No filter applies to the facts, and the digits are upper case, unlike those of Text:
    // 0x0000001F.
    for (const PostCodeEntry& p : a.post_codes)
        s.items.push_back(fmt::format("0x{:08X} {}", p.value, p.context));
}

// The schema of each key Json writes.
ordered_json Schema() {
    using namespace schema;
    return {{"post_codes", ArrayOf(HexText())}};
}

}  // namespace post_codes_section
}  // namespace

extern const SectionRow kPostCodesSection;
const SectionRow kPostCodesSection{
    .name = "post-codes",
    .title = "post codes on port 0x80, with their phase or task",
    .by_default = true,
    .text = post_codes_section::Text,
    .json = post_codes_section::Json,
    .schema = post_codes_section::Schema,
    .diff = post_codes_section::Diff,
    .facts_name = "post_codes",
    .facts = post_codes_section::Facts,
};

}  // namespace kivsim
