#include "nimbrel_core/utils/timezone.hpp"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include <date/date.h>

#include "log_capture.hpp"
#include "machine_zone.hpp"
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

// Read to the second: a nanosecond clock stops short of 2399. Read with
// sscanf rather than date::parse, whose inlined reader trips GCC's
// maybe-uninitialized warning at -O2.
std::chrono::seconds clock_fields(const char* text, const char* format, bool with_seconds) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    const int want = with_seconds ? 6 : 5;
    const int got = with_seconds ? std::sscanf(text, format, &y, &mo, &d, &h, &mi, &s, &used)
                                 : std::sscanf(text, format, &y, &mo, &d, &h, &mi, &used);
    const date::year_month_day ymd{date::year{y}, date::month(static_cast<unsigned>(mo)), date::day(static_cast<unsigned>(d))};
    EXPECT_TRUE(got == want && text[used] == '\0' && ymd.ok()) << text;
    return date::sys_days{ymd}.time_since_epoch() + std::chrono::hours{h} + std::chrono::minutes{mi} + std::chrono::seconds{s};
}

date::sys_seconds utc(const char* text) {
    return date::sys_seconds{clock_fields(text, "%d-%d-%dT%d:%d:%dZ%n", true)};
}

date::local_seconds local(const char* text) {
    return date::local_seconds{clock_fields(text, "%d-%d-%d %d:%d%n", false)};
}

constexpr std::chrono::seconds hm(int hours, int minutes = 0) { return std::chrono::hours{hours} + std::chrono::minutes{minutes}; }

