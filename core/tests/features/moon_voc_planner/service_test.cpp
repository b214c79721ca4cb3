#include "nimbrel_core/features/moon_voc_planner/service.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "astrolog/fake_engine.hpp"
#include "bundled_engine.hpp"
#include "ephemeris_voids.hpp"
#include "nimbrel_core/astrolog/listing_clock.hpp"
#include "log_capture.hpp"
#include "machine_zone.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel_core;
using features::moon_voc_planner::MoonVocPlannerService;

// An engine that records its month run's arguments beside itself and prints
// `listing` for it; the run for the days before the month prints `before`.
struct ListingEngine {
    explicit ListingEngine(const std::string& listing, int status = 0, const std::string& before = "")
        : install(FakeInstall::Layout::Development, script(status)) {
        std::ofstream(install.root() / "listing.txt") << listing;
        std::ofstream(install.root() / "before.txt") << before;
    }
    static std::string script(int status) {
        return "#!/bin/sh\nd=$(dirname \"$0\")/../../..\n"
               "case \"$*\" in *-R0*) printf '%s\\n' \"$*\" >> \"$d/day_args\"; cat \"$d/before.txt\"; exit 0 ;; esac\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/args\"\n"
               "cat \"$d/listing.txt\"\n" +
               (status ? "echo 'engine says no' >&2\nexit " + std::to_string(status) + "\n" : std::string());
    }
    std::string day_arguments() const {
        std::ifstream in(install.root() / "day_args");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    astrolog::AstrologEngine engine() const { return MUST(astrolog::AstrologEngine::create_for_executable(install.executable())); }
    std::string arguments() const {
        std::ifstream in(install.root() / "args");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    FakeInstall install;
};

std::string fixture(const char* name) {
    std::ifstream in(fs::path(NIMBREL_FIXTURES) / "listings" / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string rfc(const models::OffsetDateTime& t) { return t.to_rfc3339(); }

TEST(MoonVocPlannerService, builds_the_month_from_a_real_listing) {
    ListingEngine fake(fixture("moon_month_feb2025_full.txt"));
    LogCapture capture("nimbrel_core::features::moon_voc_planner::service=info");
    auto r = MoonVocPlannerService::get_monthly_moon_voc_planner(fake.engine(), "America/New_York", 2, 2025);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(fake.arguments(), "-qm\n2\n2025\n-dm\n-z\n5\n-z0\n0\n");

    EXPECT_EQ(r->month, "February 2025");
    EXPECT_EQ(r->month_start, date::year{2025} / 2 / 1);
    EXPECT_EQ(r->month_end, date::year{2025} / 2 / 28);
    EXPECT_EQ(r->display_timezone, "America/New_York");
    ASSERT_EQ(r->periods.size(), 12u);
    const auto& first = r->periods[0];
    EXPECT_EQ(rfc(first.start), "2025-02-01T17:06:00-05:00");
    EXPECT_EQ(rfc(first.end), "2025-02-01T20:09:00-05:00");
    EXPECT_EQ(first.duration, (models::SignedDuration{3 * 3600 + 3 * 60, 0}));
    EXPECT_EQ(first.leaving_sign, models::ZodiacSign::Pisces);
    EXPECT_EQ(first.entering_sign, models::ZodiacSign::Aries);
    EXPECT_FALSE(first.last_aspect);
    // A period lasts as long as its shown times make it (the marker says
    // 17:13, counted from the exact instants), and may pass a day's worth
    // of a clock face.
    EXPECT_EQ(r->periods[1].duration.seconds, 17 * 3600 + 14 * 60);
    // The marker on the Sun's line to the Moon counts as well.
    EXPECT_EQ(rfc(r->periods[7].start), "2025-02-17T18:23:00-05:00");
    EXPECT_EQ(rfc(r->periods[7].end), "2025-02-17T19:18:00-05:00");
    EXPECT_EQ(r->periods[7].duration.seconds, 55 * 60);
    // A period that ends after midnight keeps its real end.
    EXPECT_EQ(rfc(r->periods[10].end), "2025-02-25T00:39:00-05:00");
    for (std::size_t i = 1; i < r->periods.size(); ++i)
        EXPECT_LT(r->periods[i - 1].start.instant(), r->periods[i].start.instant());

    EXPECT_TRUE(capture.contains("] Display timezone: Some(\"America/New_York\"), month: Some(2), year: Some(2025)"))
        << capture.text();
    EXPECT_TRUE(capture.contains("] Detected 12 VOC periods"));
    EXPECT_TRUE(capture.contains("] Command arguments: [\"-qm\", \"2\", \"2025\", \"-dm\", \"-z\", \"5\", \"-z0\", \"0\"]\n"))
        << capture.text();
    EXPECT_TRUE(capture.contains("] Month: February 2025 (2025-02-01 to 2025-02-28)"));
}

// A period marked late on a month's last day ends in the next month: it
// stays in its month with its real end, the next month's first ingress
// (the marker's 11:48pm plus 3:33 gives 3:21am; the Moon enters Cancer at
// 3:22am).
TEST(MoonVocPlannerService, a_period_that_ends_in_the_next_month_keeps_its_real_end) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources) << "the bundled engine is not built";
    auto r = MoonVocPlannerService::get_monthly_moon_voc_planner(nimbrel_test::bundled_engine(*resources),
                                                                "America/New_York", 4, 2025);
    ASSERT_TRUE(r) << r.error().to_string();
    ASSERT_FALSE(r->periods.empty());
    const auto& last = r->periods.back();
    EXPECT_EQ(rfc(last.start), "2025-04-30T23:48:00-04:00");
    EXPECT_EQ(rfc(last.end), "2025-05-01T03:22:00-04:00");
    EXPECT_EQ(last.duration.seconds, 3 * 3600 + 34 * 60);
    EXPECT_EQ(last.leaving_sign, models::ZodiacSign::Gemini);
    EXPECT_EQ(last.entering_sign, models::ZodiacSign::Cancer);

    // With only its own month's listing the period ends at the marker's duration.
    const std::string listing = "Mon  4/28/2025 10:05pm    Moon (Tau) --> Gemini\n"
                                "Wed  4/30/2025 11:48pm    Moon (Gem) Squ (Pis) Saturn (v/c 3:33)\n";
    ListingEngine fake(listing);
    auto alone = MUST(MoonVocPlannerService::get_monthly_moon_voc_planner(fake.engine(), "America/New_York", 4, 2025));
    ASSERT_EQ(alone.periods.size(), 1u);
    EXPECT_EQ(rfc(alone.periods[0].end), "2025-05-01T03:21:00-04:00");
}

// Chicago, March 2027, every period of the month. The table was computed
// from the Swiss Ephemeris alone: the Moon's last major aspect to the Sun or
// a planet before each sign change, times truncated to the minute. Aspects
// to Chiron and the asteroids, which the listing holds too, start none (the
// month used to begin at 11:42am, a trine to Chiron, not at 10:19am, the
// trine to Mars). Clocks go forward on 14 March.
TEST(MoonVocPlannerService, every_period_of_a_month_stands_where_the_ephemeris_puts_it) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources) << "the bundled engine is not built";
    auto r = MoonVocPlannerService::get_monthly_moon_voc_planner(nimbrel_test::bundled_engine(*resources),
                                                                "America/Chicago", 3, 2027);
    ASSERT_TRUE(r) << r.error().to_string();
    const std::tuple<const char*, const char*, int> want[] = {
        {"2027-03-01T10:19:00-06:00", "2027-03-01T16:35:00-06:00", 376},
        {"2027-03-02T19:37:00-06:00", "2027-03-04T05:31:00-06:00", 2034},
        {"2027-03-06T08:00:00-06:00", "2027-03-06T17:25:00-06:00", 565},
        {"2027-03-08T03:29:00-06:00", "2027-03-09T03:02:00-06:00", 1413},
        {"2027-03-10T23:06:00-06:00", "2027-03-11T10:16:00-06:00", 670},
        {"2027-03-13T07:32:00-06:00", "2027-03-13T15:30:00-06:00", 478},
        {"2027-03-15T15:52:00-05:00", "2027-03-15T20:10:00-05:00", 258},
        {"2027-03-17T17:51:00-05:00", "2027-03-17T22:40:00-05:00", 289},
        {"2027-03-19T11:16:00-05:00", "2027-03-20T00:36:00-05:00", 800},
        {"2027-03-20T04:33:00-05:00", "2027-03-22T03:01:00-05:00", 2788},
        {"2027-03-24T02:58:00-05:00", "2027-03-24T07:18:00-05:00", 260},
        {"2027-03-25T22:04:00-05:00", "2027-03-26T14:43:00-05:00", 999},
        {"2027-03-28T07:39:00-05:00", "2027-03-29T01:33:00-05:00", 1074},
        {"2027-03-30T11:12:00-05:00", "2027-03-31T14:19:00-05:00", 1627},
    };
    ASSERT_EQ(r->periods.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const auto& [start, end, minutes] = want[i];
        EXPECT_EQ(rfc(r->periods[i].start), start) << i;
        EXPECT_EQ(rfc(r->periods[i].end), end) << i;
        EXPECT_EQ(r->periods[i].duration.seconds, minutes * 60) << start;
    }
}

