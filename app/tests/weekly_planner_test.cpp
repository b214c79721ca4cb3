/*
 * Runs the weekly planner command from refused arguments to finished report text. The tests hand
 * it a factory for the engine rather than an engine, so one can count how often it is asked for
 * while two others produce real reports through the bundled engine. The last test enters through
 * the command table with JSON arguments, as a caller of the application would.
 */
#include "nimbrel_app/features/weekly_planner/api.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "log_capture.hpp"
#include "nimbrel_app/commands.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel_core;
namespace api = nimbrel_app_lib::features::weekly_planner::api;

// Nothing is created until the returned function is called. The path names the application in the
// build directory, not this test program.
api::EngineFactory bundled() {
    return [] { return astrolog::AstrologEngine::create_for_executable(fs::path(NIMBREL_BUILD_DIR) / "nimbrel"); };
}

TEST(WeeklyPlannerCommand, DatesAndPeopleAreCheckedBeforeAnyRun) {
    int engines = 0;
    // Captures the counter by reference, so the calls made inside the command show up in the test.
    const api::EngineFactory counting = [&] {
        ++engines;
        // The first call makes the factory, the second the engine.
        return bundled()();
    };
    models::BirthData nameless;
    nameless.location = {"Paris", 48.85, 2.35, std::nullopt};
    // Extra text after a complete date is a format error. 30 February has the right format and
    // fails only as a calendar date, with another message.
    const std::pair<std::string, std::string> cases[] = {
        {"2024/03/05", "Invalid date format. Expected YYYY-MM-DD"},
        {"2024-03-05-1", "Invalid date format. Expected YYYY-MM-DD"},
        {"2024-02-30", "Failed to parse date: input is out of range"},
    };
    for (const auto& [date, text] : cases) {
        auto report = api::get_weekly_planner(date, std::nullopt, "UTC", counting);
        ASSERT_FALSE(report) << date;
        EXPECT_EQ(report.error(), text);
    }
    // The date is good here, so the refusal must come from the person, whose name was left unset.
    auto refused = api::get_weekly_planner("2024-03-05", nameless, "UTC", counting);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("Invalid input: ")) << refused.error();
    // Holds over all four refused calls: checking comes before the costly step of creating an
    // engine.
    EXPECT_EQ(engines, 0);
    EXPECT_EQ(api::validate_date_format("2024-12-29").value(), date::year{2024} / 12 / 29);
}

TEST(WeeklyPlannerCommand, TheWeekAcrossTheYearEndThroughTheBundledEngine) {
    LogCapture capture("nimbrel_app_lib::features::weekly_planner::api=info");
    auto report = api::get_weekly_planner("2025-12-29", std::nullopt, "UTC", bundled());
    ASSERT_TRUE(report) << report.error();
    // The week is the start day and the six after it, so 29 December ends on 4 January of the next
    // year.
    EXPECT_NE(report->find("WEEKLY PLANNER: 2025-12-29 - 2026-01-04"), std::string::npos);
    // The Full Moon of the next month is part of the week.
    EXPECT_NE(report->find("Sat Jan 3 10:02am: Full Moon"), std::string::npos) << *report;
    EXPECT_TRUE(capture.contains("Weekly planner date range: 2025-12-29 to 2026-01-04"));
    // Without a person there is neither a chart nor a birth time.
    EXPECT_TRUE(capture.contains("Capabilities: has_natal_data=false, birth_time_known=false"));
    EXPECT_TRUE(capture.contains("Weekly planner generation complete"));
}

TEST(WeeklyPlannerCommand, LocalMeanTimeIsListedToTheSecondOfItsOffset) {
    // London kept local mean time, -0:01:15, until 1847. swetest -b1.1.1800
    // -ut: the Moon squares Mercury at 17:56:48 UT and enters Aries at
    // 22:19:56 UT, that is 17:55:33 and 22:18:40 on London's clock; the
    // engine lists times to the minute they fall in.
    auto report = api::get_weekly_planner("1800-01-01", std::nullopt, "Europe/London", bundled());
    ASSERT_TRUE(report) << report.error();
    // Without the offset, 17:56:48 and 22:19:56 would be listed as 5:56pm and 10:19pm, so both
    // ends show that London's old clock was used.
    EXPECT_NE(report->find("Wed Jan 1 5:55pm - Wed Jan 1 10:18pm"), std::string::npos) << *report;
    EXPECT_NE(report->find("Wed Jan 1 10:18pm: Moon enters Aries"), std::string::npos) << *report;
}

TEST(WeeklyPlannerCommand, TheCommandTableReadsItsArguments) {
    const auto* command = nimbrel_app_lib::find_command("get_weekly_planner");
    // Must stop the test on a failed lookup, since the pointer is used next.
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->mode, nimbrel_app_lib::Mode::Asynchronous);
    nimbrel_app_lib::AppHandle app;
    // In the first case the keys are all present and null is accepted for the optional ones, so
    // the command's own date check answers. In the second, reading the arguments already fails.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"startDate": "2024-02-30", "birthData": null, "displayTimezone": null})",
         "Failed to parse date: input is out of range"},
        {R"({"displayTimezone": "UTC"})", "invalid args `startDate` for command `get_weekly_planner`: command "
                                          "get_weekly_planner missing required key startDate"},
    };
    for (const auto& [args, text] : cases) {
        nimbrel_app_lib::Invocation inv{"get_weekly_planner", *json::parse(args, json::Positions::Discard)};
        // The body is called directly and its answer is ready on return, although the table marks
        // the command as asynchronous.
        auto answer = command->body(inv, app);
        ASSERT_FALSE(answer) << args;
        EXPECT_EQ(answer.error(), text);
    }
}

} // namespace
