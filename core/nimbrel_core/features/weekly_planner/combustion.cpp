/*
 * Measures how close Mercury and Venus stand to the Sun, grades that distance, and tells whether
 * it is shrinking or growing between two sets of positions. States are calculated for the start
 * and the end, paired by planet name, and given a trend, for which the motions at the end take
 * precedence over the plain comparison of distances. A separate function marks planets near the
 * edges of a sign; it shares just the position type with the rest.
 */
#include "nimbrel_core/features/weekly_planner/combustion.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "nimbrel_core/astrolog/bodies.hpp"

namespace nimbrel_core::features::weekly_planner::parser {

using data_structures::PlanetaryPosition;

namespace combustion {

namespace {
// 17 arc-minutes and 8 degrees, both bounds inclusive.
constexpr double cazimi_degrees = 17.0 / 60.0;
constexpr double combust_degrees = 8.0;

double longitude(const PlanetaryPosition& p) { return sign_to_longitude(p.sign) + p.degree_in_sign; }

// Returns the first match as a pointer into the given vector, or null. The second spelling is
// skipped when empty, so that a call with one name cannot match a position whose planet text is
// empty.
const PlanetaryPosition* find(const std::vector<PlanetaryPosition>& positions, std::string_view a,
                              std::string_view b = {}) {
    for (const auto& p : positions)
        if (p.planet == a || (!b.empty() && p.planet == b))
            return &p;
    return nullptr;
}

// The separation is taken in floating point from the two longitudes, so a
// listed 17' can land a hair either side of the bound, depending on the
// sign: the bound is a number, not a count of listed minutes.
CombustionState state_of(std::string name, const PlanetaryPosition& planet, const PlanetaryPosition& sun) {
    double separation = std::abs(longitude(planet) - longitude(sun));
    // Takes the shorter way round the circle: longitudes 359 and 2 differ by 357, which becomes a
    // separation of 3 degrees.
    if (separation > 180)
        separation = 360 - separation;
    // The narrower bound is tested first, since whatever meets it also meets the wider one. A
    // separation of 0.2 is Cazimi, 8.0 is Combust and 8.01 is Clear.
    const auto level = separation <= cazimi_degrees    ? CombustionLevel::Cazimi
                       : separation <= combust_degrees ? CombustionLevel::Combust
                                                       : CombustionLevel::Clear;
    return {std::move(name), separation, level};
}
} // namespace

std::string_view to_string(CombustionLevel level) {
    switch (level) {
    case CombustionLevel::Cazimi: return "CAZIMI";
    case CombustionLevel::Combust: return "COMBUST";
    case CombustionLevel::Clear: return "CLEAR";
    }
    // Reached just for a value outside the enumerators. With no default label, a compiler can warn
    // when a new enumerator has no case.
    return "";
}

std::string_view to_string(CombustionTrend trend) {
    switch (trend) {
    case CombustionTrend::Applying: return "Applying";
    case CombustionTrend::Separating: return "Separating";
    case CombustionTrend::Stable: return "Stable";
    }
    return "";
}

// Sign index 2 gives 60.0, to which the degrees within the sign are added. A text without an index
// gives 0.0, the same as index 0.
double sign_to_longitude(std::string_view sign) { return astrolog::bodies::sign_index(sign).value_or(0) * 30.0; }

std::vector<CombustionState> calculate_combustion_states(const std::vector<PlanetaryPosition>& positions) {
    std::vector<CombustionState> out;
    const auto* sun = find(positions, "Sun");
    if (!sun)
        return out;
    // The state takes the full name whichever spelling was listed, because the trend calculation
    // pairs start and end, and looks up the motion, by that name.
    if (const auto* mercury = find(positions, "Merc", "Mercury"))
        out.push_back(state_of("Mercury", *mercury, *sun));
    if (const auto* venus = find(positions, "Venu", "Venus"))
        out.push_back(state_of("Venus", *venus, *sun));
    return out;
}

std::vector<CombustionStatusWithTrend> calculate_combustion_with_trend(const std::vector<PlanetaryPosition>& start,
                                                                       const std::vector<PlanetaryPosition>& end) {
    // With no motions given, the trend rests on the two separations alone.
    return calculate_combustion_with_trend(start, end, {});
}

std::vector<CombustionStatusWithTrend>
calculate_combustion_with_trend(const std::vector<PlanetaryPosition>& start, const std::vector<PlanetaryPosition>& end,
                                const std::vector<astrolog::motion::BodyMotion>& end_motions) {
    namespace motion = astrolog::motion;
    const auto* sun_motion = motion::find_body(end_motions, "Sun");
    const auto s = calculate_combustion_states(start);
    const auto e = calculate_combustion_states(end);
    std::vector<CombustionStatusWithTrend> out;
    // Either list is empty when its positions lack the Sun or both planets; there is then nothing
    // to compare.
    if (s.empty() || e.empty())
        return out;
    for (const auto& a : s) {
        auto b = std::find_if(e.begin(), e.end(), [&](const CombustionState& x) { return x.planet == a.planet; });
        if (b == e.end())
            continue;
        // Changes below 0.01 degree count as no change: 5.0 to 5.005 is Stable, 5.0 to 4.2
        // Applying, 5.0 to 5.6 Separating.
        auto trend = std::abs(b->separation - a.separation) < 0.01 ? CombustionTrend::Stable
                     : b->separation < a.separation                 ? CombustionTrend::Applying
                                                                    : CombustionTrend::Separating;
        // The two ends say nothing of a conjunction passed in between; the
        // speeds at the end say where the planet is heading now.
        const auto* planet_motion = motion::find_body(end_motions, a.planet);
        // Both motions are needed; if either is absent, the trend from the separations stands. A
        // planet 1 degree before the Sun at the start and 1 degree past it at the end would be
        // Stable by separation, although it is moving away.
        if (sun_motion && planet_motion) {
            const auto heading = motion::aspect_trend(*sun_motion, *planet_motion, 0);
            trend = !heading                                ? CombustionTrend::Stable
                    : *heading == motion::Trend::Applying   ? CombustionTrend::Applying
                                                            : CombustionTrend::Separating;
        }
        out.push_back({a.planet, a.separation, b->separation, a.state, b->state, trend});
    }
    return out;
}

} // namespace combustion

namespace critical_degrees {

std::vector<CriticalDegree> find_critical_degrees(const std::vector<PlanetaryPosition>& positions) {
    std::vector<CriticalDegree> out;
    for (const auto& p : positions) {
        // Stays empty for a planet away from the edges, which then adds no entry. The whole degree
        // decides, with minutes counting just at 28: 28°30' is ApproachingAnaretic, 28°29' is not
        // listed, and 29°00' is Anaretic.
        std::optional<CriticalDegreeKind> kind;
        if (p.degree == 29)
            kind = CriticalDegreeKind::Anaretic;
        else if (p.degree == 0)
            kind = CriticalDegreeKind::FreshIngress;
        else if (p.degree == 28 && p.minute >= 30)
            kind = CriticalDegreeKind::ApproachingAnaretic;
        if (kind)
            out.push_back({p.planet, p.sign, p.degree_in_sign, p.degree, p.minute, *kind});
    }
    return out;
}

} // namespace critical_degrees

} // namespace nimbrel_core::features::weekly_planner::parser
