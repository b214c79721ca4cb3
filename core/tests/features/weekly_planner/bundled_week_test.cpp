// The week's runs through the engine built with the tests, and its lunar
// phases checked against the Swiss Ephemeris directly.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <swephexp.h>

#include <date/date.h>
#include <fmt/format.h>

#include "bundled_engine.hpp"
#include "ephemeris_voids.hpp"
#include "nimbrel_core/astrolog/listing_clock.hpp"
#include "nimbrel_core/astrolog/motion.hpp"
#include "nimbrel_core/features/weekly_planner/formatter.hpp"
#include "nimbrel_core/features/weekly_planner/parser.hpp"
#include "nimbrel_core/features/weekly_planner/service.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace {

using namespace nimbrel_core;
namespace wp = features::weekly_planner;

double elongation(double jd) {
    double sun[6], moon[6];
    char err[256];
    swe_calc_ut(jd, SE_SUN, SEFLG_SWIEPH, sun, err);
    swe_calc_ut(jd, SE_MOON, SEFLG_SWIEPH, moon, err);
    return std::fmod(moon[0] - sun[0] + 720.0, 360.0);
}

struct Phase {
    std::string date;
    int minute_of_day;
    std::string phase;
};

// Every instant in [from, to) (UT) at which the Moon's elongation from the
// Sun passes a multiple of 90°, to a second.
std::vector<Phase> ephemeris_phases(double from, double to) {
    static const char* names[] = {"New Moon", "First Quarter", "Full Moon", "Last Quarter"};
    std::vector<Phase> out;
    const double step = 1.0 / 24;
    for (double t = from; t < to; t += step) {
        const int a = int(elongation(t) / 90.0), b = int(elongation(t + step) / 90.0);
        if (a == b)
            continue;
        const double target = (b * 90) % 360;
        double lo = t, hi = t + step;
        for (int i = 0; i < 40; ++i) {
            const double mid = (lo + hi) / 2;
            const double off = std::remainder(elongation(mid) - target, 360.0);
            (off < 0 ? lo : hi) = mid;
        }
        int y, m, d, hh, mm;
        double sec;
        swe_jdut1_to_utc(lo, SE_GREG_CAL, &y, &m, &d, &hh, &mm, &sec);
        out.push_back({utils::format_date_for_display(y, m, d), hh * 60 + mm + (sec >= 30 ? 1 : 0), names[b % 4]});
    }
    return out;
}

int minute_of_day(const std::string& engine_time) { // "10:02am"
    auto parts = utils::split(engine_time, ':');
    int hour = std::stoi(std::string(parts[0])) % 12;
    if (engine_time.ends_with("pm"))
        hour += 12;
    return hour * 60 + std::stoi(std::string(parts[1].substr(0, 2)));
}

TEST(WeeklyPlannerBundledEngine, LunarPhasesOfTheWeekMatchTheEphemeris) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources) << "the bundled engine was not found beside the tests";
    const auto engine = nimbrel_test::bundled_engine(*resources);
    const std::string ephe = (*resources / "ephemeris").string();
    swe_set_ephe_path(const_cast<char*>(ephe.c_str()));

    struct Week {
        std::string start, end;
        std::vector<std::string> phases; // what the week must hold
    } weeks[] = {
        {"2025-12-29", "2026-01-04", {"Full Moon"}},
        {"2025-12-08", "2025-12-14", {"Last Quarter"}},
        {"2025-12-24", "2025-12-30", {"First Quarter"}},
    };
    for (const auto& week : weeks) {
        SCOPED_TRACE(week.start);
        auto results = wp::service::execute_all_commands(engine, week.start, week.end, std::nullopt, "UTC");
        ASSERT_TRUE(results) << results.error();
        for (const auto& r : *results)
            EXPECT_TRUE(r.ok()) << r.name << ": " << wp::service::failure_text(r);
        auto joined = wp::service::joined_lunar_phases_output(*results, week.start, week.end);
        ASSERT_TRUE(joined);
        const auto parsed = wp::parser::parsers::parse_lunar_phases(*joined, week.start, week.end);

        const auto s = *utils::parse_iso_date(week.start);
        const double from = swe_julday(int(s.year()), unsigned(s.month()), unsigned(s.day()), 0, SE_GREG_CAL);
        const auto truth = ephemeris_phases(from, from + 7);
        ASSERT_EQ(parsed.size(), truth.size());
        std::vector<std::string> names;
        for (std::size_t i = 0; i < truth.size(); ++i) {
            names.push_back(parsed[i].phase);
            EXPECT_EQ(parsed[i].phase, truth[i].phase);
            EXPECT_EQ(parsed[i].date, truth[i].date);
            EXPECT_LE(std::abs(minute_of_day(parsed[i].time) - truth[i].minute_of_day), 2) << parsed[i].time;
        }
        EXPECT_EQ(names, week.phases);
    }
}

