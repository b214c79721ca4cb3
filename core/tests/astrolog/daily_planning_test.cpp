/*
 * Runs the day's listing against a small shell script in the engine's place and checks which
 * commands are started, in what order, and how their output is joined. The script prints each
 * argument in brackets, so the listing itself shows the arguments, and adds a line to runs.log for
 * each run, which gives order and count. That log only grows, so a test that lists more than once
 * either removes it in between or compares counts. Two environment variables make the script fail
 * or hang, and they must be cleared before the next test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "astrolog/fake_engine.hpp"
#include "log_capture.hpp"
#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/features/daily_planning/runs.hpp"
#include "sample_people.hpp"

using namespace nimbrel_core;
using namespace nimbrel_core::astrolog;
using nimbrel_core::features::daily_planning::runs::day_listings;
namespace fs = std::filesystem;

namespace {

// Echoes its arguments one a line and notes every run in runs.log beside
// itself. The sky of 5 March 2025 fails, and the ranked transits hang, when
// the test asks for it through the environment.
constexpr const char* recording_script = R"(#!/bin/sh
printf '%s\n' "$*" >> "$(dirname "$0")/runs.log"
if [ -n "$FAIL_DAY" ] && [ "$1 $2 $3" = "-q 3 5" ] && [ "$5" = "12:00pm" ]; then echo "no chart" >&2; exit 2; fi
if [ -n "$HANG_RANKED" ]; then case " $* " in *" -T "*) sleep 20 ;; esac; fi
for a in "$@"; do printf '[%s]\n' "$a"; done
)";

// Must match the script's own print format. The brackets show where each argument begins and ends,
// so one argument with a space cannot pass for two.
std::string echoed(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& a : args)
        out += "[" + a + "]\n";
    return out;
}

// The first list is taken by value, so the shared lists such as natal stay as they were.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each test starts with a new folder holding only the script, so its runs.log counts that test's
// runs alone.
class DailyPlanningRuns : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root / "bin");
        FakeInstall::write_script(root / "bin" / "astrolog", recording_script);
    }
    // Environment variables belong to the whole process and would reach the next test's script.
    // TearDown also runs after a failed ASSERT, so the cleaning belongs here and not at the end of
    // a test.
    void TearDown() override {
        ::unsetenv("FAIL_DAY");
        ::unsetenv("HANG_RANKED");
        fs::remove_all(root);
    }
    // Every call makes a new handle on the same script, so runs from several handles land in one
    // log. Only the bin folder exists; the script does not need the other two.
    AstrologEngine engine() const { return {root / "bin" / "astrolog", root / "ephemeris", root / "config"}; }
    // A log that does not exist reads as an empty list, which is how a test sees that nothing was
    // started.
    std::vector<std::string> runs() const {
        std::ifstream in(root / "bin" / "runs.log");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    // The process number keeps test programs running side by side apart. Tests within one program
    // share the path, so it has to be removed after each.
    fs::path root = fs::temp_directory_path() / ("nimbrel-daily-" + std::to_string(::getpid()));
    models::BirthData ada = nimbrel_test::ada_lovelace();
    // The sample record's birth moment in the engine's words: month, day, year, clock, zone 0,
    // then longitude and latitude.
    const std::vector<std::string> natal = {"07", "04", "1990", "02:30pm", "0", "0:07:00W", "51:30:00N"};
};

TEST_F(DailyPlanningRuns, seven_runs_with_their_arguments_joined_under_the_headings) {
    auto result = day_listings(engine(), ada, "2025-03-05", std::string("America/New_York"),
                                                  IncludeMinorObjects::No);
    ASSERT_TRUE(result) << result.error().to_string();
    // The sky runs are cast for noon and have plain month and day numbers, "3 4", where the
    // transits have "03 05". New York is at 5 because its clocks go forward only on 9 March that
    // year.
    auto sky = [](std::string m, std::string d) {
        return std::vector<std::string>{"-q", m, d, "2025", "12:00pm", "-z", "5", "-z0", "0", "-YR0", "0", "0", "-d"};
    };
    const auto zone = std::vector<std::string>{"-z", "5", "-z0", "0", "-qa"};
    const auto exact = concat(concat(zone, natal), {"-td", "03", "05", "2025", "-R", "-RT", "Moon", "-C"});
    const auto ranked = concat(concat(zone, natal), {"-T", "03", "05", "2025", "-C"});
    // The three skies, the day before, the day and the day after, follow each other under one
    // heading.
    EXPECT_EQ(result->listing, "=== DAILY PLANNER: 2025-03-05 ===\n\nALERTS:\nFor everyone\n" + echoed(sky("3", "4")) +
                                   echoed(sky("3", "5")) + echoed(sky("3", "6")) + "\nEXACT TRANSITS:\n" +
                                   echoed(exact) + "\nLONG-TERM TRANSITS:\n" + echoed(ranked));
    // The positions are cast for midnight, the start of the day, unlike the noon sky in the
    // listing.
    EXPECT_EQ(result->sky_positions, echoed({"-q", "3", "5", "2025", "12:00am", "-z", "5", "-b0", "-v"}));
    EXPECT_EQ(result->natal_positions, echoed(concat(concat({"-qa"}, natal), {"-b0", "-v"})));
    // Three skies, two transit lists and two position runs.
    EXPECT_EQ(runs().size(), 7u);

    // With minor objects the exact transits lose their "-R"; nothing else changes.
    fs::remove(root / "bin" / "runs.log");
    auto with_minor = day_listings(engine(), ada, "2025-03-05", std::string("America/New_York"),
                                                      IncludeMinorObjects::Yes);
    ASSERT_TRUE(with_minor);
    // The brackets matter: a search for "-R" alone would also find "-RT", which stays.
    EXPECT_EQ(with_minor->listing.find("[-R]"), std::string::npos);
    EXPECT_NE(with_minor->listing.find("[2025]\n[-RT]\n[Moon]\n[-C]\n"), std::string::npos);
}

TEST_F(DailyPlanningRuns, days_at_a_year_edge_step_into_the_neighbouring_years) {
    auto result = day_listings(engine(), ada, "2025-01-01", std::string("UTC"), IncludeMinorObjects::Yes);
    ASSERT_TRUE(result);
    const auto all = runs();
    // The three indexes below need at least this many runs; the skies come first, in the order of
    // their days.
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[0], "-q 12 31 2024 12:00pm -z 0 -z0 0 -YR0 0 0 -d");
    EXPECT_EQ(all[1], "-q 1 1 2025 12:00pm -z 0 -z0 0 -YR0 0 0 -d");
    EXPECT_EQ(all[2], "-q 1 2 2025 12:00pm -z 0 -z0 0 -YR0 0 0 -d");
}

// Each day is listed in the offset of its first instant; on a day the
// clocks go back, that offset's day ends an hour early, and the day's sky and
// exact transits are listed again in the offset of the day's end.
TEST_F(DailyPlanningRuns, a_day_the_clocks_go_back_lists_its_sky_and_exact_transits_in_both_offsets) {
    // The part of the exact transits' command that follows the zone, up to the switch that sets it
    // apart from the ranked transits.
    const std::string exact = "-qa 07 04 1990 02:30pm 0 0:07:00W 51:30:00N -td";
    // Date, zone, the offset at the day's start and the one at its end; an empty last text means
    // that one offset is enough. The numbers count west, so Paris goes from -2 to -1.
    const std::tuple<std::string, std::string, std::string, std::string> cases[] = {
        {"2025-11-02", "America/New_York", "4", "5"},
        {"2025-10-26", "Europe/Paris", "-2", "-1"},
        {"2025-03-09", "America/New_York", "5", ""}, // forward: the first offset's day is longer
        {"2025-03-05", "America/New_York", "5", ""},
        // Set back at midnight at the day's end: 23:59 is on the first pass.
        {"2025-10-25", "Asia/Beirut", "-3", "-2"},
    };
    for (const auto& [date, zone, early, late] : cases) {
        SCOPED_TRACE(date);
        fs::remove(root / "bin" / "runs.log");
        auto result = day_listings(engine(), ada, date, zone, IncludeMinorObjects::Yes);
        ASSERT_TRUE(result) << result.error().to_string();
        const auto all = runs();
        // A second offset adds one sky and one run of exact transits; the ranked transits and the
        // positions are not repeated.
        ASSERT_EQ(all.size(), late.empty() ? 7u : 9u);
        // The sky of the day, then the exact transits, in both offsets.
        const std::size_t exact_at = late.empty() ? 3 : 4;
        // Runs 0 to 2 are the three skies, so the exact transits are run 3; a repeated sky moves
        // them to run 4.
        EXPECT_TRUE(all[exact_at].starts_with("-z " + early + " -z0 0 " + exact)) << all[exact_at];
        if (!late.empty()) {
            // The repeated sky comes straight after the day's first one and before the next day's.
            // The space after "-z" keeps "-z0" from matching.
            EXPECT_NE(all[2].find("-z " + late + " "), std::string::npos) << all[2];
            EXPECT_TRUE(all[exact_at + 1].starts_with("-z " + late + " -z0 0 " + exact)) << all[exact_at + 1];
        }
    }
}

// The script fails only on the noon sky. The run for the day's positions begins with the same "-q
// 3 5", and its 12:00am is what tells it apart.
TEST_F(DailyPlanningRuns, a_failing_run_fails_the_day_and_stops_the_rest) {
    ::setenv("FAIL_DAY", "1", 1);
    LogCapture logs;
    auto result = day_listings(engine(), ada, "2025-03-05", std::nullopt, IncludeMinorObjects::Yes);
    ASSERT_FALSE(result);
    // The full error carries the exit status and what the script wrote to its error output; the
    // user's message has neither.
    EXPECT_EQ(result.error().to_string(), "Astrolog calculation failed: Command execution failed: Daily planning "
                                          "execution failed (status exit status: 2): no chart\n");
    EXPECT_EQ(result.error().user_message(), "Chart calculation failed. Please check your input data and try again.");
    EXPECT_EQ(runs().size(), 2u); // the day before, then the failing day
    EXPECT_TRUE(logs.contains("Daily planning execution failed with status: exit status: 2"));
}

TEST_F(DailyPlanningRuns, all_runs_share_one_budget) {
    ::setenv("HANG_RANKED", "1", 1);
    // The script sleeps 20 seconds on "-T", and the four seconds are for the whole day together,
    // not for each run. The transits with "-td" and "-RT" are not held up, since the script looks
    // for "-T" as a word of its own.
    auto result = day_listings(engine(), ada, "2025-03-05", std::nullopt, IncludeMinorObjects::Yes,
                                                  std::chrono::milliseconds(4000));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().user_message(), "Calculation timed out. Please try again.");
    // The ranked transits were the fifth, and nothing ran after them; the
    // budget leaves the four before them room on a loaded machine.
    EXPECT_EQ(runs().size(), 5u);
}

TEST_F(DailyPlanningRuns, bad_dates_and_birth_fields_are_refused_before_any_run) {
    // Each copy has one damaged field, so the error can only come from that field.
    auto no_utc_date = ada;
    no_utc_date.utc_date.reset();
    auto no_utc_time = ada;
    no_utc_time.utc_time.reset();
    auto lettered = ada;
    lettered.utc_date = "19x0-07-04";
    auto bad_minute = ada;
    bad_minute.utc_time = "14";
    // The planned day is held against the length of its month, which chart_values does not do for
    // a birth date: 31 February passes the check from 1 to 31 and fails the calendar. A leading
    // minus counts as an error of form.
    const std::tuple<models::BirthData, std::string, std::string> cases[] = {
        {ada, "2025/03/05", "Invalid date format. Expected YYYY-MM-DD"},
        {ada, "2025-03", "Invalid date format. Expected YYYY-MM-DD"},
        {ada, "-2025-03-05", "Invalid date format. Expected YYYY-MM-DD"},
        {ada, "2025-13-01", "Month must be between 1 and 12"},
        {ada, "2025-00-10", "Month must be between 1 and 12"},
        {ada, "2025-01-32", "Day must be between 1 and 31"},
        {ada, "2025-x1-01", "Invalid month in date"},
        {ada, "2025-02-31", "2025-02-31 is not a calendar date: February 2025 has 28 days"},
        {ada, "2023-02-29", "2023-02-29 is not a calendar date: February 2023 has 28 days"},
        {no_utc_date, "2025-03-05", "UTC date not available in birth data"},
        {no_utc_time, "2025-03-05", "UTC time not available in birth data"},
        {lettered, "2025-03-05", "UTC date in birth data must be YYYY-MM-DD in digits, got \"19x0-07-04\""},
        {bad_minute, "2025-03-05", "Invalid UTC minute format"},
    };
    for (const auto& [person, date, text] : cases) {
        auto result = day_listings(engine(), person, date, std::nullopt, IncludeMinorObjects::Yes);
        ASSERT_FALSE(result) << date;
        EXPECT_EQ(result.error().user_message(), "Invalid input: " + text) << date;
    }
    // The log is never cleared in this test, so one look after the loop covers all the rows. It
    // has to come before the leap day, which does run.
    EXPECT_TRUE(runs().empty());
    // A leap day is a real day.
    EXPECT_TRUE(day_listings(engine(), ada, "2024-02-29", std::nullopt, IncludeMinorObjects::Yes));
}

TEST_F(DailyPlanningRuns, the_engine_handle_makes_the_same_runs_within_its_deadline) {
    // The free function sets the measure: the method must give the same listing and add the same
    // number of runs. The script prints its arguments, so equal listings mean equal commands.
    const auto listed = day_listings(engine(), ada, "2025-03-05", std::string("UTC"), IncludeMinorObjects::Yes);
    const auto before = runs().size();
    const auto member = engine().execute_daily_planning(ada, "2025-03-05", std::string("UTC"), IncludeMinorObjects::Yes);
    ASSERT_TRUE(listed);
    ASSERT_TRUE(member) << member.error().to_string();
    EXPECT_EQ(member->listing, listed->listing);
    EXPECT_EQ(runs().size(), 2 * before);

    // A deadline already spent is a time-out and starts nothing.
    const auto spent = engine().execute_daily_planning(ada, "2025-03-05", std::string("UTC"), IncludeMinorObjects::Yes,
                                                       std::chrono::steady_clock::now());
    ASSERT_FALSE(spent);
    EXPECT_EQ(spent.error().astrolog_error()->kind(), AstrologError::Kind::Timeout);
    // The count is still that of the two full listings above.
    EXPECT_EQ(runs().size(), 2 * before);
}

// The engine must be started directly by its path. If a shell read the path, the part in backticks
// would run as a command and leave a file named pwned.
TEST(DailyPlanningEnginePath, a_path_with_shell_characters_is_run_as_it_is_and_nothing_else_runs) {
    const fs::path root = fs::temp_directory_path() / ("nimbrel-daily-path-" + std::to_string(::getpid()));
    // The name has an apostrophe, quotation marks, a variable, backticks, a backslash and a line
    // break, each of which a shell would treat specially.
    const fs::path dir = root / "it's \"$HOME\" `touch pwned` \\ and\nmore";
    fs::create_directories(dir);
    FakeInstall::write_script(dir / "astrolog", recording_script);
    const AstrologEngine engine(dir / "astrolog", dir, dir);
    auto result =
        day_listings(engine, nimbrel_test::ada_lovelace(), "2025-03-05", std::nullopt, IncludeMinorObjects::Yes);
    ASSERT_TRUE(result) << result.error().to_string();
    std::ifstream in(dir / "runs.log");
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);)
        ++count;
    // The script logs only its arguments and not its own path, so the line break in the folder's
    // name adds no lines to the count.
    EXPECT_EQ(count, 7u);
    // The first check looks in the test's working directory, the next one beside the script.
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    // A path cut at a quotation mark or the line break, and then created, would show up as a
    // second entry.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(root))
        ++entries;
    EXPECT_EQ(entries, 1u); // only the odd folder itself
    fs::remove_all(root);
}

} // namespace
