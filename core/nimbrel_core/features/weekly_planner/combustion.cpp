#include "nimbrel_core/features/weekly_planner/combustion.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace nimbrel_core::features::weekly_planner::parser {

using data_structures::PlanetaryPosition;

namespace combustion {

namespace {
constexpr std::array<std::string_view, 12> signs = {"Ari", "Tau", "Gem", "Can", "Leo", "Vir",
                                                    "Lib", "Sco", "Sag", "Cap", "Aqu", "Pis"};
constexpr std::int64_t cazimi_minutes = 17;
constexpr std::int64_t combust_minutes = 8 * 60;

int sign_index(std::string_view sign) {
    for (int i = 0; i < 12; ++i)
        if (signs[i] == sign)
            return i;
    return 0;
}

std::int64_t longitude_minutes(const PlanetaryPosition& p) {
    return std::int64_t(sign_index(p.sign)) * 30 * 60 + std::int64_t(p.degree) * 60 + p.minute;
}

const PlanetaryPosition* find(const std::vector<PlanetaryPosition>& positions, std::string_view a,
                              std::string_view b = {}) {
    for (const auto& p : positions)
        if (p.planet == a || (!b.empty() && p.planet == b))
            return &p;
    return nullptr;
}

CombustionState state_of(std::string name, const PlanetaryPosition& planet, const PlanetaryPosition& sun) {
    std::int64_t minutes = std::llabs(longitude_minutes(planet) - longitude_minutes(sun));
    if (minutes > 180 * 60)
        minutes = 360 * 60 - minutes;
    const auto level = minutes <= cazimi_minutes    ? CombustionLevel::Cazimi
                       : minutes <= combust_minutes ? CombustionLevel::Combust
                                                    : CombustionLevel::Clear;
    return {std::move(name), double(minutes) / 60.0, level};
}
} // namespace

std::string_view to_string(CombustionLevel level) {
    switch (level) {
    case CombustionLevel::Cazimi: return "CAZIMI";
    case CombustionLevel::Combust: return "COMBUST";
    case CombustionLevel::Clear: return "CLEAR";
    }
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

double sign_to_longitude(std::string_view sign) {
    for (int i = 0; i < 12; ++i)
        if (signs[i] == sign)
            return i * 30.0;
    return 0;
}

std::vector<CombustionState> calculate_combustion_states(const std::vector<PlanetaryPosition>& positions) {
    std::vector<CombustionState> out;
    const auto* sun = find(positions, "Sun");
    if (!sun)
        return out;
    if (const auto* mercury = find(positions, "Merc", "Mercury"))
        out.push_back(state_of("Mercury", *mercury, *sun));
    if (const auto* venus = find(positions, "Venu", "Venus"))
        out.push_back(state_of("Venus", *venus, *sun));
    return out;
}

std::vector<CombustionStatusWithTrend> calculate_combustion_with_trend(const std::vector<PlanetaryPosition>& start,
                                                                       const std::vector<PlanetaryPosition>& end) {
    const auto s = calculate_combustion_states(start);
    const auto e = calculate_combustion_states(end);
    std::vector<CombustionStatusWithTrend> out;
    if (s.empty() || e.empty())
        return out;
    for (const auto& a : s) {
        auto b = std::find_if(e.begin(), e.end(), [&](const CombustionState& x) { return x.planet == a.planet; });
        if (b == e.end())
            continue;
        const auto trend = std::abs(b->separation - a.separation) < 0.01 ? CombustionTrend::Stable
                           : b->separation < a.separation                 ? CombustionTrend::Applying
                                                                          : CombustionTrend::Separating;
        out.push_back({a.planet, a.separation, b->separation, a.state, b->state, trend});
    }
    return out;
}

} // namespace combustion

namespace critical_degrees {

std::vector<CriticalDegree> find_critical_degrees(const std::vector<PlanetaryPosition>& positions) {
    std::vector<CriticalDegree> out;
    for (const auto& p : positions) {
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
