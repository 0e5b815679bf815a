// Every register the driver wrote: its final value, its name and fields, and
// the tasks that wrote it.
#include <fmt/format.h>

#include <map>

#include "json_schema.h"
#include "section.h"

namespace kivsim {
namespace {
namespace registers_section {

using nlohmann::ordered_json;

// The one test that Text, Json and Page share, so the three show the same registers for a given
// filter. Diff can't use it, since it has to judge two boots together, and Facts applies no
// filter.
bool Shown(const Filter& f, const RegisterValue& r) {
    return f.Matches(r.key) && ShowsWriters(f, r);
}

void Text(const ReportInput& in, std::string& out) {
    Line(out, "registers written (final values)");
    for (const RegisterValue& r : in.a.registers) {
        if (!Shown(in.filter, r)) continue;
        Line(out,
             fmt::format("  {:<7} {:<13} {:<18} {}  [{}]", r.key.SpaceText(), r.key.AddressText(),
                         r.key.ValueText(r.value), RegisterName(r.key), Joined(r.tasks)));
        // Adds the decoded fields beneath the register's own line, so it has to follow that line
        // directly.
        FieldLines(r.key, r.value, out);
    }
}

void Json(const ReportInput& in, ordered_json& j) {
    ordered_json registers = ordered_json::object();
    for (const RegisterValue& r : in.a.registers) {
        if (!Shown(in.filter, r)) continue;
        // Indexing creates the member as null when the space is new. The reference is taken afresh
        // for each register because ordered_json keeps its members in a vector, and adding another
        // space may move the ones already there.
        ordered_json& space = registers[r.key.SpaceText()];
        // Only the first register of a space finds null here; later ones add to the object already
        // made.
        if (space.is_null()) space = ordered_json::object();
        space[r.key.AddressText()] = Hex(r.value);
    }
    j["registers"] = registers;
}

// For the page: each register with its block, name, fields and the tasks
// that wrote it, in key order.
void Page(const ReportInput& in, ordered_json& j) {
    ordered_json list = ordered_json::array();
    for (const RegisterValue& r : in.a.registers) {
        if (!Shown(in.filter, r)) continue;
        // The description can be null for a register that is not described. The block is then
        // written as an empty string, so the key is present for each register.
        const kiv::regmap::Description* d = Describe(r.key);
        ordered_json fields = ordered_json::array();
        for (const AccessField& f : FieldsOf(r.key, r.value)) {
            fields.push_back(ordered_json{{"msb", f.msb},
                                          {"lsb", f.lsb},
                                          {"name", f.name},
                                          {"value", Hex(f.value)},
                                          {"record", f.record}});
        }
        list.push_back(ordered_json{{"space", r.key.SpaceText()},
                                    {"address", r.key.AddressText()},
                                    {"value", r.key.ValueText(r.value)},
                                    {"name", RegisterName(r.key)},
                                    {"block", d != nullptr ? d->blockName : ""},
                                    {"tasks", r.tasks},
                                    {"fields", fields}});
    }
    // This is the same key that Json fills, but with a list in place of nested maps. Run on one
    // object, the later of the two would replace the other's value. Schema describes the form Json
    // writes.
    j["registers"] = list;
}

// Register by register, in key order, of either boot: a task filter takes a
// register either boot's tasks wrote.
void Diff(const Analysis& a, const Analysis& b, const Filter& f, Differences& out) {
    // Joins the two boots by register. A new map entry starts with two null pointers, so a side
    // that did not write the register stays null. The pointers refer to elements of the two
    // analyses and hold only while those lists are unchanged.
    std::map<RegisterKey, std::pair<const RegisterValue*, const RegisterValue*>> keys;
    for (const RegisterValue& r : a.registers)
        keys[r.key].first = &r;
    for (const RegisterValue& r : b.registers)
        keys[r.key].second = &r;
    for (const auto& [key, pair] : keys) {
        if (!f.Matches(key)) continue;
        // The contexts of both boots are pooled before the filter is asked. If a task wrote the
        // register in the first boot only, a filter on that task still keeps the row, with "-" for
        // the second boot.
        std::vector<std::string> contexts;
        for (const RegisterValue* r : {pair.first, pair.second}) {
            if (r != nullptr)
                contexts.insert(contexts.end(), r->contexts.begin(), r->contexts.end());
        }
        if (!f.MatchesContexts(contexts)) continue;
        // A dash means that the boot never wrote the register, which keeps it apart from a
        // register written with zero.
        out.Add("registers", fmt::format("register {} {}", key.SpaceText(), key.AddressText()),
                pair.first ? key.ValueText(pair.first->value) : "-",
                pair.second ? key.ValueText(pair.second->value) : "-", RegisterName(key));
    }
}

void Facts(const Analysis& a, FactSection& s) {
    // Marks the facts as key and value pairs held in the map, not as plain items. Each register
    // written is included, whatever a report's filter would hide.
    s.keyed = true;
    for (const RegisterValue& r : a.registers)
        s.map.push_back({RegisterFactKey(r.key), r.key.ValueText(r.value)});
}

// The schema of each key Json writes.
ordered_json Schema() {
    using namespace schema;
    // The outer key is the space, the inner key the address, and the value is the hex text that
    // Json writes.
    return {{"registers", MapOf(MapOf(HexText()))}};
}

}  // namespace registers_section
}  // namespace

// Gives the const row external linkage, which it would not have by default.
extern const SectionRow kRegistersSection;
const SectionRow kRegistersSection{
    .name = "registers",
    .title = "every register written, its final value and name",
    .by_default = true,
    .text = registers_section::Text,
    .json = registers_section::Json,
    .schema = registers_section::Schema,
    .diff = registers_section::Diff,
    .facts_name = "registers",
    .facts = registers_section::Facts,
    .page = registers_section::Page,
};

}  // namespace kivsim
