// The quarterly and travel planner commands: their runs against an engine
// that records its arguments, and their reports from the bundled engine,
// held against the Swiss Ephemeris where a wrong zone or a lost period
// would show.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <swephexp.h>

#include "astrolog/fake_engine.hpp"
#include "nimbrel_app/commands.hpp"
#include "nimbrel_app/features/mercury_retro_planner/api.hpp"
#include "nimbrel_app/features/quarterly_planner/api.hpp"
#include "nimbrel_app/features/travel_planner/api.hpp"
#include "sample_people.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel_core;
namespace quarterly = nimbrel_app_lib::features::quarterly_planner::api;
namespace travel = nimbrel_app_lib::features::travel_planner::api;

models::BirthData ann(bool time_unknown = false) {
    models::BirthData b;
    b.name = "Ann Harbor";
    b.date = date::year{1990} / 5 / 15;
    b.time = {14, 30, 0};
    b.location = {"New York, US", 40.7128, -74.006, std::nullopt};
    b.timezone = "America/New_York";
    b.utc_date = "1990-05-15";
    b.utc_time = "18:30";
    b.time_unknown = time_unknown;
    return b;
}

quarterly::EngineFactory bundled() {
    return [] { return astrolog::AstrologEngine::create_for_executable(fs::path(NIMBREL_BUILD_DIR) / "nimbrel"); };
}

// Notes each run's arguments in runs.log beside itself; the house
// ingresses fail when FAIL_INGRESSES is set.
constexpr const char* recording_script = R"(#!/bin/sh
printf '%s\n' "$*" >> "$(dirname "$0")/runs.log"
if [ -n "$FAIL_INGRESSES" ]; then case " $* " in *" -t "*) echo "no ingresses" >&2; exit 4 ;; esac; fi
echo "listing"
)";

