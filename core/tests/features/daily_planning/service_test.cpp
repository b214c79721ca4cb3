// The daily planner through the engine built with the tests: golden reports,
// and the report's lines held against the Swiss Ephemeris directly.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <swephexp.h>

#include "astrolog/fake_engine.hpp"
#include "bundled_engine.hpp"
#include "ephemeris_voids.hpp"
#include "nimbrel_core/astrolog/listing_clock.hpp"
#include "nimbrel_core/features/daily_planning/runs.hpp"
#include "nimbrel_core/features/daily_planning/service.hpp"
#include "nimbrel_core/repositories/event_repository.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_core/utils/timezone.hpp"
#include "sample_people.hpp"

namespace {

using namespace nimbrel_core;
namespace fs = std::filesystem;
using features::daily_planning::service::DailyPlanningService;

const auto header_time = std::chrono::floor<std::chrono::seconds>(
    date::sys_days{date::year{2026} / 12 / 14} + std::chrono::hours{9});

class DailyPlannerBundled : public ::testing::Test {
protected:
    void SetUp() override {
        resources = nimbrel_test::bundled_resources();
        ASSERT_TRUE(resources) << "the bundled engine was not found beside the tests";
        ephe = (*resources / "ephemeris").string();
        swe_set_ephe_path(const_cast<char*>(ephe.c_str()));
        fs::create_directories(storage);
    }
    void TearDown() override { fs::remove_all(storage.parent_path()); }

    std::string report(const models::BirthData& person, std::string_view date, std::string zone, bool minor = true,
                       std::optional<fs::path> store = std::nullopt) const {
        const DailyPlanningService service(nimbrel_test::bundled_engine(*resources), store.value_or(storage));
        auto text = service.generate_daily_planning(person, date, zone, minor, header_time);
        EXPECT_TRUE(text) << (text ? "" : text.error());
        return text ? *text : std::string();
    }

    // The lines of `section` up to the next blank line.
    static std::vector<std::string> section(const std::string& text, std::string_view heading) {
        std::vector<std::string> out;
        bool inside = false;
        for (auto line : utils::split_lines(text)) {
            if (line == heading) {
                inside = true;
                continue;
            }
            if (inside && utils::trim(line).empty())
                break;
            if (inside)
                out.emplace_back(line);
        }
        return out;
    }

