#include "nimbrel_core/features/mercury_retro_planner/service.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "astrolog/fake_engine.hpp"
#include "bundled_engine.hpp"
#include "log_capture.hpp"
#include "nimbrel_core/astrolog/listing_clock.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel_core;
namespace service = features::mercury_retro_planner::service;
namespace listing_clock = astrolog::listing_clock;

// Mercury's stations from December 2030 to January 2032 as the engine lists
// them in UTC, with a sign change among them. The two of December 2030 make
// a period before 2031; 2031 has three.
const std::string listing_2031 = "Fri 12/ 6/2030  2:47am Mercury <Cap> S/R\n"
                                 "Tue 12/10/2030  3:10pm Mercury [Cap] <-- Sagittarius\n"
                                 "Wed 12/25/2030  9:14pm Mercury <Sag> S/D\n"
                                 "Wed  3/26/2031 12:43am Mercury <Ari> S/R\n"
                                 "Fri  4/18/2031 11:15am Mercury <Ari> S/D\n"
                                 "Tue  7/29/2031  6:47am Mercury <Leo> S/R\n"
                                 "Fri  8/22/2031  4:28am Mercury <Leo> S/D\n"
                                 "Wed 11/19/2031  9:15pm Mercury <Sag> S/R\n"
                                 "Tue 12/ 9/2031  4:23pm Mercury <Sco> S/D\n";

// `listing_2031` without the lines that contain any of `dropped`.
std::string without(std::initializer_list<const char*> dropped) {
    std::istringstream in(listing_2031);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        bool keep = true;
        for (const char* d : dropped)
            keep = keep && line.find(d) == std::string::npos;
        if (keep)
            out += line + "\n";
    }
    return out;
}

// An engine for the month searches: it prints the lines of "listing.txt"
// beside it dated in the month and year it is asked for ("-qm M Y ..."),
// whatever its zone, and fails for a month whose "fail-M-Y" exists. Each
// run's arguments go to "runs".
struct MonthListings {
    MonthListings()
        : install(FakeInstall::Layout::Development,
                  "#!/bin/sh\nd=$(dirname \"$0\")/../..\necho \"$*\" >> \"$d/runs\"\n"
                  "[ -e \"$d/fail-$2-$3\" ] && { echo \"no listing for $2/$3\" >&2; exit 1; }\n"
                  "[ -f \"$d/listing.txt\" ] && grep -E \"^[A-Z][a-z]{2} +$2/ ?[0-9]+/$3 \" \"$d/listing.txt\"\n"
                  "exit 0\n") {}

