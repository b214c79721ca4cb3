/*
 * Pins the text that the void-of-course records and their helpers produce. The tests build
 * responses by hand from local times with fixed offsets, then compare whole strings: the JSON form
 * and its way back, the RFC 3339 form of single times, the date ranges, the engine arguments for a
 * month, and the printed month listing. Durations are passed in separately from the start and end
 * times, so a formatter's source for a number can be told from the expected text. Where no usable
 * zone is given, the machine's zone is set first, because the result depends on it.
 */
#include "nimbrel_core/models/voc_alert.hpp"

#include <gtest/gtest.h>

#include "machine_zone.hpp"

namespace {

using namespace nimbrel_core;
using namespace nimbrel_core::models;
using namespace std::chrono_literals;

// The clock fields are local wall time and go in unconverted; the offset is stored beside them. So
// 14:30 with -5h stands for 19:30 UTC, and a caller must not shift the hour itself.
OffsetDateTime at(int y, unsigned m, unsigned d, int h, int min, std::chrono::seconds offset) {
    return {date::local_days{date::year{y} / m / d} + std::chrono::hours{h} + std::chrono::minutes{min}, offset};
}

// `seconds` is stored as given and not checked against end minus start, so callers have to keep
// the two in step when a test depends on both. The last aspect starts out absent.
VOCPeriod period(OffsetDateTime start, OffsetDateTime end, std::int64_t seconds, ZodiacSign leaving,
                 ZodiacSign entering) {
    return {start, end, {seconds, 0}, leaving, entering, std::nullopt};
}

// Three kinds of offset are covered: negative, a positive one with a half hour, and zero, which is
// written as Z and not +00:00. The durations match the clock times, for example 14:30 to 18:04 is
// 3h 34m, or 12840 seconds.
TEST(VOCAlertRecord, writes_offsets_durations_and_instants_in_the_page_form) {
    VOCAlertResponse r;
    r.month = "March 2025";
    r.month_start = date::year{2025} / 3 / 1;
    r.month_end = date::year{2025} / 3 / 31;
    r.periods = {
        period(at(2025, 3, 5, 14, 30, -5h), at(2025, 3, 5, 18, 4, -5h), 12840, ZodiacSign::Taurus, ZodiacSign::Gemini),
        period(at(2025, 3, 7, 23, 10, 5h + 30min), at(2025, 3, 8, 1, 20, 5h + 30min), 7800, ZodiacSign::Gemini,
               ZodiacSign::Cancer),
        period(at(2025, 3, 9, 0, 5, 0s), at(2025, 3, 9, 6, 0, 0s), 21300, ZodiacSign::Cancer, ZodiacSign::Leo),
    };
    // One period gets an aspect and the other two stay without, so the expected text shows both
    // the nested object and null.
    r.periods[2].last_aspect = AspectInfo{AspectType::Sesquiquadrate, CelestialBody::Neptune};
    // The milliseconds are there to show that a fraction is kept: 27s + 123ms must come out as
    // 27.123Z. The second half of the test uses a whole second and expects no fraction.
    r.generated_at = utils::Instant{date::sys_days{date::year{2025} / 3 / 1}} + 9h + 15min + 27s + 123ms;

    const std::string expected =
        R"({"month":"March 2025","month_start":"2025-03-01","month_end":"2025-03-31","periods":[)"
        R"({"start":"2025-03-05T14:30:00-05:00","end":"2025-03-05T18:04:00-05:00","duration":[12840,0],)"
        R"("leaving_sign":"Taurus","entering_sign":"Gemini","last_aspect":null},)"
        R"({"start":"2025-03-07T23:10:00+05:30","end":"2025-03-08T01:20:00+05:30","duration":[7800,0],)"
        R"("leaving_sign":"Gemini","entering_sign":"Cancer","last_aspect":null},)"
        R"({"start":"2025-03-09T00:05:00Z","end":"2025-03-09T06:00:00Z","duration":[21300,0],)"
        R"("leaving_sign":"Cancer","entering_sign":"Leo","last_aspect":{"aspect_type":"Sesquiquadrate","planet":"Neptune"}}],)"
        R"("generated_at":"2025-03-01T09:15:27.123Z","display_timezone":null})";
    auto text = json::to_text(r);
    // Stops here on failure, since the next line dereferences the result.
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, expected);

    // Read back, every offset survives, so the page's and the planner's
    // readings agree.
    auto back = json::from_text<VOCAlertResponse>(*text);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(*back, r);

    // The same record now takes the opposite branches: a named zone where null stood, an instant
    // without a fraction, and no periods, which must give an empty array and not a missing key.
    r.display_timezone = "America/New_York";
    r.generated_at = utils::Instant{date::sys_days{date::year{2025} / 3 / 1}};
    r.periods.clear();
    EXPECT_EQ(*json::to_text(r), R"({"month":"March 2025","month_start":"2025-03-01","month_end":"2025-03-31",)"
                                 R"("periods":[],"generated_at":"2025-03-01T00:00:00Z",)"
                                 R"("display_timezone":"America/New_York"})");
}

