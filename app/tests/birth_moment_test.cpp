// One birth moment in every chart of a person: the natal view, the
// relationship overlays and the four planners cast the stored UTC moment to
// the second, held against the Swiss Ephemeris itself; a record without
// that moment is refused by every one of them alike.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <swephexp.h>

#include <fmt/format.h>

#include "nimbrel_app/commands.hpp"
#include "nimbrel_app/features/daily_planning/api.hpp"
#include "nimbrel_app/features/personality/api.hpp"
#include "nimbrel_app/features/quarterly_planner/api.hpp"
#include "nimbrel_app/features/relationship_chart/api.hpp"
#include "nimbrel_app/features/travel_planner/api.hpp"
#include "nimbrel_app/features/weekly_planner/api.hpp"
#include "sample_people.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel_core;
namespace features = nimbrel_app_lib::features;

// Returns a factory, not an engine, so a view makes its own engine when it calls the lambda. The
// path lies in the same build directory whose ephemeris files the expected values are computed
// from.
features::personality::api::EngineFactory bundled() {
    return [] { return astrolog::AstrologEngine::create_for_executable(fs::path(NIMBREL_BUILD_DIR) / "nimbrel"); };
}

// The search path is state inside the Swiss Ephemeris library, so a test must call this before
// angles or sun_at. Where the data files are not found, a SEFLG_SWIEPH call falls back to the
// built-in Moshier model, and the expected values would come from another source.
void use_bundled_ephemeris() {
    static const std::string path = (fs::path(NIMBREL_BUILD_DIR) / "resources" / "ephemeris").string();
    swe_set_ephe_path(const_cast<char*>(path.c_str()));
}

// Folds a UT clock into decimal hours. The floating-point divisors matter: 09:50:39 becomes 9 +
// 0.83333 + 0.01083 = 9.84417, where integer division would drop the minutes and seconds these
// tests turn on.
double julian_day(int year, int month, int day, int hour, int minute, int second) {
    return swe_julday(year, month, day, hour + minute / 60.0 + second / 3600.0, SE_GREG_CAL);
}

// The Ascendant and the Midheaven of Placidus houses at `jd` (UT).
std::array<double, 2> angles(double jd, double latitude, double longitude) {
    // The library numbers the cusps from 1 to 12, hence 13 places with index 0 unused. It needs
    // ten places for the points, of which index 0 is the Ascendant and index 1 the Midheaven.
    double cusps[13], points[10];
    swe_houses_ex(jd, 0, latitude, longitude, 'P', cusps, points);
    return {points[0], points[1]};
}

// Ecliptic longitude in degrees, from 0 up to 360. The library needs room for six values,
// longitude first, and for 256 characters of message, so neither buffer may shrink.
double sun_at(double jd) {
    double at[6];
    char error[256];
    swe_calc_ut(jd, SE_SUN, SEFLG_SWIEPH, at, error);
    return at[0];
}

// The instant in [from, to) at which the Sun reaches `longitude`.
double sun_reaches(double longitude, double from, double to) {
    // Bisection, which needs the Sun short of the longitude at `from` and past it at `to`. The
    // remainder folds the difference into -180 to 180, so 359 against a target of 1 counts as 2
    // short, not 358 past. Sixty halvings take a two-week window below what a double can resolve
    // in a Julian day.
    for (int i = 0; i < 60; ++i) {
        const double mid = (from + to) / 2;
        (std::remainder(sun_at(mid) - longitude, 360.0) < 0 ? from : to) = mid;
    }
    return from;
}

// Indexed by whole multiples of 30 degrees, so the order is fixed. The first three letters of a
// name also serve as the overlays' abbreviation.
constexpr std::array<const char*, 12> sign_order = {"Aries", "Taurus",  "Gemini",      "Cancer",
                                                    "Leo",   "Virgo",   "Libra",       "Scorpio",
                                                    "Sagittarius", "Capricorn", "Aquarius", "Pisces"};

// A longitude as the reports print it, truncated to the minute: the natal
// view's "23° 31' Cancer", the overlays' "23Can31".
std::pair<std::string, std::string> printed(double longitude) {
    // Expects 0 <= longitude < 360, as 360 itself would index past Pisces. For 113.52 this gives
    // 6811 minutes: sign 6811 / 1800 = 3, Cancer, with 1411 minutes left, which is 23° 31'.
    const int minutes = static_cast<int>(longitude * 60.0);
    const int sign = minutes / (30 * 60), in_sign = minutes % (30 * 60);
    const std::string name = sign_order[static_cast<std::size_t>(sign)];
    // The two forms pad differently: 5° 07' of Leo is "5° 07' Leo" in the natal view but " 5Leo07"
    // in the overlays.
    return {fmt::format("{}° {:02}' {}", in_sign / 60, in_sign % 60, name),
            fmt::format("{:2}{}{:02}", in_sign / 60, name.substr(0, 3), in_sign % 60)};
}