    void list(const std::string& text) const { std::ofstream(folder() / "listing.txt") << text; }
    void fail(unsigned month, int year) const {
        std::ofstream(folder() / ("fail-" + std::to_string(month) + "-" + std::to_string(year)));
    }
    std::string runs() const {
        std::ifstream in(folder() / "runs");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    astrolog::AstrologEngine engine() const { return engine_for(install); }

    FakeInstall install;

private:
    fs::path folder() const { return install.resources().parent_path(); }
};

TEST(MercuryRetroReportService, refuses_a_year_out_of_range_before_any_run) {
    MonthListings fake;
    for (auto [year, message] : {std::pair{1799u, "Date must be between 1800 and 2399, got 1799"},
                                 std::pair{2400u, "Date must be between 1800 and 2399, got 2400"}}) {
        auto report = service::get_formatted_retrograde_periods(fake.engine(), year, "UTC");
        ASSERT_FALSE(report);
        EXPECT_EQ(report.error(), NimbrelError::validation(message));
    }
    EXPECT_EQ(fake.runs(), "");
}

// The periods a year's listing holds, and a listing that lost lines refused
// with what is missing rather than read as a shorter year.
TEST(MercuryRetroReportService, a_listing_that_lost_a_station_is_refused) {
    const auto* utc = *utils::find_zone("UTC");
    struct Case {
        const char* what;
        std::string listing;
        std::string refusal; // empty: the three periods of 2031
    };
    const Case cases[] = {
        {"complete", listing_2031, ""},
        // Its period ended before the year; nothing of 2031 is missing.
        {"the first station lost", without({"12/ 6/2030"}), ""},
        {"a station retrograde lost", without({"7/29/2031"}),
         "two stations of one kind follow each other: the station direct of 2031-04-18 11:15 and of 2031-08-22 "
         "04:28"},
        {"a period lost", without({"7/29/2031", "8/22/2031"}),
         "215 days from the station direct of 2031-04-18 11:15 to the next station"},
        {"two periods joined", without({"4/18/2031", "7/29/2031"}),
         "149 days from the station retrograde of 2031-03-26 00:43 to the next station"},
        {"the last station direct lost", without({"12/ 9/2031"}),
         "the station retrograde of 2031-11-19 21:15 has no station direct after it"},
        {"the year's end lost", without({"11/19/2031", "12/ 9/2031"}), "no Mercury station listed after 2031-08-22 04:28"},
        {"the year's start lost", without({"2030", "3/26/2031", "4/18/2031"}),
         "no Mercury station listed before 2031-07-29 06:47"},
        {"nothing", "", "no Mercury station listed from December 2030 to January 2032"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const listing_clock::RunListing run{c.listing, std::chrono::seconds{0}};
        const auto listing = listing_clock::on_display_clock({&run, 1}, utc, std::nullopt, listing_clock::Undated::Drop);
        auto periods = service::read_year_periods(listing, 2031, utc);
        if (c.refusal.empty()) {
            ASSERT_TRUE(periods) << periods.error().to_string();
            ASSERT_EQ(periods->size(), 3u);
            EXPECT_EQ(periods->front(), (models::EventPeriod{"2031-03-26", "2031-04-18", {}, "2031-03-26T00:43:00Z",
                                                             "2031-04-18T11:15:00Z"}));
            EXPECT_EQ(periods->back().end_datetime_utc, "2031-12-09T16:23:00Z");
        } else {
            ASSERT_FALSE(periods);
            ASSERT_TRUE(periods.error().astrolog_error());
            EXPECT_EQ(periods.error().astrolog_error()->kind(), AstrologError::Kind::InvalidOutput);
            EXPECT_EQ(periods.error().astrolog_error()->text(), c.refusal);
        }
    }
}

TEST(MercuryRetroReportService, a_month_that_fails_or_lost_a_station_fails_the_report) {
    struct Case {
        const char* what;
        std::string listing;
        bool fail_january; // the run for January 2032 fails
        std::string cause;
    };
    const Case cases[] = {
        {"a run fails", listing_2031, true, "Command failed (status exit status: 1): no listing for 1/2032"},
        {"a station lost", without({"7/29/2031"}), false,
         "Astrolog calculation failed: Invalid output format: two stations of one kind follow each other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MonthListings fake;
        fake.list(c.listing);
        if (c.fail_january)
            fake.fail(1, 2032);
        auto report = service::get_formatted_retrograde_periods(fake.engine(), 2031, "UTC");
        ASSERT_FALSE(report);
        EXPECT_EQ(report.error().kind(), NimbrelError::Kind::EventCalculationError);
        EXPECT_TRUE(report.error().text().starts_with("Failed to calculate Mercury retrograde for year 2031: " + c.cause))
            << report.error().text();
    }

    // The same months complete make the report, one run a month from
    // December to January in UTC's offset.
    MonthListings fake;
    fake.list(listing_2031);
    auto report = service::get_formatted_retrograde_periods(fake.engine(), 2031, "UTC");
    ASSERT_TRUE(report) << report.error().to_string();
    EXPECT_NE(report->find("Period 1: March 26, 2031 - April 18, 2031\n"), std::string::npos) << *report;
    EXPECT_NE(report->find("Total: 3 retrograde periods (67 days total)\n"), std::string::npos) << *report;
    std::string runs;
    for (auto [month, year] : {std::pair{12, 2030}, {1, 2031}, {2, 2031}, {3, 2031}, {4, 2031}, {5, 2031}, {6, 2031},
                               {7, 2031}, {8, 2031}, {9, 2031}, {10, 2031}, {11, 2031}, {12, 2031}, {1, 2032}})
        runs += "-qm " + std::to_string(month) + " " + std::to_string(year) + " -dm -R0 3 -z 0 -z0 0\n";
    EXPECT_EQ(fake.runs(), runs);
}

TEST(MercuryRetroReportService, a_period_that_touches_the_year_only_in_the_zone_is_reported) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources) << "the bundled engine is not built";
    // The Swiss Ephemeris has Mercury station direct on 1977-12-31 at 22:02
    // UT, 07:02 on 1 January 1978 in Tokyo, and station retrograde on
    // 2036-01-01 at 04:24 UT, 23:24 on 31 December 2035 in New York (the
    // other two: 1977-12-12 02:10 UT and 2036-01-21 09:41 UT). Both
    // periods reach into the year only on the zone's calendar.
    struct Case {
        std::uint32_t year;
        const char* zone;
        std::string period;
        bool reported;
    };
    const Case cases[] = {
        {1978, "Asia/Tokyo",
         "Period 1: December 12, 1977 - January 1, 1978\n"
         "  Duration: 20 days\n"
         "  Station Retrograde: December 12, 1977 at 11:10am\n"
         "  Station Direct: January 1, 1978 at 7:02am\n"
         "  Began in the previous year (1977).\n\n"
         "Period 2: April 2, 1978 - April 25, 1978\n",
         true},
        {1978, "UTC", "December 12, 1977", false},
        {2035, "America/New_York",
         "Period 4: December 31, 2035 - January 21, 2036\n"
         "  Duration: 21 days\n"
         "  Station Retrograde: December 31, 2035 at 11:24pm\n"
         "  Station Direct: January 21, 2036 at 4:41am\n"
         "  Continues into the next year (2036).\n\n"
         "Total: 4 retrograde periods",
         true},
        {2035, "UTC", "2036", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + " " + c.zone);
        LogCapture capture("nimbrel_core::features::mercury_retro_planner::service=info");
        auto report =
            service::get_formatted_retrograde_periods(nimbrel_test::bundled_engine(*resources), c.year, std::string(c.zone));
        ASSERT_TRUE(report) << report.error().to_string();
        EXPECT_EQ(report->find(c.period) != std::string::npos, c.reported) << *report;
        EXPECT_TRUE(capture.contains("Getting formatted Mercury retrograde periods for year: " + std::to_string(c.year) +
                                     ", timezone: Some(\"" + c.zone + "\")"));
    }
}

// Each time shown is the station's instant on the display clock truncated
// once, as the engine lists it there: local mean time's seconds included
// and in either offset of a year with summer time. The instants are
// swetest's (Mercury's longitude speed changing sign, found to the
// second), each put on the zone's clock with Python's zoneinfo.
TEST(MercuryRetroReportService, station_times_are_the_stations_minute_on_the_display_clock) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources) << "the bundled engine is not built";
    struct Case {
        const char* zone;
        std::uint32_t year;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        // Local mean time, -0:01:15. 1799-12-17 05:00:17 UT is 04:59:02,
        // 1800-01-06 04:04:37 UT 04:03:22, 1800-05-01 13:16:51 UT 13:15:36.
        {"Europe/London", 1800,
         {"Period 1: December 17, 1799 - January 6, 1800\n"
          "  Duration: 20 days\n"
          "  Station Retrograde: December 17, 1799 at 4:59am\n"
          "  Station Direct: January 6, 1800 at 4:03am\n"
          "  Began in the previous year (1799).\n\n",
          "  Station Direct: May 1, 1800 at 1:15pm\n"}},
        // 1805-12-27 03:37:36 UT is 03:36:21, 1806-01-16 07:42:52 UT 07:41:37.
        {"Europe/London", 1805,
         {"Period 4: December 27, 1805 - January 16, 1806\n"
          "  Duration: 20 days\n"
          "  Station Retrograde: December 27, 1805 at 3:36am\n"
          "  Station Direct: January 16, 1806 at 7:41am\n"
          "  Continues into the next year (1806).\n\n"}},
        // GMT, then BST from 31 March to 27 October: 2023-12-13 07:09:06 and
        // 2024-01-02 03:07:33 UT, 2024-04-01 22:14:30 and 2024-04-25
        // 12:54:07 UT (an hour later on the clock), 2024-11-26 02:42:23 and
        // 2024-12-15 20:56:18 UT.
        {"Europe/London", 2024,
         {"Period 1: December 13, 2023 - January 2, 2024\n"
          "  Duration: 20 days\n"
          "  Station Retrograde: December 13, 2023 at 7:09am\n"
          "  Station Direct: January 2, 2024 at 3:07am\n"
          "  Began in the previous year (2023).\n\n",
          "  Station Retrograde: April 1, 2024 at 11:14pm\n"
          "  Station Direct: April 25, 2024 at 1:54pm\n",
          "  Station Retrograde: November 26, 2024 at 2:42am\n"
          "  Station Direct: December 15, 2024 at 8:56pm\n"}},
        // Local mean time, +8:35:28: 1890-01-20 20:07:37 UT is 04:43:05 on
        // the 21st, 1890-02-10 20:37:25 UT 05:12:53 on the 11th,
        // 1890-05-18 12:41:42 UT 21:17:10.
        {"Australia/Eucla", 1890,
         {"Period 1: January 21, 1890 - February 11, 1890\n"
          "  Duration: 21 days\n"
          "  Station Retrograde: January 21, 1890 at 4:43am\n"
          "  Station Direct: February 11, 1890 at 5:12am\n\n",
          "  Station Retrograde: May 18, 1890 at 9:17pm\n"}},
        // Santiago left its mean time (-4:42:45) for -5 on 10 January 1910,
        // inside the month of the first station: 1910-01-17 10:52:40 UT is
        // 05:52:40, 1910-02-07 06:52:08 UT 01:52:08.
        {"America/Santiago", 1910,
         {"Period 1: January 17, 1910 - February 7, 1910\n"
          "  Duration: 21 days\n"
          "  Station Retrograde: January 17, 1910 at 5:52am\n"
          "  Station Direct: February 7, 1910 at 1:52am\n\n"}},
        // Tashkent left its mean time (+4:37:11) for +5 on 2 May 1924, between
        // the two stations: 1924-04-27 04:27:33 UT is 09:04:44, 1924-05-21
        // 00:20:35 UT 05:20:35.
        {"Asia/Tashkent", 1924,
         {"Period 2: April 27, 1924 - May 21, 1924\n"
          "  Duration: 24 days\n"
          "  Station Retrograde: April 27, 1924 at 9:04am\n"
          "  Station Direct: May 21, 1924 at 5:20am\n\n"}},
        // Whole-minute offsets that two decimals of an hour cannot hold:
        // Amsterdam's +0:20, where 1938-01-09 19:29:10 UT is 19:49:10, and
        // Kiritimati's -10:40, where 1970-01-04 08:10:07 UT is 21:30:07 on
        // the 3rd.
        {"Europe/Amsterdam", 1938, {"  Station Direct: January 9, 1938 at 7:49pm\n"}},
        {"Pacific/Kiritimati", 1970, {"  Station Retrograde: January 3, 1970 at 9:30pm\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.year));
        auto report = service::get_formatted_retrograde_periods(nimbrel_test::bundled_engine(*resources), c.year,
                                                                std::string(c.zone));
        ASSERT_TRUE(report) << report.error().to_string();
        for (const auto& shown : c.shown)
            EXPECT_NE(report->find(shown), std::string::npos) << shown << "\n" << *report;
    }
}

// Months whose runs hang give the engine's time-out, not a failed year: the
// page never sends a time-out again on its own, and says it was one.
TEST(MercuryRetroReportService, a_year_whose_runs_hang_is_a_time_out) {
    FakeInstall install(FakeInstall::Layout::Development, "#!/bin/sh\nsleep 30\n");
    const auto started = std::chrono::steady_clock::now();
    auto report = service::get_formatted_retrograde_periods({engine_for(install), std::chrono::seconds{1}}, 2031,
                                                            std::string("UTC"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds{10});
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().user_message(), "Calculation timed out. Please try again.");
}

} // namespace
