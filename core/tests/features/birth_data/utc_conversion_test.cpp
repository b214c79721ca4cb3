#include "nimbrel_core/features/birth_data/services/utc_conversion_service.hpp"

#include <gtest/gtest.h>

using namespace nimbrel_core::features::birth_data::services::utc_conversion_service;

namespace {

TEST(UtcConversion, offsets_abbreviations_and_daylight_time) {
    struct Case {
        const char *date, *time, *zone, *utc_date, *utc_time, *abbr;
        int offset;
        bool dst;
        std::size_t warnings;
    };
    const Case cases[] = {
        {"1990-07-04", "14:30", "America/New_York", "1990-07-04", "18:30:00", "EDT", -14400, true, 0},
        {"1990-01-15", "14:30", "America/New_York", "1990-01-15", "19:30:00", "EST", -18000, false, 0},
        {"2023-11-05", "01:30", "America/New_York", "2023-11-05", "05:30:00", "EDT", -14400, false, 1},
        {"2000-06-01", "08:00", "Asia/Kolkata", "2000-06-01", "02:30:00", "IST", 19800, false, 0},
        {"1995-12-31", "23:30", "Asia/Tokyo", "1995-12-31", "14:30:00", "JST", 32400, false, 0},
        {"2000-01-01", "03:00", "Asia/Tokyo", "1999-12-31", "18:00:00", "JST", 32400, false, 0},
        {"2024-01-15", "12:00", "Australia/Sydney", "2024-01-15", "01:00:00", "AEDT", 39600, true, 0},
        {"2024-07-15", "12:00", "Australia/Lord_Howe", "2024-07-15", "01:30:00", "+1030", 37800, false, 0},
        // Local mean time before standard time: New York ran 4:56:02 behind Greenwich.
        {"1850-06-01", "12:00", "America/New_York", "1850-06-01", "16:56:02", "LMT", -17762, false, 0},
        // British double summer time: two hours ahead of Greenwich. The
        // daylight flag compares mid-January with mid-July, and on both of
        // those days of 1945 London kept single summer time, so it is false.
        {"1945-06-01", "12:00", "Europe/London", "1945-06-01", "10:00:00", "BDST", 7200, false, 0},
        // Havana skips from midnight to 1am on 8 March 2026: the day exists.
        {"2026-03-08", "01:30", "America/Havana", "2026-03-08", "05:30:00", "CDT", -14400, true, 0},
    };
    for (const auto& c : cases) {
        auto r = UTCConversionService::convert_to_utc(c.date, c.time, c.zone);
        ASSERT_TRUE(r) << c.date << " " << c.zone << ": " << r.error().to_string();
        EXPECT_EQ(r->utc_date, c.utc_date) << c.date << " " << c.zone;
        EXPECT_EQ(r->utc_time, c.utc_time) << c.date << " " << c.zone;
        EXPECT_EQ(r->timezone_abbr, c.abbr) << c.date << " " << c.zone;
        EXPECT_EQ(r->utc_offset_seconds, c.offset) << c.date << " " << c.zone;
        EXPECT_EQ(r->is_dst, c.dst) << c.date << " " << c.zone;
        EXPECT_EQ(r->warnings.size(), c.warnings) << c.date << " " << c.zone;
        EXPECT_EQ(r->local_date, c.date);
        EXPECT_EQ(r->local_time, c.time);
    }
    auto twice = UTCConversionService::convert_to_utc("2023-11-05", "01:30", "America/New_York");
    EXPECT_EQ(twice->warnings[0],
              "The time 01:30 on 2023-11-05 occurs twice due to DST ending. Using the first occurrence (before clocks "
              "fell back).");
}

// Before its zone's first change a birth keeps the mean time of its own
// meridian (longitude / 15°, to the second), not the zone's principal
// city's, which is all the database knows. The database's offsets are
// Python's zoneinfo's; the later named mean times stay as it gives them.
TEST(UtcConversion, a_birth_before_standard_time_keeps_its_places_own_mean_time) {
    struct Case {
        const char *date, *time, *zone, *place;
        double longitude;
        const char* utc_time;
        int offset;
        bool warned;
    };
    const Case cases[] = {
        // London's -0:01:15 would give 09:16:15.
        {"1800-01-02", "09:15", "Europe/London", "Edinburgh", -3.19648, "09:27:47", -767, true},
        // Berlin's +0:53:28 would give 11:06:32.
        {"1880-06-01", "12:00", "Europe/Berlin", "Munich", 11.57549, "11:13:42", 2778, true},
        // Chicago's -5:50:36 would give 17:50:36.
        {"1870-01-01", "12:00", "America/Chicago", "Minneapolis", -93.26384, "18:13:03", -22383, true},
        // Ireland's legal clock from 1880 was Dublin Mean Time, -0:25:21:
        // Cork keeps it then, and its own -0:33:53 before.
        {"1900-06-01", "12:00", "Europe/Dublin", "Cork", -8.47061, "12:25:21", -1521, false},
        {"1870-06-01", "12:00", "Europe/Dublin", "Cork", -8.47061, "12:33:53", -2033, true},
        // Amsterdam Mean Time (+0:19:32 from 1835) and the +0:20 of 1937.
        {"1900-06-01", "12:00", "Europe/Amsterdam", "Rotterdam", 4.47917, "11:40:28", 1172, false},
        {"1938-06-01", "12:00", "Europe/Amsterdam", "Rotterdam", 4.47917, "10:40:00", 4800, false},
        {"1990-07-04", "14:30", "Europe/London", "Edinburgh", -3.19648, "13:30:00", 3600, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.place) + " " + c.date);
        auto r = UTCConversionService::convert_to_utc(c.date, c.time, c.zone, BirthPlace{c.place, c.longitude});
        ASSERT_TRUE(r) << r.error().to_string();
        EXPECT_EQ(r->utc_time, c.utc_time);
        EXPECT_EQ(r->utc_offset_seconds, c.offset);
        EXPECT_EQ(!r->mean_time_warning.empty(), c.warned);
        EXPECT_EQ(r->warnings.size(), c.warned ? 1u : 0u);
    }

