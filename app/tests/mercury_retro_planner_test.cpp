#include "nimbrel_app/features/mercury_retro_planner/api.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "nimbrel_core/utils/timezone.hpp"

#include "astrolog/fake_engine.hpp"
#include "log_capture.hpp"
#include "nimbrel_app/commands.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel_core;
namespace api = nimbrel_app_lib::features::mercury_retro_planner::api;
using nimbrel_app_lib::AppHandle;

constexpr const char* api_log = "nimbrel_app_lib::features::mercury_retro_planner::api";

api::EngineFactory bundled() {
    return [] { return astrolog::AstrologEngine::create_for_executable(fs::path(NIMBREL_BUILD_DIR) / "nimbrel"); };
}

struct TempDir {
    TempDir() {
        static int n = 0;
        path = fs::temp_directory_path() / ("nimbrel-retro-app-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::remove_all(path);
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// A data folder of its own for one call.
struct Folder {
    TempDir dir;
    AppHandle app{dir.path, {}};
};

TEST(MercuryRetroCommand, reports_a_year_from_the_bundled_engine) {
    LogCapture capture(std::string(api_log) + "=info");
    auto report = api::get_mercury_retrograde_year(Folder().app, 2024, "America/New_York", bundled());
    ASSERT_TRUE(report) << report.error();
    EXPECT_TRUE(report->starts_with("=== MERCURY RETROGRADE PERIODS: 2024 ===\n"
                                    "Displayed for the America/New_York timezone.\n\n"
                                    "Period 1: December 13, 2023 - January 1, 2024\n"))
        << *report;
    EXPECT_TRUE(report->ends_with("Total: 4 retrograde periods (86 days total)\n")) << *report;
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 3u) << capture.text();
    EXPECT_TRUE(lines[0].ends_with("] Starting command: get_mercury_retrograde_year"));
    EXPECT_TRUE(lines[1].ends_with("] Getting Mercury retrograde periods for year: 2024"));
    EXPECT_TRUE(lines[2].ends_with("] Successfully retrieved Mercury retrograde periods for year 2024"));
}

// The station lines give the minute in the display zone. The Swiss Ephemeris
// (swetest, Mercury's speed changing sign) has the autumn stations of 2026 at
// 07:12:43 UT on 24 October and 15:53:53 UT on 13 November: 12:57pm and
// 9:38pm in Kathmandu (UTC+5:45), 4:12am and 12:53pm in Sao Paulo (UTC-3).
TEST(MercuryRetroCommand, station_lines_give_the_minute_in_the_display_zone) {
    const std::pair<const char*, const char*> cases[] = {
        {"Asia/Kathmandu", "  Station Retrograde: October 24, 2026 at 12:57pm\n"
                           "  Station Direct: November 13, 2026 at 9:38pm\n"},
        {"America/Sao_Paulo", "  Station Retrograde: October 24, 2026 at 4:12am\n"
                              "  Station Direct: November 13, 2026 at 12:53pm\n"},
    };
    for (const auto& [zone, lines] : cases) {
        auto report = api::get_mercury_retrograde_year(Folder().app, 2026, std::string(zone), bundled());
        ASSERT_TRUE(report) << report.error();
        EXPECT_NE(report->find(lines), std::string::npos) << zone << "\n" << *report;
        EXPECT_NE(report->find("Period 3: October 24, 2026 - November 13, 2026\n  Duration: 20 days\n"),
                  std::string::npos)
            << *report;
    }
}

TEST(MercuryRetroCommand, a_station_after_2037_is_dated_on_the_zones_summer_clock) {
    // The Swiss Ephemeris puts Mercury's station retrograde at 23:40:32 UT
    // on 17 September 2061 (00:40 BST on the 18th in London, whose zone
    // file lists changes only up to 2037) and its station direct at about
    // 20:04 UT on 9 October 2061 (21:04 BST).
    auto report = api::get_mercury_retrograde_year(Folder().app, 2061, "Europe/London", bundled());
    ASSERT_TRUE(report) << report.error();
    EXPECT_NE(report->find(": September 18, 2061 - October 9, 2061\n"), std::string::npos) << *report;
}

TEST(MercuryRetroCommand, without_a_year_it_reports_the_year_on_the_display_zones_calendar) {
    // Kiritimati and Pago Pago are 25 hours apart: on one day a year their
    // calendars name different years.
    for (const char* zone : {"Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
        SCOPED_TRACE(zone);
        auto report = api::get_mercury_retrograde_year(Folder().app, std::nullopt, zone, bundled());
        const auto now = (*nimbrel_core::utils::find_zone(zone))->to_local(std::chrono::system_clock::now());
        const int year = static_cast<int>(date::year_month_day{std::chrono::floor<date::days>(now)}.year());
        ASSERT_TRUE(report) << report.error();
        EXPECT_TRUE(report->starts_with("=== MERCURY RETROGRADE PERIODS: " + std::to_string(year) + " ===\n")) << *report;
    }
}

TEST(MercuryRetroCommand, failures_answer_their_texts_in_order) {
    FakeInstall failing(FakeInstall::Layout::Development, "#!/bin/sh\necho 'engine says no' >&2\nexit 1\n");
    const auto failing_engine = engine_for(failing);
    const api::EngineFactory no_engine = [] {
        return Result<astrolog::AstrologEngine>(fail(NimbrelError::file_system("Could not find bundled resources")));
    };
    const api::EngineFactory engine_fails = [&] { return Result<astrolog::AstrologEngine>(failing_engine); };
    bool asked = false;
    const api::EngineFactory must_not_ask = [&] {
        asked = true;
        return Result<astrolog::AstrologEngine>(failing_engine);
    };

    struct Case {
        std::uint32_t year;
        const api::EngineFactory* make_engine;
        std::string error;
    };
    const std::vector<Case> cases = {
        {1799, &must_not_ask, "Date must be between 1800 and 2399, got 1799"},
        {2400, &must_not_ask, "Date must be between 1800 and 2399, got 2400"},
        {9999, &must_not_ask, "Date must be between 1800 and 2399, got 9999"},
        {2024, &no_engine, "File system error occurred. Please check permissions and try again."},
        {2024, &engine_fails, "Failed to calculate astrological event data. The feature will be unavailable."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        LogCapture capture(std::string(api_log) + "=info");
        auto report = api::get_mercury_retrograde_year(Folder().app, c.year, "UTC", *c.make_engine);
        ASSERT_FALSE(report);
        EXPECT_EQ(report.error(), c.error);
        EXPECT_FALSE(capture.contains("Successfully")) << capture.text();
    }
    EXPECT_FALSE(asked);
}

// A year file that cannot be written costs only the cache: the report is
// made for the call, the failure logged, and the next call computes again.
TEST(MercuryRetroCommand, a_data_folder_that_cannot_be_written_still_gives_the_report) {
    TempDir tmp;
    fs::create_directories(tmp.path);
    std::ofstream(tmp.path / "mundane_events") << "a file where the cache folder belongs";
    const AppHandle app{tmp.path, {}};
    LogCapture capture("nimbrel_core::services::mercury_retrograde_service=error");
    for (int call = 0; call < 2; ++call) {
        auto report = api::get_mercury_retrograde_year(app, 2024, "UTC", bundled());
        ASSERT_TRUE(report) << report.error();
        EXPECT_NE(report->find("Period 2: April 1, 2024 - April 25, 2024\n"), std::string::npos) << *report;
    }
    EXPECT_TRUE(capture.contains("Failed to save Mercury retrograde for year 2024: ")) << capture.text();
    EXPECT_TRUE(fs::is_regular_file(tmp.path / "mundane_events"));
}

TEST(MercuryRetroCommand, the_command_table_reads_an_optional_year_and_zone) {
    const nimbrel_app_lib::Command* command = nimbrel_app_lib::find_command("get_mercury_retrograde_year");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->mode, nimbrel_app_lib::Mode::Asynchronous);
    TempDir tmp;
    const AppHandle app{tmp.path, {}};
    const std::string prefix = "invalid args `year` for command `get_mercury_retrograde_year`: ";
    const std::pair<const char*, std::string> cases[] = {
        {R"({"year": -1})", prefix + "invalid value: integer `-1`, expected u32"},
        {R"({"year": 4294967296})", prefix + "invalid value: integer `4294967296`, expected u32"},
        {R"({"year": "2024"})", prefix + "invalid type: string \"2024\", expected u32"},
        {R"({"year": 2024, "displayTimezone": 5})",
         "invalid args `displayTimezone` for command `get_mercury_retrograde_year`: invalid type: integer `5`, "
         "expected a string"},
        {R"({"year": 1799})", "Date must be between 1800 and 2399, got 1799"},
        {R"({"year": 2400, "displayTimezone": null})", "Date must be between 1800 and 2399, got 2400"},
        // A valid call reaches the engine, which the test program has not
        // beside it: the user is told it is missing and how to restore it.
        {R"({"year": 2024, "displayTimezone": "Asia/Tokyo", "foo": 1})",
         "Astrolog calculation engine not found. Please reinstall the application."},
        {R"({})", "Astrolog calculation engine not found. Please reinstall the application."},
    };
    // The bridge reads the page's message without positions, as here.
    for (const auto& [args, error] : cases) {
        SCOPED_TRACE(args);
        auto answer = command->body({"get_mercury_retrograde_year", *json::parse(args, json::Positions::Discard)}, app);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), error);
    }
}

} // namespace