TEST(WeeklyPlannerBundledEngine, WeekWithPersonRunsAllItsRuns) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources) << "the bundled engine was not found beside the tests";
    const auto engine = nimbrel_test::bundled_engine(*resources);
    models::BirthData person;
    person.name = "Ada";
    person.timezone = "-1";
    person.location = {"Paris", 48.8566, 2.3522};
    person.utc_date = "1990-07-04";
    person.utc_time = "13:05";
    auto results = wp::service::execute_all_commands(engine, "2025-12-29", "2026-01-04", person, "Europe/Paris");
    ASSERT_TRUE(results) << results.error();
    ASSERT_EQ(results->size(), 26u);
    // In Paris the void running into the 29th begins on it, at 3:13am, and
    // the week ends between voids: the days around it are not listed.
    for (const auto& r : *results)
        EXPECT_TRUE(r.ok() && (!r.text().empty() || r.name == wp::service::moon_around_run))
            << r.name << ": " << wp::service::failure_text(r);
    const auto by_name = [&](std::string_view name) {
        return *std::ranges::find(*results, name, &wp::StepResult::name);
    };
    EXPECT_FALSE(wp::parser::parsers::parse_personal_transits_td(std::string(by_name("personal_transits_day_1").text())).empty());
    EXPECT_FALSE(wp::parser::parsers::parse_long_term_transits(std::string(by_name("long_term_transits_start").text())).empty());
    EXPECT_EQ(wp::parser::parsers::parse_planetary_positions(std::string(by_name("positions_end").text())).size(), 10u);
    EXPECT_FALSE(wp::parser::parsers::parse_aspect_list(std::string(by_name("aspect_list").text())).empty());
}

// The slow transits are taken at the week's first and last days' first
// instants in the display zone, whatever the birth zone: in Tokyo (Python's
// zoneinfo: +9:00 all year) 15 and 21 June 2026 begin at 15:00 UT on the
// 14th and the 20th. Jupiter, two weeks before it meets the Sun, moves
// about 14' a day, 5' in the nine hours to UT midnight, so its orbs to the
// natal planets (Swiss Ephemeris) tell the two apart.
TEST(WeeklyPlannerBundledEngine, SlowTransitSnapshotsAreAtTheWeeksMidnightsInTheDisplayZone) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources) << "the bundled engine was not found beside the tests";
    const std::string ephe = (*resources / "ephemeris").string();
    swe_set_ephe_path(const_cast<char*>(ephe.c_str()));
    models::BirthData person;
    person.name = "Ada";
    person.timezone = "Europe/London";
    person.location = {"London", 51.5, -0.1167};
    person.utc_date = "1990-07-04";
    person.utc_time = "14:30";
    auto results = wp::service::execute_all_commands(nimbrel_test::bundled_engine(*resources), "2026-06-15",
                                                     "2026-06-21", person, "Asia/Tokyo");
    ASSERT_TRUE(results) << results.error();
    auto place = [](double jd, int body) {
        double x[6];
        char err[256];
        swe_calc_ut(jd, body, SEFLG_SWIEPH, x, err);
        return x[0];
    };
    static const std::pair<std::string_view, int> bodies[] = {
        {"Sun", SE_SUN},   {"Moon", SE_MOON},       {"Mercury", SE_MERCURY}, {"Venus", SE_VENUS},
        {"Mars", SE_MARS}, {"Jupiter", SE_JUPITER}, {"Saturn", SE_SATURN},   {"Uranus", SE_URANUS},
        {"Neptune", SE_NEPTUNE}, {"Pluto", SE_PLUTO},
    };
    auto body = [](std::string_view name) -> std::optional<int> {
        for (const auto& [n, b] : bodies)
            if (n == name)
                return b;
        return std::nullopt;
    };
    const double birth = swe_julday(1990, 7, 4, 14.5, SE_GREG_CAL);
    int jupiter = 0;
    for (const auto& [name, instant] : {std::pair{"long_term_transits_start", swe_julday(2026, 6, 14, 15.0, SE_GREG_CAL)},
                                        {"long_term_transits_end", swe_julday(2026, 6, 20, 15.0, SE_GREG_CAL)}}) {
        SCOPED_TRACE(name);
        const auto run = std::ranges::find(*results, std::string_view(name), &wp::StepResult::name);
        ASSERT_NE(run, results->end());
        ASSERT_TRUE(run->ok()) << wp::service::failure_text(*run);
        const auto listed = wp::parser::parsers::parse_long_term_transits(std::string(run->text()));
        ASSERT_FALSE(listed.empty()) << run->text();
        for (const auto& t : listed) {
            const auto moving = body(t.transiting_planet), natal = body(t.natal_planet);
            const auto angle = astrolog::motion::aspect_angle(t.aspect);
            if (!moving || !natal || !angle)
                continue;
            const double orb =
                std::abs(std::abs(std::remainder(place(instant, *moving) - place(birth, *natal), 360.0)) - *angle);
            // The listing truncates to the minute.
            EXPECT_NEAR(t.orb_degrees * 60, std::floor(orb * 60), 1.0)
                << t.transiting_planet << " " << t.aspect << " " << t.natal_planet << " " << t.orb;
            jupiter += t.transiting_planet == "Jupiter";
        }
    }
    EXPECT_GE(jupiter, 2);
}