// The UT clock of `jd` to the minute it falls in, as the listings print it.
struct Clock {
    int month, day, minute_of_day;
    std::string twelve_hour() const {
        // Midnight and noon both leave h % 12 at 0 and must print as 12: minute 7 gives "12:07am"
        // and minute 725 gives "12:05pm".
        const int h = minute_of_day / 60, m = minute_of_day % 60;
        return fmt::format("{}:{:02}{}", h % 12 == 0 ? 12 : h % 12, m, h < 12 ? "am" : "pm");
    }
};
Clock clock_of(double jd) {
    int year, month, day, hour, minute;
    double second;
    swe_jdut1_to_utc(jd, SE_GREG_CAL, &year, &month, &day, &hour, &minute, &second);
    // The seconds are dropped, not rounded, so 10:15:59 stays in minute 615.
    return {month, day, hour * 60 + minute};
}

// The parts must share one line but may stand in any order. An empty text has no line and gives
// false.
bool has_line_with(const std::string& text, std::initializer_list<std::string_view> parts) {
    std::size_t start = 0;
    while (start < text.size()) {
        // A last line without a newline makes find return npos, which min turns into the end of
        // the text.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line(text.data() + start, end - start);
        if (std::ranges::all_of(parts, [&](std::string_view p) { return line.contains(p); }))
            return true;
        start = end + 1;
    }
    return false;
}

// Paris, 10 March 1905, 10:00 on Paris Mean Time (+0:09:21 in zoneinfo):
// 09:50:39 UT. Cast at 09:50 instead, its Ascendant stands 10' short and
// the Sun reaches it some four hours early.
models::BirthData paris_1905() {
    models::BirthData b;
    b.name = "Paul Mean";
    b.date = date::year{1905} / 3 / 10;
    b.time = {10, 0, 0};
    b.location = {"Paris, France", 48.85341, 2.3488, std::nullopt};
    b.timezone = "Europe/Paris";
    // The stored moment must agree with the julian_day arguments in both tests below, which repeat
    // it as literals; change them together.
    b.utc_date = "1905-03-10";
    b.utc_time = "09:50:39";
    return b;
}

// Vienna, 14 May 1870, 08:30 on Vienna's local mean time (+1:05:21 in
// zoneinfo): 07:24:39 UT.
models::BirthData vienna_1870() {
    models::BirthData b;
    b.name = "Vera Wien";
    b.date = date::year{1870} / 5 / 14;
    b.time = {8, 30, 0};
    b.location = {"Vienna, Austria", 48.20849, 16.37208, std::nullopt};
    b.timezone = "Europe/Vienna";
    b.utc_date = "1870-05-14";
    b.utc_time = "07:24:39";
    return b;
}

// Each expected angle comes straight from the library, with the moment written out by hand, so a
// view that misreads the record cannot shift both sides of the comparison.
TEST(BirthMoment, the_natal_view_and_the_overlays_show_the_same_angles) {
    use_bundled_ephemeris();
    const std::pair<models::BirthData, double> people[] = {
        {paris_1905(), julian_day(1905, 3, 10, 9, 50, 39)},
        {vienna_1870(), julian_day(1870, 5, 14, 7, 24, 39)},
    };
    for (const auto& [person, jd] : people) {
        SCOPED_TRACE(person.name);
        const auto [asc, mc] = angles(jd, person.location.latitude, person.location.longitude);
        const auto [asc_natal, asc_overlay] = printed(asc);
        const auto [mc_natal, mc_overlay] = printed(mc);

        auto natal = features::personality::api::calculate_personality_view(person, std::nullopt, bundled());
        ASSERT_TRUE(natal) << natal.error();
        EXPECT_TRUE(has_line_with(*natal, {"Ascendant: " + asc_natal})) << asc_natal << "\n" << *natal;
        EXPECT_TRUE(has_line_with(*natal, {"Midheaven: " + mc_natal})) << mc_natal << "\n" << *natal;

        // The person goes second here, so that their angles are listed among Ada Lovelace's
        // houses.
        auto relationship = features::relationship_chart::api::calculate_relationship_chart_view(
            nimbrel_test::ada_lovelace(), person, std::nullopt, bundled());
        ASSERT_TRUE(relationship) << relationship.error();
        const auto overlay = relationship->find(" PLANETS IN ADA LOVELACE HOUSES");
        ASSERT_NE(overlay, std::string::npos) << *relationship;
        // Cuts the report down to this one overlay, so that a row from the opposite overlay cannot
        // satisfy the checks. If no later heading follows, the length comes out huge and substr
        // takes the rest of the text.
        const std::string in_ada = relationship->substr(overlay, relationship->find("ADA LOVELACE PLANETS IN") - overlay);
        EXPECT_TRUE(has_line_with(in_ada, {"Ascendant  " + asc_overlay + " ["})) << asc_overlay << "\n" << in_ada;
        EXPECT_TRUE(has_line_with(in_ada, {"Midheaven  " + mc_overlay + " ["})) << mc_overlay << "\n" << in_ada;
    }
}