    auto edinburgh = UTCConversionService::convert_to_utc("1800-01-02", "09:15", "Europe/London",
                                                          BirthPlace{"Edinburgh", -3.19648});
    ASSERT_TRUE(edinburgh);
    EXPECT_EQ(edinburgh->utc_date, "1800-01-02");
    EXPECT_EQ(edinburgh->timezone_abbr, "LMT");
    EXPECT_FALSE(edinburgh->is_dst);
    EXPECT_EQ(edinburgh->mean_time_warning,
              "Before standard time the time zone database gives Europe/London the local mean time of London "
              "(UTC-0:01:15); this birth is converted with the local mean time of Edinburgh itself, UTC-0:12:47 "
              "(longitude 3°11'47\" W).");
    EXPECT_EQ(edinburgh->warnings, std::vector<std::string>{edinburgh->mean_time_warning});
    // A place east of its principal city, named with its zone's spelling.
    auto seattle = UTCConversionService::convert_to_utc("1870-01-01", "12:00", "America/Los_Angeles",
                                                        BirthPlace{"Seattle", -122.33207});
    ASSERT_TRUE(seattle);
    EXPECT_EQ(seattle->utc_time, "20:09:20");
    EXPECT_EQ(seattle->mean_time_warning,
              "Before standard time the time zone database gives America/Los_Angeles the local mean time of Los "
              "Angeles (UTC-7:52:58); this birth is converted with the local mean time of Seattle itself, "
              "UTC-8:09:20 (longitude 122°19'55\" W).");
    // Without a place the database's clock is kept, as for a display zone.
    auto london = UTCConversionService::convert_to_utc("1800-01-02", "09:15", "Europe/London");
    ASSERT_TRUE(london);
    EXPECT_EQ(london->utc_time, "09:16:15");
    EXPECT_TRUE(london->warnings.empty());
}