// The slow transits' trend is where each is heading as the week ends (its
// last day's midnight), by the Swiss Ephemeris: the orb narrowing then or
// widening. In the week of 13 July 2026 Jupiter passes its trine to the
// natal Moon (1°09' before, 0°09' past at the end: nearer, but separating);
// in that of 4 May 2026 Pluto turns retrograde and its orbs hold to the
// minute, while each still narrows or widens.
TEST(WeeklyPlannerBundledEngine, SlowTransitTrendsAreTheEphemerisHeadingsAtTheWeeksEnd) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources) << "the bundled engine was not found beside the tests";
    const std::string ephe = (*resources / "ephemeris").string();
    swe_set_ephe_path(const_cast<char*>(ephe.c_str()));
    models::BirthData person;
    person.name = "Ada";
    person.timezone = "Europe/London";
    person.location = {"London", 51.5, -0.1167};
    person.utc_date = "1990-07-04";
    person.utc_time = "14:30";
    auto place = [](double jd, int body) {
        double x[6];
        char err[256];
        swe_calc_ut(jd, body, SEFLG_SWIEPH, x, err);
        return x[0];
    };
    static const std::pair<std::string_view, int> bodies[] = {
        {"Sun", SE_SUN},   {"Moon", SE_MOON},       {"Mercury", SE_MERCURY}, {"Venus", SE_VENUS},
        {"Mars", SE_MARS}, {"Jupiter", SE_JUPITER}, {"Saturn", SE_SATURN},   {"Uranus", SE_URANUS},
        {"Neptune", SE_NEPTUNE}, {"Pluto", SE_PLUTO},
    };
    auto body = [](std::string_view name) -> std::optional<int> {
        for (const auto& [n, b] : bodies)
            if (n == name)
                return b;
        return std::nullopt;
    };
    const double birth = swe_julday(1990, 7, 4, 14.5, SE_GREG_CAL);
    double cusps[13], angles[10];
    swe_houses(birth, 51.5, -0.1167, 'P', cusps, angles);
    auto natal_place = [&](std::string_view name) -> std::optional<double> {
        if (auto b = body(name))
            return place(birth, *b);
        if (name == "Ascendant")
            return angles[0];
        if (name == "Midheaven")
            return angles[1];
        return std::nullopt;
    };
    const std::tuple<const char*, const char*, int, int, int, const char*> weeks[] = {
        {"2026-07-13", "2026-07-19", 2026, 7, 19, "Jupiter Trine natal Moon"},
        {"2026-05-04", "2026-05-10", 2026, 5, 10, "Pluto Square natal Ascendant"},
    };
    // "   4 | Jupiter Trine natal Moon   |   1:09 | 61.52 | Separating"
    static const RE2 row(R"(^\s*\d+ \| (\w+) (\w+) natal (\w+)\s*\|[^|]+\|[^|]+\| (\w+))");
    for (const auto& [start, end, y, m, d, named] : weeks) {
        SCOPED_TRACE(start);
        const auto results = wp::service::execute_all_commands(nimbrel_test::bundled_engine(*resources), start, end,
                                                               person, std::string("UTC"));
        ASSERT_TRUE(results) << results.error();
        const auto data = wp::service::assemble_weekly_data(*results, start, end, person, true, true, "UTC");
        ASSERT_TRUE(data) << data.error();
        const auto report = wp::service::format_weekly_planner_output(*data);
        const auto table = report.substr(report.find("LONG-TERM TRANSITS:"));
        ASSERT_NE(table.find(named), std::string::npos) << table;
        const double at_end = swe_julday(y, m, d, 0.0, SE_GREG_CAL);
        int checked = 0;
        for (auto line : utils::split_lines(table)) {
            auto g = utils::find_first(row, line);
            if (!g)
                continue;
            const auto moving = body((*g)[1]);
            const auto natal = natal_place((*g)[3]);
            // "Sextile" and the like, by their first three letters.
            const auto angle = astrolog::motion::aspect_angle(std::string((*g)[2]).substr(0, 3));
            if (!moving || !natal || !angle)
                continue;
            // A transit out of orb by the end has no end to compare with.
            if (std::ranges::none_of(data->long_term_transits_end, [&](const auto& t) {
                    return t.transiting_planet == (*g)[1] && t.natal_planet == (*g)[3] &&
                           wp::formatter::helpers::expand_aspect_name(t.aspect) == (*g)[2];
                })) {
                EXPECT_EQ((*g)[4], "Unknown") << line;
                continue;
            }
            auto orb = [&](double jd) {
                return std::abs(std::abs(std::remainder(place(jd, *moving) - *natal, 360.0)) - *angle);
            };
            EXPECT_EQ((*g)[4], orb(at_end + 0.01) < orb(at_end) ? "Applying" : "Separating") << line;
            ++checked;
        }
        EXPECT_GE(checked, 5) << table;
    }
}

