/*
 * Checks how a birth record and a transit date become the engine's argument list for a bi-wheel
 * chart. The parser functions are called on their own first; they return a value or a plain error
 * text. The last two tests go through service::build_biwheel_command, which carries those texts
 * inside a NimbrelError. Messages are compared in full, so rewording one means changing it here
 * too.
 */
#include <gtest/gtest.h>

#include "nimbrel_core/features/relationship_chart/parser.hpp"
#include "nimbrel_core/features/relationship_chart/service.hpp"
#include "sample_people.hpp"

using namespace nimbrel_core;
using namespace nimbrel_core::features::relationship_chart;

namespace {

// A wrongly accepted input yields a marker that matches no expected text, so the row fails by
// comparison instead of reading an error that is not there.
std::string error_of(const auto& result) { return result ? std::string("(accepted)") : result.error(); }

TEST(BiwheelParsers, transit_dates_are_checked_in_order) {
    // Each row breaks one rule. In 2025-02--5 the extra dash spoils the split into three parts, so
    // the text quotes the whole date rather than a day.
    const std::pair<std::string, std::string> refused[] = {
        {"2025-03", "Invalid transit date format: 2025-03. Expected YYYY-MM-DD"},
        {"25-03-05", "Invalid year format: 25. Expected 4 digits"},
        {"2025-2-05", "Invalid month format: 2. Expected 2 digits"},
        {"2025-02-5", "Invalid day format: 5. Expected 2 digits"},
        {"20x5-02-05", "Invalid year in transit date: 20x5"},
        {"2025-0x-05", "Invalid month in transit date: 0x"},
        {"2025-02--5", "Invalid transit date format: 2025-02--5. Expected YYYY-MM-DD"},
        {"2025-13-05", "Invalid month 13. Must be between 1 and 12"},
        {"2025-02-32", "Invalid day 32. Must be between 1 and 31"},
    };
    for (const auto& [date, text] : refused)
        EXPECT_EQ(error_of(parser::validate_transit_date(date)), text) << date;
    // The day is held to 1 to 31 and not to the length of the month, so 30 February passes.
    EXPECT_EQ(parser::validate_transit_date("2025-02-30"), (std::tuple{2025u, 2u, 30u}));
}

TEST(BiwheelParsers, utc_dates_and_times) {
    const std::pair<std::string, std::string> dates[] = {
        {"1990-07", "Invalid UTC date format: 1990-07. Expected YYYY-MM-DD"},
        {"90-07-04", "Invalid year format: 90. Expected 4 digits"},
        {"1990-7-04", "Invalid month format: 7. Expected 2 digits (01-12)"},
        // Two bytes are not yet a month: the digits are part of its form.
        {"1990-ab-04", "Invalid month format: ab. Expected 2 digits (01-12)"},
        // Nor four letters a year: no text but digits reaches the engine.
        {"abcd-07-04", "Invalid year format: abcd. Expected 4 digits"},
        {"1990-13-04", "Invalid month: 13. Must be 01-12"},
        {"1990-07-4", "Invalid day format: 4. Expected 2 digits (01-31)"},
        {"1990-07-00", "Invalid day: 00. Must be 01-31"},
    };
    for (const auto& [date, text] : dates)
        EXPECT_EQ(error_of(parser::parse_utc_date(date)), text) << date;
    // The parts stay text, in the order month, day, year, with leading zeros, as the command test
    // below expects them after -qa.
    EXPECT_EQ(parser::parse_utc_date("1990-07-04"), (std::tuple{std::string("07"), std::string("04"), std::string("1990")}));

    const std::pair<std::string, std::string> times[] = {
        {"1430", "Invalid UTC time format: 1430. Expected HH:MM"},
        {"x:30", "Invalid hour in UTC time: x"},
        {"14:y", "Invalid minute in UTC time: y"},
        {"24:00", "Invalid hour: 24. Must be 0-23"},
        {"23:60", "Invalid minute: 60. Must be 0-59"},
    };
    for (const auto& [time, text] : times)
        EXPECT_EQ(error_of(parser::parse_utc_time(time)), text) << time;
    EXPECT_EQ(parser::parse_utc_time("14:30:00"), (std::pair{14u, 30u}));

    // Hour 0 is written as 12 am and hour 12 as 12 pm, while 23 becomes 23 - 12 = 11 pm. Minutes
    // are padded, hours are not.
    const std::tuple<unsigned, unsigned, std::string> clock[] = {
        {0, 7, "12:07am"}, {0, 5, "12:05am"}, {12, 0, "12:00pm"}, {12, 30, "12:30pm"}, {23, 59, "11:59pm"}, {9, 5, "9:05am"},
    };
    for (const auto& [h, m, text] : clock)
        EXPECT_EQ(parser::format_time(h, m), text);
    // Latitude goes in first but longitude comes out first. 0.1167 degrees is 7.002 minutes, so
    // 0:07:00, and the minus sign becomes W.
    EXPECT_EQ(parser::format_coordinates(51.5, -0.1167), (std::pair{std::string("0:07:00W"), std::string("51:30:00N")}));
    // 0.9999 of a degree is 3599.64 seconds, which rounds to 3600: the carry must reach the
    // degrees and give 34:00:00, not 33:59:60.
    EXPECT_EQ(parser::format_coordinates(-33.9999, 151.2), (std::pair{std::string("151:12:00E"), std::string("34:00:00S")}));
}

TEST(BiwheelCommand, natal_chart_in_utc_against_noon_in_the_birth_zone) {
    auto ada = nimbrel_test::ada_lovelace(); // Europe/London
    auto summer = service::build_biwheel_command("/opt/engine", "/opt/ephe", ada, "2026-07-15");
    ASSERT_TRUE(summer) << summer.error().to_string();
    const std::string lon = "0:07:00W", lat = "51:30:00N";
    // The birth is 14:30 UTC, hence 2:30pm with zone 0. In July London is one hour ahead of UTC,
    // which the command writes with the sign reversed, as -1.
    const std::vector<std::string> expected = {
        "-z",   "0",      "-zl",    lon,       lat,       "-R0",   "Sun",  "Moon",  "Mercury", "Venus",   "Mars",
        "Jupiter", "Saturn", "Uranus", "Neptune", "Pluto", "-qa",  "07",   "04",    "1990",    "2:30pm",  "0",
        lon,    lat,      "-qa2",   "7",       "15",      "2026",  "12:00pm", "-1", lon,       lat,       "-r2", "-w"};
    EXPECT_EQ(summer->arguments, expected);
    EXPECT_EQ(summer->program, "/opt/engine");
    EXPECT_EQ(summer->environment, (std::vector<std::pair<std::string, std::string>>{{"SE_EPHE_PATH", "/opt/ephe"}}));
    // The outer wheel takes the zone's offset on the transit day, not the birth day's.
    auto winter = service::build_biwheel_command("/opt/engine", "/opt/ephe", ada, "2026-01-15");
    ASSERT_TRUE(winter);
    // Position 29 in the list above is the transit zone, 25 the transit month. The July birth
    // day's offset would give -1 here.
    EXPECT_EQ(winter->arguments[29], "0");
    EXPECT_EQ(winter->arguments[25], "1");
}

TEST(BiwheelCommand, refusals_are_validation_errors) {
    // Each altered record is a copy of a complete one with one field spoilt, so the refusal can be
    // traced to that field.
    auto ada = nimbrel_test::ada_lovelace();
    auto no_date = ada;
    no_date.utc_date.reset();
    auto no_time = ada;
    no_time.utc_time.reset();
    auto bad_time = ada;
    bad_time.utc_time = "25:00";
    auto bad_place = ada;
    bad_place.location.latitude = 95;
    const std::tuple<models::BirthData, std::string, std::string> cases[] = {
        {no_date, "2026-01-15", "UTC date is required for bi-wheel chart. Please re-save the birth record."},
        {no_time, "2026-01-15", "UTC time is required for bi-wheel chart. Please re-save the birth record."},
        {bad_time, "2026-01-15", "Invalid hour: 25. Must be 0-23"},
        {ada, "2026-1-15", "Invalid month format: 1. Expected 2 digits"},
    };
    for (const auto& [person, date, text] : cases) {
        auto built = service::build_biwheel_command("e", "p", person, date);
        ASSERT_FALSE(built) << text;
        // The parser's texts must come through unchanged behind the prefix that user_message puts
        // in front.
        EXPECT_EQ(built.error().user_message(), "Invalid input: " + text);
    }
    auto invalid = service::build_biwheel_command("e", "p", bad_place, "2026-01-15");
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().kind(), NimbrelError::Kind::ValidationError);
}

} // namespace
