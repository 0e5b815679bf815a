// kivsim's reports of broken hardware rules, from a boot after which a
// register write comes that the hardware does not take in that order.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "analysis.h"
#include "hw/access.h"
#include "report.h"

namespace kivtest {
namespace {

TEST(KivsimReport, ListsBrokenHardwareRules) {
    sim::BoardPlatform platform(sim::DefaultBoard());
    sim::BootResult result = platform.Boot();
    // After the boot the SATA controller is locked: a driver writing CAP2
    // now breaks the write-unlock rule.
    sim::RunStage(*platform.sim, result, "later", [] {
        const uint32_t value = 1;
        kiv::SmnWrite(0, 0x03101024, &value);
    });
    const kivsim::Analysis a = kivsim::Analyze(platform, result);
    ASSERT_EQ(a.violation_count, 1u);

    const std::string text = kivsim::TextReport(a, {});
    EXPECT_NE(text.find("hardware rules 1 broken"), std::string::npos);
    EXPECT_NE(text.find("hardware rules broken (1)"), std::string::npos);
    EXPECT_NE(text.find("sata-write-locked"), std::string::npos);
    EXPECT_NE(text.find("0x3101024"), std::string::npos);

    const nlohmann::ordered_json j = kivsim::JsonReport(a, {}, nullptr);
    ASSERT_TRUE(j.contains("rule_violations"));
    EXPECT_EQ(j["rule_violations"]["count"], 1);
    const auto& v = j["rule_violations"]["kept"].at(0);
    EXPECT_EQ(v["rule"], "sata-write-locked");
    EXPECT_EQ(v["context"], "later");
    EXPECT_EQ(v["address"], "0x3101024");
    EXPECT_EQ(v["value"], "0x1");

    sim::BoardPlatform clean(sim::DefaultBoard());
    const kivsim::Analysis b = kivsim::Analyze(clean, clean.Boot());
    EXPECT_NE(kivsim::DiffReport(b, a).find("hardware rules broken: 0 | 1"), std::string::npos);
}

}  // namespace
}  // namespace kivtest
