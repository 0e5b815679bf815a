// The board file's JSON Schema (docs/board.schema.json) is the key table's,
// as `kivsim schema` writes it, and it agrees with the reader: every file
// the reader accepts the schema accepts, and every file of a wrong shape
// both refuse. Checked with Debian's valijson, a validator of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <valijson/adapters/nlohmann_json_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validator.hpp>

#include "board/board_json.h"
#include "board/board_keys.h"
#include "board/board_schema.h"
#include "support/kivsim_process.h"

namespace kivtest {
namespace {

using nlohmann::json;

// Holds the published schema document against the key table it is generated from and against the
// verdicts of the board reader. SetUp loads the document anew for each test and compiles it into
// schema_; SchemaAccepts and ReaderAccepts then judge the same text, so a test can demand that
// both agree. At turns a dotted key path into a small document with one value in it, and KeyNode
// follows such a path down through the schema. The loops over sim::BoardKeys() take in a new key
// without a change here, but a new KeyShape needs a wrong value of its own.
class BoardSchema : public ::testing::Test {
  protected:
    void SetUp() override {
        // Text that is not JSON makes the parse throw, so a damaged or empty schema file fails the
        // tests here, before their bodies run.
        document_ = json::parse(ReadFile(std::string(KIV_SOURCE_DIR) + "/docs/board.schema.json"));
        valijson::SchemaParser parser(valijson::SchemaParser::kDraft7);
        valijson::adapters::NlohmannJsonAdapter adapter(document_);
        parser.populateSchema(adapter, schema_);
    }

    bool SchemaAccepts(const std::string& text, std::string* why = nullptr) {
        // The arguments mean no callback, no exceptions, and comments skipped as white space. When
        // a key is given twice the parser keeps the last value, so the schema cannot see a
        // duplicate that the reader refuses; such boards have no place in the lists below.
        const json doc = json::parse(text, nullptr, false, true);
        if (doc.is_discarded()) return false;
        // Strong types keep a value to its JSON type. With weak types the validator would cast,
        // and the number 5 could pass where a string is wanted, which the wrong-shape test relies
        // on being refused.
        valijson::Validator validator(valijson::Validator::kStrongTypes);
        valijson::ValidationResults results;
        valijson::adapters::NlohmannJsonAdapter adapter(doc);
        const bool ok = validator.validate(schema_, adapter, &results);
        valijson::ValidationResults::Error error;
        // Passes on a single error from the results, as a hint for the failure message. On success
        // the caller's string is left as it was.
        if (!ok && why != nullptr && results.popError(error)) *why = error.description;
        return ok;
    }

    static bool ReaderAccepts(const std::string& text, std::string* why = nullptr) {
        try {
            sim::ParseBoard(text, "b.json");
            return true;
        } catch (const sim::BoardError& e) {
            if (why != nullptr) *why = e.what();
            return false;
        }
    }

    // Kept beside the compiled form because the tests also read descriptions and defaults, which
    // play no part in validation.
    json document_;
    valijson::Schema schema_;
};

TEST_F(BoardSchema, IsTheKeyTablesAsKivsimWritesIt) {
    // Qualified with sim, as the bare name is the fixture here. Comparing parsed documents ignores
    // layout and key order, so this fails on a difference in content only.
    EXPECT_EQ(document_, json::parse(sim::BoardSchema().dump()))
        << "docs/board.schema.json is out of date: build/host/tools/kivsim/kivsim schema -o "
           "docs/board.schema.json";
    const Process p = RunKivsim({"schema"});
    ASSERT_EQ(p.exit, 0);
    // This one is byte for byte, so indentation, key order and the final line end must match what
    // the tool prints too.
    EXPECT_EQ(p.out, ReadFile(std::string(KIV_SOURCE_DIR) + "/docs/board.schema.json"));
}

TEST_F(BoardSchema, AcceptsEveryBoardTheReaderAccepts) {
    std::vector<std::string> texts = {
        "{}",
        R"({"tokens": {"1": {"string": "Mirrane"}, "215": 1, "0x10": "0x1F", "362": {"bytes": "01 02"}}})",
        R"({"setup": null, "hobs": {"reset_data": null, "mmio_base": null, "heap": []}})",
        R"({"hobs": {"heap": [{"handle": 1, "kind": 8, "import": 0, "contents": "AABB", "size": 4}]}})",
        R"({"acpi": {"rsdp": null, "tables": ["FACP", {"signature": "HPET", "address": "0x200000"}]}})",
        R"({"flash": {"settings_block": null, "size": 65536, "status": [0, 2, 0], "jedec": ["0xEF", 64, 23]}})",
        R"({"registers": {"smn": {"0:0x10234400": 1}, "pm": {"0x10": "0x20"}, "pci32": {"0x390018": 0}}})",
        R"({"faults": {"fail_install": "DB4A79AC-5BBB-4625-A69E-FEBF9D6D95EB", "fail_allocation": 3}})",
        R"({"sata": {"present": [], "em_never_clears": true}, "xgbe": {"present": [3]}})",
        R"({"cpu": {"msr": {"0xC0010064": "0x8000000000000000"}, "tsc_hz": "1000000"}})",
    };
    // Adds the board files lying directly in the directory, not those in subdirectories. A missing
    // directory throws and fails the test, but one without .json files adds nothing and goes
    // unnoticed.
    for (const auto& entry : std::filesystem::directory_iterator(KIV_BOARDS)) {
        if (entry.path().extension() == ".json") texts.push_back(ReadFile(entry.path()));
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 200));
        std::string reader_why, schema_why;
        // A text the reader refuses says nothing about the agreement tested here, so it ends the
        // test; a refusal by the schema is recorded and the loop goes on.
        ASSERT_TRUE(ReaderAccepts(text, &reader_why)) << reader_why;
        EXPECT_TRUE(SchemaAccepts(text, &schema_why)) << schema_why;
    }
}