class PlannerRuns : public ::testing::Test {
protected:
    void TearDown() override { ::unsetenv("FAIL_INGRESSES"); }
    quarterly::EngineFactory factory() {
        return [this] { return astrolog::AstrologEngine::create_for_executable(install.executable()); };
    }
    std::vector<std::string> runs() const {
        std::ifstream in(install.binary().parent_path() / "runs.log");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    FakeInstall install{FakeInstall::Layout::Development, recording_script};
};

TEST_F(PlannerRuns, QuarterlyRunsEachMonthInItsOwnZone) {
    auto report = quarterly::quarterly_planner(ann(), 2, 2026, std::string("America/New_York"), factory());
    ASSERT_TRUE(report) << report.error();
    const std::string natal = "-qa 05 15 1990 6:30pm 0 74:00:22W 40:42:46N";
    auto grid = [&](std::string zone, int m) {
        return "-z " + zone + " -z0 0 " + natal +
               " -R0 Moo Mer Ven Sun Mar Jup Sat Ura Nep Plu Asc Mid -RT0 Mar Jup Sat Ura Nep Plu -V " +
               std::to_string(m) + " 2026";
    };
    auto houses = [&](std::string zone, int m) {
        return "-z " + zone + " -z0 0 " + natal +
               " -C -R0 Asc 2nd 3rd 4th 5th 6th Des 8th 9th Mid 11th 12th -RT0 Mer Ven Sun Mar Jup Sat Ura Nep Plu "
               "-RA0 Con -t " +
               std::to_string(m) + " 2026";
    };
    auto phases = [&](std::string zone, int m) {
        return "-qb " + std::to_string(m) + " 1 2026 12:00 0 " + zone + " 0 0 -dm -R0 Sun Moo -RA0 Con Opp";
    };
    // New York changes to summer time on 8 March: April's runs are an hour nearer UTC.
    // First the natal chart's positions, whose header names the house system.
    const std::vector<std::string> expected = {natal + " -v",
                                               grid("5", 2), houses("5", 2), phases("5", 2),
                                               grid("5", 3), houses("5", 3), phases("5", 3),
                                               grid("4", 4), houses("4", 4), phases("4", 4)};
    EXPECT_EQ(runs(), expected);
}

TEST_F(PlannerRuns, AMonthInWhichTheClocksGoBackListsItsTimesInBothOffsets) {
    auto report = quarterly::quarterly_planner(ann(), 10, 2026, std::string("America/New_York"), factory());
    ASSERT_TRUE(report) << report.error();
    const auto all = runs();
    std::vector<std::string> heads;
    for (const auto& run : all)
        heads.push_back(run.ends_with(" -v") ? "natal"
                                             : run.substr(0, run.find(" -z0")) +
                                                   (run.find(" -V ") != std::string::npos   ? " grid"
                                                    : run.find(" -t ") != std::string::npos ? " houses"
                                                                                            : " phases"));
    // November starts in summer time (4W) and ends in winter time (5W): its
    // ingresses and lunations are listed in both, for its last hour.
    auto phases = [](int month, int zone) {
        return fmt::format("-qb {} 1 2026 12:00 0 {} 0 0 -dm -R0 Sun Moo -RA0 Con Opp phases", month, zone);
    };
    const std::vector<std::string> expected = {"natal", "-z 4 grid",  "-z 4 houses", phases(10, 4), "-z 4 grid",
                                               "-z 4 houses", "-z 5 houses", phases(11, 4), phases(11, 5),
                                               "-z 5 grid",  "-z 5 houses", phases(12, 5)};
    EXPECT_EQ(heads, expected);
}

TEST_F(PlannerRuns, WithoutABirthTimeNoAnglesNoHousesAndNoNatalMoon) {
    auto q = quarterly::quarterly_planner(ann(true), 11, 2025, std::string("UTC"), factory());
    ASSERT_TRUE(q) << q.error();
    auto all = runs();
    ASSERT_EQ(all.size(), 6u);
    for (const auto& run : all) {
        EXPECT_EQ(run.find(" -t "), std::string::npos) << run;
        EXPECT_EQ(run.find("Asc"), std::string::npos) << run;
        // The grid's natal points: a noon chart's Moon would draw a graph
        // for a transit hours away from the real one.
        if (run.find(" -V ") != std::string::npos) {
            EXPECT_NE(run.find(" -R0 Mer Ven Sun Mar Jup Sat Ura Nep Plu -RT0 "), std::string::npos) << run;
        }
    }
    EXPECT_NE(all[4].find("-V 1 2026"), std::string::npos); // November, December, then January of the next year
    EXPECT_NE(q->find("Birth Time: Unknown"), std::string::npos) << *q;

    nimbrel_app_lib::AppHandle app;
    auto t = travel::travel_planner(app, ann(true), 12, 2025, std::string("UTC"), factory());
    ASSERT_TRUE(t) << t.error();
    all = runs();
    // The grid, the lunations, then the Moon's month and, as its listing shows
    // no sign change, the days before and after it.
    ASSERT_EQ(all.size(), 6u + 2u + 3u);
    EXPECT_EQ(all[6], "-z 0 -z0 0 -qa 05 15 1990 6:30pm 0 74:00:22W 40:42:46N -R0 Mer Ven Sun Mar Jup Sat Ura Nep Plu "
                      "-RT0 Mer Ven Sun Mar Jup Sat Ura -V 12 2025");
}

TEST_F(PlannerRuns, AFailingMiddleRunFailsTheReport) {
    ::setenv("FAIL_INGRESSES", "1", 1);
    auto q = quarterly::quarterly_planner(ann(), 2, 2026, std::string("UTC"), factory());
    ASSERT_FALSE(q);
    EXPECT_EQ(q.error(), "Calculation failed. Please try again.");
    EXPECT_EQ(runs().size(), 3u); // the natal positions, February's grid, then its failed ingresses; nothing after
    nimbrel_app_lib::AppHandle app;
    auto t = travel::travel_planner(app, ann(), 2, 2026, std::string("UTC"), factory());
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error(), "Calculation failed. Please try again.");
}