// Offsets and abbreviations worked out with Python's zoneinfo over the
// system's zone files. The zone files list transitions up to 2037 only;
// every later year comes from each file's closing rule.
TEST(Zone, offsets_at_instants_follow_the_rules_after_2037_and_at_the_far_ends) {
    struct Case {
        const char* zone;
        const char* instant;
        std::chrono::seconds offset;
        const char* abbreviation;
        const char* clock;
    };
    const Case cases[] = {
        // London 2095: BST from 27 March 01:00 UTC to 30 October 01:00 UTC.
        {"Europe/London", "2095-03-27T00:59:59Z", hm(0), "GMT", "2095-03-27 00:59:59"},
        {"Europe/London", "2095-03-27T01:00:00Z", hm(1), "BST", "2095-03-27 02:00:00"},
        {"Europe/London", "2095-07-15T12:00:00Z", hm(1), "BST", "2095-07-15 13:00:00"},
        {"Europe/London", "2095-10-30T00:59:59Z", hm(1), "BST", "2095-10-30 01:59:59"},
        {"Europe/London", "2095-10-30T01:00:00Z", hm(0), "GMT", "2095-10-30 01:00:00"},
        // Santiago 2095: -04 from 3 April 03:00 UTC to 4 September 04:00 UTC.
        {"America/Santiago", "2095-04-03T02:59:59Z", hm(-3), "-03", "2095-04-02 23:59:59"},
        {"America/Santiago", "2095-04-03T03:00:00Z", hm(-4), "-04", "2095-04-02 23:00:00"},
        {"America/Santiago", "2095-09-04T03:59:59Z", hm(-4), "-04", "2095-09-03 23:59:59"},
        {"America/Santiago", "2095-09-04T04:00:00Z", hm(-3), "-03", "2095-09-04 01:00:00"},
        // Chatham 2095: +1245 from 2 April 14:00 UTC to 24 September 14:00 UTC.
        {"Pacific/Chatham", "2095-04-02T13:59:59Z", hm(13, 45), "+1345", "2095-04-03 03:44:59"},
        {"Pacific/Chatham", "2095-04-02T14:00:00Z", hm(12, 45), "+1245", "2095-04-03 02:45:00"},
        {"Pacific/Chatham", "2095-09-24T13:59:59Z", hm(12, 45), "+1245", "2095-09-25 02:44:59"},
        {"Pacific/Chatham", "2095-09-24T14:00:00Z", hm(13, 45), "+1345", "2095-09-25 03:45:00"},
        // Either side of the files' last listed year and of 2038-01-19.
        {"Europe/London", "2037-07-01T12:00:00Z", hm(1), "BST", "2037-07-01 13:00:00"},
        {"Europe/London", "2038-01-19T03:14:08Z", hm(0), "GMT", "2038-01-19 03:14:08"},
        {"Europe/London", "2038-07-01T12:00:00Z", hm(1), "BST", "2038-07-01 13:00:00"},
        {"America/Santiago", "2038-01-15T12:00:00Z", hm(-3), "-03", "2038-01-15 09:00:00"},
        {"America/Santiago", "2039-07-15T12:00:00Z", hm(-4), "-04", "2039-07-15 08:00:00"},
        {"Pacific/Chatham", "2038-01-15T12:00:00Z", hm(13, 45), "+1345", "2038-01-16 01:45:00"},
        {"Pacific/Chatham", "2038-07-15T12:00:00Z", hm(12, 45), "+1245", "2038-07-16 00:45:00"},
        // The far ends of the years the reports accept: local mean time in
        // 1800, the closing rule in 2399.
        {"Europe/London", "1800-01-01T12:00:00Z", std::chrono::seconds{-75}, "LMT", "1800-01-01 11:58:45"},
        {"America/Santiago", "1800-01-01T12:00:00Z", std::chrono::seconds{-16965}, "LMT", "1800-01-01 07:17:15"},
        {"Pacific/Chatham", "1800-01-01T12:00:00Z", std::chrono::seconds{44028}, "LMT", "1800-01-02 00:13:48"},
        {"Europe/London", "2399-07-01T12:00:00Z", hm(1), "BST", "2399-07-01 13:00:00"},
        {"Europe/London", "2399-12-31T12:00:00Z", hm(0), "GMT", "2399-12-31 12:00:00"},
        {"America/Santiago", "2399-07-01T12:00:00Z", hm(-4), "-04", "2399-07-01 08:00:00"},
        {"Pacific/Chatham", "2399-07-01T12:00:00Z", hm(12, 45), "+1245", "2399-07-02 00:45:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.instant);
        auto zone = utils::find_zone(c.zone);
        ASSERT_TRUE(zone) << zone.error();
        const auto at = utc(c.instant);
        EXPECT_EQ((*zone)->offset_at(at), c.offset);
        EXPECT_EQ((*zone)->abbreviation_at(at), c.abbreviation);
        EXPECT_EQ(date::format("%Y-%m-%d %H:%M:%S", (*zone)->to_local(at)), c.clock);
    }
}

// Before its first change the database gives a zone its principal city's
// local mean time ("LMT"); the later named mean times (Amsterdam's AMT,
// Dublin's DMT, Moscow's MMT, Bern's BMT) were legal clocks. The instants
// either side of each first change as Python's zoneinfo gives them.
TEST(Zone, only_the_first_period_is_the_principal_citys_mean_time) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"Europe/London", "1800-01-02T09:16:15Z", true},
        {"Europe/London", "1847-12-01T00:01:14Z", true},
        {"Europe/London", "1847-12-01T00:01:15Z", false},
        {"Europe/Vienna", "1893-03-31T22:54:38Z", true},
        {"Europe/Vienna", "1893-03-31T22:54:39Z", false},
        // LMT and AMT share +0:19:32; the abbreviation tells them apart.
        {"Europe/Amsterdam", "1834-12-31T23:40:27Z", true},
        {"Europe/Amsterdam", "1834-12-31T23:40:28Z", false},
        {"Europe/Amsterdam", "1900-06-01T12:00:00Z", false},
        {"Europe/Dublin", "1900-06-01T12:00:00Z", false},
        {"Europe/Moscow", "1900-01-01T12:00:00Z", false},
        {"Europe/Zurich", "1880-01-01T12:00:00Z", false},
        {"America/Chicago", "1870-01-01T18:00:00Z", true},
        {"Europe/London", "1990-07-04T12:00:00Z", false},
        // No city's mean time at all.
        {"UTC", "1800-01-01T12:00:00Z", false},
        {"Etc/GMT+5", "1800-01-01T12:00:00Z", false},
        {"EST5EDT", "1800-01-01T12:00:00Z", false},
    };
    for (const auto& [name, instant, expected] : cases) {
        auto zone = utils::find_zone(name);
        ASSERT_TRUE(zone) << zone.error();
        EXPECT_EQ((*zone)->in_principal_mean_time(utc(instant)), expected) << name << " " << instant;
    }
    // Four minutes of time a degree, to the nearest second.
    const std::pair<double, std::chrono::seconds> offsets[] = {
        {-3.19648, std::chrono::seconds{-767}}, {11.57549, std::chrono::seconds{2778}},
        {0.0, std::chrono::seconds{0}},         {-0.00208, std::chrono::seconds{0}},
        {180.0, std::chrono::seconds{43200}},   {-93.26384, std::chrono::seconds{-22383}},
    };
    for (const auto& [longitude, offset] : offsets)
        EXPECT_EQ(utils::mean_time_offset(longitude), offset) << longitude;
}