// A document with `value` at the key's place: {"a": {"b": value}}, a list's
// items as one object ("hobs.heap.*.size": {"hobs": {"heap": [{"size": v}]}}).
json At(std::string_view path, const json& value) {
    const size_t dot = path.find('.');
    // With no dot in the path, the length is npos and the head is the whole path.
    const std::string head(path.substr(0, dot));
    if (dot == std::string_view::npos) return json{{head, value}};
    const std::string_view rest = path.substr(dot + 1);
    // For "hobs.heap.*.size" the second call has head "heap" and rest "*.size": the star and its
    // dot are dropped, and the object made for "size" becomes the one item of an array.
    if (rest.substr(0, 2) == "*.") return json{{head, json::array({At(rest.substr(2), value)})}};
    return json{{head, At(rest, value)}};
}

TEST_F(BoardSchema, RefusesEveryWrongShapeTheReaderRefuses) {
    // For every key, a value of the wrong kind; for every object, a key it
    // does not have. Both must refuse each.
    std::vector<std::string> texts;
    for (const sim::BoardKey& k : sim::BoardKeys()) {
        json wrong;
        // There is no default branch: a shape not listed would leave the value null, which some
        // keys accept, "setup" among them.
        switch (k.shape) {
            case sim::KeyShape::Number:
            case sim::KeyShape::Object:
            case sim::KeyShape::String:
            case sim::KeyShape::Hex:
            case sim::KeyShape::Guid:
                // Number keys also take numbers written as strings, so a boolean is used as the
                // wrong kind for them. The text shapes get 5, a plain number.
                wrong = k.shape == sim::KeyShape::Number || k.shape == sim::KeyShape::Object
                            ? json(true)
                            : json(5);
                break;
            case sim::KeyShape::Bool:
                wrong = "yes";
                break;
            case sim::KeyShape::ByteMap:
            case sim::KeyShape::NumberMap:
            case sim::KeyShape::PairMap:
            case sim::KeyShape::TokenMap:
                // Maps get a list and lists get a map, both empty, so that the container itself is
                // the thing refused and not something inside it.
                wrong = json::array();
                break;
            case sim::KeyShape::NumberList:
            case sim::KeyShape::BitList:
            case sim::KeyShape::ObjectList:
                wrong = json::object();
                break;
        }
        texts.push_back(At(k.path, wrong).dump());
        if (k.shape == sim::KeyShape::Object)
            texts.push_back(At(k.path, json{{"no_such_key", 1}}).dump());
    }
    // Faults that a wrong kind of value cannot show: numbers just out of range (256 for a byte,
    // 65536 for a u16), malformed text, a list of the wrong length, two types for one token, a
    // missing signature, and text that breaks off.
    const char* more[] = {
        R"({"no_such_key": 1})",
        R"([])",
        R"({"cpu": {"signature": -1}})",
        R"({"cpu": {"signature": 1.5}})",
        R"({"cpu": {"signature": "12x"}})",
        R"({"cpu": {"package_type": 16}})",
        R"({"flash": {"size": 3}})",
        R"({"flash": {"jedec": [1, 2]}})",
        R"({"flash": {"image": {"hex": "ABC"}}})",
        R"({"setup": {"bytes": {"x": 1}}})",
        R"({"setup": {"bytes": {"1": 256}}})",
        R"({"tokens": {"5": {"u8": 1, "u16": 2}}})",
        R"({"tokens": {"5": {"u9": 1}}})",
        R"({"tokens": {"5": {"u16": 65536}}})",
        R"({"registers": {"smn": {"0x10": 1}}})",
        R"({"acpi": {"tables": [{"address": "0x100000"}]}})",
        R"({"acpi": {"tables": [{"signature": "HPET", "address": 1048584}]}})",
        R"({"faults": {"fail_install": "not-a-guid"}})",
        R"({"faults": {"fail_allocation": 0}})",
        "{\"name\": ",
    };
    texts.insert(texts.end(), std::begin(more), std::end(more));
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ReaderAccepts(text));
        EXPECT_FALSE(SchemaAccepts(text));
    }
}