// A void Moon that begins on the evening before the month and ends on its
// first day belongs to the month too; periods wholly before it do not.
TEST(MoonVocPlannerService, a_period_begun_the_day_before_the_month_is_listed) {
    const std::string before = "Fri  1/31/2025  9:10am    Moon (Cap) Sex (Pis) Saturn (v/c 0:20)\n"
                               "Fri  1/31/2025  9:30am    Moon (Cap) --> Aquarius\n"
                               "Fri  1/31/2025 10:00pm    Moon (Aqu) Squ (Tau) Uranus (v/c 5:00)\n";
    const std::string month = "Sat  2/ 1/2025  3:00am    Moon (Aqu) --> Pisces\n"
                              "Sat  2/ 1/2025  5:06pm    Moon (Pis) Con (Pis) Saturn (v/c 3:03)\n"
                              "Sat  2/ 1/2025  8:09pm    Moon (Pis) --> Aries\n"
                              // as every month of the Moon, a sign change in its last days
                              "Fri  2/28/2025 11:45pm    Moon (Pis) --> Aries\n";
    ListingEngine fake(month, 0, before);
    auto r = MUST(MoonVocPlannerService::get_monthly_moon_voc_planner(fake.engine(), "America/New_York", 2, 2025));
    // Only the days before: the month's last void ends inside it.
    EXPECT_EQ(fake.day_arguments(),
              "-qm 1 2025 -dm -z 5 -z0 0 -R0 Sun Moon Mercury Venus Mars Jupiter Saturn Uranus Neptune Pluto\n");
    ASSERT_EQ(r.periods.size(), 2u);
    EXPECT_EQ(rfc(r.periods[0].start), "2025-01-31T22:00:00-05:00");
    EXPECT_EQ(rfc(r.periods[0].end), "2025-02-01T03:00:00-05:00");
    EXPECT_EQ(r.periods[0].leaving_sign, models::ZodiacSign::Aquarius);
    EXPECT_EQ(rfc(r.periods[1].start), "2025-02-01T17:06:00-05:00");
}