// A local time in each 2095 gap and fold, and one ordinary time: the
// offsets before and after the change (Python's zoneinfo with fold=0 and
// fold=1) and the instants each choice gives.
TEST(Zone, local_times_in_gaps_and_folds_after_2037) {
    using Kind = utils::LocalResolution::Kind;
    struct Case {
        const char* zone;
        const char* local;
        Kind kind;
        std::chrono::seconds before, after;
        const char* earliest;
        const char* latest;
    };
    const Case cases[] = {
        {"Europe/London", "2095-03-27 01:30", Kind::Nonexistent, hm(0), hm(1), "2095-03-27T01:00:00Z", "2095-03-27T01:00:00Z"},
        {"Europe/London", "2095-10-30 01:30", Kind::Ambiguous, hm(1), hm(0), "2095-10-30T00:30:00Z", "2095-10-30T01:30:00Z"},
        {"Europe/London", "2095-07-15 09:00", Kind::Unique, hm(1), hm(1), "2095-07-15T08:00:00Z", "2095-07-15T08:00:00Z"},
        {"America/Santiago", "2095-04-02 23:30", Kind::Ambiguous, hm(-3), hm(-4), "2095-04-03T02:30:00Z", "2095-04-03T03:30:00Z"},
        {"America/Santiago", "2095-09-04 00:30", Kind::Nonexistent, hm(-4), hm(-3), "2095-09-04T04:00:00Z", "2095-09-04T04:00:00Z"},
        {"Pacific/Chatham", "2095-04-03 03:00", Kind::Ambiguous, hm(13, 45), hm(12, 45), "2095-04-02T13:15:00Z", "2095-04-02T14:15:00Z"},
        {"Pacific/Chatham", "2095-09-25 03:00", Kind::Nonexistent, hm(12, 45), hm(13, 45), "2095-09-24T14:00:00Z", "2095-09-24T14:00:00Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.local);
        auto zone = utils::find_zone(c.zone);
        ASSERT_TRUE(zone) << zone.error();
        const auto r = utils::resolve_local(*zone, local(c.local));
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.before, c.before);
        EXPECT_EQ(r.after, c.after);
        // The one offset the callers read: the earlier pass of a fold, the
        // offset after a gap.
        EXPECT_EQ(r.offset, c.kind == Kind::Nonexistent ? c.after : c.before);
        EXPECT_EQ((*zone)->to_sys(local(c.local), utils::Choose::Earliest), utc(c.earliest));
        EXPECT_EQ((*zone)->to_sys(local(c.local), utils::Choose::Latest), utc(c.latest));
    }
}

