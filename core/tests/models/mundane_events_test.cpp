/*
 * Tests yearly events: looking up the period for a date, the JSON form, and the time stamps stored
 * with it. Dates of periods are plain text and are compared as such, while calculated_at is a real
 * instant that is converted to UTC when written. The time stamp tests call the formatting and
 * parsing functions directly, since the JSON tests rely on the same text form.
 */
#include "nimbrel_core/models/mundane_events.hpp"

#include <gtest/gtest.h>

namespace json = nimbrel_core::json;
using namespace nimbrel_core::models;

namespace {

// The three empty members are the additional data and the two UTC date-times.
EventPeriod period(std::string start, std::string end) { return EventPeriod{std::move(start), std::move(end), {}, {}, {}}; }

TEST(MundaneEvent, finds_the_first_period_containing_a_date_inclusive) {
    MundaneEvent e;
    e.periods = {period("2025-03-15", "2025-04-07"), period("2025-04-01", "2025-04-30")};
    // The two periods overlap from 1 to 7 April, where the first in the list wins; 8 April falls
    // to the second. The expected values point into e.periods, so the list must not change while
    // they are in use. "2025-4-1" differs at the sixth character, where '4' sorts after '0', which
    // puts it past both end dates.
    const std::pair<const char*, const EventPeriod*> cases[] = {
        {"2025-03-14", nullptr},          {"2025-03-15", &e.periods[0]}, {"2025-04-01", &e.periods[0]},
        {"2025-04-07", &e.periods[0]},    {"2025-04-08", &e.periods[1]}, {"2025-05-01", nullptr},
        {"2025-4-1", nullptr}, // compared as text: 1 April lies in both, yet neither matches
    };
    for (const auto& [date, expected] : cases)
        EXPECT_EQ(e.find_period_for_date(date), expected) << date;
    EXPECT_EQ(MundaneEvent{}.find_period_for_date("2025-01-01"), nullptr);
}

TEST(MundaneEvent, reads_an_old_record_and_writes_it_back_with_nulls_and_utc) {
    auto e = json::from_text<MundaneEvent>(R"({
        "metadata": {"engine": "astrolog"},
        "year": 2025,
        "event_type": {"MercuryRetrograde": null},
        "calculated_at": "2025-01-01T00:00:00+02:00",
        "periods": [{"start_date": "2025-03-15", "end_date": "2025-04-07", "additional_data": {}}],
        "unknown": [1, 2]
    })");
    ASSERT_TRUE(e) << e.error().to_string();
    EXPECT_FALSE(e->periods[0].start_datetime_utc);
    // The output follows the field order, not the order of the input. Midnight at +02:00 is 22:00
    // UTC on the day before, so even the year changes, to 2024. The date-times that the old record
    // lacks are written as null, and the unknown key is dropped.
    EXPECT_EQ(*json::to_text(*e),
              R"({"event_type":"MercuryRetrograde","year":2025,"periods":[{"start_date":"2025-03-15",)"
              R"("end_date":"2025-04-07","additional_data":{},"start_datetime_utc":null,"end_datetime_utc":null}],)"
              R"("calculated_at":"2024-12-31T22:00:00Z","metadata":{"engine":"astrolog"}})");
}

TEST(MundaneEvent, pretty_form_of_an_empty_year) {
    MundaneEvent e;
    e.year = 2030;
    // 1740820527 seconds is 2025-03-01 09:15:27 UTC. The 123456 microseconds need six digits, and
    // the empty list and map stay on one line even in the indented form.
    e.calculated_at = nimbrel_core::utils::Instant{std::chrono::seconds{1740820527}} + std::chrono::microseconds{123456};
    EXPECT_EQ(*json::to_text(e, json::Style::Pretty),
              "{\n  \"event_type\": \"MercuryRetrograde\",\n  \"year\": 2030,\n  \"periods\": [],\n"
              "  \"calculated_at\": \"2025-03-01T09:15:27.123456Z\",\n  \"metadata\": {}\n}");
}