    std::optional<fs::path> resources;
    std::string ephe;
    fs::path storage = fs::temp_directory_path() / ("nimbrel-daily-svc-" + std::to_string(::getpid())) / "mundane_events";
};

std::string read_report(const std::string& name) {
    std::ifstream in(std::string(NIMBREL_FIXTURES) + "/reports/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

double longitude(double jd_ut, int body, double* speed = nullptr) {
    double x[6];
    char err[256];
    swe_calc_ut(jd_ut, body, SEFLG_SWIEPH | SEFLG_SPEED, x, err);
    if (speed)
        *speed = x[3];
    return x[0];
}

TEST_F(DailyPlannerBundled, GoldenReportsForAKnownAndAnUnknownBirthTime) {
    auto unknown = nimbrel_test::ada_lovelace();
    unknown.name = "Ada (time unknown)";
    unknown.time_unknown = true;
    unknown.utc_time = "11:00";
    const std::pair<models::BirthData, std::string> cases[] = {
        {nimbrel_test::ada_lovelace(), "daily_2026-12-15_known.txt"},
        {unknown, "daily_2026-12-15_unknown.txt"},
    };
    for (const auto& [person, file] : cases) {
        SCOPED_TRACE(file);
        const auto text = report(person, "2026-12-15", "America/New_York");
        if (std::getenv("NIMBREL_WRITE_GOLDEN"))
            std::ofstream(std::string(NIMBREL_FIXTURES) + "/reports/" + file) << text;
        EXPECT_EQ(text, read_report(file));
    }
    const auto known = read_report("daily_2026-12-15_known.txt");
    const auto without_time = read_report("daily_2026-12-15_unknown.txt");
    EXPECT_NE(known.find("TRANSITING PLANETS IN NATAL HOUSES"), std::string::npos);
    EXPECT_EQ(without_time.find("TRANSITING PLANETS IN NATAL HOUSES"), std::string::npos);
    for (const char* angle : {"Ascendant", "Vertex"}) {
        EXPECT_NE(known.find(angle), std::string::npos) << angle;
        EXPECT_EQ(without_time.find(angle), std::string::npos) << angle;
    }
}

// 29 December 2025 in UTC: the Moon's last aspect to a planet before it
// entered Taurus at 11:57am was its 2:13am trine to Mercury (from the Swiss
// Ephemeris alone); the 11:53am trine to Juno, listed with every minor
// object on, used to start a four-minute period.
TEST_F(DailyPlannerBundled, AVoidMoonStartsAtItsLastAspectToAPlanet) {
    for (bool minor : {true, false}) {
        const auto lines = section(report(nimbrel_test::ada_lovelace(), "2025-12-29", "UTC", minor), "For everyone");
        EXPECT_NE(std::ranges::find(lines, "Moon Void of Course Mon 2:13am to 11:57am (duration 9:44)"), lines.end())
            << minor << "\n" << ::testing::PrintToString(lines);
    }
}

// Adelaide sets its clocks back from 3am to 2am on 2 April 2028. The Moon
// is sextile Saturn at 16:39 UT (2:09am standard time, on the repeated
// hour's second pass) and enters Cancer at 19:14 UT (4:44am), by the Swiss
// Ephemeris: a void of 2 hours 35 minutes, not the 3:35 the two wall times
// make when the first is read on the first pass.
TEST_F(DailyPlannerBundled, AVoidBegunInTheRepeatedHourLastsFromItsInstant) {
    const auto lines = section(report(nimbrel_test::ada_lovelace(), "2028-04-02", "Australia/Adelaide"),
                               "For everyone");
    EXPECT_NE(std::ranges::find(lines, "Moon Void of Course Sun 2:09am to 4:44am (duration 2:35)"), lines.end())
        << ::testing::PrintToString(lines);
}

// London, August 2026: the Moon is void from its square to Uranus on Thu 13
// August at 8:23pm until it enters Libra on Sat 15 August at 3:19pm. The day
// it begins shows its real end two days later (the sign change's minute, not
// the engine's mark added to the start), and the day it ends, two days after
// it began, shows it too. Each day's void lines and sign changes are held
// against the Swiss Ephemeris.
TEST_F(DailyPlannerBundled, AVoidOfTwoDaysShowsOnEachOfItsDaysWithItsSignChangesEnd) {
    static const char* weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const auto* london = *utils::find_zone("Europe/London");
    auto weekday = [&](double jd) {
        return weekdays[date::weekday{date::floor<date::days>(nimbrel_test::local_minute(jd, london))}.c_encoding()];
    };
    for (const char* day : {"2026-08-13", "2026-08-14", "2026-08-15"}) {
        SCOPED_TRACE(day);
        const auto lines = section(report(nimbrel_test::ada_lovelace(), day, "Europe/London"), "For everyone");
        const date::local_days local{*utils::parse_iso_date(day)};
        const double from = nimbrel_test::julian_day(astrolog::listing_clock::day_start(london, local));
        const double to = nimbrel_test::julian_day(astrolog::listing_clock::day_start(london, local + date::days{1}));
        std::size_t seen = 0;
        for (const auto& v : nimbrel_test::ephemeris_voids(from, to + 3)) {
            if (v.start < to && v.end > from) {
                const auto start = nimbrel_test::local_minute(v.start, london);
                const auto end = nimbrel_test::local_minute(v.end, london);
                const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(end - start).count();
                const bool ends_today = date::floor<date::days>(end) == local;
                const std::string line = fmt::format(
                    "Moon Void of Course {}{} {} to {}{} (duration {}:{:02})", v.start < from ? "since " : "",
                    weekday(v.start), nimbrel_test::twelve_hour(start), nimbrel_test::twelve_hour(end),
                    ends_today ? "" : std::string(" ") + weekday(v.end), minutes / 60, minutes % 60);
                EXPECT_NE(std::ranges::find(lines, line), lines.end()) << line << "\n" << ::testing::PrintToString(lines);
                ++seen;
            }
            if (v.end >= from && v.end < to) {
                const std::string line =
                    fmt::format("{}  {}    Moon ({}) --> {}", weekday(v.end),
                                nimbrel_test::twelve_hour(nimbrel_test::local_minute(v.end, london)),
                                nimbrel_test::moon_test_sign_name((v.sign + 11) % 12),
                                nimbrel_test::moon_test_sign_name(v.sign));
                EXPECT_NE(std::ranges::find(lines, line), lines.end()) << line << "\n" << ::testing::PrintToString(lines);
            }
        }
        EXPECT_GE(seen, 1u);
        const auto voids = std::ranges::count_if(lines, [](const std::string& l) { return l.starts_with("Moon Void"); });
        EXPECT_EQ(std::size_t(voids), seen) << ::testing::PrintToString(lines);
    }
}

TEST_F(DailyPlannerBundled, WithoutABirthTimeNoTransitsToTheAnglesOrThePointsReckonedFromThem) {
    // Local noon in New York, kept as 17:00 UT: the record of a person whose
    // time is unknown, and the same instant as a known time for contrast.
    models::BirthData noon;
    noon.name = "Noor Haddad";
    noon.date = date::year{1988} / 3 / 22;
    noon.time = {12, 0, 0};
    noon.location = {"New York, US", 40.7128, -74.006, std::nullopt};
    noon.timezone = "America/New_York";
    noon.utc_date = "1988-03-22";
    noon.utc_time = "17:00";
    auto unknown = noon;
    unknown.time_unknown = true;
    const std::vector<std::string> points = {"Ascendant", "Midheaven", "Descendant", "Nadir",
                                             "Fortune",   "Vertex",    "East Point"};
    auto natal_points = [&](const models::BirthData& person) {
        const auto text = report(person, "2026-12-15", "America/New_York");
        std::vector<std::string> found;
        for (const char* heading : {"EXACT TRANSITS:", "LONG-TERM TRANSITS:"})
            for (const auto& line : section(text, heading))
                for (const auto& point : points)
                    if (line.find("natal " + point) != std::string::npos)
                        found.push_back(line);
        return found;
    };
    // Neptune on the noon chart's Midheaven and square its East Point, the
    // Moon trine that point and square the Vertex.
    EXPECT_GE(natal_points(noon).size(), 3u);
    for (const auto& line : natal_points(unknown))
        ADD_FAILURE() << "a transit to a point of the assumed noon chart: " << line;
}

// Each long-term transit says applying exactly when the
// ephemeris shows its orb narrowing at the listing's moment (midnight in New
// York, 05:00 UT).
TEST_F(DailyPlannerBundled, LongTermTransitsApplyOrSeparateAsTheEphemerisMoves) {
    const auto text = report(nimbrel_test::ada_lovelace(), "2026-12-15", "America/New_York");
    const auto lines = section(text, "LONG-TERM TRANSITS:");
    ASSERT_FALSE(lines.empty()) << text;
    static const std::pair<std::string_view, int> bodies[] = {
        {"Sun", SE_SUN},         {"Moon", SE_MOON},       {"Mercury", SE_MERCURY}, {"Venus", SE_VENUS},
        {"Mars", SE_MARS},       {"Jupiter", SE_JUPITER}, {"Saturn", SE_SATURN},   {"Uranus", SE_URANUS},
        {"Neptune", SE_NEPTUNE}, {"Pluto", SE_PLUTO},     {"Chiron", SE_CHIRON},   {"Ceres", SE_CERES},
        {"Pallas", SE_PALLAS},   {"Juno", SE_JUNO},       {"Vesta", SE_VESTA},     {"Lilith", SE_MEAN_APOG},
        {"North Node", SE_MEAN_NODE},
    };
    auto body = [](std::string_view name) -> std::optional<int> {
        for (const auto& [n, b] : bodies)
            if (n == name)
                return b;
        return std::nullopt;
    };
    const double birth = swe_julday(1990, 7, 4, 14.5, SE_GREG_CAL);
    auto natal_place = [&](std::string_view name) -> std::optional<double> {
        if (auto b = body(name))
            return longitude(birth, *b);
        // The South Node stands opposite the mean North Node.
        if (name == "South Node")
            return longitude(birth, SE_MEAN_NODE) + 180.0;
        double cusps[13], angles[10];
        swe_houses(birth, 51.5, -0.1167, 'P', cusps, angles);
        if (name == "Ascendant")
            return angles[0];
        if (name == "Midheaven")
            return angles[1];
        return std::nullopt;
    };
    static const std::pair<std::string_view, double> angles[] = {
        {"Con", 0}, {"Opp", 180}, {"Squ", 90}, {"Tri", 120}, {"Sex", 60}};
    // "transiting (Aqu) Pluto Sex natal Moon (Sag) - applying 0:01' - power: 186.63"
    static const RE2 shape(
        R"(transiting\s+\(\w+\)\s+(\w+)\s+(\w+)\s+natal\s+(\w+(?: Node)?)\s+\(\w+\)\s+-\s+(applying|separating)\s)");
    const double now = swe_julday(2026, 12, 15, 5.0, SE_GREG_CAL);
    int checked = 0;
    for (const auto& line : lines) {
        auto m = utils::find_first(shape, line);
        if (!m)
            continue;
        auto transiting = body((*m)[1]);
        auto natal = natal_place((*m)[3]);
        std::optional<double> angle;
        for (const auto& [a, v] : angles)
            if (a == (*m)[2])
                angle = v;
        if (!transiting || !natal || !angle)
            continue;
        const double fixed = *natal;
        auto orb = [&](double jd) {
            return std::abs(std::abs(std::remainder(longitude(jd, *transiting) - fixed, 360.0)) - *angle);
        };
        const bool narrowing = orb(now + 0.01) < orb(now);
        EXPECT_EQ((*m)[4], narrowing ? "applying" : "separating") << line;
        ++checked;
    }
    EXPECT_GE(checked, 8) << text; // every line of the day
}

// A Uranus return within the minute: at 00:00 UT on 3 May 2024 transiting
// Uranus stands at 22°30'08" Taurus, moving +0.057° a day (swetest). Born
// on 1 January 1941 at 12:00 UT the natal Uranus is at 22°30'06", behind
// it, so the conjunction separates; born at 00:00 UT that day it is at
// 22°30'49", ahead, so it applies. Both read "0:00'" and the same minute.
TEST_F(DailyPlannerBundled, AConjunctionWithinTheMinuteTakesItsHeadingFromTheSeconds) {
    struct Case {
        int hour;
        const char* utc_time;
        const char* trend;
    };
    for (const auto& c : {Case{12, "12:00", "separating"}, Case{0, "00:00", "applying"}}) {
        SCOPED_TRACE(c.utc_time);
        models::BirthData born;
        born.name = "Uranus Return";
        born.date = date::year{1941} / 1 / 1;
        born.time = {c.hour, 0, 0};
        born.location = {"London, England", 51.5, -0.1167, std::nullopt};
        born.timezone = "UTC";
        born.utc_date = "1941-01-01";
        born.utc_time = c.utc_time;
        const double natal = longitude(swe_julday(1941, 1, 1, c.hour, SE_GREG_CAL), SE_URANUS);
        const double now = swe_julday(2024, 5, 3, 0.0, SE_GREG_CAL);
        auto orb = [&](double jd) { return std::abs(std::remainder(longitude(jd, SE_URANUS) - natal, 360.0)); };
        ASSERT_LT(orb(now), 1.0 / 60);
        ASSERT_EQ(orb(now + 0.01) < orb(now), std::string_view(c.trend) == "applying");

        const auto text = report(born, "2024-05-03", "UTC");
        const auto lines = section(text, "LONG-TERM TRANSITS:");
        const auto line = std::ranges::find_if(
            lines, [](const std::string& l) { return l.find("Uranus Con natal Uranus") != std::string::npos; });
        ASSERT_NE(line, lines.end()) << text;
        EXPECT_NE(line->find(std::string("- ") + c.trend + " 0:00'"), std::string::npos) << *line;
    }
}

// Havana skips its midnight on 8 March 2026: the day begins at 1:00am in
// -4:00, 05:00 UT (Python's zoneinfo: 04:00 UT is still 11:00pm on 7 March).
// The ranked transits are those of that instant, as the sky's places are;
// the Sun moves about 2.5' an hour, so its orbs to the natal planets
// (Swiss Ephemeris) tell 05:00 UT from an hour earlier.
TEST_F(DailyPlannerBundled, RankedTransitsOfADayWhoseMidnightWasSkippedAreAtItsFirstInstant) {
    const auto ada = nimbrel_test::ada_lovelace();
    auto day = features::daily_planning::runs::day_listings(nimbrel_test::bundled_engine(*resources), ada,
                                                            "2026-03-08", std::string("America/Havana"),
                                                            astrolog::IncludeMinorObjects::Yes);
    ASSERT_TRUE(day) << day.error().to_string();
    const auto at = day->listing.find("\nLONG-TERM TRANSITS:\n");
    ASSERT_NE(at, std::string::npos) << day->listing;
    const std::string ranked = day->listing.substr(at);
    static const std::pair<std::string_view, int> natal_bodies[] = {
        {"Sun", SE_SUN},   {"Moon", SE_MOON},       {"Mercury", SE_MERCURY}, {"Venus", SE_VENUS},
        {"Mars", SE_MARS}, {"Jupiter", SE_JUPITER}, {"Saturn", SE_SATURN},   {"Uranus", SE_URANUS},
        {"Neptune", SE_NEPTUNE}, {"Pluto", SE_PLUTO},
    };
    static const std::pair<std::string_view, double> angles[] = {
        {"Con", 0}, {"Opp", 180}, {"Squ", 90}, {"Tri", 120}, {"Sex", 60}};
    // "  3: trans     Sun (Pis) Tri natal (Can) Sun        - neg 1:23' - power: 30.12"
    static const RE2 shape(R"(trans\s+Sun\s+[(\[<]\w+[)\]>]\s+(\w+)\s+natal\s+[(\[<]\w+[)\]>]\s+(\w+)\s+-\s+(?:pos|neg)\s+(\d+):(\d+)')");
    const double birth = swe_julday(1990, 7, 4, 14.5, SE_GREG_CAL);
    const double first_instant = swe_julday(2026, 3, 8, 5.0, SE_GREG_CAL);
    int checked = 0;
    for (auto line : utils::split_lines(ranked)) {
        auto m = utils::find_first(shape, line);
        if (!m)
            continue;
        std::optional<int> natal;
        for (const auto& [n, b] : natal_bodies)
            if (n == (*m)[2])
                natal = b;
        std::optional<double> angle;
        for (const auto& [a, v] : angles)
            if (a == (*m)[1])
                angle = v;
        if (!natal || !angle)
            continue;
        const double orb =
            std::abs(std::abs(std::remainder(longitude(first_instant, SE_SUN) - longitude(birth, *natal), 360.0)) -
                     *angle);
        const int listed = std::stoi(std::string((*m)[3])) * 60 + std::stoi(std::string((*m)[4]));
        // The listing truncates to the minute.
        EXPECT_NEAR(listed, std::floor(orb * 60), 1.0) << line;
        ++checked;
    }
    EXPECT_GE(checked, 2) << ranked;
}

// The natal houses of the transiting planets are those of the day's noon in
// the display zone. Born in Tokyo and reading the day in New York, noon in
// Tokyo (03:00 UT) is still the evening before in New York (Python's
// zoneinfo), and the Moon, 13° a day, crosses a natal cusp in the thirteen
// or fourteen hours between: the houses by the Swiss Ephemeris at 12:00
// New York time (17:00 UT in standard time, 16:00 UT in daylight time).
TEST_F(DailyPlannerBundled, TransitingPlanetsInNatalHousesAreAtNoonInTheDisplayZone) {
    models::BirthData born;
    born.name = "Tokyo Born";
    born.date = date::year{1985} / 5 / 5;
    born.time = {9, 0, 0};
    born.location = {"Tokyo, Japan", 35.6833, 139.6833, std::nullopt};
    born.timezone = "Asia/Tokyo";
    born.utc_date = "1985-05-05";
    born.utc_time = "00:00";
    double cusps[13], angles[10];
    swe_houses(swe_julday(1985, 5, 5, 0.0, SE_GREG_CAL), 35.6833, 139.6833, 'P', cusps, angles);
    auto house_of = [&](double longitude) {
        for (int h = 1; h <= 12; ++h) {
            const double from = cusps[h], to = cusps[h % 12 + 1];
            const double span = std::fmod(to - from + 360.0, 360.0);
            if (std::fmod(longitude - from + 360.0, 360.0) < span)
                return h;
        }
        return 0;
    };
    static const char* ordinals[] = {"", "1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th", "9th", "10th",
                                     "11th", "12th"};
    int crossed = 0;
    for (const auto& [day, noon_ut] : {std::pair{4, 17.0}, {13, 16.0}, {15, 16.0}, {24, 16.0}}) {
        const std::string date = fmt::format("2026-03-{:02}", day);
        SCOPED_TRACE(date);
        const auto text = report(born, date, "America/New_York");
        std::vector<std::string> lines;
        for (auto line : utils::split_lines(text.substr(text.find("TRANSITING PLANETS IN NATAL HOUSES"))))
            lines.emplace_back(line);
        const double noon = swe_julday(2026, 3, day, noon_ut, SE_GREG_CAL);
        const int house = house_of(longitude(noon, SE_MOON));
        crossed += house != house_of(longitude(swe_julday(2026, 3, day, 3.0, SE_GREG_CAL), SE_MOON));
        const auto moon = std::ranges::find_if(lines, [](const std::string& l) { return l.starts_with("Moon "); });
        ASSERT_NE(moon, lines.end()) << ::testing::PrintToString(lines);
        EXPECT_EQ(*moon, std::string("Moon transiting ") + ordinals[house] + " house");
    }
    EXPECT_EQ(crossed, 3); // the 13th, 15th and 24th tell noon in New York from noon in Tokyo
}

// On the days the clocks change the Moon's sign changes are listed once, at
// the local minute the ephemeris gives with the zone's offset at that
// instant: before the change, after it, and in the hour passed twice.
TEST_F(DailyPlannerBundled, MoonSignChangesOnADaylightSavingDayAreAtTheirLocalMinute) {
    const std::tuple<std::string, std::string, int, int, int> days[] = {
        {"2025-03-09", "America/New_York", 2025, 3, 9},  // forward: 23 hours
        {"2025-11-02", "America/New_York", 2025, 11, 2}, // back: 25 hours
        {"2025-03-30", "Europe/Paris", 2025, 3, 30},
        {"2025-10-26", "Europe/Paris", 2025, 10, 26},
    };
    for (const auto& [date, zone_name, y, m, d] : days) {
        SCOPED_TRACE(date + " " + zone_name);
        const auto* zone = *utils::find_zone(zone_name);
        const date::local_days day{date::year{y} / m / d};
        const auto start = zone->to_sys(date::local_seconds{day}, utils::Choose::Earliest);
        const auto end = zone->to_sys(date::local_seconds{day + date::days{1}}, utils::Choose::Earliest);
        const double jd0 = 2440587.5 + start.time_since_epoch().count() / 86400.0;
        const double jd1 = 2440587.5 + end.time_since_epoch().count() / 86400.0;
        // The Moon's ingresses of the local day, to the second.
        std::vector<std::string> expected;
        for (double t = jd0; t < jd1; t += 1.0 / 96) {
            const double a = longitude(t, SE_MOON), b = longitude(std::min(t + 1.0 / 96, jd1), SE_MOON);
            if (std::floor(a / 30) == std::floor(b / 30))
                continue;
            double lo = t, hi = std::min(t + 1.0 / 96, jd1);
            for (int i = 0; i < 40; ++i) {
                const double mid = (lo + hi) / 2;
                (std::floor(longitude(mid, SE_MOON) / 30) == std::floor(a / 30) ? lo : hi) = mid;
            }
            const date::sys_seconds at{std::chrono::seconds{std::llround((lo - 2440587.5) * 86400.0)}};
            const auto local = zone->to_local(std::chrono::floor<std::chrono::minutes>(at));
            const auto minutes = (local - std::chrono::floor<date::days>(local)).count() / 60;
            const auto h = minutes / 60;
            expected.push_back(fmt::format("  {}:{:02}{}    Moon (", h % 12 == 0 ? 12 : h % 12, minutes % 60,
                                           h < 12 ? "am" : "pm"));
        }
        ASSERT_FALSE(expected.empty());
        const auto text = report(nimbrel_test::ada_lovelace(), date, zone_name);
        const auto alerts = section(text, "For everyone");
        for (const auto& clock : expected) {
            const auto count = std::ranges::count_if(alerts, [&](const std::string& line) {
                return line.find(clock) != std::string::npos && line.find("-->") != std::string::npos;
            });
            EXPECT_EQ(count, 1) << clock << "\n" << text;
        }
        const auto changes = std::ranges::count_if(alerts, [](const std::string& line) {
            return line.find("    Moon (") != std::string::npos && line.find("-->") != std::string::npos;
        });
        EXPECT_EQ(changes, static_cast<std::ptrdiff_t>(expected.size())) << text;
    }
}

TEST_F(DailyPlannerBundled, MercuryRetrogradeAcrossNewYear) {
    const auto text = report(nimbrel_test::ada_lovelace(), "2023-12-20", "UTC");
    // The stations, from the ephemeris: retrograde 13 December 2023, direct
    // 2 January 2024 (UT).
    double speed = 0;
    longitude(swe_julday(2023, 12, 13, 12.0, SE_GREG_CAL), SE_MERCURY, &speed);
    ASSERT_LT(speed, 0);
    longitude(swe_julday(2024, 1, 1, 12.0, SE_GREG_CAL), SE_MERCURY, &speed);
    ASSERT_LT(speed, 0);
    longitude(swe_julday(2024, 1, 2, 12.0, SE_GREG_CAL), SE_MERCURY, &speed);
    ASSERT_GT(speed, 0);
    EXPECT_NE(text.find("Mercury retrograde December 13, 2023 until January 2, 2024\n"), std::string::npos) << text;
}

// The first day of the accepted years. In Guadalcanal (local mean time,
// 10:39:48 east) the Moon is void from 11:39pm on 30 December 1799 until it
// enters Pisces at 12:07am on the 31st, the first of the listed days, so the
// day looks back into December 1799 (a report that failed while the Moon's
// file before 1800 was not bundled); and Mercury, retrograde across the new
// year, is found in the year 1799's search.
TEST_F(DailyPlannerBundled, TheFirstDayOf1800LooksBackIntoDecember1799) {
    double speed = 0;
    longitude(swe_julday(1799, 12, 17, 12.0, SE_GREG_CAL), SE_MERCURY, &speed);
    ASSERT_LT(speed, 0);
    longitude(swe_julday(1799, 12, 16, 12.0, SE_GREG_CAL), SE_MERCURY, &speed);
    ASSERT_GT(speed, 0);
    longitude(swe_julday(1800, 1, 6, 12.0, SE_GREG_CAL), SE_MERCURY, &speed);
    ASSERT_GT(speed, 0);
    longitude(swe_julday(1800, 1, 5, 12.0, SE_GREG_CAL), SE_MERCURY, &speed);
    ASSERT_LT(speed, 0);
    const auto sign_change = nimbrel_test::ephemeris_voids(swe_julday(1799, 12, 30, 0.0, SE_GREG_CAL),
                                                           swe_julday(1799, 12, 31, 0.0, SE_GREG_CAL));
    ASSERT_EQ(sign_change.size(), 1u);
    ASSERT_EQ(sign_change[0].sign, 11); // Pisces
    const auto* guadalcanal = *utils::find_zone("Pacific/Guadalcanal");
    EXPECT_EQ(nimbrel_test::twelve_hour(nimbrel_test::local_minute(sign_change[0].start, guadalcanal)), "11:39pm");
    EXPECT_EQ(nimbrel_test::twelve_hour(nimbrel_test::local_minute(sign_change[0].end, guadalcanal)), "12:07am");
    for (const char* zone : {"Pacific/Guadalcanal", "Europe/London"}) {
        SCOPED_TRACE(zone);
        const auto lines = section(report(nimbrel_test::ada_lovelace(), "1800-01-01", zone), "For everyone");
        EXPECT_NE(std::ranges::find(lines, "Mercury retrograde December 17, 1799 until January 6, 1800"), lines.end())
            << ::testing::PrintToString(lines);
    }
}

TEST_F(DailyPlannerBundled, ARetrogradeSignChangeIsListedAtTheEphemerisMinute) {
    const auto text = report(nimbrel_test::ada_lovelace(), "2025-11-18", "America/New_York");
    // Mercury, retrograde, leaves Sagittarius (240°) back into Scorpio.
    double lo = swe_julday(2025, 11, 18, 0.0, SE_GREG_CAL), hi = lo + 2;
    ASSERT_GT(longitude(lo, SE_MERCURY), 240);
    ASSERT_LT(longitude(hi, SE_MERCURY), 240);
    for (int i = 0; i < 50; ++i) {
        const double mid = (lo + hi) / 2;
        (longitude(mid, SE_MERCURY) > 240 ? lo : hi) = mid;
    }
    int y, mo, d, h, mi;
    double s;
    swe_jdut1_to_utc(lo - 5.0 / 24, SE_GREG_CAL, &y, &mo, &d, &h, &mi, &s); // New York, standard time
    const std::string minute = fmt::format("{}:{:02}{}", h % 12 == 0 ? 12 : h % 12, mi, h < 12 ? "am" : "pm");
    ASSERT_EQ(fmt::format("{}-{}", mo, d), "11-18");
    bool found = false;
    for (const auto& line : section(text + "\n", "MUNDANE ASPECTS:"))
        if (line.find("Mercury") != std::string::npos && line.find("retrogrades into Scorpio") != std::string::npos) {
            found = true;
            // The listed minute, or the one before when the seconds round up.
            EXPECT_TRUE(line.find(minute) != std::string::npos) << line << " vs " << minute;
        }
    EXPECT_TRUE(found) << text;
}

// The engine's 2026 stations are 17:35 UT on 29 June and 22:57 UT on 23
// July: in Brisbane (UTC+10) 30 June 3:35am and 24 July 8:57am. The alert
// follows the display zone's days and dates, and the files stay in UTC.
TEST_F(DailyPlannerBundled, MercuryRetrogradeDaysAreTheDisplayZones) {
    const std::string alert = "Mercury retrograde ";
    const std::string brisbane = "Mercury retrograde June 30, 2026 until July 24, 2026\n";
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"2026-06-29", "Australia/Brisbane", ""},
        {"2026-06-30", "Australia/Brisbane", brisbane},
        {"2026-07-24", "Australia/Brisbane", brisbane},
        {"2026-06-29", "America/New_York", "Mercury retrograde June 29, 2026 until July 23, 2026\n"},
        // New York's mean time, -4:56:02: swetest's station retrograde of
        // 1879-04-07 04:56:59 UT is 00:00:57 on the 7th there, so the 6th
        // is direct all day.
        {"1879-04-06", "America/New_York", ""},
        {"1879-04-07", "America/New_York", "Mercury retrograde April 7, 1879 until April 30, 1879\n"},
    };
    for (const auto& [day, zone, expected] : cases) {
        const auto text = report(nimbrel_test::ada_lovelace(), day, zone);
        const auto alerts = section(text, "ALERTS:");
        std::string mercury;
        for (const auto& line : alerts)
            if (line.starts_with(alert))
                mercury += line + "\n";
        EXPECT_EQ(mercury, expected) << day << " in " << zone << "\n" << text;
    }
    // The 29 June report lists the station itself at its Brisbane time, the
    // morning the alert begins.
    EXPECT_NE(report(nimbrel_test::ada_lovelace(), "2026-06-29", "Australia/Brisbane")
                  .find("Tue 6/30/2026  3:35am    Mercury <Can> Station turns Retrograde"),
              std::string::npos);
    const auto stored = repositories::EventRepository(storage).get_event(models::EventType::MercuryRetrograde, 2026);
    ASSERT_TRUE(stored && *stored);
    ASSERT_EQ((*stored)->periods.size(), 3u);
    // Kept to the second: swetest has Mercury's speed change sign between
    // 17:35:55 and :56, and between 22:57:51 and :52.
    EXPECT_EQ((*stored)->periods[1], (models::EventPeriod{"2026-06-29", "2026-07-23", {}, "2026-06-29T17:35:55Z",
                                                          "2026-07-23T22:57:51Z"}));
}

// A cache folder that cannot be written costs the day nothing: the year is
// computed for the call. Only a year the engine cannot compute leaves the
// status unavailable, never reported as direct.
TEST_F(DailyPlannerBundled, MercuryUnavailableIsNotReportedAsDirect) {
    const fs::path blocked = storage.parent_path() / "a-file";
    std::ofstream(blocked) << "not a folder";
    const auto text = report(nimbrel_test::ada_lovelace(), "2023-12-20", "UTC", true, blocked / "mundane_events");
    EXPECT_NE(text.find("Mercury retrograde December 13, 2023 until January 2, 2024\n"), std::string::npos) << text;

    // The bundled engine for every run but the year's search.
    FakeInstall no_year(FakeInstall::Layout::Development,
                        "#!/bin/sh\n[ \"$1\" = -qy ] && { echo 'no year' >&2; exit 1; }\nSE_EPHE_PATH='" +
                            (*resources / "ephemeris").string() + "' exec '" +
                            (*resources / "bin" / "astrolog").string() + "' \"$@\"\n");
    const DailyPlanningService service(engine_for(no_year), storage);
    auto unavailable = service.generate_daily_planning(nimbrel_test::ada_lovelace(), "2023-12-20", "UTC", true,
                                                       header_time);
    ASSERT_TRUE(unavailable) << unavailable.error();
    EXPECT_NE(unavailable->find("Mercury retrograde status unavailable"), std::string::npos) << *unavailable;
    EXPECT_EQ(unavailable->find("Mercury retrograde December"), std::string::npos);
}

TEST_F(DailyPlannerBundled, AMalformedRecordOrDateFailsTheDay) {
    auto person = nimbrel_test::ada_lovelace();
    // The day's runs and its bi-wheel judge the record alike: one refusal, in the day's words.
    person.utc_date = "1990-7-04";
    const DailyPlanningService service(nimbrel_test::bundled_engine(*resources), storage);
    auto text = service.generate_daily_planning(person, "2026-12-15", std::string("UTC"), true);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "Invalid input: UTC date in birth data must be YYYY-MM-DD in digits, got \"1990-7-04\"");
    auto nameless = person;
    nameless.name = "";
    auto refused = service.generate_daily_planning(nameless, "2026-12-15", std::string("UTC"), true);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("Invalid input: ")) << refused.error();
    auto slashed = service.generate_daily_planning(nimbrel_test::ada_lovelace(), "2026/12/15", std::string("UTC"), true);
    ASSERT_FALSE(slashed);
    EXPECT_EQ(slashed.error(), "Invalid date format. Expected YYYY-MM-DD");
}

