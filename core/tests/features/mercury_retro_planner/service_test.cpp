#include "nimbrel_core/features/mercury_retro_planner/service.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "bundled_engine.hpp"
#include "log_capture.hpp"
#include "services/year_listings.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel_core;
using services::MercuryRetrogradeService;
namespace service = features::mercury_retro_planner::service;

struct TempDir {
    TempDir() {
        static int n = 0;
        path = fs::temp_directory_path() / ("nimbrel-retro-report-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::remove_all(path);
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

TEST(MercuryRetroReportService, refuses_a_year_out_of_range_before_any_run) {
    TempDir tmp;
    YearListings engine;
    MercuryRetrogradeService years(tmp.path, engine.engine());
    for (auto [year, message] : {std::pair{1799u, "Date must be between 1800 and 2399, got 1799"},
                                 std::pair{2400u, "Date must be between 1800 and 2399, got 2400"}}) {
        auto report = service::get_formatted_retrograde_periods(years, year, "UTC");
        ASSERT_FALSE(report);
        EXPECT_EQ(report.error(), NimbrelError::validation(message));
    }
    EXPECT_EQ(engine.runs(), "");
    EXPECT_FALSE(fs::exists(tmp.path));
}

TEST(MercuryRetroReportService, a_period_that_touches_the_year_only_in_the_zone_is_reported) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources) << "the bundled engine is not built";
    // The Swiss Ephemeris has Mercury station direct on 1977-12-31 at 22:02
    // UT, 07:02 on 1 January 1978 in Tokyo, and station retrograde on
    // 2036-01-01 at 04:24 UT, 23:24 on 31 December 2035 in New York (the
    // other two: 1977-12-12 02:10 UT and 2036-01-21 09:41 UT). Both
    // periods lie in one UTC year's file and reach into the next or the
    // previous year only on the zone's calendar.
    struct Case {
        std::uint32_t year;
        const char* zone;
        std::vector<std::string> files;
        std::string period;
        bool reported;
    };
    const Case cases[] = {
        {1978, "Asia/Tokyo", {"mercury_retrograde_1977.json", "mercury_retrograde_1978.json"},
         "Period 1: December 12, 1977 - January 1, 1978\n"
         "  Duration: 20 days\n"
         "  Station Retrograde: December 12, 1977 at 11:10am\n"
         "  Station Direct: January 1, 1978 at 7:02am\n"
         "  Began in the previous year (1977).\n\n"
         "Period 2: April 2, 1978 - April 25, 1978\n",
         true},
        {1978, "UTC", {"mercury_retrograde_1978.json"}, "December 12, 1977", false},
        {2035, "America/New_York", {"mercury_retrograde_2035.json", "mercury_retrograde_2036.json"},
         "Period 4: December 31, 2035 - January 21, 2036\n"
         "  Duration: 21 days\n"
         "  Station Retrograde: December 31, 2035 at 11:24pm\n"
         "  Station Direct: January 21, 2036 at 4:41am\n"
         "  Continues into the next year (2036).\n\n"
         "Total: 4 retrograde periods",
         true},
        {2035, "UTC", {"mercury_retrograde_2035.json"}, "2036", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + " " + c.zone);
        TempDir tmp;
        MercuryRetrogradeService years(tmp.path, nimbrel_test::bundled_engine(*resources));
        LogCapture capture("nimbrel_core::features::mercury_retro_planner::service=info");
        auto report = service::get_formatted_retrograde_periods(years, c.year, std::string(c.zone));
        ASSERT_TRUE(report) << report.error().to_string();
        EXPECT_EQ(report->find(c.period) != std::string::npos, c.reported) << *report;
        EXPECT_EQ(names_in(tmp.path), c.files);
        EXPECT_TRUE(capture.contains("Getting formatted Mercury retrograde periods for year: " + std::to_string(c.year) +
                                     ", timezone: Some(\"" + c.zone + "\")"));
    }
}

TEST(MercuryRetroReportService, a_neighbour_year_that_fails_fails_the_report) {
    TempDir tmp;
    YearListings engine;
    // 2031 ends inside the year; New York's 2031 reaches into UTC's 2032,
    // which the engine cannot list.
    engine.add(2031, "Fri  4/11/2031  5:00am Mercury <Tau> S/R\nSat  5/ 3/2031  6:00pm Mercury <Tau> S/D\n"
                     "Fri  8/ 8/2031  5:00am Mercury <Vir> S/R\nMon  9/ 1/2031  6:00pm Mercury <Leo> S/D\n"
                     "Mon 12/ 1/2031  5:00am Mercury <Sag> S/R\nSun 12/21/2031  6:00pm Mercury <Sag> S/D\n");
    MercuryRetrogradeService years(tmp.path, engine.engine());
    auto report = service::get_formatted_retrograde_periods(years, 2031, "America/New_York");
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().kind(), NimbrelError::Kind::EventCalculationError);
    EXPECT_TRUE(report.error().text().starts_with("Failed to calculate Mercury retrograde for year 2032: "))
        << report.error().text();
    EXPECT_EQ(engine.runs(), "2031\n2032\n");

    // In UTC the year's own file is all it takes.
    EXPECT_TRUE(service::get_formatted_retrograde_periods(years, 2031, "UTC"));
}

} // namespace
