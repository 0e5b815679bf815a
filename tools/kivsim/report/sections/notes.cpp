// Why something did not happen, in plain words: the notes of the board, the
// run and the device models.
#include <fmt/format.h>

#include <algorithm>

#include "json_schema.h"
#include "section.h"

namespace kivsim {
namespace {
namespace notes_section {

using nlohmann::ordered_json;

void Text(const ReportInput& in, std::string& out) {
    Line(out, fmt::format("notes ({})", in.a.notes.size()));
    for (const Note& n : in.a.notes)
        Line(out, fmt::format("  {:<7} {}", "[" + n.source + "]", n.text));
}

void Json(const ReportInput& in, ordered_json& j) {
    j["notes"] = ordered_json::array();
    for (const Note& n : in.a.notes)
        j["notes"].push_back(ordered_json{{"source", n.source}, {"text", n.text}});
}

std::vector<std::string> Texts(const Analysis& x) {
    std::vector<std::string> v;
    for (const Note& n : x.notes)
        v.push_back(n.text);
    return v;
}

// A note of one boot the other does not have.
void Diff(const Analysis& a, const Analysis& b, const Filter&, Differences& out) {
    const std::vector<std::string> na = Texts(a), nb = Texts(b);
    for (const std::string& n : na) {
        if (std::find(nb.begin(), nb.end(), n) == nb.end())
            out.list.push_back({"notes", "note", n, "-", ""});
    }
    for (const std::string& n : nb) {
        if (std::find(na.begin(), na.end(), n) == na.end())
            out.list.push_back({"notes", "note", "-", n, ""});
    }
}

// The schema of each key Json writes.
ordered_json Schema() {
    using namespace schema;
    return {{"notes", ArrayOf(Object({{"source", String()}, {"text", String()}}))}};
}

}  // namespace notes_section
}  // namespace

extern const SectionRow kNotesSection;
const SectionRow kNotesSection{
    .name = "notes",
    .title = "why something did not happen, in plain words",
    .by_default = true,
    .text = notes_section::Text,
    .json = notes_section::Json,
    .schema = notes_section::Schema,
    .diff = notes_section::Diff,
};

}  // namespace kivsim
