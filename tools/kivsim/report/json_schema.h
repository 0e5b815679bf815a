// Pieces of the JSON Schemas (draft 07) of kivsim's outputs, written beside
// the code that writes each output so that the two change together.
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace kivsim::schema {

using nlohmann::ordered_json;

inline ordered_json Described(const std::string& description, ordered_json s) {
    ordered_json out{{"description", description}};
    out.update(s);
    return out;
}
inline ordered_json String() {
    return {{"type", "string"}};
}
// A number as hex text: "0x" and upper-case digits.
inline ordered_json HexText() {
    return {{"type", "string"}, {"pattern", "^0x[0-9A-F]+$"}};
}
inline ordered_json Integer() {
    return {{"type", "integer"}, {"minimum", 0}};
}
inline ordered_json Number() {
    return {{"type", "number"}};
}
inline ordered_json Boolean() {
    return {{"type", "boolean"}};
}
inline ordered_json OrNull(ordered_json s) {
    return {{"anyOf", {std::move(s), {{"type", "null"}}}}};
}
inline ordered_json ArrayOf(ordered_json items) {
    return {{"type", "array"}, {"items", std::move(items)}};
}
inline ordered_json MapOf(ordered_json values) {
    return {{"type", "object"}, {"additionalProperties", std::move(values)}};
}
// An object of exactly these keys; `optional` of them may be missing.
inline ordered_json Object(std::initializer_list<std::pair<const char*, ordered_json>> keys,
                           std::initializer_list<const char*> optional = {}) {
    ordered_json properties = ordered_json::object();
    ordered_json required = ordered_json::array();
    for (const auto& [name, s] : keys) {
        properties[name] = s;
        bool may_miss = false;
        for (const char* o : optional)
            may_miss |= std::string(o) == name;
        if (!may_miss) required.push_back(name);
    }
    return {{"type", "object"},
            {"properties", properties},
            {"required", required},
            {"additionalProperties", false}};
}
// A value that is one of these forms.
inline ordered_json OneOf(std::initializer_list<ordered_json> forms) {
    ordered_json list = ordered_json::array();
    for (const ordered_json& f : forms)
        list.push_back(f);
    return {{"oneOf", list}};
}
// The document around a schema: its draft, name and title.
inline ordered_json Document(const std::string& id, const std::string& title,
                             const std::string& description, ordered_json s) {
    ordered_json out{{"$schema", "http://json-schema.org/draft-07/schema#"},
                     {"$id", "https://kiv.invalid/" + id},
                     {"title", title},
                     {"description", description}};
    out.update(s);
    return out;
}

}  // namespace kivsim::schema
