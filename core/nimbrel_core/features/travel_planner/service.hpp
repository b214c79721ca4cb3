#pragma once

// The engine runs behind a travel planner month: the transit grid of the
// fast and middle planets, the house ingresses (known birth time only) and
// the lunations, each under its section heading.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/astrolog/run_plan.hpp"
#include "nimbrel_core/error/error.hpp"
#include "nimbrel_core/models/birth_data.hpp"

namespace nimbrel_core::features::travel_planner::service {

// The seconds all runs of one month may take together.
inline constexpr std::uint64_t time_limit_seconds = 30;

// The month's runs in order with their headings (three, two without a
// birth time, and a second run of the ingresses and lunations when the
// clocks go back during the month); the ingresses and lunations come back
// on the display zone's clock (see quarterly_planner::runs::month_listing).
// Fails with a validation error on an invalid record, month or year and on
// a missing or malformed UTC date or time.
Result<std::vector<astrolog::run_plan::ListingStep>>
build_travel_planner_runs(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                          const models::BirthData& person, std::uint8_t month, std::uint16_t year,
                          const std::optional<std::string>& display_zone);

} // namespace nimbrel_core::features::travel_planner::service