// An engine that notes every run beside itself, echoes its arguments, and
// hangs (until its process group is killed) on a run holding the switch in
// $HANG.
constexpr const char* hanging_script = R"(#!/bin/sh
printf '%s\n' "$*" >> "$(dirname "$0")/runs.log"
if [ -n "$HANG" ]; then case " $* " in *" $HANG "*) sleep 30 ;; esac; fi
for a in "$@"; do printf '[%s]\n' "$a"; done
)";

// A day the display zone's clocks jumped over (Python's zoneinfo: Samoa
// went from the end of 29 December 2011 to 31 December, Kiritimati from the
// end of 30 December 1994 to 1 January 1995) has no hours to list: it is
// refused as a date, before any run, rather than listed as its neighbours.
TEST(DailyPlannerDates, ADayTheDisplayZoneSkippedIsRefusedBeforeAnyRun) {
    const std::tuple<const char*, const char*, std::string> cases[] = {
        {"2011-12-30", "Pacific/Apia",
         "Invalid input: 2011-12-30 did not exist in Pacific/Apia: its clocks went from the end of 2011-12-29 "
         "straight to 2011-12-31."},
        {"1994-12-31", "Pacific/Kiritimati",
         "Invalid input: 1994-12-31 did not exist in Pacific/Kiritimati: its clocks went from the end of 1994-12-30 "
         "straight to 1995-01-01."},
    };
    for (const auto& [date, zone, refusal] : cases) {
        SCOPED_TRACE(date);
        FakeInstall install(FakeInstall::Layout::Development, hanging_script);
        const DailyPlanningService service(engine_for(install), install.root() / "mundane_events");
        auto text = service.generate_daily_planning(nimbrel_test::ada_lovelace(), date, std::string(zone), true,
                                                    header_time);
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error(), refusal);
        EXPECT_FALSE(fs::exists(install.resources() / "bin" / "runs.log"));
    }
}

