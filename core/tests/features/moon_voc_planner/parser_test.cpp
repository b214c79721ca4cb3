/*
 * Checks how the text of an engine listing becomes typed values: dates with twelve-hour times,
 * durations, sign names and hour offsets, and also how a missing month or year is filled in.
 * Results are compared as RFC 3339 text, seconds or enum values, and failures by their full
 * message, which names the part that could not be read. Only the last test depends on the current
 * date.
 */
#include "nimbrel_core/features/moon_voc_planner/parser.hpp"

#include <gtest/gtest.h>

#include "machine_zone.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace {

using namespace nimbrel_core;
using namespace nimbrel_core::features::moon_voc_planner::parser;
using namespace std::chrono_literals;

TEST(MoonVocParser, reads_engine_dates_and_twelve_hour_times) {
    struct Case {
        const char* date;
        const char* time;
        const char* expected;
    };
    // Hour 12 is the special case: 12am becomes 0 and 12pm stays 12, while 1pm becomes 1 + 12 =
    // 13. A time without a marker follows the am rule, so 12:30 is 00:30.
    const Case cases[] = {
        {"3/5/2025", "12:05am", "2025-03-05T00:05:00-05:00"},
        {"3/5/2025", "12:05pm", "2025-03-05T12:05:00-05:00"},
        {"3/5/2025", "1:05pm", "2025-03-05T13:05:00-05:00"},
        {"3/5/2025", "1:05PM", "2025-03-05T13:05:00-05:00"},
        {"3/5/2025", "9:41", "2025-03-05T09:41:00-05:00"}, // no marker is morning
        {"3/5/2025", "12:30", "2025-03-05T00:30:00-05:00"},
        {"2/29/2024", "11:59pm", "2024-02-29T23:59:00-05:00"},
    };
    for (const auto& c : cases) {
        // The date and time are already on the clock of the given offset: -5h is attached to the
        // result and the hour is not shifted by it.
        auto t = parse_datetime_with_offset(c.date, c.time, -5h);
        ASSERT_TRUE(t) << c.date << " " << c.time << ": " << t.error().to_string();
        EXPECT_EQ(t->to_rfc3339(), c.expected);
    }
}

TEST(MoonVocParser, unreadable_dates_and_times_name_the_part) {
    // The cases fail at successive stages: splitting into parts, reading each number, then
    // checking the ranges. 2/30 has a month and a day that are each in range and fails only as a
    // whole date. The hour is converted before its range is checked, so 13:00pm is reported as 13
    // + 12 = 25, and the minute appears as a plain number, 0 and not 00.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"3/5", "1:00pm", "Parse error: Invalid date format: 3/5"},
        {"x/5/2025", "1:00pm", "Parse error: Invalid month: x"},
        {"3/-5/2025", "1:00pm", "Parse error: Invalid day: -5"},
        {"3/5/20a5", "1:00pm", "Parse error: Invalid year: 20a5"},
        {"3/5/2025", "100pm", "Parse error: Invalid time format: 100pm"},
        {"3/5/2025", "1:00:00pm", "Parse error: Invalid time format: 1:00:00pm"},
        {"3/5/2025", "h:00pm", "Parse error: Invalid hour: h"},
        {"3/5/2025", "1:mmpm", "Parse error: Invalid minute: mm"},
        {"2/30/2025", "1:00pm", "Parse error: Invalid date: Invalid date: 2025/2/30"},
        {"13/5/2025", "1:00pm", "Parse error: Invalid date: Invalid date: month 13 out of range"},
        {"3/32/2025", "1:00pm", "Parse error: Invalid date: Invalid date: day 32 out of range"},
        // Month 257 must not wrap to a real month inside the calendar types.
        {"257/5/2025", "1:00pm", "Parse error: Invalid date: Invalid date: month 257 out of range"},
        {"3/5/2025", "13:00pm", "Parse error: Invalid time: 25:0"},
        {"3/5/2025", "24:00", "Parse error: Invalid time: 24:0"},
        {"3/5/2025", "1:60am", "Parse error: Invalid time: 1:60"},
    };
    for (const auto& [date, time, expected] : cases) {
        auto t = parse_datetime_with_offset(date, time, 0s);
        ASSERT_FALSE(t) << date << " " << time;
        EXPECT_EQ(t.error().to_string(), expected);
    }
}