TEST_F(PlannerRuns, ArgumentsAreCheckedBeforeAnyRun) {
    auto nameless = ann();
    nameless.location.name = "";
    auto no_utc = ann();
    no_utc.utc_time.reset();
    auto short_month = ann();
    short_month.utc_date = "1990-5-15";
    const std::tuple<models::BirthData, int, int, std::string> cases[] = {
        {ann(), 13, 2026, "Invalid month 13. Must be between 1 and 12"},
        {ann(), 0, 2026, "Invalid month 0. Must be between 1 and 12"},
        {ann(), 12, 1799, "Date must be between 1800 and 2399, got 1799"},
        {ann(), 1, 2400, "Date must be between 1800 and 2399, got 2400"},
        {ann(), 1, 3000, "Date must be between 1800 and 2399, got 3000"},
        {no_utc, 1, 2026, "Invalid input: UTC time is required for quarterly planner. Please re-save the birth record."},
        {short_month, 1, 2026, "Invalid input: Invalid month format: 5. Expected 2 digits (01-12)"},
    };
    for (const auto& [person, month, year, text] : cases) {
        auto q = quarterly::quarterly_planner(person, month, year, std::nullopt, factory());
        ASSERT_FALSE(q) << text;
        EXPECT_EQ(q.error(), text);
    }
    auto refused = quarterly::quarterly_planner(nameless, 1, 2026, std::nullopt, factory());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("Invalid input: ")) << refused.error();
    nimbrel_app_lib::AppHandle app;
    auto t = travel::travel_planner(app, no_utc, 1, 2026, std::nullopt, factory());
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error(), "Invalid input: UTC time is required for travel planner. Please re-save the birth record.");
    EXPECT_TRUE(runs().empty());

    const auto* command = nimbrel_app_lib::find_command("travel_planner");
    ASSERT_NE(command, nullptr);
    nimbrel_app_lib::Invocation inv{"travel_planner",
                                    *json::parse(R"({"startMonth": 300, "startYear": 2026})", json::Positions::Discard)};
    auto answer = command->body(inv, app);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "invalid args `birthData` for command `travel_planner`: command travel_planner missing "
                              "required key birthData");
    ASSERT_NE(nimbrel_app_lib::find_command("quarterly_planner"), nullptr);
}

std::string read_report(const std::string& name) {
    std::ifstream in(std::string(NIMBREL_REPORTS) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void check_golden(const std::string& text, const std::string& file) {
    if (std::getenv("NIMBREL_WRITE_GOLDEN"))
        std::ofstream(std::string(NIMBREL_REPORTS) + "/" + file) << text;
    EXPECT_EQ(text, read_report(file)) << file;
}

const auto header_time =
    std::chrono::floor<std::chrono::seconds>(date::sys_days{date::year{2026} / 1 / 31} + std::chrono::hours{15});

// The instant (UT) in [from, to) at which the Moon's elongation passes `target`.
double lunation(double from, double to, double target) {
    auto elongation = [target](double jd) {
        double sun[6], moon[6];
        char err[256];
        swe_calc_ut(jd, SE_SUN, SEFLG_SWIEPH, sun, err);
        swe_calc_ut(jd, SE_MOON, SEFLG_SWIEPH, moon, err);
        return std::remainder(moon[0] - sun[0] - target, 360.0);
    };
    for (double t = from; t < to; t += 0.25)
        if (elongation(t) < 0 && elongation(t + 0.25) >= 0) {
            double lo = t, hi = t + 0.25;
            for (int i = 0; i < 40; ++i) {
                const double mid = (lo + hi) / 2;
                (elongation(mid) < 0 ? lo : hi) = mid;
            }
            return lo;
        }
    return 0;
}

// The engine's clock text for an instant, minutes truncated, padded to the
// listing's column ("Mar 3  6:37am", "Apr 1 10:11pm").
std::string clock(double jd, double offset_hours) {
    int y, m, d, h, mi;
    double s;
    swe_jdut1_to_utc(jd + offset_hours / 24, SE_GREG_CAL, &y, &m, &d, &h, &mi, &s);
    return fmt::format("{:>7}", fmt::format("{}:{:02}{}", h % 12 == 0 ? 12 : h % 12, mi, h < 12 ? "am" : "pm"));
}

class PlannerReports : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string ephe = (fs::path(NIMBREL_BUILD_DIR) / "resources" / "ephemeris").string();
        swe_set_ephe_path(const_cast<char*>(ephe.c_str()));
        app.data_dir = data;
    }
    void TearDown() override { fs::remove_all(data); }
    fs::path data = fs::temp_directory_path() / ("nimbrel-planners-" + std::to_string(::getpid()));
    nimbrel_app_lib::AppHandle app;
};

