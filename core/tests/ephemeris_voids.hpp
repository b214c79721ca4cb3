#pragma once

// The Moon's void-of-course periods found with the Swiss Ephemeris alone,
// to hold the reports' periods against: a void runs from the Moon's last
// major aspect (conjunction, sextile, square, trine, opposition) to the Sun
// or a planet before it leaves a sign, to that sign change.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include <date/date.h>
#include "nimbrel_core/utils/timezone.hpp"
#include <fmt/format.h>
#include <swephexp.h>

namespace nimbrel_test {

struct EphemerisVoid {
    double start; // the last aspect, Julian day (UT)
    double end;   // the sign change, Julian day (UT)
    int sign;     // the sign entered at `end`, 0 for Aries
};

inline double moon_test_longitude(int body, double jd) {
    double xx[6];
    char err[256];
    swe_calc_ut(jd, body, SEFLG_SWIEPH, xx, err);
    return xx[0];
}

// Root of f in [a, b], f changing sign there, to well under a second.
template <class F>
double moon_test_bisect(F f, double a, double b) {
    const bool negative_at_a = f(a) < 0;
    for (int i = 0; i < 40; ++i) {
        const double m = (a + b) / 2;
        ((f(m) < 0) == negative_at_a ? a : b) = m;
    }
    return (a + b) / 2;
}

// Every sign change of the Moon in [from, to) (UT) with the void that ends
// there. Hourly samples: the Moon outruns every other body by at least 11
// degrees a day, so an hour holds at most one crossing of an aspect angle
// or a sign boundary. The aspects are searched from three days before
// `from`, which a void never outlasts.
inline std::vector<EphemerisVoid> ephemeris_voids(double from, double to) {
    const int planets[] = {SE_SUN, SE_MERCURY, SE_VENUS, SE_MARS, SE_JUPITER, SE_SATURN, SE_URANUS, SE_NEPTUNE, SE_PLUTO};
    const double angles[] = {0, 60, 90, 120, 180, 240, 270, 300};
    const double step = 1.0 / 24;
    std::vector<double> aspects;
    std::vector<std::pair<double, int>> ingresses;
    auto sample = [&](double t, double* row) {
        row[0] = moon_test_longitude(SE_MOON, t);
        for (int k = 0; k < 9; ++k)
            row[k + 1] = moon_test_longitude(planets[k], t);
    };
    double now[10], next[10];
    sample(from - 3, now);
    for (double t = from - 3; t < to; t += step) {
        sample(t + step, next);
        if (std::floor(now[0] / 30) != std::floor(next[0] / 30)) {
            const double boundary = std::floor(next[0] / 30) * 30;
            const double at = moon_test_bisect(
                [&](double jd) { return std::remainder(moon_test_longitude(SE_MOON, jd) - boundary, 360.0); }, t,
                t + step);
            ingresses.emplace_back(at, int(boundary / 30) % 12);
        }
        for (int k = 0; k < 9; ++k)
            for (double angle : angles) {
                const double a = std::remainder(now[0] - now[k + 1] - angle, 360.0);
                const double b = std::remainder(next[0] - next[k + 1] - angle, 360.0);
                if (a < 0 && b >= 0 && b - a < 10) {
                    const int p = planets[k];
                    aspects.push_back(moon_test_bisect(
                        [&](double jd) {
                            return std::remainder(moon_test_longitude(SE_MOON, jd) - moon_test_longitude(p, jd) -
                                                      angle,
                                                  360.0);
                        },
                        t, t + step));
                }
            }
        std::copy(next, next + 10, now);
    }
    std::sort(aspects.begin(), aspects.end());
    std::vector<EphemerisVoid> out;
    for (const auto& [ingress, sign] : ingresses) {
        if (ingress < from)
            continue;
        auto after = std::lower_bound(aspects.begin(), aspects.end(), ingress);
        if (after != aspects.begin())
            out.push_back({*(after - 1), ingress, sign});
    }
    return out;
}

// The Julian day (UT) of an instant.
inline double julian_day(date::sys_seconds t) {
    return 2440587.5 + double(t.time_since_epoch().count()) / 86400.0;
}

// The instant of a Julian day (UT), truncated to the minute as the
// listings print their times.
inline date::sys_seconds minute_of(double jd) {
    const double seconds = (jd - 2440587.5) * 86400.0;
    return date::floor<std::chrono::minutes>(date::sys_seconds{std::chrono::seconds{std::llround(std::floor(seconds))}});
}

// The local minute of `jd` on `zone`'s clock.
inline date::local_seconds local_minute(double jd, const nimbrel_core::utils::Zone* zone) {
    const auto at = minute_of(jd);
    return date::local_seconds{(at + zone->offset_at(at)).time_since_epoch()};
}

// "8:23pm" for a local minute.
inline std::string twelve_hour(date::local_seconds t) {
    const auto day = date::floor<date::days>(t);
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(t - day).count();
    const auto hour = minutes / 60;
    return fmt::format("{}:{:02}{}", hour % 12 == 0 ? 12 : hour % 12, minutes % 60, hour < 12 ? "am" : "pm");
}

inline const char* moon_test_sign_name(int sign) {
    static const char* names[] = {"Aries", "Taurus",      "Gemini",    "Cancer",   "Leo",   "Virgo",
                                  "Libra", "Scorpio", "Sagittarius", "Capricorn", "Aquarius", "Pisces"};
    return names[sign];
}

} // namespace nimbrel_test