// Kathmandu, April 2027: the Moon went void on 30 March and entered its
// next sign on 1 April, so the month begins inside a void that started two
// days before it. The period is the one the Swiss Ephemeris gives.
TEST(MoonVocPlannerService, a_period_begun_two_days_before_the_month_is_listed) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources) << "the bundled engine is not built";
    const std::string ephe = (*resources / "ephemeris").string();
    swe_set_ephe_path(const_cast<char*>(ephe.c_str()));
    auto r = MoonVocPlannerService::get_monthly_moon_voc_planner(nimbrel_test::bundled_engine(*resources),
                                                                "Asia/Kathmandu", 4, 2027);
    ASSERT_TRUE(r) << r.error().to_string();
    const auto* zone = *utils::find_zone("Asia/Kathmandu");
    const double first = nimbrel_test::julian_day(
        astrolog::listing_clock::day_start(zone, date::local_days{date::year{2027} / 4 / 1}));
    auto rfc_of = [&](double jd) {
        const auto local = nimbrel_test::local_minute(jd, zone);
        return date::format("%Y-%m-%dT%H:%M:%S", local) + "+05:45";
    };
    const auto truth = nimbrel_test::ephemeris_voids(first, first + 2);
    ASSERT_FALSE(truth.empty());
    ASSERT_LT(truth[0].start, first - 1); // the case: begun two days before the month
    ASSERT_FALSE(r->periods.empty());
    EXPECT_EQ(rfc(r->periods[0].start), rfc_of(truth[0].start));
    EXPECT_EQ(rfc(r->periods[0].end), rfc_of(truth[0].end));
    EXPECT_EQ(rfc(r->periods[0].start), "2027-03-30T21:57:00+05:45");
}