// The local dates no instant of a zone was read on, from Python's zoneinfo
// (every local date seen at 15-minute steps of UTC across each year, and
// the offsets either side of each jump). Samoa and Tokelau crossed the date
// line westwards at the end of 29 December 2011, Kiribati's Line and
// Phoenix Islands at the end of 30 December 1994, Kwajalein at the end of
// 20 August 1993, and Manila moved its date to the Asian side of the line
// at the end of 30 December 1844. A day whose midnight alone was skipped
// (Havana, 8 March 2026, 00:00 to 01:00) or read twice (Havana, 1 November
// 2026, 01:00 back to 00:00) existed, as did the days beside each jump.
TEST(Zone, a_day_the_clocks_jumped_over_did_not_exist) {
    struct Case {
        const char* zone;
        date::year_month_day day;
        const char* refusal; // nothing for a day that existed
    };
    using date::year;
    const Case cases[] = {
        {"Pacific/Apia", year{2011} / 12 / 30,
         "2011-12-30 did not exist in Pacific/Apia: its clocks went from the end of 2011-12-29 straight to "
         "2011-12-31."},
        {"Pacific/Apia", year{2011} / 12 / 29, nullptr},
        {"Pacific/Apia", year{2011} / 12 / 31, nullptr},
        {"Pacific/Fakaofo", year{2011} / 12 / 30,
         "2011-12-30 did not exist in Pacific/Fakaofo: its clocks went from the end of 2011-12-29 straight to "
         "2011-12-31."},
        {"Pacific/Kiritimati", year{1994} / 12 / 31,
         "1994-12-31 did not exist in Pacific/Kiritimati: its clocks went from the end of 1994-12-30 straight to "
         "1995-01-01."},
        {"Pacific/Kiritimati", year{1994} / 12 / 30, nullptr},
        {"Pacific/Kiritimati", year{1995} / 1 / 1, nullptr},
        {"Pacific/Enderbury", year{1994} / 12 / 31,
         "1994-12-31 did not exist in Pacific/Enderbury: its clocks went from the end of 1994-12-30 straight to "
         "1995-01-01."},
        {"Pacific/Kwajalein", year{1993} / 8 / 21,
         "1993-08-21 did not exist in Pacific/Kwajalein: its clocks went from the end of 1993-08-20 straight to "
         "1993-08-22."},
        {"Asia/Manila", year{1844} / 12 / 31,
         "1844-12-31 did not exist in Asia/Manila: its clocks went from the end of 1844-12-30 straight to "
         "1845-01-01."},
        {"America/Havana", year{2026} / 3 / 8, nullptr},
        {"America/Havana", year{2026} / 11 / 1, nullptr},
        {"UTC", year{2011} / 12 / 30, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + date::format("%F", c.day));
        auto zone = utils::find_zone(c.zone);
        ASSERT_TRUE(zone) << zone.error();
        const auto existed = utils::check_day_existed(*zone, date::local_days{c.day});
        if (c.refusal) {
            ASSERT_FALSE(existed);
            EXPECT_EQ(existed.error(), c.refusal);
        } else {
            EXPECT_TRUE(existed) << existed.error();
        }
    }
}

TEST(Zone, only_the_databases_own_names_are_found) {
    // Zone names reach the zone files as paths; anything but a listed name
    // must stop before that.
    for (const char* name : {"../../etc/passwd", "/etc/localtime", "localtime", "/usr/share/zoneinfo/Europe/London",
                             "Europe/../Europe/London", "europe/london", "Europe/London/", "Europe/London ", "",
                             "Mars/Olympus", "tzdata.zi"}) {
        auto zone = utils::find_zone(name);
        ASSERT_FALSE(zone) << '"' << name << '"';
        EXPECT_EQ(zone.error(), std::string(name) + " is not a time zone of the system database");
    }
    // Links, the Etc zones and UTC are found under the name asked for, and
    // the same name gives the same handle.
    for (const char* name : {"Europe/London", "US/Eastern", "Etc/GMT+5", "UTC", "Etc/UTC", "GB"}) {
        auto zone = utils::find_zone(name);
        ASSERT_TRUE(zone) << name << ": " << zone.error();
        EXPECT_EQ((*zone)->name(), name);
        EXPECT_EQ(*utils::find_zone(name), *zone);
    }
    EXPECT_EQ((*utils::find_zone("US/Eastern"))->offset_at(utc("2095-07-04T12:00:00Z")), hm(-4));
    EXPECT_EQ((*utils::find_zone("Etc/GMT+5"))->offset_at(utc("2095-07-04T12:00:00Z")), hm(-5));
}

