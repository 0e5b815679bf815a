// The values --peek read after the run, with the fields of a register.
#include <fmt/format.h>

#include "json_schema.h"
#include "section.h"

namespace kivsim {
namespace {
namespace peek_section {

using nlohmann::ordered_json;

void Text(const ReportInput& in, std::string& out) {
    for (const PeekValue& p : in.peeks) {
        Line(out, fmt::format("{} = {}", p.request, p.text));
        if (!p.name.empty()) Line(out, fmt::format("    {}", p.name));
        if (p.key) FieldLines(*p.key, p.value, out);
    }
}

void Json(const ReportInput& in, ordered_json& j) {
    ordered_json peek = ordered_json::object();
    for (const PeekValue& p : in.peeks)
        peek[p.request] = p.key ? Hex(p.value) : p.text;
    j["peek"] = peek;
}

// The schema of each key Json writes.
ordered_json Schema() {
    using namespace schema;
    return {{"peek", MapOf(String())}};
}

}  // namespace peek_section
}  // namespace

extern const SectionRow kPeekSection;
const SectionRow kPeekSection{
    .name = "peek",
    .title = "the --peek values",
    .by_default = true,
    .text = peek_section::Text,
    .json = peek_section::Json,
    .schema = peek_section::Schema,
};

}  // namespace kivsim