// The engine lists a whole month in the offset of its first day. New York
// moved to daylight time on 10 March 2024 at 2:00 AM, so the listing's
// 2:45pm that day is 3:45 PM on the wall.
TEST(MoonVocPlannerService, periods_after_a_daylight_change_carry_the_new_offset) {
    const std::string listing = "Fri  3/ 8/2024  1:55pm    Moon (Aqu) Con (Aqu) Venus (v/c 6:07)\n"
                                "Fri  3/ 8/2024  8:03pm    Moon (Aqu) --> Pisces\n"
                                "Sun  3/10/2024  2:45pm    Moon (Pis) Con (Pis) Neptune (v/c 4:33)\n"
                                "Sun  3/10/2024  7:19pm    Moon (Pis) --> Aries\n"
                                // as every month of the Moon, a sign change in its last days
                                "Sun  3/31/2024 11:05pm    Moon (Sag) --> Capricorn\n";
    ListingEngine fake(listing);
    auto r = MUST(MoonVocPlannerService::get_monthly_moon_voc_planner(fake.engine(), "America/New_York", 3, 2024));
    EXPECT_EQ(fake.arguments(), "-qm\n3\n2024\n-dm\n-z\n5\n-z0\n0\n");
    ASSERT_EQ(r.periods.size(), 2u);
    EXPECT_EQ(rfc(r.periods[0].start), "2024-03-08T13:55:00-05:00");
    EXPECT_EQ(rfc(r.periods[1].start), "2024-03-10T15:45:00-04:00");
    EXPECT_EQ(rfc(r.periods[1].end), "2024-03-10T20:19:00-04:00");
    EXPECT_EQ(r.periods[1].duration.seconds, 4 * 3600 + 34 * 60);
}

TEST(MoonVocPlannerService, zones_and_defaults) {
    const std::string listing = "Wed  3/ 5/2025 11:10pm    Moon (Gem) Squ (Pis) Neptune\n"
                                "Thu  3/ 6/2025  1:20am    Moon (Gem) --> Cancer\n"
                                "Mon  3/31/2025  9:00pm    Moon (Pis) --> Aries\n";
    {
        // A half-hour zone; the period's start is an aspect, so its length is
        // end minus start.
        ListingEngine fake(listing);
        auto r = MUST(MoonVocPlannerService::get_monthly_moon_voc_planner(fake.engine(), "Asia/Kolkata", 3, 2025));
        EXPECT_EQ(fake.arguments(), "-qm\n3\n2025\n-dm\n-z\n-5.50\n-z0\n0\n");
        ASSERT_EQ(r.periods.size(), 1u);
        EXPECT_EQ(rfc(r.periods[0].start), "2025-03-05T23:10:00+05:30");
        EXPECT_EQ(r.periods[0].duration, (models::SignedDuration{7800, 0}));
    }
    {
        // Only the month's own days are read: a listing is kept to them.
        ListingEngine fake("Fri 12/ 5/2025 11:10pm    Moon (Gem) Squ (Pis) Neptune\n"
                           "Sat 12/ 6/2025  1:20am    Moon (Gem) --> Cancer\n"
                           "Wed 12/31/2025  9:00pm    Moon (Leo) --> Virgo\n");
        auto r = MUST(MoonVocPlannerService::get_monthly_moon_voc_planner(fake.engine(), "UTC", 12, 2025));
        ASSERT_EQ(r.periods.size(), 1u);
        EXPECT_EQ(rfc(r.periods[0].start), "2025-12-05T23:10:00Z");
        EXPECT_EQ(r.month_end, date::year{2025} / 12 / 31);
    }
    {
        // No zone and no month: the machine's zone and current month; an
        // unknown zone name falls back the same way and is kept as sent.
        MachineZone machine("Europe/Berlin");
        const auto this_month = std::to_string(unsigned(utils::today_in_system_zone().month()));
        ListingEngine fake("Thu " + this_month + "/29/2024  9:00pm    Moon (Sco) --> Sagittarius\n");
        auto r = MUST(MoonVocPlannerService::get_monthly_moon_voc_planner(fake.engine(), std::nullopt, std::nullopt,
                                                                          2024));
        EXPECT_TRUE(r.periods.empty());
        EXPECT_FALSE(r.display_timezone);
        const auto today = utils::today_in_system_zone();
        EXPECT_EQ(r.month_start, date::year{2024} / today.month() / 1);
        EXPECT_TRUE(fake.arguments().starts_with("-qm\n" + std::to_string(unsigned(today.month())) + "\n2024\n"));

        ListingEngine unknown("Mon  2/ 5/2024 11:10pm    Moon (Gem) Squ (Pis) Neptune\n"
                              "Tue  2/ 6/2024  1:20am    Moon (Gem) --> Cancer\n"
                              "Thu  2/29/2024  9:00pm    Moon (Sco) --> Sagittarius\n");
        auto u = MUST(MoonVocPlannerService::get_monthly_moon_voc_planner(unknown.engine(), "Mars/Olympus", 2, 2024));
        EXPECT_EQ(unknown.arguments(), "-qm\n2\n2024\n-dm\n-z\n-1\n-z0\n0\n");
        ASSERT_EQ(u.periods.size(), 1u);
        EXPECT_EQ(rfc(u.periods[0].start), "2024-02-05T23:10:00+01:00");
        EXPECT_EQ(u.display_timezone, "Mars/Olympus");
        EXPECT_EQ(u.month_end, date::year{2024} / 2 / 29);
    }
}

