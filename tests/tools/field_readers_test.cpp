// The tasks' field table against the driver's source: every task file names
// exactly the record fields its rows list, so the table cannot drift from
// what the tasks read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "kiv/data_block.h"
#include "kiv/field_readers.h"

namespace {

namespace fs = std::filesystem;

const fs::path kDriver = fs::path(KIV_SOURCE_DIR) / "driver";

std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The record fields a source file names through its block pointer.
std::set<std::string> FieldsNamedIn(const fs::path& p) {
    static const std::regex kUse(R"(\b(?:block|db)->([A-Za-z_][A-Za-z0-9_]*))");
    const std::string text = Slurp(p);
    std::set<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kUse);
         it != std::sregex_iterator(); ++it)
        out.insert((*it)[1].str());
    return out;
}

std::map<std::string, std::set<std::string>> TableBySource() {
    std::map<std::string, std::set<std::string>> out;
    for (const kiv::FieldReaders& row : kiv::kFieldReaders) {
        for (uint16_t i = 0; i < row.count; ++i)
            out[row.source].insert(row.fields[i].name);
    }
    return out;
}

TEST(FieldReaders, EveryTaskFileNamesTheFieldsItsRowsList) {
    const auto table = TableBySource();
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(kDriver / "tasks")) {
        if (e.path().extension() != ".cpp") continue;
        const std::string source = fs::relative(e.path(), kDriver).generic_string();
        files.insert(source);
        const std::set<std::string> named = FieldsNamedIn(e.path());
        const auto it = table.find(source);
        EXPECT_EQ(it == table.end() ? std::set<std::string>{} : it->second, named) << source;
    }
    // The twelve task files, each with a row.
    EXPECT_EQ(files.size(), 12u);
    EXPECT_EQ(table.size(), 12u);
    for (const auto& [source, fields] : table)
        EXPECT_EQ(files.count(source), 1u) << source << " is not a task file";
}

// The six fields no boot of the default board ties to a task, worked out
// from the task files by hand.
TEST(FieldReaders, NamesTheTasksOfFieldsNoBootShows) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"AcpiPlatformRegTable", "env/acpi"},
        {"EspiPeripheral18Enable", "env/espi"},
        {"EspiAuxMaskBit28", "env/espi"},
        {"XgbePortSettings", "env/xgbe"},
        {"SataRaidSubsystemId", "env/sata"}};
    for (const auto& [field, task] : cases) {
        std::set<std::string> tasks;
        for (const kiv::FieldReaders& row : kiv::kFieldReaders) {
            for (uint16_t i = 0; i < row.count; ++i) {
                if (row.fields[i].name == field) tasks.insert(row.task);
            }
        }
        EXPECT_EQ(tasks, std::set<std::string>{task}) << field;
    }
}

// Offsets and sizes as the record's layout has them: 68 and 8 for the ACPI
// register table's pointer, 966 and 4 x 28 for the Ethernet ports'
// settings.
TEST(FieldReaders, FieldsCarryTheirOffsetAndSize) {
    std::map<std::string, std::pair<uint16_t, uint16_t>> seen;
    for (const kiv::FieldReaders& row : kiv::kFieldReaders) {
        for (uint16_t i = 0; i < row.count; ++i)
            seen[row.fields[i].name] = {row.fields[i].offset, row.fields[i].size};
    }
    EXPECT_EQ(seen["AcpiPlatformRegTable"], (std::pair<uint16_t, uint16_t>{68, 8}));
    EXPECT_EQ(seen["XgbePortSettings"], (std::pair<uint16_t, uint16_t>{966, 112}));
    EXPECT_EQ(seen["EspiAuxMaskBit28"], (std::pair<uint16_t, uint16_t>{965, 1}));
}

}  // namespace