// Mercury met the Sun on 4 November 2026 at 14:24 UT (swetest) and left it
// retrograde: at the week's end it is separating, though nearer than at the
// start (8°05' then 7°31' from the Sun).
TEST(WeeklyPlannerBundledEngine, CombustionFollowsMercuryPastItsConjunction) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources);
    const auto engine = nimbrel_test::bundled_engine(*resources);
    models::BirthData person;
    person.name = "Ada";
    person.timezone = "Europe/London";
    person.location = {"London", 51.5, -0.1167};
    person.utc_date = "1990-07-04";
    person.utc_time = "14:30";
    auto results = wp::service::execute_all_commands(engine, "2026-11-01", "2026-11-07", person, "Europe/London");
    ASSERT_TRUE(results) << results.error();
    auto data = wp::service::assemble_weekly_data(*results, "2026-11-01", "2026-11-07", person, true, true,
                                                  "Europe/London");
    ASSERT_TRUE(data);
    const auto report = wp::service::format_weekly_planner_output(*data);
    EXPECT_NE(report.find("\nMercury: COMBUST (8.1° → 7.5°, Separating), exact conjunction Wed Nov 4 2:24pm\n"),
              std::string::npos)
        << report;
}

} // namespace

namespace {

std::string read_fixture(const std::string& name) {
    std::ifstream in(std::string(NIMBREL_FIXTURES) + "/reports/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A report of the engine's own listings for a fixed week and header time.
std::string golden_week(const std::optional<models::BirthData>& person) {
    auto resources = nimbrel_test::bundled_resources();
    EXPECT_TRUE(resources) << "the bundled engine was not found beside the tests";
    if (!resources)
        return {};
    const auto engine = nimbrel_test::bundled_engine(*resources);
    auto results = wp::service::execute_all_commands(engine, "2025-12-29", "2026-01-04", person, "UTC");
    EXPECT_TRUE(results);
    if (!results)
        return {};
    auto data = wp::service::assemble_weekly_data(*results, "2025-12-29", "2026-01-04", person, person.has_value(),
                                                  person && !person->time_unknown, "UTC");
    EXPECT_TRUE(data);
    const auto now = date::sys_days{date::year{2025} / 12 / 28} + std::chrono::hours{9};
    return wp::service::format_weekly_planner_output(*data, std::chrono::floor<std::chrono::seconds>(now));
}

// The Moon went void on the evening of 31 December 2026 and entered Scorpio
// at 5:15am on New Year's Day (New York): a week from 1 January holds both.
TEST(WeeklyPlannerBundledEngine, AVoidMoonFromTheEveningBeforeBelongsToTheWeek) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources);
    const auto engine = nimbrel_test::bundled_engine(*resources);
    auto results = wp::service::execute_all_commands(engine, "2027-01-01", "2027-01-07", std::nullopt,
                                                     "America/New_York");
    ASSERT_TRUE(results) << results.error();
    auto data = wp::service::assemble_weekly_data(*results, "2027-01-01", "2027-01-07", std::nullopt, false, false,
                                                  "America/New_York");
    ASSERT_TRUE(data);
    const auto report = wp::service::format_weekly_planner_output(*data);
    EXPECT_NE(report.find("Thu Dec 31 10:27pm - Fri Jan 1 5:15am"), std::string::npos) << report;
    EXPECT_NE(report.find("Fri Jan 1 5:15am: Moon enters Scorpio"), std::string::npos) << report;
    // The day before lends its Moon only: none of its aspects is the week's.
    const auto first = report.find("Dec 31");
    EXPECT_EQ(report.find("Dec 31", first + 1), std::string::npos) << report;
}

TEST(WeeklyPlannerBundledEngine, GoldenReportsWithAndWithoutPerson) {
    models::BirthData person;
    person.name = "Ada";
    person.timezone = "-1";
    person.location = {"Paris", 48.8566, 2.3522};
    person.utc_date = "1990-07-04";
    person.utc_time = "13:05";
    const std::pair<std::optional<models::BirthData>, std::string> cases[] = {
        {std::nullopt, "weekly_2025-12-29_mundane.txt"},
        {person, "weekly_2025-12-29_person.txt"},
    };
    for (const auto& [who, file] : cases) {
        SCOPED_TRACE(file);
        const auto report = golden_week(who);
        if (std::getenv("NIMBREL_WRITE_GOLDEN"))
            std::ofstream(std::string(NIMBREL_FIXTURES) + "/reports/" + file) << report;
        EXPECT_EQ(report, read_fixture(file));
    }
}

// Clocks go back in Paris on 26 October 2025. Every time in the week's
// report is the instant the engine found, on the clock Paris really had:
// the First Quarter of 29 October (16:20 UT) is 5:20pm, not the summer
// 6:20pm; the day of the change, 25 hours long, is listed whole. The truth
// is the Swiss Ephemeris for the phase, and the same week's runs made in UTC
// moved to Paris time for every aspect and transit.
TEST(WeeklyPlannerBundledEngine, AWeekWithAClockChangeReadsOnTheZonesRealClock) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources);
    const auto engine = nimbrel_test::bundled_engine(*resources);
    const std::string ephe = (*resources / "ephemeris").string();
    swe_set_ephe_path(const_cast<char*>(ephe.c_str()));
    models::BirthData person;
    person.name = "Ada";
    person.timezone = "-1";
    person.location = {"Paris", 48.8566, 2.3522};
    person.utc_date = "1990-07-04";
    person.utc_time = "13:05";
    const auto* paris = *utils::find_zone("Europe/Paris");

    auto week = [&](std::string_view start, std::string_view end, const std::string& zone) {
        auto results = wp::service::execute_all_commands(engine, start, end, person, zone);
        EXPECT_TRUE(results);
        auto data = wp::service::assemble_weekly_data(results ? *results : std::vector<wp::StepResult>{},
                                                      start, end, person, true, true, zone);
        EXPECT_TRUE(data);
        return *data;
    };
    const auto local = week("2025-10-23", "2025-10-29", "Europe/Paris");
    EXPECT_TRUE(local.failed_runs.empty());

    // The phase against the ephemeris, on Paris's clock at its instant.
    const double from = swe_julday(2025, 10, 22, 22.0, SE_GREG_CAL); // 23 Oct 00:00 in Paris
    const auto truth = ephemeris_phases(from, from + 7 + 1.0 / 24);
    ASSERT_EQ(truth.size(), 1u);
    ASSERT_EQ(local.lunar_phases.size(), 1u);
    EXPECT_EQ(local.lunar_phases[0].phase, "First Quarter");
    EXPECT_EQ(local.lunar_phases[0].date, "2025-10-29");
    EXPECT_EQ(truth[0].date, "2025-10-29");
    EXPECT_LE(std::abs(minute_of_day(local.lunar_phases[0].time) - (truth[0].minute_of_day + 60)), 2)
        << local.lunar_phases[0].time;
    const auto report = wp::service::format_weekly_planner_output(local);
    EXPECT_NE(report.find("Wed Oct 29 5:20pm: First Quarter\n"), std::string::npos) << report;

    // Every aspect and transit: the UTC runs of the days around the week,
    // moved to Paris time and kept inside the Paris week.
    auto to_paris = [&](const std::string& iso, const std::string& time) -> std::pair<std::string, std::string> {
        auto [y, mo, d, h, mi] = wp::service::parse_datetime_for_sorting(iso, time);
        const auto instant = date::sys_days{date::year{y} / int(mo) / int(d)} + std::chrono::hours{h} +
                             std::chrono::minutes{mi};
        const auto at = paris->to_local(instant);
        const auto day = std::chrono::floor<date::days>(at);
        const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(at - day).count();
        const int hour = int(minutes / 60);
        return {utils::format_iso_date(date::year_month_day{day}),
                fmt::format("{}:{:02}{}", hour % 12 == 0 ? 12 : hour % 12, minutes % 60, hour < 12 ? "am" : "pm")};
    };
    std::vector<std::string> expected_aspects, expected_transits;
    for (auto [start, end] : {std::pair{"2025-10-22", "2025-10-28"}, std::pair{"2025-10-29", "2025-11-04"}}) {
        const auto utc = week(start, end, "UTC");
        for (const auto& a : utc.mundane_aspects) {
            auto [d, t] = to_paris(a.date, a.time);
            if (d >= "2025-10-23" && d <= "2025-10-29")
                expected_aspects.push_back(d + " " + t + " " + a.planet1 + " " + a.aspect + " " + a.planet2);
        }
        for (const auto& p : utc.personal_transits) {
            auto [d, t] = to_paris(p.date, p.time);
            if (d >= "2025-10-23" && d <= "2025-10-29")
                expected_transits.push_back(d + " " + t + " " + p.transiting_planet + " " + p.aspect + " " +
                                            p.natal_planet);
        }
    }
    std::vector<std::string> aspects, transits;
    for (const auto& a : local.mundane_aspects)
        aspects.push_back(a.date + " " + a.time + " " + a.planet1 + " " + a.aspect + " " + a.planet2);
    for (const auto& p : local.personal_transits)
        transits.push_back(p.date + " " + p.time + " " + p.transiting_planet + " " + p.aspect + " " + p.natal_planet);
    std::ranges::sort(aspects);
    std::ranges::sort(expected_aspects);
    std::ranges::sort(transits);
    std::ranges::sort(expected_transits);
    EXPECT_EQ(aspects, expected_aspects);
    EXPECT_EQ(transits, expected_transits);
    // Summer time to the Saturday's end, winter time from Sunday 3am.
    EXPECT_NE(std::ranges::find(aspects, "2025-10-25 11:16pm Mercury Tri Saturn"), aspects.end());
    EXPECT_NE(report.find("Sun Oct 26 5:53pm: Moon enters Capricorn\n"), std::string::npos) << report;
}

} // namespace

