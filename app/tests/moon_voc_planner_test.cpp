/*
 * Runs the two planner commands, one answering a record and one a formatted text, through an
 * engine factory passed in by the test. One test uses the engine in the build directory for a
 * month in which New York changes its offset, the other uses factories that fail at different
 * stages and compares the exact error texts. Because the factory is an argument, a test can also
 * see whether a command asked for an engine at all. Log lines are read through a capture, which
 * has to exist before the command is called.
 */
#include "nimbrel_app/features/moon_voc_planner/api.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "astrolog/fake_engine.hpp"
#include "log_capture.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel_core;
namespace api = nimbrel_app_lib::features::moon_voc_planner::api;

constexpr const char* api_log = "nimbrel_app_lib::features::moon_voc_planner::api";

// The engine is created when the command calls the factory, not when the test builds it.
api::EngineFactory bundled() {
    return [] { return astrolog::AstrologEngine::create_for_executable(fs::path(NIMBREL_BUILD_DIR) / "nimbrel"); };
}

// March 2024 in New York: daylight time starts on the 10th at 2:00 AM.
TEST(MoonVocPlannerCommands, the_bundled_engine_lists_a_month_with_a_daylight_change) {
    // The filter names one module at info level, since the checks further down rely on the
    // positions of its lines.
    LogCapture capture(std::string(api_log) + "=info");
    auto record = api::get_monthly_moon_voc_planner("America/New_York", 3, 2024, bundled());
    ASSERT_TRUE(record) << record.error();
    EXPECT_EQ(record->month, "March 2024");
    ASSERT_GE(record->periods.size(), 10u);
    const utils::Zone* ny = MUST(utils::find_zone("America/New_York"));
    bool saw_standard = false, saw_daylight = false;
    // Both ends are held against the zone's offset at their own instant. A period that runs across
    // the change starts at -5 hours and ends at -4, so a single offset for the whole month would
    // fail here.
    for (const auto& p : record->periods) {
        EXPECT_EQ(p.start.offset, ny->offset_at(p.start.instant())) << p.start.to_rfc3339();
        EXPECT_EQ(p.end.offset, ny->offset_at(p.end.instant())) << p.end.to_rfc3339();
        EXPECT_LE(p.start.instant(), p.end.instant());
        EXPECT_GT(p.duration.seconds, 0);
        EXPECT_NE(p.leaving_sign, p.entering_sign);
        // The flags add up over the loop. A start on 5 March sets the first and one on 20 March
        // the second, which proves that the offset checks above met both sides of the change.
        saw_standard |= p.start.offset == std::chrono::hours{-5};
        saw_daylight |= p.start.offset == std::chrono::hours{-4};
    }
    EXPECT_TRUE(saw_standard && saw_daylight);
    const auto lines = capture.lines();
    ASSERT_GE(lines.size(), 3u) << capture.text();
    EXPECT_TRUE(lines[0].ends_with("] Starting command: get_monthly_moon_voc_planner"));
    EXPECT_TRUE(lines[1].ends_with("] Getting monthly Moon VOC planner data for display timezone: "
                                   "Some(\"America/New_York\"), month: Some(3), year: Some(2024)"));
    EXPECT_TRUE(lines.back().ends_with("] Moon VOC planner data generated successfully: " +
                                       std::to_string(record->periods.size()) + " periods found"));

    auto text = api::get_monthly_moon_voc_planner_formatted("America/New_York", 3, 2024, bundled());
    ASSERT_TRUE(text) << text.error();
    EXPECT_TRUE(text->starts_with("\U0001F319 MOON VOID OF COURSE - MARCH 2024\n"
                                  "=======================================\n\n"
                                  "Displayed for the America/New_York timezone.\n\n\U0001F4C5 "))
        << *text;
    EXPECT_EQ(text->find("Program error"), std::string::npos);
}

