#include "nimbrel_core/services/event_calculation.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "astrolog/fake_engine.hpp"
#include "bundled_engine.hpp"
#include "fixture.hpp"
#include "log_capture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel_core;
using models::EventPeriod;
using services::EventCalculationService;
using services::StationReading;

constexpr const char* log_target = "nimbrel_core::services::event_calculation=debug";

TEST(MercuryStations, pairs_the_stations_of_a_real_year_listing) {
    LogCapture capture(log_target);
    auto periods = MUST(EventCalculationService::parse_mercury_stations(fixture("listings/mercury_year_2024.txt"), 2024));
    // The 1/2 station direct ends a period that began in 2023.
    EXPECT_EQ(periods, (std::vector<EventPeriod>{
                           {"2024-04-01", "2024-04-25", {}, "2024-04-01T22:14:00Z", "2024-04-25T12:54:00Z"},
                           {"2024-08-05", "2024-08-28", {}, "2024-08-05T04:56:00Z", "2024-08-28T21:13:00Z"},
                           {"2024-11-26", "2024-12-15", {}, "2024-11-26T02:41:00Z", "2024-12-15T20:56:00Z"},
                       }));
    EXPECT_TRUE(capture.contains("Found Mercury S/D without preceding S/R"));
    EXPECT_TRUE(capture.contains("Found Mercury station retrograde: 2024-04-01 (UTC: Some(\"2024-04-01T22:14:00Z\"))"));
    EXPECT_TRUE(capture.contains("Parsed 3 Mercury retrograde periods for year 2024"));
}

TEST(MercuryStations, drops_unmatched_and_unreadable_stations) {
    LogCapture capture(log_target);
    const std::string listing = "Sun 12/ 1/2024  1:00am Mercury <Sag> S/R\r\n"
                                "Mon 12/ 9/2024 Mercury <Sag> S/R\r\n" // replaces the pending one, no time
                                "Tue 12/10/2025  3:00pm Mercury <Sag> S/D\r\n" // another year: unreadable
                                "Wed 12/11/2024  2:00pm Venus <Sag> S/D\r\n"
                                "Thu 12/12/2024 12:05am Mercury <Sag> S/D\r\n"
                                "Fri 12/20/2024 12:30pm Mercury <Sag> S/R\n";
    auto periods = MUST(EventCalculationService::parse_mercury_stations(listing, 2024));
    EXPECT_EQ(periods, (std::vector<EventPeriod>{{"2024-12-09", "2024-12-12", {}, std::nullopt, "2024-12-12T00:05:00Z"}}));
    EXPECT_TRUE(capture.contains("Failed to extract date from S/D line: Tue 12/10/2025  3:00pm Mercury <Sag> S/D"));
    EXPECT_TRUE(capture.contains("Found Mercury S/R without matching S/D in year 2024"));
    EXPECT_EQ(MUST(EventCalculationService::parse_mercury_stations("", 2024)), std::vector<EventPeriod>{});
}

TEST(MercuryStations, reads_the_date_and_time_of_one_line) {
    struct Case {
        const char* line;
        std::optional<StationReading> expected;
    };
    const Case cases[] = {
        {"Mon  4/ 1/2024 10:14pm Mercury <Ari> S/R", StationReading{"2024-04-01", "2024-04-01T22:14:00Z"}},
        {"Thu 12/12/2024 12:54PM Mercury <Ari> S/D", StationReading{"2024-12-12", "2024-12-12T12:54:00Z"}},
        {"Thu 4/25/2024 12:07am Mercury S/D", StationReading{"2024-04-25", "2024-04-25T00:07:00Z"}},
        {"1/1/2023 3/+7/2024 9:5am Mercury S/R", StationReading{"2024-03-07", "2024-03-07T09:05:00Z"}},
        {"4/25/2024 Mercury S/D noon", StationReading{"2024-04-25", std::nullopt}},
        {"4/25/2024 x:10pm 1:2:3pm 7:30pm", StationReading{"2024-04-25", "2024-04-25T19:30:00Z"}},
        {"Mon  4/ 1/2023 10:14pm Mercury S/R", std::nullopt},
        {"Mon 4/-1/2024 Mercury S/R", std::nullopt},
        {"Mercury S/R", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(EventCalculationService::extract_date_and_time_from_line(c.line, 2024), c.expected);
    }
}

// An engine that records its arguments and SE_EPHE_PATH beside itself and
// prints a canned listing, or fails.
std::string script(const std::string& body) {
    return "#!/bin/sh\nd=$(dirname \"$0\")\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/args\"\n"
           "echo \"$SE_EPHE_PATH\" >> \"$d/args\"\n" +
           body;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(MercuryYearRun, runs_the_engine_in_utc_and_judges_its_status) {
    FakeInstall install(FakeInstall::Layout::Development,
                        script("printf 'Mon  4/ 1/2024 10:14pm Mercury <Ari> S/R\\nThu  4/25/2024 12:54pm Mercury <Ari> S/D\\n'\n"));
    EventCalculationService service(MUST(astrolog::AstrologEngine::create_for_executable(install.executable())));
    auto periods = MUST(service.calculate_mercury_retrograde_periods(2024));
    EXPECT_EQ(periods.size(), 1u);
    EXPECT_EQ(slurp(install.binary().parent_path() / "args"),
              "-qy\n2024\n-dy\n-R0\n3\n-z\n0\n" + install.resources().string() + "/ephemeris\n");

    FakeInstall::write_script(install.binary(), script("echo 'bad year' >&2\nexit 1\n"));
    auto failed = service.calculate_mercury_retrograde_periods(2024);
    ASSERT_FALSE(failed);
    ASSERT_NE(failed.error().astrolog_error(), nullptr);
    EXPECT_EQ(failed.error().astrolog_error()->kind(), AstrologError::Kind::ExecutionFailed);
    EXPECT_EQ(failed.error().astrolog_error()->text(), "Command failed (status exit status: 1): bad year\n");

    fs::remove(install.binary());
    auto missing = service.calculate_mercury_retrograde_periods(2024);
    ASSERT_FALSE(missing);
    ASSERT_NE(missing.error().astrolog_error(), nullptr);
    EXPECT_EQ(missing.error().astrolog_error()->kind(), AstrologError::Kind::ExecutionFailed);
}

TEST(MercuryYearRun, finds_the_2024_stations_with_the_bundled_engine) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources) << "the bundled engine is not built";
    EventCalculationService service(nimbrel_test::bundled_engine(*resources));
    auto periods = MUST(service.calculate_mercury_retrograde_periods(2024));
    ASSERT_EQ(periods.size(), 3u);
    const std::pair<const char*, const char*> known[] = {
        {"2024-04-01", "2024-04-25"}, {"2024-08-05", "2024-08-28"}, {"2024-11-26", "2024-12-15"}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(periods[i].start_date, known[i].first);
        EXPECT_EQ(periods[i].end_date, known[i].second);
        ASSERT_TRUE(periods[i].start_datetime_utc && periods[i].end_datetime_utc);
        EXPECT_TRUE(periods[i].start_datetime_utc->starts_with(known[i].first));
    }
    EXPECT_EQ(periods[0].start_datetime_utc, "2024-04-01T22:14:00Z");
}

} // namespace