TEST(MoonVocParser, durations_signs_and_offsets) {
    // Hours and minutes are summed into seconds: 3 * 3600 + 34 * 60 = 12840.
    EXPECT_EQ(MUST(parse_duration_string("3:34")).seconds, 12840);
    EXPECT_EQ(MUST(parse_duration_string("17:13")).seconds, 61980);
    EXPECT_EQ(MUST(parse_duration_string("0:00")).seconds, 0);
    // The last case has hours that fit in 64 bits, but times 3600 they come to about 3.6e19, above
    // the signed 64-bit limit of about 9.2e18, so the range must be checked before multiplying.
    for (const auto& [text, error] : std::initializer_list<std::pair<const char*, const char*>>{
             {"334", "Parse error: Invalid duration format: 334"},
             {"1:2:3", "Parse error: Invalid duration format: 1:2:3"},
             {"a:00", "Parse error: Invalid hours: a"},
             {"1:b", "Parse error: Invalid minutes: b"},
             {"9999999999999999:00", "Parse error: Duration out of range: 9999999999999999:00"},
         }) {
        auto d = parse_duration_string(text);
        ASSERT_FALSE(d) << text;
        EXPECT_EQ(d.error().to_string(), error);
    }

    EXPECT_EQ(MUST(parse_sign_name("Tau")), models::ZodiacSign::Taurus);
    EXPECT_EQ(MUST(parse_sign_name("Taurus")), models::ZodiacSign::Taurus);
    EXPECT_EQ(MUST(parse_sign_name("Leo")), models::ZodiacSign::Leo);
    EXPECT_EQ(MUST(parse_sign_name("Pis")), models::ZodiacSign::Pisces);
    // Matching is exact and case-sensitive: the three-letter form or the full name is accepted,
    // but no prefix in between, such as Tauru.
    for (const char* bad : {"leo", "Tauru", ""})
        EXPECT_EQ(parse_sign_name(bad).error().to_string(), std::string("Parse error: Unknown zodiac sign: ") + bad);

    // Offsets are whole hours, and 24 in either direction is the first value refused.
    EXPECT_EQ(MUST(create_timezone_offset(-5)), -5h);
    EXPECT_EQ(MUST(create_timezone_offset(23)), 23h);
    EXPECT_EQ(create_timezone_offset(24).error().to_string(), "Invalid birth data: Invalid timezone offset: 24");
    EXPECT_EQ(create_timezone_offset(-24).error().to_string(), "Invalid birth data: Invalid timezone offset: -24");
}

TEST(MoonVocParser, months_and_the_current_month) {
    EXPECT_TRUE(validate_month(1));
    EXPECT_TRUE(validate_month(12));
    EXPECT_EQ(validate_month(0).error(), "Invalid month: 0. Must be between 1 and 12");
    EXPECT_EQ(validate_month(13).error(), "Invalid month: 13. Must be between 1 and 12");

    // get_target_month_year takes no clock, so the expected defaults come from today's date in the
    // system zone.
    const date::year_month_day today = utils::today_in_system_zone();
    EXPECT_EQ(get_target_month_year(7, 1999), (std::pair<std::uint32_t, std::int32_t>{7, 1999}));
    // Each missing part is filled on its own: July without a year is July of this year, and 1999
    // without a month keeps 1999 and takes the current month.
    EXPECT_EQ(get_target_month_year(7, std::nullopt),
              (std::pair<std::uint32_t, std::int32_t>{7, int(today.year())}));
    EXPECT_EQ(get_target_month_year(std::nullopt, 1999),
              (std::pair<std::uint32_t, std::int32_t>{unsigned(today.month()), 1999}));
}

} // namespace
