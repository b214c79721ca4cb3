#include "nimbrel_core/utils/timezone.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "nimbrel_core/models/timezone_utils.hpp"

using namespace nimbrel_core;

namespace {

TEST(TimezoneDetector, reports_the_machine_zone_or_falls_back_to_utc) {
    std::optional<std::string> old;
    if (const char* tz = std::getenv("TZ"))
        old = tz;
    {
        ::setenv("TZ", ":Europe/Paris", 1);
        LogCapture capture("nimbrel_core::utils::timezone=info");
        EXPECT_EQ(utils::TimezoneDetector::detect_local_timezone(), "Europe/Paris");
        EXPECT_TRUE(capture.contains("Successfully detected local timezone: Europe/Paris"));
    }
    {
        ::setenv("TZ", "Not/AZone", 1);
        LogCapture capture;
        EXPECT_EQ(utils::TimezoneDetector::detect_local_timezone(), "UTC");
        EXPECT_TRUE(capture.contains("ERROR nimbrel_core::utils::timezone] Failed to detect local timezone: "));
        EXPECT_TRUE(capture.contains(". Falling back to UTC."));
        EXPECT_TRUE(capture.contains(
            "WARN  nimbrel_core::utils::timezone] Using UTC as fallback timezone. This may affect display timezone initialization."));
    }
    if (old)
        ::setenv("TZ", old->c_str(), 1);
    else
        ::unsetenv("TZ");
}

TEST(ParseTimezoneOffset, atlas_texts) {
    using models::timezone_utils::parse_timezone_offset;
    const std::pair<const char*, double> good[] = {
        {"ST Zone 5W", 5},   {"DT Zone 5W", 4},  {"ST Zone 4E", -4}, {"ST Zone 5.5W", 5.5}, {"DT Zone 1E", -2},
        {"0", 0},            {"", 0},            {"   ", 0},         {"DTX 3W", 2},         {"ST Zone -3W", -3},
        {"ST Zone 0E", 0},
    };
    for (const auto& [text, hours] : good) {
        auto r = parse_timezone_offset(text);
        ASSERT_TRUE(r) << text << ": " << r.error();
        EXPECT_EQ(*r, hours) << text;
        EXPECT_FALSE(std::signbit(*r) && *r == 0) << text;
    }
    EXPECT_EQ(parse_timezone_offset("Zone").error(),
              "Invalid timezone format: 'Zone'. Expected format like 'DT Zone 5W' or 'ST Zone 4E'");
    EXPECT_EQ(parse_timezone_offset("st zone 5w").error(),
              "Invalid timezone format: 'st zone 5w'. Expected format like 'DT Zone 5W' or 'ST Zone 4E'");
    EXPECT_EQ(parse_timezone_offset("Zone XW").error(), "Invalid timezone offset number: 'X'");

    LogCapture capture("nimbrel_core::models::timezone_utils=debug");
    parse_timezone_offset("DT Zone 5W");
    EXPECT_TRUE(capture.contains("Timezone parsing: 'DT Zone 5W' \u2192 Daylight Time, Zone 5W"));
    EXPECT_TRUE(capture.contains("  Daylight time adjustment: 5 - 1 = 4"));
    EXPECT_TRUE(capture.contains("  West of UTC: local + 4 hours = UTC"));
    EXPECT_TRUE(capture.contains("INFO  nimbrel_core::models::timezone_utils] Timezone offset: 'DT Zone 5W' \u2192 4 hours (UTC+4)"));
}

TEST(ConvertToUtc, shifts_the_local_time_by_the_atlas_offset) {
    using models::timezone_utils::convert_to_utc;
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(convert_to_utc("2024-01-15", "23:30", "ST Zone 5W"), (P{"2024-01-16", "04:30"}));
    EXPECT_EQ(convert_to_utc("2024-01-15", "23:30", "ST Zone 5.5E"), (P{"2024-01-15", "18:00"}));
    EXPECT_EQ(convert_to_utc("2024-07-01", "01:00", "DT Zone 1E"), (P{"2024-06-30", "23:00"}));
    EXPECT_EQ(convert_to_utc("2024-01-15", "12:00:00", "ST Zone 5W").error(),
              "Invalid time format '12:00:00': trailing input. Expected HH:MM");
    EXPECT_EQ(convert_to_utc("15.01.2024", "12:00", "ST Zone 5W").error(),
              "Invalid date format '15.01.2024': input contains invalid characters. Expected YYYY-MM-DD");
    EXPECT_EQ(convert_to_utc("2024-01-15", "12:00", "Zone").error(),
              "Invalid timezone format: 'Zone'. Expected format like 'DT Zone 5W' or 'ST Zone 4E'");
    EXPECT_EQ(convert_to_utc("2024-01-15", "12:00", "ST Zone 1e300W").error(),
              "Timezone offset out of range: 'ST Zone 1e300W'");
    EXPECT_EQ(convert_to_utc("2024-01-15", "12:00", "ST Zone infW").error(),
              "Timezone offset out of range: 'ST Zone infW'");
}

} // namespace
