/*
 * Exercises the daily planning command from both ends: the registered command's argument reading,
 * and the API function behind it with its date checks, data folder, engine and finished report.
 * The tests share a fixture that names a data folder but never creates it, so whether the folder
 * exists afterwards tells if a call stored anything. Engines come in through a factory argument,
 * which lets one test swap a working engine for one that cannot be created while the other
 * arguments stay the same.
 */
#include "nimbrel_app/features/daily_planning/api.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "nimbrel_app/commands.hpp"
#include "sample_people.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel_core;
namespace api = nimbrel_app_lib::features::daily_planning::api;

// Hands back a factory instead of an engine, so creation happens inside the call under test and
// its failure would surface there as that call's error.
api::EngineFactory bundled() {
    return [] { return astrolog::AstrologEngine::create_for_executable(fs::path(NIMBREL_BUILD_DIR) / "nimbrel"); };
}

class DailyPlanningCommand : public ::testing::Test {
protected:
    // Removing a folder that was never made is not an error, so tests whose calls are all refused
    // can share this cleanup.
    void TearDown() override { fs::remove_all(data); }
    // The process id keeps parallel runs apart, but tests in one process reuse the same path, so
    // each must leave it removed for the next.
    fs::path data = fs::temp_directory_path() / ("nimbrel-daily-app-" + std::to_string(::getpid()));
};

TEST_F(DailyPlanningCommand, TheCommandTableReadsItsArgumentsBeforeAnyRun) {
    const auto* command = nimbrel_app_lib::find_command("calculate_daily_planning_view");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->mode, nimbrel_app_lib::Mode::Asynchronous);
    nimbrel_app_lib::AppHandle app;
    app.data_dir = data;
    // A complete person, so that in the second case the one thing wrong is the absent
    // includeMinorObjects.
    const std::string person = R"({"name": "Ada", "date": "1990-07-04", "time": "15:30:00",
        "location": {"name": "London", "latitude": 51.5, "longitude": -0.1167, "elevation": null},
        "time_unknown": false, "timezone": "Europe/London", "utc_date": "1990-07-04", "utc_time": "14:30"})";
    const std::pair<std::string, std::string> cases[] = {
        {R"({"date": "2025-03-05", "includeMinorObjects": true})",
         "invalid args `birthData` for command `calculate_daily_planning_view`: command calculate_daily_planning_view "
         "missing required key birthData"},
        {R"({"birthData": )" + person + R"(, "date": "2025-03-05"})",
         "invalid args `includeMinorObjects` for command `calculate_daily_planning_view`: command "
         "calculate_daily_planning_view missing required key includeMinorObjects"},
    };
    for (const auto& [args, text] : cases) {
        // The parse result is dereferenced unchecked, so every case must be valid JSON; only its
        // keys may be wrong.
        nimbrel_app_lib::Invocation inv{"calculate_daily_planning_view", *json::parse(args, json::Positions::Discard)};
        auto answer = command->body(inv, app);
        ASSERT_FALSE(answer) << args;
        EXPECT_EQ(answer.error(), text);
    }

    // Dates are refused before any run, so nothing is computed or stored.
    const std::pair<std::string, std::string> dates[] = {
        {"2025/03/05", "Invalid date format. Expected YYYY-MM-DD"},
        {"2025-02-31", "Invalid input: 2025-02-31 is not a calendar date: February 2025 has 28 days"},
        {"2025-13-01", "Invalid input: Month must be between 1 and 12"},
    };
    // The three dates fail for different reasons: the wrong separators, a well-formed date whose
    // day does not exist (2025 is no leap year), and a month out of range.
    for (const auto& [date, text] : dates) {
        auto report = api::calculate_daily_planning_view(app, nimbrel_test::ada_lovelace(), date, "UTC", false, bundled());
        ASSERT_FALSE(report) << date;
        EXPECT_EQ(report.error(), text);
    }
    EXPECT_FALSE(fs::exists(data));
}

TEST_F(DailyPlanningCommand, NeedsTheDataFolderAndAWorkingEngine) {
    const auto ada = nimbrel_test::ada_lovelace();
    nimbrel_app_lib::AppHandle no_folder;
    auto missing = api::calculate_daily_planning_view(no_folder, ada, "2025-03-05", "UTC", true, bundled());
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("Failed to get app data directory: ")) << missing.error();

    nimbrel_app_lib::AppHandle app;
    app.data_dir = data;
    // Fails when the factory is called, after the data folder has been supplied, so this error is
    // not the one checked above.
    const api::EngineFactory broken = [] {
        return astrolog::AstrologEngine::create_for_executable("/nonexistent/nimbrel");
    };
    auto no_engine = api::calculate_daily_planning_view(app, ada, "2025-03-05", "UTC", true, broken);
    ASSERT_FALSE(no_engine);
    EXPECT_FALSE(no_engine.error().empty());

    // The date lies a week after the retrograde began on December 13, so the report has to mention
    // it.
    auto report = api::calculate_daily_planning_view(app, ada, "2023-12-20", "UTC", true, bundled());
    ASSERT_TRUE(report) << report.error();
    EXPECT_NE(report->find("Mercury retrograde December 13, 2023 until"), std::string::npos) << *report;
    // No line of this test creates the folder, so finding the year's file also shows that the call
    // made the directories it needed.
    EXPECT_TRUE(fs::exists(data / "mundane_events" / "mercury_retrograde_2023.json"));
}

// A daily for a birth at Alert (82N30), where Placidus has no cusps: the
// houses heading names Porphyry's, and the planets fall in them as the Swiss
// Ephemeris places them. swetest -b15.3.1995 -ut16:00 -house-62.35,82.5,P
// ("Placidus failed, Porphyry calculated instead") gives the cusps 1 to 12
// at 161.03 163.89 166.74 169.60 226.74 283.89 341.03 343.89 346.74 349.60
// 46.74 103.89; swetest -b15.12.2026 -ut17:00 (noon in Toronto) the Sun at
// 263.73, the Moon 336.28, Mercury 254.32, Venus 218.43, Mars 156.68,
// Jupiter 147.01 (retrograde), Saturn 7.95, Uranus 62.87 (retrograde),
// Neptune 1.62 and Pluto 303.90.
TEST_F(DailyPlanningCommand, APolarBirthsHousesArePorphyrysAndTheReportSaysSo) {
    nimbrel_app_lib::AppHandle app;
    app.data_dir = data;
    auto report = api::calculate_daily_planning_view(app, nimbrel_test::born_at_alert(), "2026-12-15",
                                                     "America/Toronto", true, bundled());
    ASSERT_TRUE(report) << report.error();
    // Matched as one block, so the order of the planets counts and no line may slip between them.
    // The Sun at 263.73 lies between cusp 5 at 226.74 and cusp 6 at 283.89, hence the 5th house.
    // Saturn at 7.95 needs the wrap through 0: house 10 runs from 349.60 to 46.74.
    EXPECT_NE(report->find("\nTRANSITING PLANETS IN NATAL HOUSES: (House System: Porphyry (Placidus is undefined at "
                           "this latitude))\n"
                           "Sun transiting 5th house\n"
                           "Moon transiting 6th house\n"
                           "Mercury transiting 5th house\n"
                           "Venus transiting 4th house\n"
                           "Mars transiting 12th house\n"
                           "Jupiter transiting 12th house (retrograde)\n"
                           "Saturn transiting 10th house\n"
                           "Uranus transiting 11th house (retrograde)\n"
                           "Neptune transiting 10th house\n"
                           "Pluto transiting 6th house\n"),
              std::string::npos)
        << *report;
}

} // namespace
