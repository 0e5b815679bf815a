#include "board/board_schema.h"

#include <string>
#include <string_view>

#include "board/board.h"
#include "board/board_json.h"
#include "board/board_keys.h"

namespace sim {
namespace {

using nlohmann::ordered_json;

// A number as the reader takes it: decimal, or hex after 0x.
constexpr const char* kNumberPattern = "^(0[xX][0-9A-Fa-f]+|[0-9]+)$";
constexpr const char* kHexPattern = "^\\s*([0-9A-Fa-f]\\s*[0-9A-Fa-f]\\s*)*$";
constexpr const char* kGuidPattern =
    "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$";
// Above this a bound is left to the reader: a schema's numbers are doubles.
constexpr uint64_t kExact = uint64_t{1} << 53;

ordered_json NumberSchema(uint64_t max, const NumberBound& bound = {}) {
    ordered_json integer{{"type", "integer"}};
    const bool bounded = bound.message != nullptr;
    const uint64_t low = bounded ? bound.min : 0;
    const uint64_t high = bounded ? std::min(max, bound.max) : max;
    if (bounded && bound.power_of_two && high < kExact) {
        ordered_json values = ordered_json::array();
        for (uint64_t v = 1; v != 0 && v <= high; v <<= 1) {
            if (v >= low) values.push_back(v);
        }
        integer["enum"] = values;
    } else {
        integer["minimum"] = low;
        if (high < kExact) integer["maximum"] = high;
        if (bounded && bound.multiple > 1) integer["multipleOf"] = bound.multiple;
    }
    return ordered_json{{"anyOf", {integer, {{"$ref", "#/definitions/number-text"}}}}};
}

ordered_json NumberNames() {
    return ordered_json{{"pattern", kNumberPattern}};
}

std::string Described(const BoardKey& k) {
    return k.what;
}

// The value the default board gives the key, which a file that leaves the
// key out keeps, as the default file writes it: only for a single value or
// a list of numbers (a map's entries are laid over the default board's one
// by one, an object's keys the same, so neither has one value to offer),
// and never for a list's items. A file's name and description are its own
// ("name" is the file's name when it gives none), never the default board's.
const nlohmann::json* DefaultOf(const BoardKey& k) {
    constexpr std::string_view kOwn[] = {"name", "description"};
    for (std::string_view own : kOwn) {
        if (k.path == own) return nullptr;
    }
    static const nlohmann::json file =
        nlohmann::json::parse(DefaultBoardText(), nullptr, false, true);
    switch (k.shape) {
        case KeyShape::Number:
        case KeyShape::Bool:
        case KeyShape::String:
        case KeyShape::Hex:
        case KeyShape::Guid:
        case KeyShape::NumberList:
        case KeyShape::BitList:
            break;
        default:
            return nullptr;
    }
    const nlohmann::json* at = &file;
    std::string_view path = k.path;
    while (!path.empty()) {
        const size_t dot = path.find('.');
        const std::string part(path.substr(0, dot));
        if (part == "*" || !at->is_object() || !at->contains(part)) return nullptr;
        at = &(*at)[part];
        path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    }
    return at;
}

ordered_json ObjectOf(std::string_view parent);

ordered_json TokenValue() {
    ordered_json forms = ordered_json::object();
    for (const TokenForm& f : TokenForms()) {
        switch (f.shape) {
            case KeyShape::String:
                forms[f.key] = {{"type", "string"}};
                break;
            case KeyShape::Hex:
                forms[f.key] = {{"$ref", "#/definitions/hex-bytes"}};
                break;
            default:
                forms[f.key] = NumberSchema(TokenTypeMax(f.type));
                break;
        }
    }
    ordered_json typed{{"type", "object"},
                       {"properties", forms},
                       {"additionalProperties", false},
                       {"minProperties", 1},
                       {"maxProperties", 1}};
    ordered_json plain = NumberSchema(~uint64_t{0});
    plain["anyOf"].push_back(typed);
    return plain;
}

ordered_json KeySchema(const BoardKey& k) {
    ordered_json s;
    switch (k.shape) {
        case KeyShape::Object:
            s = ObjectOf(k.path);
            break;
        case KeyShape::Number:
            s = NumberSchema(k.max, k.bound);
            break;
        case KeyShape::Bool:
            s = {{"type", "boolean"}};
            break;
        case KeyShape::String:
            s = {{"type", "string"}};
            if (k.choices != nullptr) {
                ordered_json values = ordered_json::array();
                for (const char* const* c = k.choices; *c != nullptr; ++c)
                    values.push_back(*c);
                s["enum"] = values;
            }
            break;
        case KeyShape::Hex:
            s = {{"$ref", "#/definitions/hex-bytes"}};
            break;
        case KeyShape::Guid:
            s = {{"type", "string"}, {"pattern", kGuidPattern}};
            break;
        case KeyShape::ByteMap:
        case KeyShape::NumberMap:
            s = {{"type", "object"},
                 {"propertyNames", NumberNames()},
                 {"additionalProperties",
                  NumberSchema(k.shape == KeyShape::ByteMap ? 0xFF : k.max)}};
            break;
        case KeyShape::PairMap:
            s = {{"type", "object"},
                 {"propertyNames",
                  {{"pattern", "^(0[xX][0-9A-Fa-f]+|[0-9]+):(0[xX][0-9A-Fa-f]+|[0-9]+)$"}}},
                 {"additionalProperties", NumberSchema(k.max)}};
            break;
        case KeyShape::TokenMap:
            s = {{"type", "object"},
                 {"propertyNames", NumberNames()},
                 {"additionalProperties", TokenValue()}};
            break;
        case KeyShape::NumberList:
            s = {{"type", "array"},
                 {"items", NumberSchema(k.max)},
                 {"minItems", k.count},
                 {"maxItems", k.count}};
            break;
        case KeyShape::BitList:
            s = {{"type", "array"}, {"items", NumberSchema(k.max)}};
            break;
        case KeyShape::ObjectList: {
            const std::string items = std::string(k.path) + ".*";
            ordered_json item = ObjectOf(items);
            if (k.shorthand) {
                // A bare value stands for the item's first key.
                for (const BoardKey& c : BoardKeys()) {
                    if (c.Parent() == items) {
                        item = ordered_json{{"anyOf", {KeySchema(c), item}}};
                        break;
                    }
                }
            }
            s = {{"type", "array"}, {"items", item}};
            break;
        }
    }
    if (k.nullable) s = ordered_json{{"anyOf", {s, {{"type", "null"}}}}};
    ordered_json out{{"description", Described(k)}};
    out.update(s);
    if (const nlohmann::json* value = DefaultOf(k)) out["default"] = *value;
    return out;
}

ordered_json ObjectOf(std::string_view parent) {
    ordered_json properties = ordered_json::object();
    ordered_json required = ordered_json::array();
    for (const BoardKey& k : BoardKeys()) {
        if (k.Parent() != parent) continue;
        properties[std::string(k.Name())] = KeySchema(k);
        if (k.missing != nullptr) required.push_back(std::string(k.Name()));
    }
    ordered_json s{{"type", "object"}, {"properties", properties}, {"additionalProperties", false}};
    if (!required.empty()) s["required"] = required;
    return s;
}

}  // namespace

ordered_json BoardSchema() {
    ordered_json schema{
        {"$schema", "http://json-schema.org/draft-07/schema#"},
        {"$id", "https://kiv.invalid/board.schema.json"},
        {"title", "kivsim board file"},
        {"description",
         "A simulated board for kivsim, laid over the built-in default board; every key is "
         "optional. Made by `kivsim schema` from the board key table (sim/board/board_keys.cpp); "
         "do not edit by hand. The reader checks more than a schema can (docs/kivsim.md)."}};
    schema.update(ObjectOf(""));
    schema["properties"][kSchemaKey] = {
        {"description",
         "the JSON Schema this file follows, for editors (docs/board.schema.json); kivsim "
         "ignores it"},
        {"type", "string"}};
    schema["definitions"] = {
        {"number-text",
         {{"description", "a number written as a string: decimal, or hex after 0x"},
          {"type", "string"},
          {"pattern", kNumberPattern}}},
        {"hex-bytes",
         {{"description", "bytes as pairs of hex digits; white space between them is ignored"},
          {"type", "string"},
          {"pattern", kHexPattern}}}};
    return schema;
}

}  // namespace sim
