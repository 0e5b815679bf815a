// Every token the driver read or wrote, with its final value and whether the
// board set it or the driver wrote it.
#include <fmt/format.h>

#include <set>

#include "json_schema.h"
#include "section.h"

namespace kivsim {
namespace {
namespace tokens_section {

using nlohmann::ordered_json;

void Text(const ReportInput& in, std::string& out) {
    Line(out, fmt::format("tokens read or written ({}; B: set by the board, W: written by the "
                          "driver)",
                          in.a.tokens.size()));
    for (const auto& [number, t] : in.a.tokens) {
        Line(out, fmt::format("  {:>6}  {:<7} {}{}  {}", number, t.type, t.from_board ? 'B' : ' ',
                              t.written ? 'W' : ' ', t.value));
    }
}

void Json(const ReportInput& in, ordered_json& j) {
    ordered_json tokens = ordered_json::object();
    for (const auto& [number, t] : in.a.tokens)
        tokens[std::to_string(number)] = t.value;
    j["tokens"] = tokens;
}

void Diff(const Analysis& a, const Analysis& b, const Filter&, Differences& out) {
    std::set<uint64_t> numbers;
    for (const auto& [n, t] : a.tokens)
        numbers.insert(n);
    for (const auto& [n, t] : b.tokens)
        numbers.insert(n);
    for (uint64_t n : numbers) {
        auto ia = a.tokens.find(n), ib = b.tokens.find(n);
        out.Add("tokens", fmt::format("token {}", n), ia == a.tokens.end() ? "-" : ia->second.value,
                ib == b.tokens.end() ? "-" : ib->second.value);
    }
}

// Only the tokens the driver wrote: what it read is the board's.
void Facts(const Analysis& a, FactSection& s) {
    s.keyed = true;
    for (const auto& [number, t] : a.tokens) {
        if (t.written) s.map.push_back({std::to_string(number), t.value});
    }
}

// The schema of each key Json writes.
ordered_json Schema() {
    using namespace schema;
    return {{"tokens", MapOf(String())}};
}

}  // namespace tokens_section
}  // namespace

extern const SectionRow kTokensSection;
const SectionRow kTokensSection{
    .name = "tokens",
    .title = "every token read or written, with its final value",
    .by_default = true,
    .text = tokens_section::Text,
    .json = tokens_section::Json,
    .schema = tokens_section::Schema,
    .diff = tokens_section::Diff,
    .facts_name = "tokens_written",
    .facts = tokens_section::Facts,
};

}  // namespace kivsim