TEST_F(PlannerReports, QuarterAcrossTheSpringChangeGoldenAndOnTheClock) {
    for (bool unknown : {false, true}) {
        auto report = quarterly::quarterly_planner(ann(unknown), 2, 2026, std::string("America/New_York"), bundled(),
                                                   header_time);
        ASSERT_TRUE(report) << report.error();
        check_golden(*report, unknown ? "quarterly_2026-02_unknown.txt" : "quarterly_2026-02_known.txt");
        EXPECT_EQ(report->find("HOUSE INGRESSES") == std::string::npos, unknown);
        EXPECT_EQ(report->find("N.Asc") == std::string::npos && report->find("N.Mid") == std::string::npos, unknown);
    }
    // The Full Moon of 3 March falls in winter time, the New Moon of 17 April in summer time.
    const auto report = read_report("quarterly_2026-02_known.txt");
    const double full = lunation(swe_julday(2026, 3, 1, 0, SE_GREG_CAL), swe_julday(2026, 3, 10, 0, SE_GREG_CAL), 180);
    const double fresh = lunation(swe_julday(2026, 4, 10, 0, SE_GREG_CAL), swe_julday(2026, 4, 25, 0, SE_GREG_CAL), 0);
    EXPECT_NE(report.find("Mar 3 " + clock(full, -5)), std::string::npos) << clock(full, -5) << "\n" << report;
    EXPECT_NE(report.find("Apr 17 " + clock(fresh, -4)), std::string::npos) << clock(fresh, -4) << "\n" << report;
    // Mercury, retrograde (swetest: 349.4636°, -0.87°/day at 17:58 UT on 4
    // March), backs over the natal 7th cusp (349.4633°) into the 6th house;
    // it enters the 7th again once direct (349.4633° near 20:02 UT on 6 April).
    EXPECT_NE(report.find("\nMar 4 12:58pm trans Mercury [Pis] enters 6th house\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\nApr 6  4:02pm trans Mercury (Pis) enters 7th house\n"), std::string::npos) << report;
}

// A slow planet's crossing of a natal cusp moves with the cusp, and the cusp
// with the birth place: to the nearest minute of arc (34W53 8S03) the 5th
// cusp of this chart is 153.6361 and Mars reaches it at 18:31 UT.
TEST_F(PlannerReports, HouseIngressesFollowTheBirthPlaceToTheSecond) {
    models::BirthData recife;
    recife.name = "Recife Person";
    recife.date = date::year{1969} / 7 / 20;
    recife.time = {23, 45, 0};
    recife.location = {"Recife, BR", -8.05389, -34.88111, std::nullopt};
    recife.timezone = "America/Recife";
    recife.utc_date = "1969-07-21";
    recife.utc_time = "02:45";
    // Worked out with the Swiss Ephemeris for the stored place:
    //   swetest -b21.7.1969 -ut2:45 -house-34.88111,-8.05389,P: 5th cusp 153.6386245
    //   swetest -b5.12.2026 -ut18:42 -p4 -s1m: Mars 153.6385486, 153.6387858 a minute later,
    // so Mars, direct in Virgo, crosses the cusp at 18:42:19 UT on 5 December 2026.
    auto report = quarterly::quarterly_planner(recife, 12, 2026, std::string("UTC"), bundled(), header_time);
    ASSERT_TRUE(report) << report.error();
    EXPECT_NE(report->find("Dec 5  6:42pm trans    Mars (Vir) enters 5th house\n"), std::string::npos) << *report;
    EXPECT_EQ(report->find("6:31pm trans    Mars"), std::string::npos) << *report;
}

