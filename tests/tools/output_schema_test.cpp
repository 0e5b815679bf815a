// The JSON Schemas of kivsim's outputs (docs/*.schema.json) are what
// `kivsim schema --of` writes, and every output of every example board
// validates against its schema with valijson, a validator of its own; an
// output with a key its schema does not name fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <valijson/adapters/nlohmann_json_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validator.hpp>
#include <vector>

#include "support/kivsim_process.h"

namespace kivtest {
namespace {

using nlohmann::json;

const std::string kDocs = std::string(KIV_SOURCE_DIR) + "/docs/";

std::vector<std::string> ExampleBoards() {
    std::vector<std::string> boards;
    for (const auto& e : std::filesystem::directory_iterator(KIV_BOARDS)) {
        if (e.path().extension() == ".json") boards.push_back(e.path().string());
    }
    std::sort(boards.begin(), boards.end());
    return boards;
}

// The schema of one kind of output, and what it says of a document.
class SchemaCheck {
  protected:
    void Load(const std::string& what) {
        document_ = json::parse(ReadFile(kDocs + what + ".schema.json"));
        valijson::SchemaParser parser(valijson::SchemaParser::kDraft7);
        valijson::adapters::NlohmannJsonAdapter adapter(document_);
        parser.populateSchema(adapter, schema_);
    }

    // "" when the schema takes the document, or the first reason it does not.
    std::string Refusal(const json& doc) {
        valijson::Validator validator(valijson::Validator::kStrongTypes);
        valijson::ValidationResults results;
        valijson::adapters::NlohmannJsonAdapter adapter(doc);
        if (validator.validate(schema_, adapter, &results)) return "";
        valijson::ValidationResults::Error error;
        std::string why = "refused";
        while (results.popError(error)) {
            why += "; ";
            for (const std::string& c : error.context)
                why += c;
            why += ": " + error.description;
        }
        return why;
    }

    // Each JSON value `kivsim ARGS` prints: one document, or one per line.
    static std::vector<json> Outputs(const std::vector<std::string>& args, bool lines) {
        const Process p = RunKivsim(args);
        EXPECT_EQ(p.exit, 0) << p.err;
        std::vector<json> out;
        if (!lines) return {json::parse(p.out)};
        std::istringstream in(p.out);
        for (std::string line; std::getline(in, line);)
            out.push_back(json::parse(line));
        return out;
    }

    json document_;
    valijson::Schema schema_;
};

class OutputSchema : public ::testing::TestWithParam<const char*>, protected SchemaCheck {
  protected:
    void SetUp() override { Load(GetParam()); }
};

// Every output of every example board: the boards in kBoardSlices slices
// (board i in slice i % kBoardSlices), so that the slices run side by side;
// all of a kind's boards in one go took a minute under the sanitizers.
constexpr int kBoardSlices = 4;

struct BoardSlice {
    const char* what;
    int index;
};

// What ctest names the test after: KIND_NofM.
void PrintTo(const BoardSlice& slice, std::ostream* os) {
    *os << slice.what << "_" << slice.index + 1 << "of" << kBoardSlices;
}

std::vector<BoardSlice> BoardSlices() {
    std::vector<BoardSlice> slices;
    for (const char* what : {"golden", "explain", "tokens", "report", "dump"}) {
        for (int i = 0; i < kBoardSlices; ++i)
            slices.push_back({what, i});
    }
    return slices;
}

class OutputSchemaBySlice : public ::testing::TestWithParam<BoardSlice>, protected SchemaCheck {
  protected:
    void SetUp() override { Load(GetParam().what); }

    static std::vector<std::string> Boards() {
        const std::vector<std::string> all = ExampleBoards();
        std::vector<std::string> mine;
        for (size_t i = static_cast<size_t>(GetParam().index); i < all.size(); i += kBoardSlices)
            mine.push_back(all[i]);
        return mine;
    }
};

TEST_P(OutputSchema, IsWhatKivsimSchemaWrites) {
    const Process p = RunKivsim({"schema", "--of", GetParam()});
    EXPECT_EQ(p.out, ReadFile(kDocs + GetParam() + ".schema.json"))
        << "docs/" << GetParam()
        << ".schema.json is stale: kivsim schema --of NAME -o docs/NAME.schema.json";
}

TEST_P(OutputSchemaBySlice, TakesEveryOutputOfEveryExampleBoard) {
    const std::string what = GetParam().what;
    const std::vector<std::string> boards = Boards();
    if (boards.empty()) GTEST_SKIP() << "fewer example boards than slices";
    for (const std::string& board : boards) {
        std::vector<json> outputs;
        if (what == "golden") {
            const std::string name = std::filesystem::path(board).filename().string();
            outputs.push_back(json::parse(ReadFile(std::string(KIV_BOARDS) + "/expected/" + name)));
        } else if (what == "tokens") {
            outputs = Outputs({"tokens", board, "--json"}, false);
            const std::vector<json> plain = Outputs({"tokens", "--json"}, false);
            outputs.insert(outputs.end(), plain.begin(), plain.end());
        } else if (what == "explain") {
            // A slice of the inputs, so that every board's lines are seen.
            outputs = Outputs({"explain", board, "--shard", "1/40", "--no-progress"}, true);
            const std::vector<json> one =
                Outputs({"explain", board, "--json", "--input", "token:305"}, true);
            outputs.insert(outputs.end(), one.begin(), one.end());
        } else if (what == "report") {
            for (const std::vector<std::string>& extra :
                 std::vector<std::vector<std::string>>{{}, {"--writes", "--resume"}, {"--trace"}}) {
                std::vector<std::string> args{board, "--json"};
                args.insert(args.end(), extra.begin(), extra.end());
                const std::vector<json> one = Outputs(args, false);
                outputs.insert(outputs.end(), one.begin(), one.end());
            }
        } else if (what == "dump") {
            outputs = Outputs({"report", board, "--dump-format"}, false);
        }
        ASSERT_FALSE(outputs.empty()) << board;
        for (const json& doc : outputs)
            EXPECT_EQ(Refusal(doc), "") << what << " of " << board;
    }
}

TEST_P(OutputSchema, RefusesAKeyItDoesNotName) {
    json doc;
    const std::string what = GetParam();
    if (what == "golden") {
        doc = json::parse(ReadFile(std::string(KIV_BOARDS) + "/expected/default.json"));
        doc["unheard_of"] = json::array();
    } else if (what == "tokens") {
        doc = Outputs({"tokens", "--json"}, false).front();
        doc[0]["unheard_of"] = 1;
    } else if (what == "report") {
        doc = Outputs({"--json", "--writes"}, false).front();
        doc["writes"][0]["unheard_of"] = 1;
    } else if (what == "dump") {
        doc = Outputs({"report", "--dump-format"}, false).front();
        doc["registers"][0]["unheard_of"] = 1;
    } else {
        doc = Outputs({"explain", "--json", "--input", "token:305"}, true).front();
        doc["reaches"]["unheard_of"] = 1;
    }
    EXPECT_NE(Refusal(doc), "");
}

INSTANTIATE_TEST_SUITE_P(Kivsim, OutputSchema,
                         ::testing::Values("golden", "explain", "tokens", "report", "dump"));

INSTANTIATE_TEST_SUITE_P(Kivsim, OutputSchemaBySlice, ::testing::ValuesIn(BoardSlices()));

}  // namespace
}  // namespace kivtest