TEST(VOCAlertRecord, an_offset_with_seconds_is_written_as_the_same_instant_in_utc) {
    // Local mean time: London -0:01:15 and Eucla +8:35:28 in 1800 (Python's
    // zoneinfo). RFC 3339 has no seconds in an offset ("-00:01:15" is NaN
    // to Date.parse), so these moments travel in UTC; the texts below are
    // Python's astimezone(timezone.utc) of the local times, and node's
    // Date.parse and Python's datetime.fromisoformat read them.
    const auto london = -75s;
    const auto eucla = 8h + 35min + 28s;
    // `at` takes hours and minutes only, so this adds seconds to the local time of its own copy
    // and leaves the offset alone. For London, 05:08:45 minus an offset of -75s gives 05:10:00
    // UTC.
    const auto and_seconds = [](OffsetDateTime t, std::chrono::seconds s) {
        t.local += s;
        return t;
    };
    struct Case {
        OffsetDateTime time;
        const char* text;
    } cases[] = {
        {and_seconds(at(1800, 1, 9, 5, 8, london), 45s), "1800-01-09T05:10:00Z"},
        {and_seconds(at(1800, 1, 9, 13, 44, eucla), 28s), "1800-01-09T05:09:00Z"},
        {at(1800, 2, 1, 3, 0, eucla), "1800-01-31T18:24:32Z"},
        // A whole-minute offset keeps its own.
        {at(1800, 1, 9, 5, 8, -5h - 1min), "1800-01-09T05:08:00-05:01"},
    };
    // The text is checked first, then parsed back and compared with instant(). The second check
    // matters for the times moved to UTC: their offset is gone from the text, but the moment must
    // be unchanged. Eucla's 03:00 on 1 February minus 8:35:28 is 18:24:32 on 31 January, so the
    // date may move too.
    for (const auto& c : cases) {
        EXPECT_EQ(c.time.to_rfc3339(), c.text);
        auto instant = utils::parse_rfc3339(c.text);
        ASSERT_TRUE(instant) << c.text;
        EXPECT_EQ(*instant, c.time.instant()) << c.text;
    }
}

// The end's date is left out when both ends fall on the same local date, and written when they
// differ. The third case fixes the two twelves of the 12-hour clock: 0:05 is 12:05 AM and 12:00 is
// 12:00 PM.
TEST(VOCAlertRecord, format_date_range_shows_one_date_or_two) {
    struct Case {
        OffsetDateTime start, end;
        const char* expected;
    };
    const Case cases[] = {
        {at(2025, 3, 5, 14, 30, -5h), at(2025, 3, 5, 18, 4, -5h), "Mar 5, 2:30 PM - 6:04 PM"},
        {at(2025, 3, 5, 23, 10, -5h), at(2025, 3, 6, 1, 20, -5h), "Mar 5, 11:10 PM - Mar 6, 1:20 AM"},
        {at(2025, 12, 31, 0, 5, 0s), at(2025, 12, 31, 12, 0, 0s), "Dec 31, 12:05 AM - 12:00 PM"},
        // Each end in its own offset: the wall clock changes with daylight time.
        {at(2024, 3, 9, 22, 0, -5h), at(2024, 3, 10, 4, 0, -4h), "Mar 9, 10:00 PM - Mar 10, 4:00 AM"},
    };
    for (const auto& c : cases) {
        // The zero duration and the two signs are fillers; the expected texts come from the start
        // and end alone.
        VOCPeriod p = period(c.start, c.end, 0, ZodiacSign::Aries, ZodiacSign::Taurus);
        EXPECT_EQ(p.format_date_range(), c.expected);
    }
}

TEST(VOCAlertCommandBuilder, rejects_months_outside_the_year_and_builds_the_month_run) {
    // Both sides of the valid range 1 to 12 are tried; the error must repeat the number that was
    // passed.
    for (std::uint32_t month : {0u, 13u}) {
        auto b = VOCAlertCommandBuilder::create(std::nullopt, month, 2025);
        ASSERT_FALSE(b);
        EXPECT_EQ(b.error().to_string(),
                  "Parse error: Invalid month: " + std::to_string(month) + ". Must be between 1 and 12");
    }
    // The value after -z has the opposite sign of the UTC offset: New York at UTC-5 gives 5, and
    // Kolkata at UTC+5:30 gives -5.50, with the minutes as a decimal fraction of an hour. March
    // 2025 starts in standard time, so the month is run with 5 although daylight time begins on
    // the 9th.
    auto b = VOCAlertCommandBuilder::create("America/New_York", 3, 2025);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->date_text(), "2025-03-01");
    EXPECT_EQ(b->build_command(), (std::vector<std::string>{"-qm", "3", "2025", "-dm", "-z", "5", "-z0", "0"}));
    // July in New York is daylight time, but the zone is the one at the month's start.
    EXPECT_EQ(MUST(VOCAlertCommandBuilder::create("America/New_York", 7, 2025)).build_command()[5], "4");
    EXPECT_EQ(MUST(VOCAlertCommandBuilder::create("Asia/Kolkata", 3, 2025)).build_command()[5], "-5.50");
    // Set before the builder is created without a zone, since the builder then falls back to the
    // machine's. Berlin is at UTC+1 in January, hence -1 below.
    MachineZone machine("Europe/Berlin");
    EXPECT_EQ(MUST(VOCAlertCommandBuilder::create(std::nullopt, 1, 2026)).build_command(),
              (std::vector<std::string>{"-qm", "1", "2026", "-dm", "-z", "-1", "-z0", "0"}));
}

