/*
 * Checks the text behind the home view in both directions: the argument list built for a chart of
 * one local moment, and the short summary made from the chart program's output. The helpers for
 * clock and zone text are tested first, then the list that contains their results. The view tests
 * feed in literal output, so no program is run.
 */
#include "nimbrel_core/features/home/formatter.hpp"
#include "nimbrel_core/features/home/service.hpp"

#include <gtest/gtest.h>

namespace {

using namespace nimbrel_core::features::home;

TEST(CurrentMomentCommand, clock_and_zone_texts) {
    // Input is seconds since midnight. Leftover seconds are dropped, not rounded: 12:59:59 gives
    // 12:59pm.
    const std::pair<std::int64_t, const char*> times[] = {
        {0, "12:00am"},          {10 * 60, "12:10am"},  {3600, "1:00am"},   {11 * 3600 + 59 * 60, "11:59am"},
        {12 * 3600, "12:00pm"}, {12 * 3600 + 59 * 60 + 59, "12:59pm"}, {13 * 3600, "1:00pm"},
        {23 * 3600 + 59 * 60, "11:59pm"},
    };
    for (auto [seconds, text] : times)
        EXPECT_EQ(twelve_hour_time(seconds), text) << seconds;
    // Input is seconds east of UTC. The argument is in decimal hours with the sign reversed, so
    // 20700 / 3600 = 5.75 becomes -5.75, and zero keeps its minus.
    const std::pair<std::int64_t, const char*> zones[] = {
        {0, "-0"}, {19800, "-5.5"}, {20700, "-5.75"}, {-10800, "3"}, {25200, "-7"}, {-18000, "5"},
    };
    for (auto [offset, text] : zones)
        EXPECT_EQ(zone_argument(offset), text) << offset;
}

TEST(CurrentMomentCommand, argument_list_for_a_moment) {
    // Fields run year, month, day, but the arguments run month, day, year.
    const LocalMoment moment{2025, 7, 4, 15 * 3600 + 7 * 60 + 30, 7 * 3600};
    auto with = build_current_moment_command("/e/astrolog", "/e/ephe", true, moment);
    EXPECT_EQ(with.arguments, (std::vector<std::string>{"-q", "7", "4", "2025", "3:07pm", "-z", "-7"}));
    // With false, the same list gains -R0 and the numbers 1 to 10 at its end.
    auto without = build_current_moment_command("/e/astrolog", "/e/ephe", false, moment);
    EXPECT_EQ(without.arguments, (std::vector<std::string>{"-q", "7", "4", "2025", "3:07pm", "-z", "-7", "-R0", "1", "2",
                                                      "3", "4", "5", "6", "7", "8", "9", "10"}));
}

TEST(HomeViewText, date_line_and_first_sun_line) {
    const std::string header = "Astrolog 7.80 chart for Fri Jul  4, 2025  3:07pm (ST Zone 7E)  0:00E 51:29N\r\n";
    const std::string sun = "Sun : 12Can34   + 0:00' (-) [10th house] [-] +0.953\r\n";
    struct Case {
        const char* what;
        std::string output;
        const char* want_start; // empty: whole text compared with `want`
        const char* want;
    };
    const Case cases[] = {
        {"header and Sun", header + "Body  Locat.\n" + sun + "Sun : 1Ari00\n", "Fri", "\n\nSun at Cancer 12\u00B0 34'"},
        {"no header", "Body\n" + sun, "", "Sun at Cancer 12\u00B0 34'"},
        {"unmatched Sun line", "  Sun: (position unknown)\n", "", "Sun: (position unknown)"},
        {"nothing usable", "Body\nMoon: 1Ari00\n", "", ""},
    };
    for (const auto& c : cases) {
        std::string text = format_home_view(c.output);
        if (*c.want_start) {
            EXPECT_TRUE(text.starts_with(c.want_start)) << c.what << ": " << text;
            EXPECT_TRUE(text.ends_with(c.want)) << c.what << ": " << text;
            // The second Sun line, 1Ari00, must leave no trace, since the first one wins.
            EXPECT_EQ(text.find("1Ari"), std::string::npos) << c.what;
        } else {
            EXPECT_EQ(text, c.want) << c.what;
        }
    }
    // No Sun line: the date line alone, trimmed.
    std::string date_only = format_home_view(header);
    EXPECT_FALSE(date_only.empty());
    EXPECT_FALSE(date_only.ends_with("\n"));
}

} // namespace