namespace {

// "Thu Aug 13 8:23pm", as the week's Moon section writes an instant.
std::string week_when(double jd, const utils::Zone* zone) {
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto local = nimbrel_test::local_minute(jd, zone);
    const auto day = date::floor<date::days>(local);
    const date::year_month_day ymd{day};
    return fmt::format("{} {} {} {}", days[date::weekday{day}.c_encoding()], months[unsigned(ymd.month()) - 1],
                       unsigned(ymd.day()), nimbrel_test::twelve_hour(local));
}

// The Moon is void in London from Thu 13 August 2026, 8:23pm (its square to
// Uranus), until it enters Libra on Sat 15 August at 3:19pm. A week that
// begins on the 15th starts inside that void, two days after it began; a
// week that ends on the 13th ends inside it, and its end is the sign
// change's own minute, not the engine's mark (42:55) added to 8:23pm. Every
// void that overlaps each week, and every sign change inside it, is held
// against the Swiss Ephemeris.
TEST(WeeklyPlannerBundledEngine, VoidsAcrossTheWeeksEdgesAreTheEphemerisVoids) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources);
    const auto engine = nimbrel_test::bundled_engine(*resources);
    const std::string ephe = (*resources / "ephemeris").string();
    swe_set_ephe_path(const_cast<char*>(ephe.c_str()));
    // Adelaide sets its clocks back at 3am on 2 April 2028: the void that
    // begins at 2:09am standard time, on the repeated hour's second pass,
    // lasts 2:35 to its sign change at 4:44am.
    const std::tuple<std::string, std::string, std::string, std::string> weeks[] = {
        {"Europe/London", "2026-08-15", "2026-08-21", "Thu Aug 13 8:23pm - Sat Aug 15 3:19pm"},
        {"Europe/London", "2026-08-07", "2026-08-13", "Thu Aug 13 8:23pm - Sat Aug 15 3:19pm"},
        {"Australia/Adelaide", "2028-03-28", "2028-04-03", "Sun Apr 2 2:09am - Sun Apr 2 4:44am (Duration: 2:35)"},
    };
    for (const auto& [zone_name, start, end, known] : weeks) {
        SCOPED_TRACE(start);
        const auto* london = *utils::find_zone(zone_name);
        auto results = wp::service::execute_all_commands(engine, start, end, std::nullopt, zone_name);
        ASSERT_TRUE(results) << results.error();
        auto data = wp::service::assemble_weekly_data(*results, start, end, std::nullopt, false, false, zone_name);
        ASSERT_TRUE(data);
        const auto report = wp::service::format_weekly_planner_output(*data);
        const auto moon = report.substr(report.find("MOON ACTIVITY:"), report.find("Lunar Phases:") -
                                                                            report.find("MOON ACTIVITY:"));

        const auto first = date::local_days{*utils::parse_iso_date(start)};
        const auto after = date::local_days{*utils::parse_iso_date(end)} + date::days{1};
        const double from = nimbrel_test::julian_day(astrolog::listing_clock::day_start(london, first));
        const double to = nimbrel_test::julian_day(astrolog::listing_clock::day_start(london, after));
        std::string periods = "VOC Periods:\n", changes = "Sign Changes:\n";
        for (const auto& v : nimbrel_test::ephemeris_voids(from, to + 3)) {
            if (v.end > from && v.start < to) {
                const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(
                                         nimbrel_test::minute_of(v.end) - nimbrel_test::minute_of(v.start))
                                         .count();
                periods += fmt::format("{} - {} (Duration: {}:{:02})\n", week_when(v.start, london),
                                       week_when(v.end, london), minutes / 60, minutes % 60);
            }
            if (v.end >= from && v.end < to)
                changes += week_when(v.end, london) + ": Moon enters " + nimbrel_test::moon_test_sign_name(v.sign) +
                           "\n";
        }
        EXPECT_NE(periods.find(known), std::string::npos) << periods;
        EXPECT_NE(moon.find(periods + "\n" + changes + "\n"), std::string::npos) << periods << changes << moon;
    }
}

} // namespace

