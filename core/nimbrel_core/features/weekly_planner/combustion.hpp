#pragma once

// Mercury's and Venus's nearness to the Sun over the week, and the planets
// on a critical degree of their sign, from parsed positions.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel_core/astrolog/motion.hpp"
#include "nimbrel_core/features/weekly_planner/parser.hpp"

namespace nimbrel_core::features::weekly_planner::parser {

namespace combustion {

enum class CombustionLevel : std::uint8_t { Cazimi, Combust, Clear };
enum class CombustionTrend : std::uint8_t { Applying, Separating, Stable };

// "CAZIMI", "COMBUST", "CLEAR".
std::string_view to_string(CombustionLevel level);
// "Applying", "Separating", "Stable".
std::string_view to_string(CombustionTrend trend);

struct CombustionState {
    std::string planet; // "Mercury" or "Venus"
    double separation = 0;
    CombustionLevel state = CombustionLevel::Clear;
    bool operator==(const CombustionState&) const = default;
};

struct CombustionStatusWithTrend {
    std::string planet;
    double start_separation = 0;
    double end_separation = 0;
    CombustionLevel start_state = CombustionLevel::Clear;
    CombustionLevel end_state = CombustionLevel::Clear;
    CombustionTrend trend = CombustionTrend::Stable;
    bool operator==(const CombustionStatusWithTrend&) const = default;
};

// The longitude of the first degree of a three-letter sign; 0 for any other text.
double sign_to_longitude(std::string_view sign);

// Mercury then Venus, each present in `positions`; nothing without the Sun.
// Separations are floating-point differences of the longitudes (sign start
// plus degrees and minutes / 60); cazimi within 17′, combust within 8°, both
// bounds inclusive.
std::vector<CombustionState> calculate_combustion_states(const std::vector<data_structures::PlanetaryPosition>& positions);

// Each planet of both `start` and `end` with its two states. The trend
// compares the two separations (stable within 0.01°): that misses a
// conjunction passed during the week, so when `end_motions` (the "-v"
// listing of the week's end, `astrolog::motion::parse_body_motions`) has the
// Sun and the planet, their speeds decide instead, stable only when the two
// move alike.
std::vector<CombustionStatusWithTrend>
calculate_combustion_with_trend(const std::vector<data_structures::PlanetaryPosition>& start,
                                const std::vector<data_structures::PlanetaryPosition>& end);
std::vector<CombustionStatusWithTrend>
calculate_combustion_with_trend(const std::vector<data_structures::PlanetaryPosition>& start,
                                const std::vector<data_structures::PlanetaryPosition>& end,
                                const std::vector<astrolog::motion::BodyMotion>& end_motions);

} // namespace combustion

namespace critical_degrees {

enum class CriticalDegreeKind : std::uint8_t { Anaretic, FreshIngress, ApproachingAnaretic };

struct CriticalDegree {
    std::string planet, sign;
    double degree_in_sign = 0;
    std::uint32_t degree = 0;
    std::uint32_t minute = 0;
    CriticalDegreeKind kind = CriticalDegreeKind::Anaretic;
    bool operator==(const CriticalDegree&) const = default;
};

// 29° is anaretic, 0° a fresh ingress, 28°30′ and later approaching anaretic.
std::vector<CriticalDegree> find_critical_degrees(const std::vector<data_structures::PlanetaryPosition>& positions);

} // namespace critical_degrees

} // namespace nimbrel_core::features::weekly_planner::parser