// Within the polar circles the natal cusps are Porphyry's, as the Swiss
// Ephemeris gives them where Placidus fails:
//   swetest -b15.3.1995 -ut16:00 -house-62.35,82.5,P: "Placidus failed, Porphyry
//   calculated instead", 6th cusp 283.8858347;
//   swetest -b4.1.2027 -ut11:56 -p0: Sun 283.8855501, 283.8862581 a minute later,
// so the Sun enters the 6th house at 11:56:24 UT on 4 January 2027.
TEST_F(PlannerReports, APolarBirthsIngressesCrossPorphyryCuspsAndSaySo) {
    const auto alert = nimbrel_test::born_at_alert();
    const std::string heading = "\nHOUSE INGRESSES (House System: Porphyry (Placidus is undefined at this latitude))\n";
    const std::string sun = "\nJan 4 11:56am trans     Sun (Cap) enters 6th house\n";
    auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    auto q = quarterly::quarterly_planner(alert, 1, 2027, std::string("UTC"), bundled(), header_time);
    ASSERT_TRUE(q) << q.error();
    EXPECT_EQ(count(*q, heading), 3u) << *q;
    EXPECT_EQ(count(*q, "Placidus"), 3u) << *q; // only in the headings' reason
    EXPECT_NE(q->find(sun), std::string::npos) << *q;
    auto t = travel::travel_planner(app, alert, 1, 2027, std::string("UTC"), bundled(), header_time);
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(count(*t, heading), 1u) << *t;
    EXPECT_NE(t->find(sun), std::string::npos) << *t;
}

TEST_F(PlannerReports, TravelMonthWithRetrogradeAndVoidPeriods) {
    auto report =
        travel::travel_planner(app, ann(), 11, 2025, std::string("America/New_York"), bundled(), header_time);
    ASSERT_TRUE(report) << report.error();
    check_golden(*report, "travel_2025-11.txt");
    // The quarterly's header: the month, the person and the zone the void times are in.
    EXPECT_TRUE(report->starts_with("=== TRAVEL PLANNER: 2025-11-01 - 2025-11-30 ===\n"
                                    "Chart for: Ann Harbor\n"
                                    "Birth Time: Known\n"
                                    "Generated: 10:00 AM\n"
                                    "Times shown for America/New_York\n"
                                    "\n"
                                    "Mercury Retrograde: November 9, 2025 - November 29, 2025\n"))
        << *report;
    EXPECT_NE(report->find("MOON VOID OF COURSE PERIODS\n===========================\n"), std::string::npos);
}

// A month with a clock change: each lunation once, on the zone's clock at
// its instant (the ephemeris's, with the offset in force then).
TEST_F(PlannerReports, LunationsOfAMonthWithAClockChangeAreOnTheZonesClock) {
    const std::tuple<int, int, std::string, int, int, double, double, std::string> cases[] = {
        {3, 2026, "America/New_York", 10, 25, 0, -4, "Mar 18"}, // after the change forward
        {11, 2026, "America/New_York", 15, 30, 180, -5, "Nov 24"}, // after the change back on the 1st
        {10, 2026, "Europe/Paris", 20, 31, 180, 1, "Oct 26"},      // the day after the change back
        {10, 2026, "Europe/Paris", 1, 20, 0, 2, "Oct 10"},         // before it
    };
    for (const auto& [month, year, zone, from, to, target, offset, day] : cases) {
        SCOPED_TRACE(zone + " " + day);
        auto report = travel::travel_planner(app, ann(), month, year, zone, bundled());
        ASSERT_TRUE(report) << report.error();
        const double at = lunation(swe_julday(year, month, from, 0, SE_GREG_CAL),
                                   swe_julday(year, month, to, 0, SE_GREG_CAL), target);
        EXPECT_NE(report->find(day + " " + clock(at, offset)), std::string::npos) << clock(at, offset) << "\n"
                                                                                    << *report;
        std::size_t phases = 0;
        for (std::size_t p = report->find("Moon ("); p != std::string::npos; p = report->find("Moon (", p + 1))
            phases += report->compare(p, 10, "Moon (New ") == 0 || report->compare(p, 11, "Moon (Full ") == 0;
        EXPECT_EQ(phases, 2u) << *report; // one New Moon and one Full Moon, none lost or listed twice
    }
}