namespace {

// Neptune and Pluto are listed at +0.030° a day both in the weeks of 10 and
// 12 February 2027; swetest at 12:00 UT gives Neptune +0.03025, Pluto
// +0.03079 on the 10th (Pluto gaining: the sextile, 3° short, widens) and
// Neptune +0.03095, Pluto +0.03054 on the 12th (it narrows).
TEST(WeeklyPlannerBundledEngine, APairListedAtEqualSpeedsIsGivenItsHeading) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources);
    const auto engine = nimbrel_test::bundled_engine(*resources);
    const std::pair<const char*, const char*> weeks[] = {{"2027-02-10", "Separating"}, {"2027-02-12", "Applying"}};
    for (const auto& [start, trend] : weeks) {
        SCOPED_TRACE(start);
        const auto first = *nimbrel_core::utils::parse_iso_date(start);
        const auto end = nimbrel_core::utils::format_iso_date(
            date::year_month_day{date::sys_days{first} + date::days{6}});
        auto results = wp::service::execute_all_commands(engine, start, end, std::nullopt, "UTC");
        ASSERT_TRUE(results) << results.error();
        auto data = wp::service::assemble_weekly_data(*results, start, end, std::nullopt, false, false, "UTC");
        ASSERT_TRUE(data) << data.error();
        const auto row = std::ranges::find_if(data->aspect_list, [](const auto& e) {
            return e.planet1 == "Neptune" && e.aspect == "Sex" && e.planet2 == "Pluto";
        });
        ASSERT_NE(row, data->aspect_list.end());
        EXPECT_EQ(row->trend, trend);
        for (const auto& e : data->aspect_list)
            EXPECT_NE(e.trend, "Stable") << e.planet1 << " " << e.aspect << " " << e.planet2;
    }
}

} // namespace
