#pragma once

#include <array>
#include <expected>
#include <string>

#include "objects.hpp"

namespace engine {

// House systems by the engine's numbering (-c N or a name).
enum class HouseSystem : int {
    Placidus, Koch, Equal, Campanus, Meridian, Regiomontanus, Porphyry, Morinus, Topocentric, Alcabitius, Whole,
};
std::string_view house_system_name(HouseSystem h);
std::optional<HouseSystem> find_house_system(std::string_view text);

// The bounds of a chart's place in degrees, whichever source gives it (the
// command line, the settings file, the atlas): beyond them the house
// calculation yields no numbers and the listings index signs with garbage.
constexpr double max_latitude = 90.0;
constexpr double max_longitude = 180.0;

// One chart as given on the command line: a local moment and a place.
struct ChartInput {
    int month = 1, day = 1, year = 2000;
    double hour = 12.0; // local clock time, decimal hours
    double zone = 0.0;  // hours west of UTC (standard time)
    double dst = 0.0;   // daylight-time hours added to the clock
    double longitude = 0.0; // degrees east positive
    double latitude = 0.0;
    std::string name;  // -zi texts, empty when not given
    std::string place;
};

struct Body {
    double longitude = 0.0; // degrees of the zodiac in use
    double latitude = 0.0;
    double speed = 0.0;     // degrees a day
    bool computed = false;
};

struct ChartOptions {
    HouseSystem houses = HouseSystem::Placidus;
    bool sidereal = false;
};

struct Chart {
    ChartInput input;
    double jd_ut = 0.0;
    double sidereal_time = 0.0; // hours, local
    HouseSystem houses = HouseSystem::Placidus; // the system actually used
    bool sidereal = false;
    std::array<Body, object_count> objects{};
    std::array<double, 13> cusps{}; // 1..12
};

// Computes every object and the cusps with the Swiss Ephemeris. Fails with
// one line of text when the date is impossible or an ephemeris file is
// missing (the library would otherwise fall back to a less exact theory
// without saying so).
[[nodiscard]] std::expected<Chart, std::string> compute_chart(const ChartInput& input, const ChartOptions& options);

// One body at `jd_ut` (a planet, asteroid, node or Lilith), with the same
// checks as `compute_chart`.
[[nodiscard]] std::expected<Body, std::string> body_at(int object, double jd_ut, bool sidereal);

// The Julian day (UT) of a local clock time in a zone given as hours west.
double julian_day(int year, int month, int day, double hour, double zone, double dst);

// The house (1..12) that `longitude` falls in among `cusps`.
int house_of(const std::array<double, 13>& cusps, double longitude);

double normalize(double degrees); // into [0, 360)

} // namespace engine
