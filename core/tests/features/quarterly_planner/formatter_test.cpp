/*
 * Checks the path from the engine's raw quarterly output to the finished planner report, and the
 * parsing of the month, date, time and place values that go with it. Many of the string constants
 * come in pairs: a line as the engine prints it and the same line as the filter should leave it.
 * They are assembled into a month's listing and the body expected from it, which one filter test
 * compares directly and a report test compares beneath a header. The parser tests stand apart and
 * compare returned values or exact error texts.
 */
#include "nimbrel_core/features/quarterly_planner/formatter.hpp"

#include <date/date.h>
#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "nimbrel_core/astrolog/formatter.hpp"
#include "nimbrel_core/features/quarterly_planner/parser.hpp"

namespace {

using namespace nimbrel_core::features::quarterly_planner;
using nimbrel_core::astrolog::formatter::filter_planner_lines;
using Lines = std::vector<std::string>;

// Passed as the current time so that the header's "Generated" line is repeatable: 15:04 UTC prints
// as 03:04 PM when the report's zone is UTC.
const auto fixed_now = std::chrono::sys_seconds{date::sys_days{date::year{2025} / 10 / 20}} + std::chrono::hours{15} +
                       std::chrono::minutes{4};

// Lines the bundled engine printed for the quarterly script's first month
// (natal chart 4 July 1990 2:30pm, London; November 2025).
const std::string banner = "Astrolog 7.80 chart for Wed Jul  4, 1990  2:30pm (ST Zone 0W)   0:07W 51:30N";
// After a 16-character label column each day takes two characters, in this row and in the day row
// below. 1 November 2025 is a Saturday, so the row opens with Sa. Both rows pass the filter
// unchanged.
const std::string month_row = "Nov 2025        SaSuMoTuWeThFrSaSuMoTuWeThFrSaSuMoTuWeThFrSaSuMoTuWeThFrSaSu";
const std::string day_row = "                010203040506070809101112131415161718192021222324252627282930";
// Reaches 9, so it is kept. The blanks after its digits turn into dots in the kept form, which
// leaves the columns where they were.
const std::string rising_row = "T.Mar Con N.Moo 2233344556677788999988777665544333221100                     ";
// Peaks at 7, one short of the 8 a row needs, so it appears in the listing but not in the report.
const std::string at_most_7 = "T.Plu Sex N.Moo 6666666666666666666666666666666666666666666666666666777777777";
const std::string late_row = "T.Mar Opp N.Ven |                  001122334455667788999987766554433221100   ";
const std::string flat_9 = "T.Jup Squ N.Mar 9999999999999999999999999999999999999999999999999999999999999";
// January 2027: an 8 in the middle and no 9.
const std::string only_8 = "T.Mar Squ N.Ven 778888888888888888888888888888888888777777777766666665555554444";
// The slash date turns into "Nov 1" without its year, and "Con natal (Sag) 2nd Cusp" becomes
// "enters 2nd house".
const std::string ingress_cusp = "11/ 1/2025  6:35am trans Mercury (Sag) Con natal (Sag) 2nd Cusp";
// Names an angle instead of a numbered cusp; the Ascendant is the first cusp, so the kept form
// says 1st house.
const std::string ingress_asc = "11/10/2025  3:44pm trans   Venus (Sco) Con natal (Sco) Ascendant";
// A sign change, not a new or full moon, so the filter drops it although it stands under MOON
// PHASES.
const std::string moon_sign = "Sun 11/ 2/2025 10:39am    Moon (Pis) --> Aries";
// Keeps its weekday and time, but the date becomes "Nov 5" and the closing v/c part is cut off.
const std::string full_moon = "Wed 11/ 5/2025  8:19am     Sun (Sco) Opp (Tau) Moon (Full Moon) (v/c 26:01)";
const std::string new_moon = "Thu 11/20/2025  1:47am     Sun (Sco) Con (Sco) Moon (New Moon) (v/c 3:38)";
const std::string sun_sign = "Fri 11/21/2025  8:35pm     Sun (Sco) --> Sagittarius";

const std::string rising_row_kept = "T.Mar Con N.Moo 2233344556677788999988777665544333221100.....................";
const std::string late_row_kept = "T.Mar Opp N.Ven |..................001122334455667788999987766554433221100...";
const std::string ingress_cusp_kept = "Nov 1  6:35am trans Mercury (Sag) enters 2nd house";
const std::string ingress_asc_kept = "Nov 10  3:44pm trans   Venus (Sco) enters 1st house";
const std::string full_moon_kept = "Wed Nov 5  8:19am     Sun (Sco) Opp (Tau) Moon (Full Moon)";
const std::string new_moon_kept = "Thu Nov 20  1:47am     Sun (Sco) Con (Sco) Moon (New Moon)";

// The natal chart's positions listing cut to the line naming its house
// system, which the runs print first for a known birth time.
const std::string natal_houses = "Body  Locat. Ret. Lati. Rul.      House  Rul. Veloc.    Placidus Houses";

// What the script prints for one month with a known birth time.
const std::string month_listing = natal_houses + "\nTRANSITS\n" + banner + "\n\n" + month_row + "\n" + day_row + "\n" +
                                  rising_row + "\n" + at_most_7 + "\n" + late_row + "\n" + flat_9 + "\n\nHOUSE INGRESSES\n" +
                                  banner + "\n\n" + ingress_cusp + "\n" + ingress_asc + "\n\nMOON PHASES\n" +
                                  moon_sign + "\n" + full_moon + "\n" + new_moon + "\n" + sun_sign + "\n";

// What remains of month_listing: banners, the weak row and both sign changes are gone, as are the
// blanks after titles. The blank that ends a section survives and separates it from the next. The
// natal line is not printed, yet it supplies the word Placidus in the second heading.
const std::string month_report_body = "TRANSITS\n" + month_row + "\n" + day_row + "\n" + rising_row_kept + "\n" +
                                      late_row_kept + "\n" + flat_9 + "\n\nHOUSE INGRESSES (House System: Placidus)\n" +
                                      ingress_cusp_kept + "\n" + ingress_asc_kept + "\n\nMOON PHASES\n" +
                                      full_moon_kept + "\n" + new_moon_kept;

TEST(QuarterlyPlannerFilter, RewritesTheRealListingOfAMonth) {
    Lines lines;
    std::string_view rest = month_listing;
    while (!rest.empty()) {
        // Relies on the listing ending in a newline, so that find succeeds while text remains.
        // Without one, npos + 1 wraps to 0, nothing is removed and the loop does not end.
        const auto nl = rest.find('\n');
        lines.emplace_back(rest.substr(0, nl));
        rest.remove_prefix(nl + 1);
    }
    std::string joined;
    for (const auto& line : filter_planner_lines(lines))
        joined += (joined.empty() ? "" : "\n") + line;
    EXPECT_EQ(joined, month_report_body);
}

TEST(QuarterlyPlannerFilter, Rules) {
    struct Case {
        const char* what;
        Lines in;
        Lines out;
    };
    // The outcome for a line depends on those before it: whether content has begun, which house
    // system was named, and whether a title has just been kept. Dropped lines leave that last
    // state alone, so in the run TRANSITS, banner, blank, weak row, blank, both blanks go.
    const std::vector<Case> cases = {
        {"banner and place lines before any content are dropped; a later line with a colon stays",
         {"0:07W 51:30N", "  " + banner, "MOON PHASES", full_moon},
         {"MOON PHASES", full_moon_kept}},
        {"a grid row stays when an 8 or 9 occurs anywhere, a row reaching 7 goes",
         {"TRANSITS", at_most_7, only_8, "T.Jup Squ N.Moo 000000000000000", rising_row},
         {"TRANSITS", only_8, rising_row_kept}},
        {"blank lines right after a title go however many; one after a kept line stays",
         {"TRANSITS", "", "", "", month_row, day_row, "", ""},
         {"TRANSITS", month_row, day_row, "", ""}},
        {"a blank line after a title with nothing kept goes too",
         {natal_houses, "TRANSITS", banner, "", at_most_7, "", "HOUSE INGRESSES", "", ingress_asc},
         {"TRANSITS", "HOUSE INGRESSES (House System: Placidus)", ingress_asc_kept}},
        // Within the polar circles the engine gives Porphyry cusps (Alert,
        // 82N30 62W21, 15 March 1995 16:00 UT, as the bundled engine
        // listed it; the Swiss Ephemeris gives Porphyry there too).
        {"the ingresses' heading names the system the natal cusps were made with, and why",
         {"Body  Locat. Ret. Lati. Rul.      House  Rul. Veloc.    Porphyry Houses", "HOUSE INGRESSES",
          ingress_asc},
         {"HOUSE INGRESSES (House System: Porphyry (Placidus is undefined at this latitude))", ingress_asc_kept}},
        {"with no listing naming the system the heading claims none",
         {"HOUSE INGRESSES", banner, "", ingress_asc},
         {"HOUSE INGRESSES", ingress_asc_kept}},
        {"dropped lines do not end a title's run of blanks",
         {"MOON PHASES", moon_sign, "|", "", new_moon},
         {"MOON PHASES", new_moon_kept}},
        {"a blank before any title is kept", {"", "TRANSITS"}, {"", "TRANSITS"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filter_planner_lines(c.in), c.out) << c.what;
}

TEST(QuarterlyPlannerFilter, LogsItsDecisions) {
    // The decisions are logged by the astrolog formatter, not under the planner's own name, and at
    // debug level, so the capture has to ask for that target.
    LogCapture log("nimbrel_core::astrolog::formatter=debug");
    filter_planner_lines({"TRANSITS", banner, "", at_most_7, flat_9, "HOUSE INGRESSES", ingress_cusp, "MOON PHASES",
                          new_moon, sun_sign});
    for (const std::string& expected : std::vector<std::string>{
             "Keeping TRANSITS header", "Skipping Astrolog header line: " + banner, "Skipping blank line after section header",
          "Filtering low-intensity transit: " + at_most_7, "Keeping high-intensity transit: " + flat_9,
          "Keeping HOUSE INGRESSES header", "Keeping house ingress (before format): " + ingress_cusp,
          "Keeping house ingress (after format): " + ingress_cusp_kept, "Keeping MOON PHASES header",
          "Keeping Moon phase (before format): " + new_moon, "Keeping Moon phase (after format): " + new_moon_kept,
          "Line not matched by any rule, skipping: " + sun_sign})
        EXPECT_TRUE(log.contains(expected)) << expected;
}

TEST(QuarterlyPlannerReport, HeaderThenOneEmptyLineThenTheListings) {
    const auto report =
        formatter::format_quarterly_planner_output(month_listing, "Ada", 11, 2025, std::string("UTC"), true, fixed_now);
    // Compares the whole report, so the header lines must keep this order with exactly one empty
    // line before the body. The end date follows from the start month: two months after November
    // 2025 is January 2026, which ends on the 31st.
    EXPECT_EQ(report, "=== QUARTERLY PLANNER: 2025-11-01 - 2026-01-31 ===\n"
                      "Chart for: Ada\n"
                      "Birth Time: Known\n"
                      "Generated: 03:04 PM\n"
                      "Times shown for UTC\n"
                      "\n" +
                          month_report_body);
}

TEST(QuarterlyPlannerReport, TitleSpansTheThreeMonths) {
    // The end is the last day of the third month, so a December start tests February: 29 days in
    // 2024 and in 2000, which is divisible by 400, but 28 in 2101.
    const std::vector<std::tuple<std::uint8_t, std::uint16_t, std::string>> cases = {
        {11, 2025, "2025-11-01 - 2026-01-31"}, {12, 2023, "2023-12-01 - 2024-02-29"},
        {12, 2100, "2100-12-01 - 2101-02-28"}, {12, 1999, "1999-12-01 - 2000-02-29"},
        {1, 2025, "2025-01-01 - 2025-03-31"},  {2, 2025, "2025-02-01 - 2025-04-30"},
    };
    for (const auto& [month, year, span] : cases) {
        const auto report = formatter::format_quarterly_planner_output("", "Ada", month, year, std::nullopt, true);
        EXPECT_TRUE(report.starts_with("=== QUARTERLY PLANNER: " + span + " ===\n")) << report;
    }
}

TEST(QuarterlyPlannerReport, UnknownBirthTimeIsShownInTheHeader) {
    const auto report = formatter::format_quarterly_planner_output(month_listing, "Ada", 11, 2025, std::string("UTC"),
                                                                   false, fixed_now);
    EXPECT_NE(report.find("\nBirth Time: Unknown\n"), std::string::npos);
    EXPECT_EQ(report.find("Birth Time: Known"), std::string::npos);
}

TEST(QuarterlyPlannerParser, ValidatesMonthBeforeYear) {
    // Month 13 with year 1799 breaks both rules and must report the month, which fixes the order
    // of the checks. 1800 and 2399 are accepted, so both bounds are inclusive.
    const std::vector<std::tuple<std::uint8_t, std::uint16_t, std::string>> cases = {
        {0, 2025, "Invalid month 0. Must be between 1 and 12"},
        {13, 2025, "Invalid month 13. Must be between 1 and 12"},
        {13, 1799, "Invalid month 13. Must be between 1 and 12"},
        {1, 1799, "Date must be between 1800 and 2399, got 1799"},
        {12, 2400, "Date must be between 1800 and 2399, got 2400"},
        {12, 9999, "Date must be between 1800 and 2399, got 9999"},
        {1, 1800, ""},
        {12, 2399, ""},
    };
    for (const auto& [month, year, message] : cases) {
        const auto r = parser::validate_quarterly_params(month, year);
        // The month is an 8-bit integer, which a stream would print as a character, hence the
        // conversion to int.
        EXPECT_EQ(r ? "" : r.error(), message) << int(month) << "/" << year;
    }
}

TEST(QuarterlyPlannerParser, UtcDateParts) {
    using Parts = std::tuple<std::string, std::string, std::string>;
    // Results come back as month, day, year texts with their zeros kept. There must be three
    // parts, each of fixed length and made of digits alone: "+985" has four characters but is
    // refused for its sign. Days are held to 01-31 without regard to the month, so 30 February is
    // accepted.
    const std::vector<std::pair<std::string, std::expected<Parts, std::string>>> cases = {
        {"1985-03-07", Parts{"03", "07", "1985"}},
        {"1985-02-30", Parts{"02", "30", "1985"}},
        {"1985/03/07", std::unexpected("Invalid UTC date format: 1985/03/07. Expected YYYY-MM-DD")},
        {"1985-03-07-01", std::unexpected("Invalid UTC date format: 1985-03-07-01. Expected YYYY-MM-DD")},
        {"85-03-07", std::unexpected("Invalid year format: 85. Expected 4 digits")},
        {"19a5-03-07", std::unexpected("Invalid year format: 19a5. Expected 4 digits")},
        {"+985-03-07", std::unexpected("Invalid year format: +985. Expected 4 digits")},
        {"1985-3-07", std::unexpected("Invalid month format: 3. Expected 2 digits (01-12)")},
        {"1985-+3-07", std::unexpected("Invalid month format: +3. Expected 2 digits (01-12)")},
        {"1985-13-07", std::unexpected("Invalid month: 13. Must be 01-12")},
        {"1985-00-07", std::unexpected("Invalid month: 00. Must be 01-12")},
        {"1985-03-7", std::unexpected("Invalid day format: 7. Expected 2 digits (01-31)")},
        {"1985-03-32", std::unexpected("Invalid day: 32. Must be 01-31")},
        {"1985-03-00", std::unexpected("Invalid day: 00. Must be 01-31")},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parser::parse_utc_date(text), expected) << text;
}

TEST(QuarterlyPlannerParser, UtcTime) {
    using HM = std::pair<std::uint32_t, std::uint32_t>;
    // Seconds are accepted and dropped, and a one-digit hour is fine, unlike the fixed widths of
    // the date. Text without a colon gets the format message, while a part such as "-1" or "3x"
    // gets one naming the hour or minute.
    const std::vector<std::pair<std::string, std::expected<HM, std::string>>> cases = {
        {"14:30", HM{14, 30}},
        {"14:30:00", HM{14, 30}},
        {"0:05", HM{0, 5}},
        {"1430", std::unexpected("Invalid UTC time format: 1430. Expected HH:MM")},
        {"", std::unexpected("Invalid UTC time format: . Expected HH:MM")},
        {"ab:30", std::unexpected("Invalid hour in UTC time: ab")},
        {"-1:30", std::unexpected("Invalid hour in UTC time: -1")},
        {"14:3x", std::unexpected("Invalid minute in UTC time: 3x")},
        {"24:00", std::unexpected("Invalid hour: 24. Must be 0-23")},
        {"23:60", std::unexpected("Invalid minute: 60. Must be 0-59")},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parser::parse_utc_time(text), expected) << text;
}

TEST(QuarterlyPlannerParser, CoordinatesLongitudeFirst) {
    using Texts = std::pair<std::string, std::string>;
    // Latitude goes in first but longitude comes out first. 0.1167 of a degree is 7.002 minutes,
    // which leaves 0.12 seconds, rounded to 00; the minus sign becomes W.
    EXPECT_EQ(parser::format_coordinates(51.5, -0.1167), Texts("0:07:00W", "51:30:00N"));
    EXPECT_EQ(parser::format_coordinates(-33.8688, 151.2093), Texts("151:12:33E", "33:52:08S"));
}

TEST(QuarterlyPlannerParser, QuarterWrapsIntoTheNextYear) {
    using Q = std::array<std::pair<std::uint8_t, std::uint16_t>, 3>;
    EXPECT_EQ(parser::quarter_months(1, 2025), (Q{{{1, 2025}, {2, 2025}, {3, 2025}}}));
    EXPECT_EQ(parser::quarter_months(10, 2025), (Q{{{10, 2025}, {11, 2025}, {12, 2025}}}));
    // Counting on from November passes 12, so the third month restarts at 1 and takes the next
    // year, while the first two keep 2025.
    EXPECT_EQ(parser::quarter_months(11, 2025), (Q{{{11, 2025}, {12, 2025}, {1, 2026}}}));
    EXPECT_EQ(parser::quarter_months(12, 2100), (Q{{{12, 2100}, {1, 2101}, {2, 2101}}}));
}

} // namespace
