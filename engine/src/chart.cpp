#include "chart.hpp"

#include <cctype>
#include <cmath>
#include <cstring>

extern "C" {
#include <swephexp.h>
}

namespace engine {

namespace {

constexpr std::array<std::string_view, 11> house_names = {
    "Placidus", "Koch",      "Equal",       "Campanus",   "Meridian", "Regiomontanus",
    "Porphyry", "Morinus",   "Topocentric", "Alcabitius", "Whole",
};
constexpr std::array<char, 11> house_letters = {'P', 'K', 'E', 'C', 'X', 'R', 'O', 'M', 'T', 'B', 'W'};

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int month_days(int y, int m) {
    static constexpr int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : d[m - 1];
}

// The Swiss Ephemeris body number for a planet-like object, or -1.
int swe_body(int o) {
    switch (o) {
    case Sun: return SE_SUN;
    case Moon: return SE_MOON;
    case Mercury: return SE_MERCURY;
    case Venus: return SE_VENUS;
    case Mars: return SE_MARS;
    case Jupiter: return SE_JUPITER;
    case Saturn: return SE_SATURN;
    case Uranus: return SE_URANUS;
    case Neptune: return SE_NEPTUNE;
    case Pluto: return SE_PLUTO;
    case Chiron: return SE_CHIRON;
    case Ceres: return SE_CERES;
    case Pallas: return SE_PALLAS;
    case Juno: return SE_JUNO;
    case Vesta: return SE_VESTA;
    case NorthNode: return SE_MEAN_NODE;
    case Lilith: return SE_MEAN_APOG;
    default: return -1;
    }
}

} // namespace

std::string_view house_system_name(HouseSystem h) { return house_names[static_cast<std::size_t>(h)]; }

std::optional<HouseSystem> find_house_system(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    if (std::isdigit(static_cast<unsigned char>(text[0]))) {
        int n = std::atoi(std::string(text).c_str());
        if (n >= 0 && n < static_cast<int>(house_names.size()))
            return static_cast<HouseSystem>(n);
        return std::nullopt;
    }
    for (std::size_t i = 0; i < house_names.size(); ++i) {
        auto name = house_names[i];
        if (text.size() <= name.size()) {
            bool match = true;
            for (std::size_t k = 0; k < text.size(); ++k)
                match = match && std::tolower(static_cast<unsigned char>(text[k])) ==
                                     std::tolower(static_cast<unsigned char>(name[k]));
            if (match)
                return static_cast<HouseSystem>(i);
        }
    }
    return std::nullopt;
}

double normalize(double d) {
    d = std::fmod(d, 360.0);
    if (d < 0)
        d += 360.0;
    if (d >= 360.0)
        d -= 360.0;
    return d;
}

int house_of(const std::array<double, 13>& cusps, double longitude) {
    for (int h = 1; h <= 12; ++h) {
        double start = cusps[static_cast<std::size_t>(h)];
        double end = cusps[static_cast<std::size_t>(h == 12 ? 1 : h + 1)];
        double span = normalize(end - start);
        double into = normalize(longitude - start);
        if (span > 0 && into < span)
            return h;
    }
    return 1;
}

double julian_day(int year, int month, int day, double hour, double zone, double dst) {
    return swe_julday(year, month, day, hour + zone - dst, SE_GREG_CAL);
}

std::expected<Body, std::string> body_at(int o, double jd_ut, bool sidereal) {
    int body = swe_body(o);
    if (body < 0)
        return std::unexpected("no ephemeris body for " + std::string(object_name(o)));
    int flags = SEFLG_SWIEPH | SEFLG_SPEED;
    if (sidereal) {
        swe_set_sid_mode(SE_SIDM_FAGAN_BRADLEY, 0, 0);
        flags |= SEFLG_SIDEREAL;
    }
    char serr[AS_MAXCH];
    double xx[6];
    serr[0] = '\0';
    int rc = swe_calc_ut(jd_ut, body, flags, xx, serr);
    if (rc < 0)
        return std::unexpected(std::string("ephemeris error for ") + std::string(object_name(o)) + ": " + serr);
    // Without its data file the library quietly uses the Moshier theory;
    // the engine refuses instead of printing less exact values. For the
    // Moon the answer still carries the Swiss Ephemeris flag, and only the
    // library's note says that the Moshier theory stood in.
    if ((rc & SEFLG_SWIEPH) == 0 || std::strstr(serr, "Moshier") != nullptr) {
        // The library's note runs over two lines; its first says which
        // file is missing.
        std::string note(serr);
        note = note.substr(0, note.find('\n'));
        while (!note.empty() && note.back() == ' ')
            note.pop_back();
        return std::unexpected(std::string("Swiss Ephemeris file not found for ") + std::string(object_name(o)) +
                               (note.empty() ? std::string() : " (" + note + ")"));
    }
    return Body{xx[0], xx[1], xx[3], true};
}

std::expected<Chart, std::string> compute_chart(const ChartInput& in, const ChartOptions& options) {
    if (in.month < 1 || in.month > 12 || in.day < 1 || in.day > month_days(in.year, in.month))
        return std::unexpected("impossible date");
    Chart chart;
    chart.input = in;
    chart.sidereal = options.sidereal;
    chart.jd_ut = julian_day(in.year, in.month, in.day, in.hour, in.zone, in.dst);

    for (int o = Sun; o <= Lilith; ++o) {
        if (swe_body(o) < 0)
            continue;
        auto body = body_at(o, chart.jd_ut, options.sidereal);
        if (!body)
            return std::unexpected(body.error());
        chart.objects[static_cast<std::size_t>(o)] = *body;
    }
    char serr[AS_MAXCH];
    auto& south = chart.objects[SouthNode];
    south = chart.objects[NorthNode];
    south.longitude = normalize(south.longitude + 180.0);
    south.latitude = -south.latitude;

    double cusps[37] = {0};
    double ascmc[10] = {0};
    double cusp_speed[37] = {0};
    double ascmc_speed[10] = {0};
    int hsys = house_letters[static_cast<std::size_t>(options.houses)];
    int house_flags = options.sidereal ? SEFLG_SIDEREAL : 0;
    int rc = swe_houses_ex2(chart.jd_ut, house_flags, in.latitude, in.longitude, hsys, cusps, ascmc, cusp_speed,
                            ascmc_speed, serr);
    chart.houses = options.houses;
    if (rc < 0) {
        // Placidus, Koch and their kin fail within the polar circles; the
        // library then gives Porphyry cusps, which is what we name.
        chart.houses = HouseSystem::Porphyry;
        rc = swe_houses_ex2(chart.jd_ut, house_flags, in.latitude, in.longitude, 'O', cusps, ascmc, cusp_speed,
                            ascmc_speed, serr);
    }
    for (int h = 1; h <= 12; ++h) {
        chart.cusps[static_cast<std::size_t>(h)] = cusps[h];
        chart.objects[static_cast<std::size_t>(cusp_object(h))] = {cusps[h], 0.0, cusp_speed[h], true};
    }
    // The angles are the points themselves, whatever the house division.
    chart.objects[Ascendant] = {ascmc[SE_ASC], 0.0, ascmc_speed[SE_ASC], true};
    chart.objects[Midheaven] = {ascmc[SE_MC], 0.0, ascmc_speed[SE_MC], true};
    chart.objects[Descendant] = {normalize(ascmc[SE_ASC] + 180), 0.0, ascmc_speed[SE_ASC], true};
    chart.objects[Nadir] = {normalize(ascmc[SE_MC] + 180), 0.0, ascmc_speed[SE_MC], true};
    chart.objects[Vertex] = {ascmc[SE_VERTEX], 0.0, ascmc_speed[SE_VERTEX], true};
    chart.objects[EastPoint] = {ascmc[SE_EQUASC], 0.0, ascmc_speed[SE_EQUASC], true};
    // The Part of Fortune stands as far from the Ascendant as the Moon from
    // the Sun by day; by night, with the Sun below the horizon (houses 1 to
    // 6), the arc is taken the other way, from the Moon to the Sun.
    const auto& sun = chart.objects[Sun];
    const auto& moon = chart.objects[Moon];
    const bool night = house_of(chart.cusps, sun.longitude) <= 6;
    const double arc = night ? sun.longitude - moon.longitude : moon.longitude - sun.longitude;
    const double arc_speed = night ? sun.speed - moon.speed : moon.speed - sun.speed;
    chart.objects[Fortune] = {normalize(ascmc[SE_ASC] + arc), 0.0, ascmc_speed[SE_ASC] + arc_speed, true};
    chart.sidereal_time = ascmc[SE_ARMC] / 15.0;
    return chart;
}

} // namespace engine