// The schema of the key at a dotted path of the table (no list items), or
// null when the document has none.
const json* KeyNode(const json& document, std::string_view path) {
    const json* at = &document;
    while (!path.empty()) {
        const size_t dot = path.find('.');
        const std::string part(path.substr(0, dot));
        const json* object = at;
        // An object that may take several forms keeps its properties inside one of the anyOf
        // branches, so the search moves into the branch that has them. If several have, the last
        // one is used.
        if (!object->contains("properties") && object->contains("anyOf")) {
            for (const json& form : (*object)["anyOf"]) {
                if (form.contains("properties")) object = &form;
            }
        }
        // The check has to come first, because indexing a const json with a key it lacks is
        // undefined.
        if (!object->contains("properties") || !(*object)["properties"].contains(part))
            return nullptr;
        at = &(*object)["properties"][part];
        // After the last part the path becomes empty, which ends the loop. The result points into
        // the caller's document and is valid as long as that is.
        path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    }
    return at;
}

TEST_F(BoardSchema, DescribesEveryKeyAndOffersTheDefaultBoardsValues) {
    for (const sim::BoardKey& k : sim::BoardKeys()) {
        // KeyNode steps through properties and not into list items, so keys below a star are left
        // out.
        if (std::string_view(k.path).find('*') != std::string_view::npos) continue;
        SCOPED_TRACE(k.path);
        const json* node = KeyNode(document_, k.path);
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(node->contains("description"));
        EXPECT_FALSE((*node)["description"].get<std::string>().empty());
        // A default is a value a board file may give the key.
        if (node->contains("default")) {
            // For pm_timer.port this makes {"pm_timer": {"port": "0x808"}}, which both the reader
            // and the schema must take.
            const std::string text = At(k.path, (*node)["default"]).dump();
            EXPECT_TRUE(ReaderAccepts(text)) << text;
            EXPECT_TRUE(SchemaAccepts(text)) << text;
        }
    }
    // What the default board gives, as docs/kivsim.md states it; a map, an
    // object, a file's own name and description have no default.
    const std::pair<const char*, json> cases[] = {
        {"cpu.tsc_hz", 2000000000},
        {"cpu.signature", "0x00800F82"},
        {"token_defaults", true},
        {"sata.present", json::array({0, 1, 2, 3})},
        {"pci.absent_reads", "0xFF"},
        {"flash.size", "0x800000"},
        {"flash.never_ready", false},
        {"pm_timer.port", "0x808"},
        {"name", nullptr},
        {"description", nullptr},
        {"tokens", nullptr},
        {"registers.mem32", nullptr},
        {"flash", nullptr},
    };
    for (const auto& [path, value] : cases) {
        SCOPED_TRACE(path);
        const json* node = KeyNode(document_, path);
        ASSERT_NE(node, nullptr);
        // A null in the table means that the key must offer no default, not that its default is
        // null.
        if (value.is_null()) {
            EXPECT_FALSE(node->contains("default"));
        } else {
            ASSERT_TRUE(node->contains("default"));
            // The written form counts as well as the value: "0x00800F82" must be a string with its
            // leading zeros, and the TSC rate a JSON number.
            EXPECT_EQ((*node)["default"], value);
        }
    }
}

}  // namespace
}  // namespace kivtest