TEST(BirthMoment, every_planner_times_a_transit_to_the_angles_from_the_stored_second) {
    use_bundled_ephemeris();
    const auto person = paris_1905();
    const auto [asc, mc] = angles(julian_day(1905, 3, 10, 9, 50, 39), person.location.latitude,
                                  person.location.longitude);
    // The window must hold exactly one crossing. In the first half of June the Sun moves through
    // Gemini, where this Ascendant lies.
    const Clock sun_on_asc = clock_of(sun_reaches(asc, julian_day(2026, 6, 1, 0, 0, 0), julian_day(2026, 6, 15, 0, 0, 0)));
    // The texts below spell out "Jun 8" and "Mon", so a crossing on another day has to stop the
    // test here.
    ASSERT_EQ(sun_on_asc.month, 6);
    ASSERT_EQ(sun_on_asc.day, 8);
    const std::string at = sun_on_asc.twelve_hour();

    auto week = features::weekly_planner::api::get_weekly_planner("2026-06-08", person, "UTC", bundled());
    ASSERT_TRUE(week) << week.error();
    // The planners are asked for UTC, so their clock can be compared with the UT minute directly.
    EXPECT_TRUE(has_line_with(*week, {"Mon Jun 8 " + at + ": Sun Conjunction natal Ascendant"})) << at << "\n" << *week;

    nimbrel_app_lib::AppHandle app;
    // The process id keeps test processes running side by side out of each other's data directory.
    app.data_dir = fs::temp_directory_path() / ("nimbrel-birth-moment-" + std::to_string(::getpid()));
    auto day = features::daily_planning::api::calculate_daily_planning_view(app, person, "2026-06-08", "UTC", true,
                                                                            bundled());
    ASSERT_TRUE(day) << day.error();
    EXPECT_TRUE(has_line_with(*day, {"Mon  " + at + " transiting", "Sun Con natal Ascendant"})) << at << "\n" << *day;

    // The Sun crosses the Ascendant into the 1st house.
    const std::string ingress = fmt::format("Jun 8 {:>7}", at);
    // The time is right-aligned to seven characters, so "4:05am" gets a leading space and
    // "12:05pm" none.
    auto quarter = features::quarterly_planner::api::quarterly_planner(person, 6, 2026, "UTC", bundled());
    ASSERT_TRUE(quarter) << quarter.error();
    EXPECT_TRUE(has_line_with(*quarter, {ingress, "Sun (Gem) enters 1st house"})) << ingress << "\n" << *quarter;
    auto travel = features::travel_planner::api::travel_planner(app, person, 6, 2026, "UTC", bundled());
    ASSERT_TRUE(travel) << travel.error();
    EXPECT_TRUE(has_line_with(*travel, {ingress, "Sun (Gem) enters 1st house"})) << ingress << "\n" << *travel;
    fs::remove_all(app.data_dir);
}

// A record without its UTC moment read on its local clock as UT would be
// another chart (here 10:00 UT for 09:50:39): every view refuses it.
TEST(BirthMoment, a_record_without_its_moment_is_refused_by_every_view) {
    nimbrel_app_lib::AppHandle app;
    app.data_dir = fs::temp_directory_path() / ("nimbrel-birth-moment-none-" + std::to_string(::getpid()));
    // An absent moment and one stored as empty text must be refused alike.
    for (const std::optional<std::string>& stored : {std::optional<std::string>(), std::optional<std::string>("")}) {
        auto person = paris_1905();
        person.utc_date = stored;
        person.utc_time = stored;
        // All six views run while this array is built, before the first check. Their other
        // arguments are ones the tests above use successfully, which leaves the missing moment as
        // the reason to refuse.
        const std::pair<const char*, std::expected<std::string, std::string>> views[] = {
            {"natal", features::personality::api::calculate_personality_view(person, std::nullopt, bundled())},
            {"relationship", features::relationship_chart::api::calculate_relationship_chart_view(
                                 person, nimbrel_test::ada_lovelace(), std::nullopt, bundled())},
            {"weekly", features::weekly_planner::api::get_weekly_planner("2026-06-08", person, "UTC", bundled())},
            {"daily", features::daily_planning::api::calculate_daily_planning_view(app, person, "2026-06-08", "UTC",
                                                                                   true, bundled())},
            {"quarterly", features::quarterly_planner::api::quarterly_planner(person, 6, 2026, "UTC", bundled())},
            {"travel", features::travel_planner::api::travel_planner(app, person, 6, 2026, "UTC", bundled())},
        };
        for (const auto& [view, answer] : views) {
            ASSERT_FALSE(answer) << view << (stored ? " with empty texts" : "") << "\n" << *answer;
            EXPECT_TRUE(answer.error().contains("UTC date")) << view << ": " << answer.error();
        }
        // The loop asks only for "UTC date" somewhere in the error; the natal view, which must
        // stay first in the array, has its whole text pinned.
        EXPECT_EQ(views[0].second.error(), "Invalid input: UTC date not available in birth data");
    }
    // remove_all on a directory that was never created does nothing and raises no error.
    fs::remove_all(app.data_dir);
}

} // namespace
