// The driver's debug messages, through DebugPrintProtocol.
#include <fmt/format.h>

#include <algorithm>

#include "json_schema.h"
#include "section.h"

namespace kivsim {
namespace {
namespace messages_section {

using nlohmann::ordered_json;

void Text(const ReportInput& in, std::string& out) {
    Line(out, "messages (DebugPrintProtocol)");
    for (const auto& m : in.a.messages)
        Line(out, fmt::format("  \"{}\"", Trim(m)));
}

void Json(const ReportInput& in, ordered_json& j) {
    // The messages go out as the Analysis holds them, with their line ends; only the text outputs
    // trim them.
    j["messages"] = in.a.messages;
}

void Diff(const Analysis& a, const Analysis& b, const Filter&, Differences& out) {
    const size_t n = std::max(a.messages.size(), b.messages.size());
    for (size_t i = 0; i < n; ++i) {
        // The quotes keep an empty message, shown as "", apart from a missing one, shown as a bare
        // "-". As both sides are trimmed first, messages that differ only in their line ends are
        // equal.
        out.Add("messages", fmt::format("message {}", i + 1),
                i < a.messages.size() ? "\"" + Trim(a.messages[i]) + "\"" : "-",
                i < b.messages.size() ? "\"" + Trim(b.messages[i]) + "\"" : "-");
    }
}

// A golden file holds a message without its line end or trailing spaces.
std::string Trimmed(std::string text) {
    // Strips more than Trim does: "Done \r\n" becomes "Done" here, where Trim would keep the space
    // after it.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

void Facts(const Analysis& a, FactSection& s) {
    // A message of nothing but line ends and spaces still adds an item, an empty one, so the items
    // match the messages one to one.
    for (const std::string& m : a.messages)
        s.items.push_back(Trimmed(m));
}

// The schema of each key Json writes.
ordered_json Schema() {
    using namespace schema;
    return {{"messages", ArrayOf(String())}};
}

}  // namespace messages_section
}  // namespace

// Without this declaration the const row would be local to its source and the table could not link
// to it.
extern const SectionRow kMessagesSection;
const SectionRow kMessagesSection{
    .name = "messages",
    .title = "the driver's debug messages",
    .by_default = true,
    .text = messages_section::Text,
    .json = messages_section::Json,
    .schema = messages_section::Schema,
    .diff = messages_section::Diff,
    .facts_name = "messages",
    .facts = messages_section::Facts,
};

}  // namespace kivsim
