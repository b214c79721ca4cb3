/*
 * Pins what the settings screens' read-only commands give out: the house systems, the zodiac
 * systems and the default aspect orbs. Each answer is compared as its complete JSON text, so the
 * order of rows, the spelling of keys and the number format count as much as the values. A last
 * test runs the same three commands again and checks the log lines they write.
 */
#include <functional>

#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "nimbrel_app/commands.hpp"
#include "nimbrel_app/features/settings/api.hpp"

using namespace nimbrel_app_lib;
using namespace nimbrel_app_lib::features::settings::api;

namespace {

TEST(SettingsCatalogues, house_systems_are_the_seven_rows_in_order_with_placidus_the_default) {
    // The code is not always the lower-cased name: "Whole Sign" has the code "whole". Exactly one
    // row may carry is_default.
    EXPECT_EQ(*answer(get_available_house_systems()),
              R"([{"name":"Placidus","code":"placidus","description":"Most popular house system, based on time divisions","is_default":true},)"
              R"({"name":"Koch","code":"koch","description":"Similar to Placidus but with different mathematical approach","is_default":false},)"
              R"({"name":"Equal","code":"equal","description":"Each house is exactly 30 degrees","is_default":false},)"
              R"({"name":"Whole Sign","code":"whole","description":"Ancient system where each sign is one house","is_default":false},)"
              R"({"name":"Campanus","code":"campanus","description":"Based on prime vertical divisions","is_default":false},)"
              R"({"name":"Regiomontanus","code":"regiomontanus","description":"Medieval house system based on equatorial divisions","is_default":false},)"
              R"({"name":"Topocentric","code":"topocentric","description":"Modern system accounting for Earth's rotation","is_default":false}])");
}

TEST(SettingsCatalogues, zodiac_systems_are_tropical_the_default_then_sidereal) {
    EXPECT_EQ(*answer(get_available_zodiac_systems()),
              R"([{"name":"Tropical","code":"tropical","description":"Based on seasons, most common in Western astrology","is_default":true},)"
              R"({"name":"Sidereal","code":"sidereal","description":"Based on fixed stars, used in Vedic astrology","is_default":false}])");
}

TEST(SettingsCatalogues, default_orbs_are_those_of_the_default_configuration) {
    // The first check ties the command to the application's default configuration, so the two
    // can't drift apart. The second fixes the text, where whole numbers keep their decimal: 8.0,
    // not 8.
    EXPECT_EQ(get_default_aspect_orbs(), nimbrel_core::models::AppConfig::defaults().astrolog.default_aspect_orbs);
    EXPECT_EQ(*answer(get_default_aspect_orbs()),
              R"({"conjunction":8.0,"opposition":8.0,"square":6.0,"trine":6.0,"sextile":4.0,"inconjunct":3.0,)"
              R"("semisextile":3.0,"semisquare":2.0,"sesquiquadrate":2.0,"quintile":2.0,"biquintile":2.0})");
}

TEST(SettingsCatalogues, each_command_logs_its_start_and_what_it_gets) {
    struct Case {
        // The commands return different types; wrapping them in a function without a result lets
        // one table hold them all.
        std::function<void()> run;
        std::string name, line;
    };
    const Case cases[] = {
        {[] { get_available_house_systems(); }, "get_available_house_systems", "Getting available house systems"},
        {[] { get_available_zodiac_systems(); }, "get_available_zodiac_systems", "Getting available zodiac systems"},
        {[] { get_default_aspect_orbs(); }, "get_default_aspect_orbs", "Getting default aspect orbs"},
    };
    const std::string prefix = "INFO  nimbrel_app_lib::features::settings::api] ";
    for (const auto& c : cases) {
        // A new capture for each command, so that the count of two lines covers that command
        // alone.
        LogCapture capture("nimbrel_app_lib::features::settings::api=info");
        c.run();
        auto lines = capture.lines();
        // Must stop the test on a wrong count, because the next lines index both entries.
        ASSERT_EQ(lines.size(), 2u) << c.name;
        // Only the end of the line is compared, which leaves room for whatever the logger puts
        // before the level.
        EXPECT_TRUE(lines[0].ends_with(prefix + "Starting command: " + c.name)) << lines[0];
        EXPECT_TRUE(lines[1].ends_with(prefix + c.line)) << lines[1];
    }
}

} // namespace