TEST_F(PlannerReports, RetrogradePeriodsThatCrossNewYearAppearInBothMonths) {
    const std::tuple<int, int, std::string> months[] = {
        {12, 2022, "Mercury Retrograde: December 29, 2022 - January 18, 2023\n"},
        {1, 2023, "Mercury Retrograde: December 29, 2022 - January 18, 2023\n"},
        {12, 2023, "Mercury Retrograde: December 13, 2023 - January 2, 2024\n"},
        {1, 2024, "Mercury Retrograde: December 13, 2023 - January 2, 2024\n"},
    };
    for (const auto& [month, year, line] : months) {
        auto report = travel::travel_planner(app, ann(), month, year, std::string("UTC"), bundled());
        ASSERT_TRUE(report) << report.error();
        EXPECT_NE(report->find(line), std::string::npos) << month << "/" << year << "\n" << *report;
    }
}

// A data folder whose event cache cannot be written costs the month
// nothing: Mercury's period is computed for the call, as the Mercury page
// shows it in the same run.
TEST_F(PlannerReports, TravelKeepsMercuryWhenTheCacheCannotBeWritten) {
    fs::create_directories(data);
    std::ofstream(data / "mundane_events") << "a file where the cache folder belongs";
    auto report = travel::travel_planner(app, ann(), 11, 2025, std::string("America/New_York"), bundled());
    ASSERT_TRUE(report) << report.error();
    EXPECT_NE(report->find("Mercury Retrograde: November 9, 2025 - November 29, 2025\n"), std::string::npos) << *report;
    auto year = nimbrel_app_lib::features::mercury_retro_planner::api::get_mercury_retrograde_year(
        app, 2025, std::string("America/New_York"),
        [] { return astrolog::AstrologEngine::create_for_executable(fs::path(NIMBREL_BUILD_DIR) / "nimbrel"); });
    ASSERT_TRUE(year) << year.error();
    EXPECT_NE(year->find("Period 3: November 9, 2025 - November 29, 2025\n"), std::string::npos) << *year;
    EXPECT_TRUE(fs::is_regular_file(data / "mundane_events"));
}

// New York's mean time is -4:56:02. swetest has Mercury's speed change sign
// between 04:56:59 and 04:57:00 UT on 7 April 1879: 00:00:57 on the 7th
// there. The station's UT minute alone would put it at 11:59pm on the 6th.
TEST_F(PlannerReports, TravelDatesAStationJustAfterLocalMeanMidnightOnItsOwnDay) {
    auto report = travel::travel_planner(app, ann(), 4, 1879, std::string("America/New_York"), bundled());
    ASSERT_TRUE(report) << report.error();
    EXPECT_NE(report->find("Mercury Retrograde: April 7, 1879 - April 30, 1879\n"), std::string::npos) << *report;
}

TEST_F(PlannerReports, TravelWithoutADataFolderLeavesOutOnlyMercury) {
    nimbrel_app_lib::AppHandle no_folder;
    auto report = travel::travel_planner(no_folder, ann(), 11, 2025, std::string("America/New_York"), bundled());
    ASSERT_TRUE(report) << report.error();
    EXPECT_TRUE(report->starts_with("=== TRAVEL PLANNER: 2025-11-01 - 2025-11-30 ===\n")) << *report;
    EXPECT_NE(report->find("Times shown for America/New_York\n\nMOON VOID OF COURSE PERIODS\n"), std::string::npos)
        << *report;
    EXPECT_EQ(report->find("Mercury Retrograde"), std::string::npos);
    EXPECT_NE(report->find("TRANSITS"), std::string::npos);
}

} // namespace
