#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel_core/error/error.hpp"

namespace nimbrel_core::astrolog::wheel_parser {

// One planet found in a bi-wheel chart, placed in a natal house.
struct TransitingPlanet {
    std::string name;     // the engine's three letters: "Sun", "Moo", ... "Plu"
    std::string position; // "15Ari23": degrees, sign, two-digit minutes
    std::uint8_t house = 0;
    bool retrograde = false;
    bool operator==(const TransitingPlanet&) const = default;
};

// Reads the twelve natal cusps from the "<n>" tags of a wheel's border,
// then every planet entry, and gives each planet the house whose cusps
// enclose it. Fails with a parse error when fewer than twelve cusps can be
// read; a blank text gives an empty list; unreadable planets are skipped
// with a warning.
[[nodiscard]] Result<std::vector<TransitingPlanet>> parse_wheel_chart(std::string_view text);

// The longitude of a three-letter sign's first degree ("Ari" 0 ... "Pis" 330).
std::optional<double> sign_to_longitude_offset(std::string_view sign);

} // namespace nimbrel_core::astrolog::wheel_parser
