/*
 * Pins the yearly retrograde report down to its exact text, because a web page reads the station
 * dates back out of it with a pattern. Stored UTC instants are turned into calendar dates of the
 * display zone, and those dates decide which periods belong to the year, how long they last and
 * what is printed. Where an instant is absent or unreadable, the stored plain date is used
 * instead. The fixtures at the top are shared by several tests, so changing one instant alters
 * expected dates, durations and totals in more than one place.
 */
#include "nimbrel_core/features/mercury_retro_planner/formatter.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "machine_zone.hpp"

namespace {

using namespace nimbrel_core;
using models::EventPeriod;
namespace formatter = features::mercury_retro_planner::formatter;

// The stations of 2023 and 2024 as the engine lists them (the Swiss
// Ephemeris puts each within the listed minute).
const EventPeriod winter_2022{"2022-12-29", "2023-01-18", {}, "2022-12-29T09:31:00Z", "2023-01-18T13:11:00Z"};
// Listed in both years below, as it starts in one and ends in the other. Its end, 03:07 UTC on 2
// January, is still 1 January in New York.
const EventPeriod winter_2023{"2023-12-13", "2024-01-02", {}, "2023-12-13T07:09:00Z", "2024-01-02T03:07:00Z"};
// The vectors copy the winter periods during static initialization, so those constants must stay
// defined above them.
const std::vector<EventPeriod> year_2023 = {
    winter_2022,
    {"2023-04-21", "2023-05-15", {}, "2023-04-21T08:34:00Z", "2023-05-15T03:16:00Z"},
    {"2023-08-23", "2023-09-15", {}, "2023-08-23T19:59:00Z", "2023-09-15T20:21:00Z"},
    winter_2023,
};
const std::vector<EventPeriod> year_2024 = {
    winter_2023,
    {"2024-04-01", "2024-04-25", {}, "2024-04-01T22:14:00Z", "2024-04-25T12:54:00Z"},
    {"2024-08-05", "2024-08-28", {}, "2024-08-05T04:56:00Z", "2024-08-28T21:13:00Z"},
    {"2024-11-26", "2024-12-15", {}, "2024-11-26T02:42:00Z", "2024-12-15T20:56:00Z"},
};

// The station pairs the web page reads from a report, with its pattern.
std::vector<std::pair<std::string, std::string>> page_pairs(const std::string& report) {
    // The Station Direct line must directly follow the Station Retrograde line, with only
    // whitespace between. The time and the UTC suffix are optional, so date-only reports match
    // too. A change to the report's labels or line order breaks this match.
    static const std::regex pattern(
        R"(Station Retrograde:\s+(.+?\d{4})(?: at (\d{1,2}):(\d{2})([ap]m)( UTC)?)?[ \t]*\n\s*Station Direct:\s+(.+?\d{4}))"
        R"((?: at (\d{1,2}):(\d{2})([ap]m)( UTC)?)?[ \t]*(\n|$))");
    std::vector<std::pair<std::string, std::string>> pairs;
    // Groups 2 to 5 hold the first station's time parts and suffix, which puts the second date in
    // group 6. Adding a capturing group to the pattern shifts these numbers.
    for (std::sregex_iterator it(report.begin(), report.end(), pattern), end; it != end; ++it)
        pairs.emplace_back((*it)[1].str(), (*it)[6].str());
    return pairs;
}

TEST(MercuryRetroFormatter, converts_instants_to_the_zones_calendar_date) {
    struct Case {
        const char* instant;
        const char* zone;
        std::optional<std::string> date;
    };
    // The same instant, 22:14 UTC, is 23:14 on 1 April in London but 07:14 on 2 April in Tokyo. A
    // repeated trailing Z is still read, while missing seconds, a text with a space and no Z, or
    // an unknown zone give no date.
    const Case cases[] = {
        {"2024-04-01T22:14:00Z", "Europe/London", "2024-04-01"},
        {"2024-04-01T22:14:00Z", "Asia/Tokyo", "2024-04-02"},
        {"2024-01-02T03:07:00Z", "America/New_York", "2024-01-01"},
        {"2024-01-02T03:07:00ZZ", "UTC", "2024-01-02"},
        {"2024-01-02T03:07Z", "UTC", std::nullopt},
        {"2024-01-02 03:07:00", "UTC", std::nullopt},
        {"2024-01-02T03:07:00Z", "Mars/Olympus", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatter::convert_utc_datetime_to_local_date(c.instant, c.zone), c.date) << c.instant << " " << c.zone;

    // One instant is absent and the other unreadable, so both stored dates come back unchanged,
    // with no shift for Tokyo.
    const EventPeriod older{"2024-04-01", "2024-04-25", {}, std::nullopt, "garbled"};
    EXPECT_EQ(formatter::get_display_dates(older, "Asia/Tokyo"), (std::pair<std::string, std::string>{"2024-04-01", "2024-04-25"}));
    // Each end is converted separately: 22:14 UTC moves to the next day in Tokyo, while 12:54 UTC
    // becomes 21:54 on the same day.
    EXPECT_EQ(formatter::get_display_dates(year_2024[1], "Asia/Tokyo"),
              (std::pair<std::string, std::string>{"2024-04-02", "2024-04-25"}));
}

TEST(MercuryRetroFormatter, a_period_across_new_year_is_reported_whole_in_both_years) {
    // Durations are differences between the local dates shown. Period 2 ends at 03:16 UTC on 15
    // May, which is 23:16 on 14 May in New York, so it counts 23 days where the UTC dates would
    // give 24. The total adds whole periods, including days outside the year: 20 + 23 + 23 + 19 =
    // 85.
    const std::string report_2023 = formatter::format_mercury_retrograde_year(2023, year_2023, "America/New_York");
    EXPECT_EQ(report_2023, "=== MERCURY RETROGRADE PERIODS: 2023 ===\n"
                           "Displayed for the America/New_York timezone.\n\n"
                           "Period 1: December 29, 2022 - January 18, 2023\n"
                           "  Duration: 20 days\n"
                           "  Station Retrograde: December 29, 2022 at 4:31am\n"
                           "  Station Direct: January 18, 2023 at 8:11am\n"
                           "  Began in the previous year (2022).\n\n"
                           "Period 2: April 21, 2023 - May 14, 2023\n"
                           "  Duration: 23 days\n"
                           "  Station Retrograde: April 21, 2023 at 4:34am\n"
                           "  Station Direct: May 14, 2023 at 11:16pm\n\n"
                           "Period 3: August 23, 2023 - September 15, 2023\n"
                           "  Duration: 23 days\n"
                           "  Station Retrograde: August 23, 2023 at 3:59pm\n"
                           "  Station Direct: September 15, 2023 at 4:21pm\n\n"
                           "Period 4: December 13, 2023 - January 1, 2024\n"
                           "  Duration: 19 days\n"
                           "  Station Retrograde: December 13, 2023 at 2:09am\n"
                           "  Station Direct: January 1, 2024 at 10:07pm\n"
                           "  Continues into the next year (2024).\n\n"
                           "Total: 4 retrograde periods (85 days total)\n");

    // The winter period appears again with its full 19 days, now marked as begun in the previous
    // year, so the totals of two neighbouring years both include it. Period 4 starts at 02:42 UTC
    // on 26 November, 21:42 the evening before in New York, which makes it 20 days and the total
    // 19 + 24 + 23 + 20 = 86.
    const std::string report_2024 = formatter::format_mercury_retrograde_year(2024, year_2024, "America/New_York");
    EXPECT_EQ(report_2024, "=== MERCURY RETROGRADE PERIODS: 2024 ===\n"
                           "Displayed for the America/New_York timezone.\n\n"
                           "Period 1: December 13, 2023 - January 1, 2024\n"
                           "  Duration: 19 days\n"
                           "  Station Retrograde: December 13, 2023 at 2:09am\n"
                           "  Station Direct: January 1, 2024 at 10:07pm\n"
                           "  Began in the previous year (2023).\n\n"
                           "Period 2: April 1, 2024 - April 25, 2024\n"
                           "  Duration: 24 days\n"
                           "  Station Retrograde: April 1, 2024 at 6:14pm\n"
                           "  Station Direct: April 25, 2024 at 8:54am\n\n"
                           "Period 3: August 5, 2024 - August 28, 2024\n"
                           "  Duration: 23 days\n"
                           "  Station Retrograde: August 5, 2024 at 12:56am\n"
                           "  Station Direct: August 28, 2024 at 5:13pm\n\n"
                           "Period 4: November 25, 2024 - December 15, 2024\n"
                           "  Duration: 20 days\n"
                           "  Station Retrograde: November 25, 2024 at 9:42pm\n"
                           "  Station Direct: December 15, 2024 at 3:56pm\n\n"
                           "Total: 4 retrograde periods (86 days total)\n");

    // The page still finds every pair, the crossing ones included.
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(page_pairs(report_2023), (Pairs{{"December 29, 2022", "January 18, 2023"},
                                              {"April 21, 2023", "May 14, 2023"},
                                              {"August 23, 2023", "September 15, 2023"},
                                              {"December 13, 2023", "January 1, 2024"}}));
    EXPECT_EQ(page_pairs(report_2024).front(), (std::pair<std::string, std::string>{"December 13, 2023", "January 1, 2024"}));
    EXPECT_EQ(page_pairs(report_2024).size(), 4u);
}

TEST(MercuryRetroFormatter, shows_only_the_periods_that_touch_the_year_in_its_zone) {
    // Ends at 22:00 on 31 December in New York, 03:00 on 1 January in UTC.
    const EventPeriod ends_at_new_year{"2023-12-10", "2024-01-01", {}, "2023-12-10T05:00:00Z", "2024-01-01T03:00:00Z"};
    // The stored end date is in 2024, so a filter that used stored dates instead of converted ones
    // would keep the first period for New York and fail below.
    const std::vector<EventPeriod> record = {ends_at_new_year, year_2024[1]};

    const auto utc = formatter::format_mercury_retrograde_year(2024, record, "UTC");
    EXPECT_NE(utc.find("Period 1: December 10, 2023 - January 1, 2024\n"), std::string::npos) << utc;
    EXPECT_NE(utc.find("Total: 2 retrograde periods"), std::string::npos) << utc;

    // The dropped period leaves no gap in the numbering: April becomes Period 1, and the total
    // line switches to the singular.
    const auto new_york = formatter::format_mercury_retrograde_year(2024, record, "America/New_York");
    EXPECT_EQ(new_york.find("December 10, 2023"), std::string::npos) << new_york;
    EXPECT_NE(new_york.find("Period 1: April 1, 2024 - April 25, 2024\n"), std::string::npos) << new_york;
    EXPECT_NE(new_york.find("Total: 1 retrograde period (24 days total)\n"), std::string::npos) << new_york;

    // The period moves to the 2023 report instead. It runs from midnight on 10 December to 31
    // December, 21 days, and the total follows the station line directly because no note about the
    // next year belongs there.
    const auto previous = formatter::format_mercury_retrograde_year(2023, {ends_at_new_year}, "America/New_York");
    EXPECT_NE(previous.find("  Station Direct: December 31, 2023 at 10:00pm\n\nTotal: 1 retrograde period (21 days total)\n"),
              std::string::npos)
        << previous;
}

TEST(MercuryRetroFormatter, the_zone_line_names_the_zone_whose_dates_are_shown) {
    // Must come before the reports are made, since the expected Tokyo results below depend on the
    // machine's zone.
    MachineZone machine("Asia/Tokyo");
    struct Case {
        std::optional<std::string> display;
        const char* zone_line;
        const char* second_period;
    };
    // An unknown name, no name and an empty name all lead to the machine's zone. The second period
    // tells the zones apart: its start falls on 1 April in London and on 2 April in Tokyo.
    const Case cases[] = {
        {"Europe/London", "Displayed for the Europe/London timezone.", "Period 2: April 1, 2024 - April 25, 2024"},
        // A zone the database does not know: the machine's, named, as every report does.
        {"Mars/Olympus", "Displayed for the Asia/Tokyo timezone.", "Period 2: April 2, 2024 - April 25, 2024"},
        {std::nullopt, "Displayed for the Asia/Tokyo timezone.", "Period 2: April 2, 2024 - April 25, 2024"},
        {"", "Displayed for the Asia/Tokyo timezone.", "Period 2: April 2, 2024 - April 25, 2024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display.value_or("(none)"));
        const auto report = formatter::format_mercury_retrograde_year(2024, year_2024, c.display);
        // The newline before and the blank line after make sure the zone text is a complete line,
        // with nothing added to it.
        EXPECT_NE(report.find(std::string("\n") + c.zone_line + "\n\n"), std::string::npos) << report;
        EXPECT_NE(report.find(std::string(c.second_period) + "\n"), std::string::npos) << report;
    }
    // Its station times are Tokyo's too: 2024-04-01T22:14Z and
    // 2024-04-25T12:54Z are 07:14 on 2 April and 21:54 on 25 April there.
    const auto unknown = formatter::format_mercury_retrograde_year(2024, year_2024, "Mars/Olympus");
    EXPECT_NE(unknown.find("  Station Retrograde: April 2, 2024 at 7:14am\n"
                           "  Station Direct: April 25, 2024 at 9:54pm\n"),
              std::string::npos)
        << unknown;
    EXPECT_EQ(page_pairs(unknown).size(), 4u);
    // Zone and name are checked together, because a report that converted with one zone and named
    // another would show misleading dates.
    EXPECT_EQ(formatter::resolve_report_zone("Mars/Olympus").zone, *utils::find_zone("Asia/Tokyo"));
    EXPECT_EQ(formatter::resolve_report_zone("Mars/Olympus").name, "Asia/Tokyo");
}

TEST(MercuryRetroFormatter, empty_and_broken_periods_and_the_total_line) {
    // An empty record still gets the title and the zone line, but the sentence replaces the total
    // line.
    EXPECT_EQ(formatter::format_mercury_retrograde_year(2024, {}, "UTC"),
              "=== MERCURY RETROGRADE PERIODS: 2024 ===\n"
              "Displayed for the UTC timezone.\n\n"
              "No Mercury retrograde periods found for this year.\n");

    // Periods with an unreadable date are neither skipped nor filtered out by year: they keep
    // their number, show one error line and add no days. An end before its start counts as 0 days,
    // not as a negative number that would lower the total, so the sum is the last period's 21.
    // Without instants, the station lines carry a date and no time.
    const std::vector<EventPeriod> broken = {
        {"not-a-date", "2024-04-25", {}, std::nullopt, std::nullopt},
        {"2024-04-01", "2024-13-01", {}, std::nullopt, std::nullopt},
        {"2024-05-10", "2024-05-01", {}, std::nullopt, std::nullopt},
        {"2024-08-05", "2024-08-26", {}, std::nullopt, std::nullopt},
    };
    EXPECT_EQ(formatter::format_mercury_retrograde_year(2024, broken, "UTC"),
              "=== MERCURY RETROGRADE PERIODS: 2024 ===\n"
              "Displayed for the UTC timezone.\n\n"
              "Period 1: Invalid start date\n\n"
              "Period 2: Invalid end date\n\n"
              "Period 3: May 10, 2024 - May 1, 2024\n"
              "  Duration: 0 days\n"
              "  Station Retrograde: May 10, 2024\n"
              "  Station Direct: May 1, 2024\n\n"
              "Period 4: August 5, 2024 - August 26, 2024\n"
              "  Duration: 21 days\n"
              "  Station Retrograde: August 5, 2024\n"
              "  Station Direct: August 26, 2024\n\n"
              "Total: 4 retrograde periods (21 days total)\n");

    const std::vector<EventPeriod> three = {
        {"2024-04-01", "2024-04-25", {}, std::nullopt, std::nullopt},
        {"2024-08-05", "2024-08-26", {}, std::nullopt, std::nullopt},
        {"2024-11-26", "2024-12-19", {}, std::nullopt, std::nullopt},
    };
    // The sum is 24 + 21 + 23 = 68, and a blank line separates the total from the last period.
    EXPECT_TRUE(formatter::format_mercury_retrograde_year(2024, three, "UTC")
                    .ends_with("\n\nTotal: 3 retrograde periods (68 days total)\n"));
    EXPECT_TRUE(formatter::format_mercury_retrograde_year(2024, {three[0]}, "UTC")
                    .ends_with("\n\nTotal: 1 retrograde period (24 days total)\n"));
}

} // namespace
