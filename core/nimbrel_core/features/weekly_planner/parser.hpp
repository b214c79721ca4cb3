#pragma once

#include "nimbrel_core/astrolog/listing_clock.hpp"

// Typed records from the weekly planner's engine listings. Every parser reads
// each line once, field by field, keeps the lines of its shape that its body
// filter admits, and skips every other line silently; none fails. The engine
// marks a body's sign "(Sgn)" when it is direct, "[Sgn]" retrograde and
// "<Sgn>" stationary; every sign position accepts all three.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel_core/astrolog/motion.hpp"
#include "nimbrel_core/astrolog/voc_parser.hpp"

namespace nimbrel_core::features::weekly_planner {

namespace formatter::data_structures {
// One New Moon, quarter or Full Moon; `phase` is "New Moon", "First
// Quarter", "Last Quarter" or "Full Moon".
struct LunarPhase {
    std::string date;
    std::string time;
    std::string phase;
    bool operator==(const LunarPhase&) const = default;
};
} // namespace formatter::data_structures

namespace parser {

namespace data_structures {
struct MundaneAspect {
    std::string date, time, planet1, sign1, aspect, sign2, planet2;
    bool operator==(const MundaneAspect&) const = default;
};
struct PersonalTransit {
    std::string date, time, transiting_planet, transiting_sign, aspect, natal_sign, natal_planet;
    bool operator==(const PersonalTransit&) const = default;
};
struct LongTermTransit {
    std::string transiting_planet, transiting_sign, aspect, natal_sign, natal_planet, orb;
    double orb_degrees = 0;
    double power = 0;
    std::uint32_t rank = 0;
    // +1 for "pos" (the separation wider than the aspect's angle), -1 for
    // "neg"; 0 when not read. Which side of exact, not where it is heading.
    int orb_sign = 0;
    bool operator==(const LongTermTransit&) const = default;
};
struct PlanetaryPosition {
    std::string planet, sign;
    std::optional<std::uint32_t> house;
    double degree_in_sign = 0;
    std::uint32_t degree = 0;
    std::uint32_t minute = 0;
    bool operator==(const PlanetaryPosition&) const = default;
};
struct AspectListEntry {
    std::string planet1, sign1, aspect, sign2, planet2, orb;
    double orb_degrees = 0;
    double power = 0;
    std::uint32_t rank = 0;
    // "Applying", "Separating", "Stable" or "Unknown", from the bodies' motion.
    std::string trend = "Unknown";
    bool operator==(const AspectListEntry&) const = default;
};
} // namespace data_structures

namespace helpers {
// The display date of month, day and year texts (each unreadable value is 0).
std::string format_date(std::string_view month, std::string_view day, std::string_view year);
// "+2:30" and "-2:30" both give 2.5; anything but "d:m" gives 0.
double parse_orb_to_degrees(std::string_view orb);
} // namespace helpers

namespace body_filter {
// The ten planets under their full and short names; the Ascendant and
// Midheaven too when `include_angles`.
bool is_included_body(std::string_view name, bool include_angles);
} // namespace body_filter

namespace parsers {
std::vector<data_structures::MundaneAspect> parse_mundane_daily_aspects(std::string_view output);
std::vector<data_structures::PersonalTransit> parse_personal_transits_td(std::string_view output);
std::vector<data_structures::LongTermTransit> parse_long_term_transits(std::string_view output);
std::vector<data_structures::PlanetaryPosition> parse_planetary_positions(std::string_view output);
std::vector<data_structures::AspectListEntry> parse_aspect_list(std::string_view output);
// The phases from `start_date` to `end_date` ("YYYY-MM-DD", both kept);
// with a date that does not read nothing is filtered out. A quarter is told
// first or last by the Moon's place from the Sun: a quarter whose signs
// cannot tell is left out rather than guessed.
std::vector<formatter::data_structures::LunarPhase>
parse_lunar_phases(std::string_view output, std::string_view start_date, std::string_view end_date);

// One body's place and daily speed from a "-v" listing.
using BodyMotion = astrolog::motion::BodyMotion;
std::vector<BodyMotion> parse_body_motions(std::string_view output);

// Whether `entry`'s orb narrows or widens, from the bodies' speeds at the
// listing's moment. The sign the engine prints on the orb says only whether
// the angle is wider or narrower than exact (a conjunction is always "+"),
// not where it is heading; it settles the side, the speeds the heading.
// Where the listed speeds are equal (they are cut to 0.001° a day) the
// heading is the change of the pair's separation from `before` to `after`,
// places to the second a day either side of the moment. "Unknown" when a
// body, its speed or the aspect's angle is not in the listing, or the speeds
// are equal and the places either side do not tell.
std::string aspect_trend(const data_structures::AspectListEntry& entry, const std::vector<BodyMotion>& motions,
                         const std::vector<BodyMotion>& before = {}, const std::vector<BodyMotion>& after = {});
} // namespace parsers

// The Moon's void-of-course periods over the days' listings, joined in order.
std::vector<astrolog::voc_parser::VocPeriod> parse_and_detect_voc_periods(const std::vector<std::string>& outputs);
// The same, each event given its line's instant from `instants`.
std::vector<astrolog::voc_parser::VocPeriod>
parse_and_detect_voc_periods(const std::vector<std::string>& outputs,
                             const astrolog::listing_clock::LineInstants& instants);

} // namespace parser
} // namespace nimbrel_core::features::weekly_planner
