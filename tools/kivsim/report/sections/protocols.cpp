// The protocols installed on the driver's image handle.
#include <fmt/format.h>

#include "json_schema.h"
#include "section.h"

namespace kivsim {
namespace {
namespace protocols_section {

using nlohmann::ordered_json;

// Lists each installed protocol with its name ahead of its GUID, the reverse of how the entries
// are held. The filter in the input is not consulted, so this list is the same under each filter,
// and the heading stands even when nothing was installed.
void Text(const ReportInput& in, std::string& out) {
    Line(out, "protocols on the image handle");
    for (const auto& [guid, name] : in.a.protocols)
        Line(out, fmt::format("  {:<22} {}", name, guid));
}

void Json(const ReportInput& in, ordered_json& j) {
    // Set before the loop so that a boot with no protocols still writes an empty array, which is
    // what Schema promises, and not a missing key.
    j["protocols"] = ordered_json::array();
    for (const auto& [guid, name] : in.a.protocols)
        j["protocols"].push_back(ordered_json{{"guid", guid}, {"name", name}});
}

// Flattens the names into one string for Diff. The GUIDs are dropped, so a protocol whose GUID
// alone changed gives the same text on both sides.
std::string Names(const Analysis& x) {
    std::vector<std::string> v;
    for (const auto& [guid, name] : x.protocols)
        v.push_back(name);
    return Joined(v);
}

void Diff(const Analysis& a, const Analysis& b, const Filter&, Differences& out) {
    out.Add("protocols", "protocols", Names(a), Names(b));
}

void Facts(const Analysis& a, FactSection& s) {
    for (const auto& [guid, name] : a.protocols)
        s.items.push_back(name + " " + guid);
}

// The schema of each key Json writes.
ordered_json Schema() {
    using namespace schema;
    return {{"protocols", ArrayOf(Object({{"guid", String()}, {"name", String()}}))}};
}

}  // namespace protocols_section
}  // namespace

// A const object at namespace scope has internal linkage unless it was first declared extern;
// without this line other source files could not link to the row.
extern const SectionRow kProtocolsSection;
const SectionRow kProtocolsSection{
    .name = "protocols",
    .title = "the protocols on the driver's image handle",
    .by_default = true,
    .text = protocols_section::Text,
    .json = protocols_section::Json,
    .schema = protocols_section::Schema,
    .diff = protocols_section::Diff,
    .facts_name = "protocols",
    .facts = protocols_section::Facts,
};

}  // namespace kivsim
