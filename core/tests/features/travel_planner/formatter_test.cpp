/*
 * Checks the travel planner from its inputs to the finished report. The parser tests cover month
 * and year limits, month boundaries and the choice of Mercury periods for a month; the section
 * tests cover the text made from such periods and from void-of-course records. The report tests
 * then join ready section texts, a header and a filtered engine listing. Display zones matter
 * throughout: a period with UTC instants is dated on the zone's calendar, one without them by its
 * stored dates.
 */
#include "nimbrel_core/features/travel_planner/formatter.hpp"

#include <gtest/gtest.h>

#include "nimbrel_core/astrolog/formatter.hpp"
#include "nimbrel_core/features/travel_planner/parser.hpp"

namespace {

using namespace nimbrel_core;
using namespace nimbrel_core::features::travel_planner;
using namespace std::chrono_literals;
using models::EventPeriod;
using models::OffsetDateTime;
using models::VOCPeriod;
using models::ZodiacSign;

// Leaves both UTC instants empty, which makes the planner fall back on the stored dates.
EventPeriod period(std::string start, std::string end) {
    return {std::move(start), std::move(end), {}, std::nullopt, std::nullopt};
}

// Carries the UTC instants beside the stored dates, so a test can let the two name different days
// once a zone is applied.
EventPeriod timed(std::string start, std::string end, std::string start_utc, std::string end_utc) {
    return {std::move(start), std::move(end), {}, std::move(start_utc), std::move(end_utc)};
}

// Builds the local clock time by adding hours and minutes to the day's midnight, with zero seconds
// in the second field. The date is not checked, so pass a real one.
OffsetDateTime at(int y, unsigned m, unsigned d, int h, int min) {
    return {date::local_days{date::year{y} / m / d} + std::chrono::hours{h} + std::chrono::minutes{min}, 0s};
}

// The duration is passed separately and not worked out from start and end, so a test may let them
// disagree. The two signs are fixed.
VOCPeriod voc(OffsetDateTime start, OffsetDateTime end, std::int64_t seconds, std::int32_t nanoseconds = 0) {
    return {start, end, {seconds, nanoseconds}, ZodiacSign::Taurus, ZodiacSign::Gemini, std::nullopt};
}

TEST(TravelPlannerParser, ChecksAndTimes) {
    EXPECT_EQ(parser::validate_travel_params(13, 2025).error(), "Invalid month 13. Must be between 1 and 12");
    EXPECT_EQ(parser::validate_travel_params(0, 1800).error(), "Invalid month 0. Must be between 1 and 12");
    // 1799 and 2400 lie just outside the range, and the two successes below sit on its ends, so
    // both limits are inclusive.
    EXPECT_EQ(parser::validate_travel_params(6, 1799).error(), "Date must be between 1800 and 2399, got 1799");
    EXPECT_EQ(parser::validate_travel_params(1, 2400).error(), "Date must be between 1800 and 2399, got 2400");
    EXPECT_TRUE(parser::validate_travel_params(1, 1800));
    EXPECT_TRUE(parser::validate_travel_params(12, 2399));
    // Midnight and noon both show as 12, told apart by am and pm. Minutes are padded to two digits
    // and hours are not: 13:30 gives "1:30pm".
    const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> times = {
        {0, 5, "12:05am"}, {11, 59, "11:59am"}, {12, 0, "12:00pm"}, {13, 30, "1:30pm"}, {23, 0, "11:00pm"}};
    for (const auto& [h, m, text] : times)
        EXPECT_EQ(parser::format_time(h, m), text);
}

TEST(TravelPlannerParser, MonthBoundaries) {
    using date::year;
    // February carries the century rule: 2000 divides by 400 and has 29 days, while 2100 divides
    // by 100 but not by 400 and has 28.
    const std::vector<std::tuple<std::uint8_t, std::uint16_t, date::year_month_day, date::year_month_day>> cases = {
        {2, 2024, year{2024} / 2 / 1, year{2024} / 2 / 29},   {2, 2100, year{2100} / 2 / 1, year{2100} / 2 / 28},
        {2, 2000, year{2000} / 2 / 1, year{2000} / 2 / 29},   {12, 2025, year{2025} / 12 / 1, year{2025} / 12 / 31},
        {4, 2025, year{2025} / 4 / 1, year{2025} / 4 / 30},   {1, 1900, year{1900} / 1 / 1, year{1900} / 1 / 31},
    };
    // The month is an 8-bit integer, which a stream would print as a character, hence the cast to
    // int.
    for (const auto& [month, y, first, last] : cases)
        EXPECT_EQ(parser::calculate_month_boundaries(month, y), std::pair(first, last)) << int(month) << "/" << y;
}

TEST(TravelPlannerParser, MercuryPeriodsThatTouchTheMonth) {
    // Records without instants: judged by their stored dates in any zone.
    const std::vector<EventPeriod> periods = {
        period("2025-07-18", "2025-08-11"), // 0
        period("2025-10-20", "2025-11-01"), // 1: ends on November's first day
        period("2025-11-09", "2025-11-29"), // 2
        period("not a date", "2025-11-20"), // 3
        period("2025-11-10", "2025-11-31"), // 4: no such day
        period("2022-12-29", "2023-01-18"), // 5
        period("2024-12-20", "2025-02-10"), // 6: covers January
    };
    // The numbers are indices into the periods above. Period 6 counts for January 2025 though it
    // neither starts nor ends there, so overlap decides, not the end dates. Period 1 counts for
    // November through its last day alone. Periods 3 and 4 appear nowhere: one unreadable or
    // impossible date drops the whole record, even if the other is good.
    const std::vector<std::tuple<std::uint8_t, std::uint16_t, std::vector<std::size_t>>> cases = {
        {7, 2025, {0}},  {8, 2025, {0}},  {9, 2025, {}},  {10, 2025, {1}}, {11, 2025, {1, 2}},
        {12, 2025, {}},  {12, 2022, {5}}, {1, 2023, {5}}, {1, 2025, {6}},  {12, 2024, {6}},
    };
    for (const char* zone : {"Etc/UTC", "Australia/Brisbane"})
        for (const auto& [month, year, indices] : cases) {
            // The filter returns pointers into the vector it was given, so this compares identity
            // and order, not contents. The periods must therefore outlive the result.
            std::vector<const EventPeriod*> expected;
            for (auto i : indices)
                expected.push_back(&periods[i]);
            EXPECT_EQ(parser::filter_mercury_periods_for_month(periods, month, year, *utils::find_zone(zone)),
                      expected)
                << int(month) << "/" << year << " in " << zone;
        }
}

TEST(TravelPlannerParser, MercuryPeriodsAtAMonthEdgeFollowTheDisplayZone) {
    const std::vector<EventPeriod> periods = {
        // Direct at 22:57 UT on 31 July: 1 August, 8:57am in Brisbane.
        timed("2026-07-10", "2026-07-31", "2026-07-10T05:00:00Z", "2026-07-31T22:57:00Z"), // 0
        // Retrograde at 02:00 UT on 1 September: 31 August, 10pm in New York.
        timed("2026-09-01", "2026-09-20", "2026-09-01T02:00:00Z", "2026-09-20T12:00:00Z"), // 1
    };
    // In Brisbane, ten hours ahead of UTC, period 0 ends on 1 August and so joins August, though
    // its stored date says 31 July. In New York, four hours behind in summer, period 1 begins on
    // 31 August and belongs to both August and September. UTC agrees with the stored dates.
    const std::vector<std::tuple<const char*, std::uint8_t, std::vector<std::size_t>>> cases = {
        {"Etc/UTC", 7, {0}},           {"Etc/UTC", 8, {}},           {"Etc/UTC", 9, {1}},
        {"Australia/Brisbane", 8, {0}}, {"Australia/Brisbane", 9, {1}}, {"America/New_York", 8, {1}},
        {"America/New_York", 7, {0}},  {"America/New_York", 9, {1}},
    };
    for (const auto& [zone, month, indices] : cases) {
        std::vector<const EventPeriod*> expected;
        for (auto i : indices)
            expected.push_back(&periods[i]);
        EXPECT_EQ(parser::filter_mercury_periods_for_month(periods, month, 2026, *utils::find_zone(zone)), expected)
            << int(month) << " in " << zone;
    }
}

TEST(TravelPlannerSections, MercuryRetrogradeLines) {
    const auto* utc = *utils::find_zone("Etc/UTC");
    const auto* brisbane = *utils::find_zone("Australia/Brisbane");
    const std::vector<EventPeriod> periods = {
        period("2025-07-18", "2025-08-11"), period("2025-11-09", "2025-11-29"),
        timed("2026-06-29", "2026-07-23", "2026-06-29T17:35:00Z", "2026-07-23T22:57:00Z")};
    // This period has no instants, so its dates print unshifted even for Brisbane.
    EXPECT_EQ(formatter::format_mercury_retro_for_month({&periods[1]}, brisbane),
              "Mercury Retrograde: November 9, 2025 - November 29, 2025\n");
    EXPECT_EQ(formatter::format_mercury_retro_for_month({&periods[0], &periods[1]}, utc),
              "Mercury Retrograde: July 18, 2025 - August 11, 2025\n"
              "Mercury Retrograde: November 9, 2025 - November 29, 2025\n");
    // Both ends move a day: 17:35 UT on 29 June is 3:35am on the 30th in Brisbane, and 22:57 UT on
    // 23 July is 8:57am on the 24th.
    EXPECT_EQ(formatter::format_mercury_retro_for_month({&periods[2]}, brisbane),
              "Mercury Retrograde: June 30, 2026 - July 24, 2026\n");
    // The same instants, four hours back, fall at 1:35pm and 6:57pm, so the dates stay as in UTC.
    EXPECT_EQ(formatter::format_mercury_retro_for_month({&periods[2]}, *utils::find_zone("America/New_York")),
              "Mercury Retrograde: June 29, 2026 - July 23, 2026\n");
    // No periods give an empty text; the "No Mercury Retrograde" wording does not come from here.
    EXPECT_EQ(formatter::format_mercury_retro_for_month({}, utc), "");
}

TEST(TravelPlannerSections, VoidOfCourseDurations) {
    const auto start = at(2025, 3, 5, 14, 30);
    // Durations are cut to whole minutes, not rounded: one nanosecond short of an hour is still
    // "59m". Hours do not roll over into days: 90061 seconds are 25 hours, 1 minute and a dropped
    // second, giving "25h 1m".
    const std::vector<std::tuple<std::int64_t, std::int32_t, std::string>> cases = {
        {2700, 0, "45m"},    {3599, 0, "59m"},         {3599, 999'999'999, "59m"},
        {3600, 0, "1h 0m"},  {15900, 0, "4h 25m"},    {90061, 0, "25h 1m"},
    };
    for (const auto& [seconds, nanoseconds, text] : cases) {
        // Start and end stay 3h 34m apart in every case, so the expected text can come only from
        // the stored duration.
        const auto block = formatter::format_voc_for_month({voc(start, at(2025, 3, 5, 18, 4), seconds, nanoseconds)});
        EXPECT_TRUE(block.ends_with(" (" + text + ")\n")) << seconds << "s: " << block;
    }
}

TEST(TravelPlannerSections, VoidOfCourseBlock) {
    const std::vector<VOCPeriod> periods = {voc(at(2025, 3, 5, 14, 30), at(2025, 3, 5, 18, 4), 12840),
                                            voc(at(2025, 3, 7, 23, 10), at(2025, 3, 8, 1, 20), 7800)};
    // The end repeats its date only when it falls on another day than the start, as in the second
    // line, which runs past midnight.
    EXPECT_EQ(formatter::format_voc_for_month(periods), "MOON VOID OF COURSE PERIODS\n"
                                                        "===========================\n"
                                                        "Mar 5, 2:30 PM - 6:04 PM (3h 34m)\n"
                                                        "Mar 7, 11:10 PM - Mar 8, 1:20 AM (2h 10m)\n");
}

// The travel script's output for November 2025 as the bundled engine printed
// it (natal chart 4 July 1990 2:30pm, London), cut to a few lines.
const std::string listing = "TRANSITS\n"
                            "Astrolog 7.80 chart for Wed Jul  4, 1990  2:30pm (ST Zone 0W)   0:07W 51:30N\n"
                            "\n"
                            "Nov 2025        SaSuMoTuWeThFrSaSuMoTuWeThFrSaSuMoTuWeThFrSaSuMoTuWeThFrSaSu\n"
                            "                010203040506070809101112131415161718192021222324252627282930\n"
                            "T.Mer Con N.Moo 889999888777666666666667778899988765443210                   \n"
                            "T.Mer Opp N.Ven |    001112223333333332221100                                \n"
                            "\n"
                            "MOON PHASES\n"
                            "Sun 11/ 2/2025 10:39am    Moon (Pis) --> Aries\n"
                            "Wed 11/ 5/2025  8:19am     Sun (Sco) Opp (Tau) Moon (Full Moon) (v/c 26:01)\n";
// What must be left of the listing: the chart line and the blank after it go, as do the row that
// peaks at 3 and the Moon's sign change. Trailing blanks in the kept row become dots, "11/ 5/2025"
// becomes "Nov 5", the "(v/c 26:01)" mark is removed, and the text ends without a newline.
const std::string filtered = "TRANSITS\n"
                             "Nov 2025        SaSuMoTuWeThFrSaSuMoTuWeThFrSaSuMoTuWeThFrSaSuMoTuWeThFrSaSu\n"
                             "                010203040506070809101112131415161718192021222324252627282930\n"
                             "T.Mer Con N.Moo 889999888777666666666667778899988765443210...................\n"
                             "\n"
                             "MOON PHASES\n"
                             "Wed Nov 5  8:19am     Sun (Sco) Opp (Tau) Moon (Full Moon)";

// The travel report opens with the same planner header as the quarterly's,
// so its times say which zone they are in.
TEST(TravelPlannerReport, PlannerHeaderThenSectionsBeforeTheListings) {
    const std::string mercury = "Mercury Retrograde: November 9, 2025 - November 29, 2025\n";
    const std::string none = "No Mercury Retrograde this month\n";
    const std::string voc_block = "MOON VOID OF COURSE PERIODS\n===========================\n"
                                  "Nov 1, 2:10 AM - 4:05 AM (1h 55m)\n";
    // 14:04 UTC is 9:04 AM in New York on 3 November 2025 (EST).
    const auto now = date::sys_days{date::year{2025} / 11 / 3} + 14h + 4min;
    // The month's first and last day are derived from month 11 and year 2025, not from the current
    // time, which supplies just the "Generated" line.
    const std::string header = "=== TRAVEL PLANNER: 2025-11-01 - 2025-11-30 ===\n"
                               "Chart for: Ada\n"
                               "Birth Time: Known\n"
                               "Generated: 09:04 AM\n"
                               "Times shown for America/New_York\n";
    struct Case {
        const char* what;
        std::optional<std::string> mercury;
        std::optional<std::string> voc;
        std::string sections;
    };
    // An absent section leaves no gap, while the "none" text is printed like any other section.
    // Each section brings its own final newline and gets two more, so two blank lines follow it.
    const std::vector<Case> cases = {
        {"both", mercury, voc_block, mercury + "\n\n" + voc_block + "\n\n"},
        {"no retrograde this month", none, voc_block, none + "\n\n" + voc_block + "\n\n"},
        {"no Mercury section", std::nullopt, voc_block, voc_block + "\n\n"},
        {"no void-of-course section", mercury, std::nullopt, mercury + "\n\n"},
        {"neither", std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        // This entry point builds the header itself from the name, month, zone and birth-time
        // flag.
        EXPECT_EQ(formatter::format_travel_planner_output(listing, "Ada", 11, 2025, std::string("America/New_York"),
                                                          true, c.mercury, c.voc, now),
                  header + "\n" + c.sections + filtered)
            << c.what;
        // This one takes the header ready made. Both must give the same text, so a change to
        // section order or spacing has to hold for the two alike.
        EXPECT_EQ(astrolog::formatter::format_travel_planner_output(listing, header, c.mercury, c.voc),
                  header + "\n" + c.sections + filtered)
            << c.what;
    }
}

TEST(TravelPlannerReport, HeaderNamesTheMonthTheBirthTimeAndTheZone) {
    // Noon UTC is 5:45pm in Kathmandu, which is 5 hours 45 minutes ahead. The header pads the hour
    // to two digits, hence "05:45 PM".
    const auto now = date::sys_days{date::year{2024} / 2 / 10} + 12h;
    struct Case {
        std::uint8_t month;
        std::uint16_t year;
        std::optional<std::string> zone;
        bool known;
        std::string head;
    };
    const std::vector<Case> cases = {
        {2, 2024, std::string("Asia/Kathmandu"), false,
         "=== TRAVEL PLANNER: 2024-02-01 - 2024-02-29 ===\nChart for: Ada\nBirth Time: Unknown\n"
         "Generated: 05:45 PM\nTimes shown for Asia/Kathmandu\n"},
        {12, 2025, std::string("UTC"), true,
         "=== TRAVEL PLANNER: 2025-12-01 - 2025-12-31 ===\nChart for: Ada\nBirth Time: Known\n"
         "Generated: 12:00 PM\nTimes shown for UTC\n"},
        {2, 2100, std::string("UTC"), true,
         "=== TRAVEL PLANNER: 2100-02-01 - 2100-02-28 ===\nChart for: Ada\nBirth Time: Known\n"
         "Generated: 12:00 PM\nTimes shown for UTC\n"},
    };
    for (const auto& c : cases) {
        // With an empty listing and no sections the report is the header alone, without the blank
        // line that otherwise follows it.
        const auto report =
            formatter::format_travel_planner_output("", "Ada", c.month, c.year, c.zone, c.known, std::nullopt,
                                                    std::nullopt, now);
        EXPECT_EQ(report, c.head) << int(c.month) << "/" << c.year;
    }
    // Without a display zone the machine's zone is named, as in the quarterly.
    const auto untold = formatter::format_travel_planner_output("", "Ada", 2, 2024, std::nullopt, true, std::nullopt,
                                                                std::nullopt, now);
    // The zone's name depends on the machine running the test, so just the label is checked; the
    // leading newline makes sure it starts a line.
    EXPECT_NE(untold.find("\nTimes shown for "), std::string::npos) << untold;
}

} // namespace
