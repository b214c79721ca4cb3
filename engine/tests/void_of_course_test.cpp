// The Moon's void-of-course periods of a whole year, found with the Swiss
// Ephemeris alone (no code of the engine's search), against the marks of the
// engine's month listings. A void runs from the Moon's last major aspect to
// the Sun or a planet before it leaves a sign to that sign change; aspects
// to Chiron, the asteroids and the points do not count, even with every
// minor object listed.
#include <cmath>
#include <regex>

#include <gtest/gtest.h>

extern "C" {
#include <swephexp.h>
}

#include "run_engine.hpp"

namespace {

double longitude(int ipl, double jd) {
    double xx[6];
    char serr[256];
    swe_calc_ut(jd, ipl, SEFLG_SWIEPH, xx, serr);
    return xx[0];
}

// Root of f in [a, b], f changing sign there, to well under a second.
template <class F>
double bisect(F f, double a, double b) {
    const bool negative_at_a = f(a) < 0;
    for (int i = 0; i < 40; ++i) {
        const double m = (a + b) / 2;
        if ((f(m) < 0) == negative_at_a)
            a = m;
        else
            b = m;
    }
    return (a + b) / 2;
}

struct Void {
    double start; // the last aspect (UT)
    double end;   // the sign change (UT)
};

// Every void whose last aspect falls in [from, to), from hourly samples: the
// Moon outruns every other body by at least 11 degrees a day, so an hour
// holds at most one crossing of an aspect angle or a sign boundary.
std::vector<Void> voids_between(double from, double to) {
    const int planets[] = {SE_SUN,    SE_MERCURY, SE_VENUS,   SE_MARS,   SE_JUPITER,
                           SE_SATURN, SE_URANUS,  SE_NEPTUNE, SE_PLUTO};
    const double angles[] = {0, 60, 90, 120, 180, 240, 270, 300};
    const double step = 1.0 / 24;
    std::vector<double> aspects, ingresses;
    auto sample = [&](double t, double* row) {
        row[0] = longitude(SE_MOON, t);
        for (int k = 0; k < 9; ++k)
            row[k + 1] = longitude(planets[k], t);
    };
    double now[10], next[10];
    sample(from - 3, now);
    for (double t = from - 3; t < to + 3; t += step) {
        sample(t + step, next);
        if (std::floor(now[0] / 30) != std::floor(next[0] / 30)) {
            const double boundary = std::floor(next[0] / 30) * 30;
            ingresses.push_back(
                bisect([&](double jd) { return std::remainder(longitude(SE_MOON, jd) - boundary, 360.0); }, t, t + step));
        }
        for (int k = 0; k < 9; ++k) {
            for (double angle : angles) {
                const double a = std::remainder(now[0] - now[k + 1] - angle, 360.0);
                const double b = std::remainder(next[0] - next[k + 1] - angle, 360.0);
                if (a < 0 && b >= 0 && b - a < 10) {
                    const int p = planets[k];
                    aspects.push_back(bisect(
                        [&](double jd) {
                            return std::remainder(longitude(SE_MOON, jd) - longitude(p, jd) - angle, 360.0);
                        },
                        t, t + step));
                }
            }
        }
        std::copy(next, next + 10, now);
    }
    std::sort(aspects.begin(), aspects.end());
    std::vector<Void> out;
    double previous = -1e9;
    for (double ingress : ingresses) {
        // The last aspect in the sign the Moon is leaving, if it made any.
        auto after = std::lower_bound(aspects.begin(), aspects.end(), ingress);
        if (after != aspects.begin() && *(after - 1) > previous && *(after - 1) >= from && *(after - 1) < to)
            out.push_back({*(after - 1), ingress});
        previous = ingress;
    }
    return out;
}

struct Mark {
    double start;    // the listed minute (UT)
    int minutes;     // the marked duration
    std::string line;
};

int hours_west = 0;

std::vector<Mark> marks_of(const std::string& listing) {
    static const std::regex re(
        R"((\d{1,2})/\s*(\d{1,2})/(\d{4})\s+(\d{1,2}):(\d{2})([ap]m)\s+.*\(v/c (\d+):(\d{2})\)$)");
    std::vector<Mark> out;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, re))
            continue;
        int hour = std::stoi(m.str(4)) % 12 + (m.str(6) == "pm" ? 12 : 0);
        const double local = swe_julday(std::stoi(m.str(3)), std::stoi(m.str(1)), std::stoi(m.str(2)),
                                        hour + std::stoi(m.str(5)) / 60.0, SE_GREG_CAL);
        out.push_back({local + hours_west / 24.0, std::stoi(m.str(7)) * 60 + std::stoi(m.str(8)), line});
    }
    return out;
}

TEST(VoidOfCourse, every_mark_of_a_year_stands_at_the_last_aspect_to_the_sun_or_a_planet) {
    std::string ephe = NIMBREL_EPHEMERIS;
    swe_set_ephe_path(ephe.data());
    // Central time without daylight saving, every minor object on (our
    // default): the year of the Chicago month that showed the fault.
    hours_west = 6;
    const int year = 2027;
    for (int month = 1; month <= 12; ++month) {
        const double from = swe_julday(year, month, 1, hours_west, SE_GREG_CAL);
        const double to = swe_julday(month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1, 1, hours_west,
                                     SE_GREG_CAL);
        const auto truth = voids_between(from, to);
        EngineRun run = run_engine({"-qm", std::to_string(month), std::to_string(year), "-dm", "-z",
                                    std::to_string(hours_west), "-z0", "0"});
        ASSERT_EQ(run.status, 0) << run.err;
        const auto marks = marks_of(run.out);
        ASSERT_EQ(marks.size(), truth.size()) << year << "/" << month << "\n" << run.out;
        for (std::size_t i = 0; i < truth.size(); ++i) {
            const Mark& mark = marks[i];
            // Times are truncated to the minute: the instant lies in
            // [listed, listed + 1 minute).
            const double late = (truth[i].start - mark.start) * 1440.0;
            EXPECT_GE(late, -0.02) << mark.line;
            EXPECT_LT(late, 1.02) << mark.line;
            const double minutes = (truth[i].end - truth[i].start) * 1440.0;
            EXPECT_LE(std::fabs(mark.minutes - minutes), 1.0) << mark.line << " lasts " << minutes << " minutes";
        }
    }
}

} // namespace
