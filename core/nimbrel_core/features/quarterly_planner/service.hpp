#pragma once

// The engine runs behind a quarterly planner: for each of the three months
// the transit grid, the house ingresses (known birth time only) and the
// lunations, each under its section heading.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/astrolog/run_plan.hpp"
#include "nimbrel_core/error/error.hpp"
#include "nimbrel_core/models/birth_data.hpp"

namespace nimbrel_core::features::quarterly_planner::service {

// The seconds all runs of one quarter may take together.
inline constexpr std::uint64_t time_limit_seconds = 30;

// The quarter's runs in order with their headings (nine runs, six without
// a birth time, and a second run of the ingresses and lunations of a month
// in which the clocks go back). Each month's runs use the display zone's
// offset on that month's first day, and the ingresses and lunations come
// back on the zone's clock (see runs::month_listing). Fails with a
// validation error on an invalid record, month or year and on a missing or
// malformed UTC date or time.
Result<std::vector<astrolog::run_plan::ListingStep>>
build_quarterly_planner_runs(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                             const models::BirthData& person, std::uint8_t start_month, std::uint16_t start_year,
                             const std::optional<std::string>& display_zone);

} // namespace nimbrel_core::features::quarterly_planner::service
