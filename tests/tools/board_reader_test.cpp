// The board reader on texts that fuzz_board found: each gets a BoardError
// that names the file, never another exception.
#include <gtest/gtest.h>

#include <string>

#include "board/board_json.h"

namespace kivtest {
namespace {

TEST(BoardReader, FuzzFindingsAreClearErrors) {
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        // A top-level number whose exponent no double holds: the JSON parser
        // throws out_of_range rather than parse_error.
        {std::string("4400002e281767554\n4.444440\xff\xff\xffg1281767\x04"),
         "fuzz.json:1:1: number overflow parsing '4400002e281767554'"},
        {"{\"tokens\": {\"5\": -1e400}}", "fuzz.json:1:18: number overflow parsing '-1e400'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            sim::ParseBoard(c.text, "fuzz.json");
            ADD_FAILURE() << "no error";
        } catch (const sim::BoardError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

}  // namespace
}  // namespace kivtest