TEST(MoonVocPlannerService, failures_carry_their_texts) {
    {
        ListingEngine fake("", 1);
        auto r = MoonVocPlannerService::get_monthly_moon_voc_planner(fake.engine(), "UTC", 3, 2025);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().to_string(), "Astrolog calculation failed: Command execution failed: Astrolog execution "
                                         "failed (status exit status: 1): engine says no");
    }
    {
        ListingEngine fake("");
        auto r = MoonVocPlannerService::get_monthly_moon_voc_planner(fake.engine(), "UTC", 13, 2025);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().to_string(), "Invalid birth data: Parse error: Invalid month: 13. Must be between 1 and 12");
        EXPECT_EQ(fake.arguments(), ""); // no engine run
    }
    {
        ListingEngine fake("");
        auto r = MoonVocPlannerService::get_monthly_moon_voc_planner(fake.engine(), "UTC", 3, 40000);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().to_string(), "Internal error: Failed to create month start date for 3/40000");
    }
}

} // namespace

namespace {

// A month whose zone's offset falls inside it lists its last hours too, and
// one whose offset rises lists nothing of the next month. The instants were
// found with the Swiss Ephemeris (swetest) and the offsets with Python's
// zoneinfo: Troll is +2 until 28 October 2040 and +0 after, and the Moon is
// sextile Mars at 22:00 UT on 31 October, entering Libra at 12:37 UT on 1
// November; Casablanca is +1 until Ramadan 2033 and +0 on 30 November, when
// the Moon is trine Mercury at 23:54 UT and enters Aries at 5:27 UT on 1
// December.
TEST(MoonVocPlannerService, a_month_covers_its_local_days_when_the_offset_changes_inside_it) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources) << "the bundled engine is not built";
    const auto engine = nimbrel_test::bundled_engine(*resources);
    const std::tuple<const char*, unsigned, int, const char*, const char*, int> last_periods[] = {
        {"Antarctica/Troll", 10, 2040, "2040-10-31T22:00:00Z", "2040-11-01T12:37:00Z", 877},
        {"Africa/Casablanca", 11, 2033, "2033-11-30T23:54:00Z", "2033-12-01T05:27:00Z", 333},
    };
    for (const auto& [zone, month, year, start, end, minutes] : last_periods) {
        SCOPED_TRACE(zone);
        auto r = MoonVocPlannerService::get_monthly_moon_voc_planner(engine, zone, month, year);
        ASSERT_TRUE(r) << r.error().to_string();
        ASSERT_FALSE(r->periods.empty());
        EXPECT_EQ(rfc(r->periods.back().start), start);
        EXPECT_EQ(rfc(r->periods.back().end), end);
        EXPECT_EQ(r->periods.back().duration.seconds, minutes * 60);
    }
    // London goes forward on 30 March 2031: the month ends at 23:00 UT on
    // the 31st, and no period begins after that.
    auto london = MoonVocPlannerService::get_monthly_moon_voc_planner(engine, "Europe/London", 3, 2031);
    ASSERT_TRUE(london) << london.error().to_string();
    const auto month_end = date::sys_days{date::year{2031} / 3 / 31} + std::chrono::hours{23};
    for (const auto& p : london->periods)
        EXPECT_LT(p.start.instant(), month_end) << rfc(p.start);
}

} // namespace