TEST(MundaneEvent, calculated_at_keeps_fractions_in_groups_of_three) {
    using nimbrel_core::utils::format_rfc3339_utc;
    using nimbrel_core::utils::Instant;
    // The fraction takes 0, 3, 6 or 9 digits, the fewest that lose nothing: 120 ms gives .120, one
    // nanosecond needs all nine, and a parsed .5 comes back as .500.
    const Instant t{std::chrono::seconds{1740820527}};
    EXPECT_EQ(format_rfc3339_utc(t), "2025-03-01T09:15:27Z");
    EXPECT_EQ(format_rfc3339_utc(t + std::chrono::milliseconds{120}), "2025-03-01T09:15:27.120Z");
    EXPECT_EQ(format_rfc3339_utc(t + std::chrono::nanoseconds{1}), "2025-03-01T09:15:27.000000001Z");
    auto parsed = nimbrel_core::utils::parse_rfc3339("2025-03-01T04:15:27.5-05:00");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(format_rfc3339_utc(*parsed), "2025-03-01T09:15:27.500Z");
}

// The reports reach into 2400; 64-bit nanoseconds end in April 2262.
TEST(MundaneEvent, instants_hold_the_ends_of_the_accepted_years) {
    using nimbrel_core::utils::format_rfc3339_utc;
    using nimbrel_core::utils::parse_rfc3339;
    // The 2399 case asks for range and resolution together: a single nanosecond must survive more
    // than four centuries from 1970.
    for (const char* text : {"1800-01-01T00:00:00Z", "2262-04-12T00:00:00Z", "2399-12-31T23:59:59.000000001Z",
                             "2400-12-31T23:59:00Z"}) {
        auto parsed = parse_rfc3339(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(format_rfc3339_utc(*parsed), text);
    }
    // 2263 and 2399 stay in calendar order, 1 January 2300 is 9 days after 23 December 2299.
    EXPECT_LT(*parse_rfc3339("2263-01-01T00:00:00Z"), *parse_rfc3339("2399-01-01T00:00:00Z"));
    // A wrapped count could still format well, so the distance is checked as well: eight days from
    // 23 to 31 December and one more to 1 January.
    EXPECT_EQ(std::chrono::floor<std::chrono::days>(*parse_rfc3339("2300-01-01T00:00:00Z") -
                                                    *parse_rfc3339("2299-12-23T00:00:00Z"))
                  .count(),
              9);
}

TEST(MundaneEvent, reading_errors) {
    const std::string good =
        R"({"event_type":"MercuryRetrograde","year":2025,"periods":[],"calculated_at":"2025-01-01T00:00:00Z","metadata":{}})";
    auto error_of = [](const std::string& text) {
        auto r = json::from_text<MundaneEvent>(text);
        return r ? std::string("<ok>") : r.error().message;
    };
    // The first match is replaced, so `from` has to be specific: "2025," with its comma hits the
    // year and not the time stamp, and "{}" hits metadata because periods is written as [].
    auto edit = [&](std::string_view from, std::string_view to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    EXPECT_EQ(error_of(good), "<ok>");
    EXPECT_EQ(error_of(edit(R"(,"metadata":{})", "")), "missing field `metadata`");
    EXPECT_EQ(error_of(edit("\"MercuryRetrograde\"", "\"MercuryDirect\"")),
              "unknown variant `MercuryDirect`, expected `MercuryRetrograde`");
    EXPECT_EQ(error_of(edit("2025,", "-1,")), "invalid value: integer `-1`, expected u32");
    EXPECT_EQ(error_of(edit("2025,", "2025,\"year\":2026,")), "duplicate field `year`");
    // Metadata values are strings; a number is refused, not converted.
    EXPECT_EQ(error_of(edit("{}", R"({"n":1})")), "invalid type: integer `1`, expected a string");
    EXPECT_EQ(error_of(edit("2025-01-01T00:00:00Z", "yesterday")), "input contains invalid characters");
    EXPECT_EQ(error_of(R"(["MercuryRetrograde",2025,[],"2025-01-01T00:00:00Z",{}])"), "<ok>");
    // The array form needs all five values, even if metadata is empty.
    EXPECT_EQ(error_of(R"(["MercuryRetrograde",2025,[],"2025-01-01T00:00:00Z"])"),
              "invalid length 4, expected struct MundaneEvent with 5 elements");
    EXPECT_EQ(error_of(R"(["MercuryRetrograde",2025,[],"2025-01-01T00:00:00Z",{},1])"),
              "invalid length 6, expected fewer elements in array");
}

} // namespace