// Every run of the day, the bi-wheel and the Moon around the day as well as
// the day's listings, ends at the day's one deadline; the first run to miss
// it fails the day and nothing runs after it.
TEST(DailyPlannerDeadline, EveryRunOfTheDayEndsAtTheDaysDeadline) {
    struct Case {
        const char* hang;      // the switch of the run that hangs, or ""
        const char* last_run;  // what the last run noted holds
        std::size_t runs;      // the runs started
    };
    // Seven day listings, then the bi-wheel, then the Moon's month searches.
    const Case cases[] = {
        {"-r2", "-qa2 8 15 2026 12:00pm", 8},
        {"-qm", "-qm 8 2026 -dm", 9},
    };
    const auto person = nimbrel_test::ada_lovelace();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hang);
        FakeInstall install(FakeInstall::Layout::Development, hanging_script);
        ::setenv("HANG", c.hang, 1);
        const DailyPlanningService service(engine_for(install), install.root() / "mundane_events");
        auto text = service.generate_daily_planning(person, "2026-08-15", std::string("UTC"), true, header_time,
                                                    std::chrono::steady_clock::now() + std::chrono::seconds{2});
        ::unsetenv("HANG");
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error(), "Calculation timed out. Please try again.");
        std::ifstream in(install.resources() / "bin" / "runs.log");
        std::vector<std::string> runs;
        for (std::string line; std::getline(in, line);)
            runs.push_back(line);
        ASSERT_EQ(runs.size(), c.runs);
        EXPECT_NE(runs.back().find(c.last_run), std::string::npos) << runs.back();
    }

    // A deadline already spent starts nothing.
    FakeInstall install(FakeInstall::Layout::Development, hanging_script);
    const DailyPlanningService service(engine_for(install), install.root() / "mundane_events");
    auto late = service.generate_daily_planning(person, "2026-08-15", std::string("UTC"), true, header_time,
                                                std::chrono::steady_clock::now());
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "Calculation timed out. Please try again.");
    EXPECT_FALSE(fs::exists(install.resources() / "bin" / "runs.log"));
}

} // namespace