TEST(UtcConversion, refusals) {
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"2023-03-12", "02:30", "America/New_York",
         "The time 02:30 on 2023-03-12 does not exist in timezone America/New_York due to DST starting (clocks skipped "
         "forward). Please adjust the time by one hour."},
        {"2026-03-08", "00:30", "America/Havana",
         "The time 00:30 on 2026-03-08 does not exist in timezone America/Havana due to DST starting (clocks skipped "
         "forward). Please adjust the time by one hour."},
        // Jumps that are no hour of daylight saving name their own cause and
        // size, as Python's zoneinfo reads them: Monrovia left its mean time
        // (-0:44:30) for GMT, Troll's summer time is two hours ahead, Lord
        // Howe's half an hour, and London's double summer time 1941 added an
        // hour to summer time already in force.
        {"1972-01-07", "00:20", "Africa/Monrovia",
         "The time 00:20 on 1972-01-07 does not exist in timezone Africa/Monrovia due to the zone leaving its mean "
         "time (clocks skipped forward 44 minutes 30 seconds). Please adjust the time by 44 minutes 30 seconds."},
        {"2024-03-31", "01:30", "Antarctica/Troll",
         "The time 01:30 on 2024-03-31 does not exist in timezone Antarctica/Troll due to DST starting (clocks "
         "skipped forward 2 hours). Please adjust the time by 2 hours."},
        {"2024-10-06", "02:15", "Australia/Lord_Howe",
         "The time 02:15 on 2024-10-06 does not exist in timezone Australia/Lord_Howe due to DST starting (clocks "
         "skipped forward 30 minutes). Please adjust the time by 30 minutes."},
        {"1941-05-04", "02:30", "Europe/London",
         "The time 02:30 on 1941-05-04 does not exist in timezone Europe/London due to a change of daylight-saving "
         "time (clocks skipped forward one hour). Please adjust the time by one hour."},
        // No hour of these dates was lived there, so no other time on them helps.
        {"2011-12-30", "12:00", "Pacific/Apia",
         "2011-12-30 did not exist in Pacific/Apia: its clocks went from the end of 2011-12-29 straight to "
         "2011-12-31."},
        {"1994-12-31", "00:00", "Pacific/Kiritimati",
         "1994-12-31 did not exist in Pacific/Kiritimati: its clocks went from the end of 1994-12-30 straight to "
         "1995-01-01."},
        {"1990-7-4", "12:00", "UTC", "Invalid date format: '1990-7-4'. Expected YYYY-MM-DD."},
        {"1990-02-30", "12:00", "UTC", "Date parsing failed: Failed to parse date '1990-02-30': input is out of range"},
        {"2023-02-29", "12:00", "UTC", "Date parsing failed: Failed to parse date '2023-02-29': input is out of range"},
        {"1990-01-01", "9:05", "UTC", "Invalid time format: '9:05'. Expected HH:MM."},
        {"1990-01-01", "12:00:00", "UTC", "Invalid time format: '12:00:00'. Expected HH:MM."},
        {"1990-01-01", "24:00", "UTC", "Time parsing failed: Failed to parse time '24:00': input is out of range"},
        {"1990-7-4", "9:05", "Europe/london", "Invalid timezone ID: Europe/london"},
    };
    for (const auto& [date, time, zone, text] : cases) {
        auto r = UTCConversionService::convert_to_utc(date, time, zone);
        ASSERT_FALSE(r) << date << " " << time;
        EXPECT_EQ(r.error().to_string(), text);
    }
}

} // namespace

namespace {

TEST(UtcConversion, a_repeated_time_names_the_change_that_repeats_it) {
    // Offsets on either side from Python's zoneinfo: Lord Howe falls back
    // from +11 to +10:30, Moscow went from +4 to +3 standard time in 2014,
    // New York's noon of 1883 moved from its mean time (-4:56:02) to EST.
    const std::tuple<const char*, const char*, const char*, const char*, const char*> cases[] = {
        {"2024-04-07", "01:45", "Australia/Lord_Howe", "2024-04-06 14:45:00",
         "The time 01:45 on 2024-04-07 occurs twice due to DST ending (clocks fell back 30 minutes). Using the first "
         "occurrence (before clocks fell back)."},
        {"2014-10-26", "01:30", "Europe/Moscow", "2014-10-25 21:30:00",
         "The time 01:30 on 2014-10-26 occurs twice due to a change of standard time (clocks fell back one hour). "
         "Using the first occurrence (before clocks fell back)."},
        {"1883-11-18", "12:02", "America/New_York", "1883-11-18 16:58:02",
         "The time 12:02 on 1883-11-18 occurs twice due to the zone leaving its mean time (clocks fell back 3 "
         "minutes 58 seconds). Using the first occurrence (before clocks fell back)."},
    };
    for (const auto& [date, time, zone, utc, warning] : cases) {
        auto r = UTCConversionService::convert_to_utc(date, time, zone);
        ASSERT_TRUE(r) << zone;
        EXPECT_EQ(r->utc_date + " " + r->utc_time, utc) << zone;
        ASSERT_EQ(r->warnings.size(), 1u) << zone;
        EXPECT_EQ(r->warnings[0], warning);
    }
}

} // namespace