// One rule for every report: the display zone when the database knows it,
// else the machine's, else UTC; the zone returned is the one a report names.
TEST(DisplayZone, a_known_name_else_the_machines_zone_else_utc) {
    MachineZone machine("Asia/Tokyo");
    const auto* tokyo = *utils::find_zone("Asia/Tokyo");
    const std::pair<std::optional<std::string>, const utils::Zone*> cases[] = {
        {"Australia/Brisbane", *utils::find_zone("Australia/Brisbane")},
        {"US/Eastern", *utils::find_zone("US/Eastern")},
        {std::nullopt, tokyo},
        {"", tokyo},
        {"Mars/Olympus", tokyo},
        {"europe/london", tokyo},
        {" Europe/London", tokyo},
    };
    for (const auto& [name, zone] : cases) {
        SCOPED_TRACE(name.value_or("(none)"));
        EXPECT_EQ(utils::display_zone(name), zone);
    }
    EXPECT_EQ(utils::display_zone(std::string("Mars/Olympus"))->name(), "Asia/Tokyo");
    // A machine whose zone is unknown too: UTC, by that name.
    MachineZone unknown_machine("Not/AZone");
    EXPECT_EQ(utils::display_zone(std::string("Mars/Olympus"))->name(), "UTC");
    EXPECT_EQ(utils::display_zone(std::nullopt)->name(), "UTC");
}

TEST(ParseTimezoneOffset, atlas_texts) {
    using models::timezone_utils::parse_timezone_offset;
    const std::pair<const char*, double> good[] = {
        {"ST Zone 5W", 5},   {"DT Zone 5W", 4},  {"ST Zone 4E", -4}, {"ST Zone 5.5W", 5.5}, {"DT Zone 1E", -2},
        {"0", 0},            {"", 0},            {"   ", 0},         {"DTX 3W", 2},         {"ST Zone -3W", -3},
        {"ST Zone 0E", 0},
        // The engine's atlas writes hours and minutes: India, Nepal,
        // Newfoundland in summer, Boston's mean time before standard time.
        {"ST Zone 5:30E", -5.5}, {"ST Zone 5:45E", -5.75}, {"DT Zone 3:30W", 2.5}, {"ST Zone 4:56W", 4 + 56 / 60.0},
        {"ST Zone -3:30W", -3.5},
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
    for (const char* bad : {"5:60", "5:", ":30", "5:30:00", "5:+3", "5:030", "5,5", "x:30"})
        EXPECT_EQ(parse_timezone_offset(std::string("ST Zone ") + bad + "E").error(),
                  std::string("Invalid timezone offset number: '") + bad + "'");

    LogCapture capture("nimbrel_core::models::timezone_utils=debug");
    ASSERT_TRUE(parse_timezone_offset("DT Zone 5W"));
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
    // Python's zoneinfo: noon in Asia/Kolkata is 06:30 UTC, in Asia/Kathmandu
    // 06:15, in America/St_Johns in July 14:30.
    EXPECT_EQ(convert_to_utc("2024-01-15", "12:00", "ST Zone 5:30E"), (P{"2024-01-15", "06:30"}));
    EXPECT_EQ(convert_to_utc("2024-01-15", "12:00", "ST Zone 5:45E"), (P{"2024-01-15", "06:15"}));
    EXPECT_EQ(convert_to_utc("2024-07-01", "12:00", "DT Zone 3:30W"), (P{"2024-07-01", "14:30"}));
    // Whole minutes stay whole: 4:07, 8:10 and 1:40 are a hair short of their
    // minute in binary.
    EXPECT_EQ(convert_to_utc("1850-01-01", "12:00", "ST Zone 4:07W"), (P{"1850-01-01", "16:07"}));
    EXPECT_EQ(convert_to_utc("1850-01-01", "12:00", "ST Zone 8:10E"), (P{"1850-01-01", "03:50"}));
    EXPECT_EQ(convert_to_utc("1850-01-01", "12:00", "ST Zone 1:40W"), (P{"1850-01-01", "13:40"}));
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
