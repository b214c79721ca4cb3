#include "nimbrel_core/features/weekly_planner/service.hpp"
#include "nimbrel_core/features/weekly_planner/formatter.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "astrolog/fake_engine.hpp"
#include "bundled_engine.hpp"
#include "log_capture.hpp"

namespace {

using namespace nimbrel_core;
namespace wp = features::weekly_planner::service;
namespace cb = wp::command_builders;

const std::filesystem::path bin = "/opt/engine/astrolog";
const std::filesystem::path ephe = "/opt/engine/ephemeris";

std::string joined(const astrolog::EngineCommand& command) {
    std::string out;
    for (const auto& a : command.arguments)
        out += (out.empty() ? "" : " ") + a;
    return out;
}

models::BirthData person(std::optional<std::string> utc_date = "1990-07-04",
                         std::optional<std::string> utc_time = "13:05") {
    models::BirthData p;
    p.name = "Ada";
    p.timezone = "-5.5";
    p.location.name = "Somewhere";
    p.location.latitude = -33.8667;   // 33:52:00S
    p.location.longitude = -73.9999;  // 74:00:00W, the rounding carried into the degrees
    p.utc_date = std::move(utc_date);
    p.utc_time = std::move(utc_time);
    return p;
}

TEST(WeeklyPlannerBuilders, ArgumentListsKeepTheDateAsWritten) {
    const auto p = person();
    struct Case {
        std::string name;
        wp::BuiltCommand built;
        std::string arguments;
    } cases[] = {
        {"mundane", cb::mundane::build_mundane_daily_aspects_command(bin, ephe, "2025-01-05", "5.00"),
         "-q 01 05 2025 12:00pm -z 5.00 -d -YQ 0"},
        {"aspect list", cb::mundane::build_aspect_list_command(bin, ephe, "2025-1-5", "-1.00"),
         "-q 1 5 2025 12:00pm -z -1.00 -v -a -YQ 0"},
        {"positions", cb::positions::build_planetary_positions_command(bin, ephe, "2025-12-29", "12:00am", "0.00"),
         "-q 12 29 2025 12:00am -z 0.00 -v -YQ 0"},
        {"lunar", cb::lunar::build_lunar_phases_command(bin, ephe, "2025-12-29", "-5.50"),
         "-qb 12 29 2025 12:00 0 -5.50 0 0 -dm -R0 Sun Moo -RA0 Con Opp Squ"},
        {"transits", cb::personal::build_personal_transits_command(bin, ephe, p, "2025-12-29", "5.00"),
         "-z 5.00 -z0 0 -qa 07 04 1990 01:05pm 0 74:00:00W 33:52:00S -td 12 29 2025 -R -RT Moon -C"},
        {"snapshot", cb::personal::build_long_term_transit_snapshot_command(bin, ephe, p, "2026-01-04", "-9"),
         "-z -9 -z0 0 -qa 07 04 1990 01:05pm 0 74:00:00W 33:52:00S -T 01 04 2026 -YQ 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.built) << c.built.error();
        EXPECT_EQ(joined(*c.built), c.arguments);
        EXPECT_EQ(c.built->program, bin);
        EXPECT_FALSE(c.built->working_directory);
        ASSERT_EQ(c.built->environment.size(), 1u);
        EXPECT_EQ(c.built->environment[0], std::make_pair(std::string("SE_EPHE_PATH"), ephe.string()));
    }
}

TEST(WeeklyPlannerBuilders, RefuseBadDatesAndMissingBirthMoment) {
    const auto p = person();
    const std::string general = "Invalid date format. Expected YYYY-MM-DD";
    struct Case {
        wp::BuiltCommand built;
        std::string error;
    } cases[] = {
        {cb::mundane::build_mundane_daily_aspects_command(bin, ephe, "2025/01/05", "0"), general},
        {cb::mundane::build_aspect_list_command(bin, ephe, "2025-01-05-1", "0"), general},
        {cb::positions::build_planetary_positions_command(bin, ephe, "20250105", "12:00am", "0"), general},
        {cb::lunar::build_lunar_phases_command(bin, ephe, "2025-01", "0"), general},
        {cb::personal::build_personal_transits_command(bin, ephe, p, "2025/01/05", "0"),
         "Invalid transit date format. Expected YYYY-MM-DD"},
        {cb::personal::build_long_term_transit_snapshot_command(bin, ephe, p, "x", "0"),
         "Invalid snapshot date format. Expected YYYY-MM-DD"},
        {cb::personal::build_personal_transits_command(bin, ephe, person(std::nullopt), "2025-01-05", "0"),
         "UTC date not available in birth data"},
        {cb::personal::build_long_term_transit_snapshot_command(bin, ephe, person("1990-07-04", std::nullopt),
                                                                "2025-01-05", "0"),
         "UTC time not available in birth data"},
        {cb::personal::build_personal_transits_command(bin, ephe, person("1990-07-04", "xx:05"), "2025-01-05", "0"),
         "Invalid UTC hour format"},
        {cb::personal::build_personal_transits_command(bin, ephe, person("1990-07-04", "13"), "2025-01-05", "0"),
         "Invalid UTC minute format"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(cases[i].built);
        EXPECT_EQ(cases[i].built.error(), cases[i].error);
    }
}

// The snapshot's midnight is the week's, in the zone it is given: the
// birth zone has no say in when the week begins.
TEST(WeeklyPlannerBuilders, NatalTimeAndZoneTexts) {
    struct Case {
        std::string utc_time, birth_zone, time_argument;
    } cases[] = {
        {"00:30", "5W", "12:30am"},
        {"13:05", "-5.5", "01:05pm"},
        {"12:00", "5", "12:00pm"},
        {"09:05", "", "09:05am"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utc_time);
        auto p = person("1990-07-04", c.utc_time);
        p.timezone = c.birth_zone;
        auto built = cb::personal::build_long_term_transit_snapshot_command(bin, ephe, p, "2025-01-05", "-9");
        ASSERT_TRUE(built) << built.error();
        EXPECT_EQ(built->arguments[1], "-9");
        EXPECT_EQ(built->arguments[8], c.time_argument);
    }
}

// An engine that appends each run's arguments, one run a line, to "runs"
// beside itself, prints "out <args>" and fails the runs whose argument
// line matches `failing` (a shell case pattern).
struct RecordingEngine {
    explicit RecordingEngine(const std::string& failing = "__never__")
        : install(FakeInstall::Layout::Development,
                  "#!/bin/sh\nd=$(dirname \"$0\")/../../..\necho \"$*\" >> \"$d/runs\"\ncase \"$*\" in\n  " + failing +
                      ") echo bad >&2; exit 1 ;;\nesac\necho \"out $*\"\n") {}
    astrolog::AstrologEngine engine() const { return engine_for(install); }
    std::vector<std::string> runs() const {
        std::ifstream in(install.root() / "runs");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    FakeInstall install;
};

std::vector<std::string> names(const std::vector<features::weekly_planner::StepResult>& results) {
    std::vector<std::string> out;
    for (const auto& r : results)
        out.push_back(r.name);
    return out;
}

TEST(WeeklyPlannerRuns, RunListWithAndWithoutPerson) {
    const std::vector<std::string> mundane = {"mundane_aspects_day_1", "mundane_aspects_day_2",
                                              "mundane_aspects_day_3", "mundane_aspects_day_4",
                                              "mundane_aspects_day_5", "mundane_aspects_day_6",
                                              "mundane_aspects_day_7"};
    {
        RecordingEngine fake;
        auto results = wp::execute_all_commands(fake.engine(), "2025-06-02", "2025-06-08", std::nullopt, "UTC");
        ASSERT_TRUE(results) << results.error();
        auto expected = mundane;
        expected.insert(expected.end(),
                        {"aspect_list", "lunar_phases", "aspect_motion_before", "aspect_motion_after", "moon_around"});
        EXPECT_EQ(names(*results), expected);
        // The sky a day either side of the aspect list's noon, to the second.
        EXPECT_EQ((*results)[9].text(), "out -q 06 01 2025 12:00pm -z 0 -b0 -v -YQ 0\n");
        EXPECT_EQ((*results)[10].text(), "out -q 06 03 2025 12:00pm -z 0 -b0 -v -YQ 0\n");
        // The Moon of the three days either side of the week: 30 May to 1
        // June and 9 to 11 June, one month search for each month.
        const auto runs = fake.runs();
        ASSERT_EQ(runs.size(), 13u);
        EXPECT_EQ(std::vector(runs.end() - 2, runs.end()),
                  (std::vector<std::string>{
                      "-qm 5 2025 -dm -z 0 -z0 0 -R0 Sun Moon Mercury Venus Mars Jupiter Saturn Uranus Neptune Pluto",
                      "-qm 6 2025 -dm -z 0 -z0 0 -R0 Sun Moon Mercury Venus Mars Jupiter Saturn Uranus Neptune Pluto"}));
        EXPECT_EQ(fake.runs()[3], "-q 06 05 2025 12:00pm -z 0 -d -YQ 0");
        // Only the Moon's dated lines of those days are kept; the fake has none.
        EXPECT_EQ(results->back().text(), "");
        for (const auto& r : *results) {
            EXPECT_TRUE(r.ok());
        }
    }
    {
        RecordingEngine fake;
        auto results = wp::execute_all_commands(fake.engine(), "2025-06-02", "2025-06-08", person(), "UTC");
        ASSERT_TRUE(results) << results.error();
        auto expected = mundane;
        for (int k = 1; k <= 7; ++k)
            expected.push_back("personal_transits_day_" + std::to_string(k));
        expected.insert(expected.end(), {"long_term_transits_start", "long_term_transits_end",
                                         "long_term_motion_end", "natal_positions", "positions_start",
                                         "positions_end", "aspect_list", "lunar_phases", "aspect_motion_before",
                                         "aspect_motion_after", "moon_around"});
        EXPECT_EQ(names(*results), expected);
        EXPECT_EQ((*results)[16].text(), "out -q 06 08 2025 12:00am -z 0 -b0 -v -YQ 0\n");
        EXPECT_EQ((*results)[17].text(), "out -qa 07 04 1990 01:05pm 0 74:00:00W 33:52:00S -b0 -v -YQ 0\n");
        EXPECT_EQ((*results)[18].text(), "out -q 06 02 2025 12:00am -z 0 -v -YQ 0\n");
        EXPECT_EQ((*results)[19].text(), "out -q 06 08 2025 11:59pm -z 0 -v -YQ 0\n");
    }
    {
        // Without the UTC birth moment only the person's positions can run.
        LogCapture log("nimbrel_core::features::weekly_planner::service=info");
        RecordingEngine fake;
        auto results =
            wp::execute_all_commands(fake.engine(), "2025-06-02", "2025-06-08", person(std::nullopt), "UTC");
        ASSERT_TRUE(results);
        auto expected = mundane;
        expected.insert(expected.end(), {"positions_start", "positions_end", "aspect_list", "lunar_phases",
                                         "aspect_motion_before", "aspect_motion_after", "moon_around"});
        EXPECT_EQ(names(*results), expected);
        EXPECT_TRUE(log.contains("Failed to build personal transits command for day 7: UTC date not available in birth data"));
        EXPECT_TRUE(log.contains("Failed to build long-term transits end command: UTC date not available in birth data"));
    }
}

// The lines an operator reads the week's runs by: each day's zone at its
// noon (New York leaves standard time on the week's last day), the count of
// runs, each run's outcome and the week's tally.
TEST(WeeklyPlannerRuns, TheWeekLogsItsDaysRunsAndTally) {
    LogCapture log("nimbrel_core::features::weekly_planner::service=info");
    RecordingEngine fake("*-qm*");
    auto results = wp::execute_all_commands(fake.engine(), "2025-03-03", "2025-03-09", std::nullopt, "America/New_York");
    ASSERT_TRUE(results) << results.error();
    EXPECT_TRUE(log.contains("] Day 1: 2025-03-03 using timezone: 5\n")) << log.text();
    EXPECT_TRUE(log.contains("] Day 7: 2025-03-09 using timezone: 4\n"));
    EXPECT_TRUE(log.contains("] Executing 11 commands sequentially\n")) << log.text();
    // The month search of the Moon around the week failed.
    EXPECT_TRUE(log.contains("] Command execution complete: 11 succeeded, 1 failed\n"));
    EXPECT_FALSE(log.contains("WARNING: Command succeeded but output is EMPTY")) << log.text();
}

TEST(WeeklyPlannerRuns, WeekAcrossYearEndAddsNextMonthPhasesAndZoneChanges) {
    RecordingEngine fake;
    auto results = wp::execute_all_commands(fake.engine(), "2025-12-29", "2026-01-04", std::nullopt, "UTC");
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 13u);
    EXPECT_EQ((*results)[3].text(), "out -q 01 01 2026 12:00pm -z 0 -d -YQ 0\n");
    EXPECT_EQ((*results)[9].name, wp::next_month_lunar_phases_run);
    EXPECT_EQ((*results)[9].text(), "out -qb 01 01 2026 12:00 0 0 0 0 -dm -R0 Sun Moo -RA0 Con Opp Squ\n");
    EXPECT_EQ(fake.runs().back(),
              "-qm 1 2026 -dm -z 0 -z0 0 -R0 Sun Moon Mercury Venus Mars Jupiter Saturn Uranus Neptune Pluto");

    // Daylight time begins in Paris on 2025-03-30, inside this week.
    RecordingEngine paris;
    auto spring = wp::execute_all_commands(paris.engine(), "2025-03-27", "2025-04-02", std::nullopt, "Europe/Paris");
    ASSERT_TRUE(spring);
    ASSERT_EQ(spring->size(), 13u);
    const auto runs = paris.runs();
    EXPECT_EQ(runs[2], "-q 03 29 2025 12:00pm -z -1 -d -YQ 0");
    // Each day in the offset of its first instant: the 30th begins in winter time.
    EXPECT_EQ(runs[3], "-q 03 30 2025 12:00pm -z -1 -d -YQ 0");
    EXPECT_EQ(runs[runs.size() - 5], "-qb 04 01 2025 12:00 0 -2 0 0 -dm -R0 Sun Moo -RA0 Con Opp Squ");
    EXPECT_EQ((*spring)[2].text(), "out -q 03 29 2025 12:00pm -z -1 -d -YQ 0\n");
    EXPECT_EQ((*spring)[3].text(), "out -q 03 30 2025 12:00pm -z -1 -d -YQ 0\n");
    EXPECT_EQ((*spring)[spring->size() - 4].text(),
              "out -qb 04 01 2025 12:00 0 -2 0 0 -dm -R0 Sun Moo -RA0 Con Opp Squ\n");
}

// Clocks go back in Paris on 2025-10-26: that day has 25 hours, which one
// listing in one offset cannot cover, so it is listed in both offsets and
// the two listings become the day's one result. The month's phases are
// listed the same way: in the offset of the month's first instant, and again
// in that of its last for the hour the first run does not reach.
TEST(WeeklyPlannerRuns, ADayOfTwentyFiveHoursIsListedInBothOffsets) {
    RecordingEngine fake;
    auto results = wp::execute_all_commands(fake.engine(), "2025-10-25", "2025-10-31", person(), "Europe/Paris");
    ASSERT_TRUE(results) << results.error();
    ASSERT_EQ(results->size(), 25u);
    EXPECT_EQ(names(*results)[1], "mundane_aspects_day_2");
    // Undated lines (a listing's header) are taken from the first listing only.
    EXPECT_EQ((*results)[1].text(), "out -q 10 26 2025 12:00pm -z -2 -d -YQ 0\n");
    EXPECT_EQ((*results)[8].text(),
              "out -z -2 -z0 0 -qa 07 04 1990 01:05pm 0 74:00:00W 33:52:00S -td 10 26 2025 -R -RT Moon -C\n");
    EXPECT_EQ((*results)[21].text(), "out -qb 10 25 2025 12:00 0 -2 0 0 -dm -R0 Sun Moo -RA0 Con Opp Squ\n");
    const auto runs = fake.runs();
    // Days 2 of the sky and of the person twice, October's phases twice.
    EXPECT_EQ(runs.size(), 29u);
    // Day 2's second listing belongs to the critical days that run first.
    EXPECT_EQ(std::vector(runs.begin(), runs.begin() + 3),
              (std::vector<std::string>{"-q 10 25 2025 12:00pm -z -2 -d -YQ 0", "-q 10 26 2025 12:00pm -z -2 -d -YQ 0",
                                        "-q 10 26 2025 12:00pm -z -1 -d -YQ 0"}));

    // A failed second listing fails its day: here day 2, so the week.
    RecordingEngine failing("-q\\ 10\\ 26\\ 2025\\ 12:00pm\\ -z\\ -1\\ *");
    auto refused = wp::execute_all_commands(failing.engine(), "2025-10-25", "2025-10-31", person(), "Europe/Paris");
    ASSERT_FALSE(refused);
    EXPECT_EQ(failing.runs().size(), 3u);
}

TEST(WeeklyPlannerRuns, CriticalDaysStopTheWeekOtherFailuresDoNot) {
    {
        // Day 2 fails: nothing after it runs and the week is refused.
        RecordingEngine fake("-q\\ 06\\ 03\\ 2025\\ *");
        auto results = wp::execute_all_commands(fake.engine(), "2025-06-02", "2025-06-08", person(), "UTC");
        ASSERT_FALSE(results);
        EXPECT_EQ(results.error(), "Critical command failures - cannot generate weekly planner");
        EXPECT_EQ(fake.runs().size(), 2u);
    }
    {
        RecordingEngine fake("-q\\ 06\\ 04\\ 2025\\ *");
        auto results = wp::execute_all_commands(fake.engine(), "2025-06-02", "2025-06-08", std::nullopt, "UTC");
        ASSERT_TRUE(results);
        ASSERT_EQ(results->size(), 12u);
        const auto& day3 = (*results)[2];
        EXPECT_FALSE(day3.ok());
        EXPECT_EQ(day3.text(), "");
        // The engine's first line only: the page shows this text.
        EXPECT_EQ(wp::failure_text(day3), "Command failed (status exit status: 1): bad");
        EXPECT_TRUE((*results)[3].ok());
    }
    EXPECT_FALSE(wp::execute_all_commands(RecordingEngine().engine(), "2025-02-30", "2025-03-07", std::nullopt, "UTC"));
}

TEST(WeeklyPlannerRuns, AFailedMoonLookAroundIsSaidInTheMoonSection) {
    const std::string lost = "Calculation failed for the days around the week: void-of-course periods begun before "
                             "the week or ending after it are missing\n";
    struct Case {
        std::string failing;
        bool moon_failed;
    } cases[] = {{"-qm\\ 6\\ 2025\\ *", true}, {"__never__", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        RecordingEngine fake(c.failing);
        auto results = wp::execute_all_commands(fake.engine(), "2025-06-02", "2025-06-08", std::nullopt, "UTC");
        ASSERT_TRUE(results) << results.error();
        ASSERT_EQ(results->back().name, wp::moon_around_run);
        EXPECT_EQ(results->back().ok(), !c.moon_failed);
        auto data = wp::assemble_weekly_data(*results, "2025-06-02", "2025-06-08", std::nullopt, false, false, "UTC");
        ASSERT_TRUE(data) << data.error();
        const auto report = wp::format_weekly_planner_output(*data);
        const auto moon = report.find("MOON ACTIVITY:\n\n");
        ASSERT_NE(moon, std::string::npos);
        // The week's own days ran: only the lost edges are said, in the Moon's section.
        EXPECT_EQ(report.find("Calculation failed for Mon"), std::string::npos);
        EXPECT_EQ(report.find(lost) == moon + 16, c.moon_failed) << report.substr(moon, 300);
    }
}

// Samoa skipped 30 December 2011 (Python's zoneinfo: its clocks went from
// the end of the 29th at UTC-10 to the 31st at UTC+14). A week cannot start
// on it: it is refused before any run. A week that holds it lists nothing
// for it, having no instant of it to list, and says under its heading that
// the day did not exist rather than let it read as a day without events.
// Havana's week of 8 March 2026, whose midnight alone was skipped, says
// nothing of the kind.
TEST(WeeklyPlannerRuns, ADayTheClocksSkippedIsNoStartAndIsSaidInsideTheWeek) {
    const std::string apia = "2011-12-30 did not exist in Pacific/Apia: its clocks went from the end of 2011-12-29 "
                             "straight to 2011-12-31.";
    {
        RecordingEngine fake;
        auto refused = wp::execute_all_commands(fake.engine(), "2011-12-30", "2012-01-05", person(), "Pacific/Apia");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), apia);
        auto report = wp::generate_weekly_planner(fake.engine(), "2011-12-30", "2012-01-05", std::nullopt,
                                                  "Pacific/Apia", "test");
        ASSERT_FALSE(report);
        EXPECT_EQ(report.error(), apia);
        EXPECT_TRUE(fake.runs().empty()) << fake.runs().front();
    }
    struct Case {
        const char *start, *end, *zone;
        std::string said; // the lines between the zone's line and the first section
    };
    const Case cases[] = {
        {"2011-12-28", "2012-01-03", "Pacific/Apia", apia + "\n"},
        {"2011-12-24", "2011-12-30", "Pacific/Apia", apia + "\n"},
        {"2011-12-31", "2012-01-06", "Pacific/Apia", ""},
        {"2026-03-05", "2026-03-11", "America/Havana", ""},
    };
    const auto generated = std::chrono::sys_seconds{date::sys_days{date::year{2026} / 1 / 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.zone);
        RecordingEngine fake;
        auto results = wp::execute_all_commands(fake.engine(), c.start, c.end, person(), c.zone);
        ASSERT_TRUE(results) << results.error();
        // The day's sky and the person's transits of that day.
        for (const auto& run : fake.runs()) {
            EXPECT_EQ(run.find("-q 12 30 2011"), std::string::npos) << run;
            EXPECT_EQ(run.find("-td 12 30 2011"), std::string::npos) << run;
        }
        auto data = wp::assemble_weekly_data(*results, c.start, c.end, person(), true, true, c.zone);
        ASSERT_TRUE(data) << data.error();
        const auto report = wp::format_weekly_planner_output(*data, generated);
        const std::string zone_line = std::string("Times shown for ") + c.zone + "\n";
        EXPECT_NE(report.find(zone_line + c.said + "------------"), std::string::npos) << report.substr(0, 400);
    }
}

TEST(WeeklyPlannerRuns, CriticalFailures) {
    const std::vector<features::weekly_planner::StepResult> results = {
        {"mundane_aspects_day_3", "", std::unexpected(astrolog::run_plan::FailedRun{std::nullopt, "exit status: 1", "x"})},
        {"mundane_aspects_day_1", "", astrolog::listing_clock::ClockListing{"out", {}}}};
    EXPECT_FALSE(wp::has_critical_failures(results, wp::critical_runs));
    EXPECT_TRUE(wp::has_critical_failures(results, {"mundane_aspects_day_3"}));
}

// A week whose runs hang is a time-out, said as one: the page never sends a
// time-out again on its own, so it must be told it was one (not "critical
// command failures"), and the runs after the first hung one are not started.
TEST(WeeklyPlannerRuns, ARunStoppedAtTheTimeLimitIsATimeOut) {
    FakeInstall install(FakeInstall::Layout::Development,
                        "#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/runs\"\nsleep 30\n");
    const auto started = std::chrono::steady_clock::now();
    auto report = wp::generate_weekly_planner({engine_for(install), std::chrono::seconds{1}}, "2025-06-02",
                                              "2025-06-08", std::nullopt, "UTC", "test");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds{10});
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error(), "Calculation timed out. Please try again.");
    std::ifstream in(install.resources() / "bin" / "runs");
    std::size_t runs = 0;
    for (std::string line; std::getline(in, line);)
        ++runs;
    EXPECT_EQ(runs, 1u);
}

} // namespace