TEST(VOCAlertFormatter, writes_the_month_day_by_day) {
    VOCAlertResponse r;
    r.month = "March 2025";
    r.display_timezone = "America/New_York";
    r.periods = {
        period(at(2025, 3, 5, 14, 30, -5h), at(2025, 3, 5, 18, 4, -5h), 12840, ZodiacSign::Taurus, ZodiacSign::Gemini),
        period(at(2025, 3, 7, 23, 10, -5h), at(2025, 3, 8, 1, 20, -5h), 7800, ZodiacSign::Gemini, ZodiacSign::Cancer),
    };
    // The title is put in capitals, and a blank line closes each day's block. A period that runs
    // past midnight stays under the day it starts on and names the date of both ends, while a
    // period within one day shows bare times.
    EXPECT_EQ(VOCAlertFormatter::format(r), "\U0001F319 MOON VOID OF COURSE - MARCH 2025\n"
                                            "=======================================\n"
                                            "\n"
                                            "Displayed for the America/New_York timezone.\n"
                                            "\n"
                                            "\U0001F4C5 Wednesday, March 5\n"
                                            "   VOC: 2:30 PM - 6:04 PM (3h 34m)\n"
                                            "   Moon leaving Taurus \u2192 entering Gemini\n"
                                            "\n"
                                            "\U0001F4C5 Friday, March 7\n"
                                            "   VOC: 11:10 PM (Mar 7) - 1:20 AM (Mar 8) (2h 10m)\n"
                                            "   Moon leaving Gemini \u2192 entering Cancer\n"
                                            "\n");

    // Two starts on one local date share the heading; the day is taken in
    // each period's own offset, not in UTC.
    std::vector<VOCPeriod> same_day = {
        period(at(2025, 3, 9, 0, 10, -5h), at(2025, 3, 9, 1, 9, -5h), 3540, ZodiacSign::Leo, ZodiacSign::Virgo),
        period(at(2025, 3, 9, 22, 0, -5h), at(2025, 3, 9, 23, 0, -5h), 7200, ZodiacSign::Virgo, ZodiacSign::Libra),
    };
    // At UTC-5, 22:00 on 9 March is already 03:00 UTC on the 10th, so grouping by the UTC day
    // would split these two. The second period lasts one hour by its clock times but carries 7200
    // seconds: the printed 2h 0m shows that the length comes from the stored duration.
    EXPECT_EQ(VOCAlertFormatter::format_periods_by_date(same_day), "\U0001F4C5 Sunday, March 9\n"
                                                                   "   VOC: 12:10 AM - 1:09 AM (59m)\n"
                                                                   "   Moon leaving Leo \u2192 entering Virgo\n"
                                                                   "   VOC: 10:00 PM - 11:00 PM (2h 0m)\n"
                                                                   "   Moon leaving Virgo \u2192 entering Libra\n"
                                                                   "\n");
}

TEST(VOCAlertFormatter, an_empty_month_says_so_under_the_machine_zone) {
    MachineZone machine("Europe/Berlin");
    VOCAlertResponse r;
    r.month = "February 2026";
    // No zone, an empty one, and one the database does not know: the
    // machine's zone, which the periods are shown in, is the one named.
    for (std::optional<std::string> zone :
         {std::optional<std::string>{}, std::optional<std::string>{""}, std::optional<std::string>{"Mars/Olympus"}}) {
        // An unknown name must not be echoed back as the display zone, so all three values lead to
        // the same text. With no periods, the day blocks give way to a single message.
        r.display_timezone = zone;
        EXPECT_EQ(VOCAlertFormatter::format(r), "\U0001F319 MOON VOID OF COURSE - FEBRUARY 2026\n"
                                                "=======================================\n"
                                                "\n"
                                                "Displayed for the Europe/Berlin timezone.\n"
                                                "\n"
                                                "Program error. No Moon VOC periods found for this month.\n");
    }
}

// Seconds are cut off, not rounded: 3599 stays 59m, and 62000 is 17h 13m 20s, shown as 17h 13m.
// Hours appear from 3600 on, and the minutes are then written even when they are zero.
TEST(VOCAlertFormatter, durations_drop_the_seconds) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0m"}, {59, "0m"}, {3540, "59m"}, {3599, "59m"}, {3600, "1h 0m"}, {7200, "2h 0m"}, {62000, "17h 13m"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(format_voc_duration({seconds, 0}), text) << seconds;
}

} // namespace
