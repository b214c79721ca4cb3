#include "nimbrel_core/features/mercury_retro_planner/service.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "astrolog/fake_engine.hpp"
#include "bundled_engine.hpp"
#include "log_capture.hpp"
#include "services/year_listings.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel_core;
namespace service = features::mercury_retro_planner::service;

// A data folder of its own for each test, removed afterwards.
struct TempDir {
    TempDir() {
        static int n = 0;
        path = fs::temp_directory_path() / ("nimbrel-retro-view-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::remove_all(path);
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

services::MercuryRetrogradeService over(const fs::path& folder, astrolog::AstrologEngine engine,
                                        std::chrono::seconds time_limit = std::chrono::seconds{30}) {
    return services::MercuryRetrogradeService(repositories::EventRepository(folder),
                                              services::EventCalculationService({std::move(engine), time_limit}));
}

// Mercury's stations of 2030 and 2031 as the engine lists them in UT with
// seconds. A period crosses into 2031; two more lie inside 2030 and three
// inside 2031.
const std::string listing_2030 = "Fri  4/12/2030  1:00:10am Mercury <Tau> S/R\n"
                                 "Sun  5/ 5/2030  2:00:20pm Mercury <Tau> S/D\n"
                                 "Wed  8/14/2030  3:00:30am Mercury <Vir> S/R\n"
                                 "Fri  9/ 6/2030  4:00:40am Mercury <Vir> S/D\n"
                                 "Sun 12/ 8/2030  2:47:50am Mercury <Cap> S/R\n";
const std::string listing_2031 = "Wed  1/ 1/2031  9:14:59pm Mercury <Sag> S/D\n"
                                 "Thu  4/ 3/2031 12:43:01am Mercury <Ari> S/R\n"
                                 "Sat  4/26/2031 11:15:02am Mercury <Ari> S/D\n"
                                 "Wed  8/ 6/2031  6:47:03am Mercury <Vir> S/R\n"
                                 "Fri  8/29/2031  4:28:04am Mercury <Vir> S/D\n"
                                 "Sun 11/30/2031  5:10:05pm Mercury <Sag> S/R\n"
                                 "Sat 12/20/2031  8:20:06am Mercury <Sag> S/D\n";

TEST(MercuryRetroReportService, refuses_a_year_out_of_range_before_any_run) {
    TempDir tmp;
    YearListings fake;
    const auto mercury = over(tmp.path, fake.engine());
    for (auto [year, message] : {std::pair{1799u, "Date must be between 1800 and 2399, got 1799"},
                                 std::pair{2400u, "Date must be between 1800 and 2399, got 2400"}}) {
        auto report = service::get_formatted_retrograde_periods(mercury, year, "UTC");
        ASSERT_FALSE(report);
        EXPECT_EQ(report.error(), NimbrelError::validation(message));
    }
    EXPECT_EQ(fake.runs(), "");
}

// The year is computed once into its file and read from it afterwards; a
// zone whose year begins in the UT year before reads that year's file too,
// and a period crossing New Year is shown once, whole, with its seconds on
// the zone's clock.
TEST(MercuryRetroReportService, the_year_is_read_from_its_files_computed_once) {
    TempDir tmp;
    YearListings fake;
    fake.add(2030, listing_2030);
    fake.add(2031, listing_2031);
    const auto mercury = over(tmp.path, fake.engine());

    auto utc = service::get_formatted_retrograde_periods(mercury, 2031, "UTC");
    ASSERT_TRUE(utc) << utc.error().to_string();
    EXPECT_NE(utc->find("Period 1: December 8, 2030 - January 1, 2031\n  Duration: 24 days\n"
                        "  Station Retrograde: December 8, 2030 at 2:47am\n"
                        "  Station Direct: January 1, 2031 at 9:14pm\n"),
              std::string::npos)
        << *utc;
    EXPECT_NE(utc->find("Total: 4 retrograde periods"), std::string::npos) << *utc;
    // 2031's own listing, then 2030's for the station retrograde before its
    // opening station direct.
    EXPECT_EQ(fake.runs(), "2031\n2030\n");
    EXPECT_TRUE(fs::exists(tmp.path / "mercury_retrograde_2031.json"));

    fake.forget_runs();
    // Kiritimati's +14: 1 January 2031 begins at 10:00 UT on 31 December
    // 2030, so 2030's file is read (and computed, with 2031's for its
    // crossing period); the station direct's 21:14:59 UT is 11:14 on the
    // 2nd there.
    auto east = service::get_formatted_retrograde_periods(mercury, 2031, "Pacific/Kiritimati");
    ASSERT_TRUE(east) << east.error().to_string();
    EXPECT_NE(east->find("  Station Direct: January 2, 2031 at 11:14am\n"), std::string::npos) << *east;
    EXPECT_EQ(east->find("April 12, 2030"), std::string::npos) << *east;
    EXPECT_EQ(fake.runs(), "2030\n2031\n");

    fake.forget_runs();
    EXPECT_EQ(service::get_formatted_retrograde_periods(mercury, 2031, "UTC"), utc);
    EXPECT_EQ(service::get_formatted_retrograde_periods(mercury, 2031, "Pacific/Kiritimati"), east);
    EXPECT_EQ(fake.runs(), "");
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
        TempDir tmp;
        auto report = service::get_formatted_retrograde_periods(over(tmp.path, nimbrel_test::bundled_engine(*resources)),
                                                                c.year, std::string(c.zone));
        ASSERT_TRUE(report) << report.error().to_string();
        EXPECT_EQ(report->find(c.period) != std::string::npos, c.reported) << *report;
        EXPECT_TRUE(capture.contains("Getting formatted Mercury retrograde periods for year: " + std::to_string(c.year) +
                                     ", timezone: Some(\"" + c.zone + "\")"));
    }
}

// Each time shown is the station's instant on the display clock truncated
// once, as the engine would list it there: local mean time's seconds
// included and in either offset of a year with summer time, read from the
// UT year files. The instants are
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
        // New York's mean time, -4:56:02: 1879-04-07 04:56:59 UT is 00:00:57
        // on the 7th, where the UT minute alone would give 11:59pm on the 6th.
        {"America/New_York", 1879,
         {"Period 2: April 7, 1879 - April 30, 1879\n"
          "  Duration: 23 days\n"
          "  Station Retrograde: April 7, 1879 at 12:00am\n"}},
        {"Pacific/Kiritimati", 1970, {"  Station Retrograde: January 3, 1970 at 9:30pm\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.year));
        TempDir tmp;
        auto report = service::get_formatted_retrograde_periods(over(tmp.path, nimbrel_test::bundled_engine(*resources)),
                                                                c.year, std::string(c.zone));
        ASSERT_TRUE(report) << report.error().to_string();
        for (const auto& shown : c.shown)
            EXPECT_NE(report->find(shown), std::string::npos) << shown << "\n" << *report;
    }
}

// A year whose run hangs gives the engine's time-out, not a failed year: the
// page never sends a time-out again on its own, and says it was one.
TEST(MercuryRetroReportService, a_year_whose_runs_hang_is_a_time_out) {
    FakeInstall install(FakeInstall::Layout::Development, "#!/bin/sh\nsleep 30\n");
    const auto started = std::chrono::steady_clock::now();
    TempDir tmp;
    auto report = service::get_formatted_retrograde_periods(over(tmp.path, engine_for(install), std::chrono::seconds{1}),
                                                            2031, std::string("UTC"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds{10});
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().user_message(), "Calculation timed out. Please try again.");
}

} // namespace
