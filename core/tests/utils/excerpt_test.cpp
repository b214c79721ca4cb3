#include "nimbrel_core/utils/excerpt.hpp"

#include <gtest/gtest.h>

#include "nimbrel_core/astrolog/chart_arguments.hpp"
#include "nimbrel_core/models/timezone_utils.hpp"
#include "nimbrel_core/services/mercury_retrograde_service.hpp"

namespace {

using namespace nimbrel_core;

TEST(EngineOutputExcerpt, keeps_the_first_line_without_paths) {
    const std::pair<std::string, std::string> cases[] = {
        {"Swiss Ephemeris file not found in PATH '/opt/nimbrel/resources/ephemeris'\nsecond line\n",
         "Swiss Ephemeris file not found in PATH 'ephemeris'"},
        {"\n  \nBad value -z\n", "Bad value -z"},
        {"cannot open /home/ada/.local/share/nimbrel/x.txt: denied", "cannot open x.txt: denied"},
        // Dates and ratios are not paths.
        {"bad date 2/30/2024 at 1/2 speed", "bad date 2/30/2024 at 1/2 speed"},
        {"", ""},
    };
    for (const auto& [output, excerpt] : cases)
        EXPECT_EQ(utils::engine_output_excerpt(output), excerpt) << output;
    EXPECT_EQ(utils::engine_output_excerpt(std::string(5000, 'x')), std::string(200, 'x') + "...");
}

// Messages that name a bad input echo a short prefix of it, never the
// whole of a pasted 200,000-character text.
TEST(InputExcerpt, messages_echo_a_short_prefix_of_a_long_input) {
    const std::string huge(200000, '7');
    EXPECT_EQ(utils::input_excerpt("2024-13-01"), "2024-13-01");
    EXPECT_EQ(utils::input_excerpt(huge), std::string(40, '7') + "...");
    // Never inside a character.
    EXPECT_EQ(utils::input_excerpt(std::string(39, 'a') + "\u00e9\u00e9"), std::string(39, 'a') + "\u00e9...");

    const std::vector<std::string> messages = {
        astrolog::chart_arguments::utc_date(huge).error().text(),
        astrolog::chart_arguments::utc_date(huge, astrolog::chart_arguments::planner_wording("x")).error().text(),
        astrolog::chart_arguments::utc_time(huge, astrolog::chart_arguments::planner_wording("x")).error().text(),
        services::extract_year_from_date("x" + huge).error().text(),
        models::timezone_utils::convert_to_utc(huge, "12:00", "ST Zone 0W").error(),
        models::timezone_utils::parse_timezone_offset(huge).error(),
    };
    for (const auto& m : messages)
        EXPECT_LT(m.size(), 160u) << m.substr(0, 200);
}

} // namespace