TEST(MoonVocPlannerCommands, failures_answer_their_texts) {
    // The program exists but exits with 1, so the engine can be set up and fails when it is run.
    FakeInstall failing(FakeInstall::Layout::Development, "#!/bin/sh\necho 'engine says no' >&2\nexit 1\n");
    const auto failing_engine = engine_for(failing);
    // Fails before there is an engine. The expected text holds a general sentence and not this
    // error's own words.
    const api::EngineFactory no_engine = [] {
        return Result<astrolog::AstrologEngine>(fail(NimbrelError::file_system("Could not find bundled resources")));
    };
    const api::EngineFactory engine_fails = [&] { return Result<astrolog::AstrologEngine>(failing_engine); };
    FakeInstall without_engine;
    // With the program gone, the real set-up code produces the error instead of the test making
    // one up.
    std::filesystem::remove(without_engine.binary());
    const api::EngineFactory missing_engine = [&] {
        return astrolog::AstrologEngine::create_for_executable(without_engine.executable());
    };
    bool asked = false;
    // Notes that it was asked, then still hands out an engine, so a command that validates too
    // late goes on to a different error text as well.
    const api::EngineFactory must_not_ask = [&] {
        asked = true;
        return Result<astrolog::AstrologEngine>(failing_engine);
    };

    // The factories are held by pointer and must outlive the table. The year stands last with a
    // default, so rows about the month or the engine can leave it out.
    struct Case {
        std::optional<std::uint32_t> month;
        const api::EngineFactory* make_engine;
        std::string record_error;
        std::string text_error;
        std::int32_t year = 2025;
    };
    // Months 0 and 13 and years 1799 and 2400 are the nearest values outside their ranges. The two
    // texts differ just in the last row, where the engine is set up and the run fails.
    const std::vector<Case> cases = {
        {13, &must_not_ask, "Invalid month: 13. Must be between 1 and 12", "Invalid month: 13. Must be between 1 and 12"},
        // Years the ephemeris does not cover never reach the engine.
        {3, &must_not_ask, "Date must be between 1800 and 2399, got 0", "Date must be between 1800 and 2399, got 0", 0},
        {1, &must_not_ask, "Date must be between 1800 and 2399, got 2400", "Date must be between 1800 and 2399, got 2400",
         2400},
        {12, &must_not_ask, "Date must be between 1800 and 2399, got 1799", "Date must be between 1800 and 2399, got 1799",
         1799},
        {1, &must_not_ask, "Date must be between 1800 and 2399, got 9999", "Date must be between 1800 and 2399, got 9999",
         9999},
        {0, &must_not_ask, "Invalid month: 0. Must be between 1 and 12", "Invalid month: 0. Must be between 1 and 12"},
        {3, &no_engine,
         "Failed to initialize astrology engine: File system error occurred. Please check permissions and try again.",
         "Failed to initialize astrology engine: File system error occurred. Please check permissions and try again."},
        {3, &missing_engine,
         "Failed to initialize astrology engine: Astrolog calculation engine not found. Please reinstall the "
         "application.",
         "Failed to initialize astrology engine: Astrolog calculation engine not found. Please reinstall the "
         "application."},
        {3, &engine_fails,
         // The engine's words go to the log only.
         "Failed to generate Moon VOC planner data: Chart calculation failed. Please check your input data and try "
         "again.",
         "Failed to generate formatted Moon VOC planner data: Chart calculation failed. Please check your input data "
         "and try again."},
    };
    for (const auto& c : cases) {
        // A new capture for each row, so an error logged for an earlier row cannot satisfy the
        // checks of this one.
        LogCapture capture(std::string(api_log) + "=info");
        auto record = api::get_monthly_moon_voc_planner("UTC", c.month, c.year, *c.make_engine);
        ASSERT_FALSE(record);
        EXPECT_EQ(record.error(), c.record_error);
        auto text = api::get_monthly_moon_voc_planner_formatted("UTC", c.month, c.year, *c.make_engine);
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error(), c.text_error);
        EXPECT_TRUE(capture.contains("ERROR " + std::string(api_log) + "] ")) << capture.text();
        EXPECT_FALSE(capture.contains("successfully")) << capture.text();
    }
    // Read after the loop, this covers both commands in all the rows that use the noting factory.
    EXPECT_FALSE(asked);
}

} // namespace
