#pragma once

// The quarterly planner's runs and report: for each of the three months the
// transit grid, the house ingresses (known birth time only) and the
// lunations, each under its section heading.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/astrolog/run_plan.hpp"
#include "nimbrel_core/error/error.hpp"
#include "nimbrel_core/models/birth_data.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::features::quarterly_planner::service {

// The quarter's steps in order with their headings (three a month, two
// without a birth time) on `zone`'s clock. Each month's grid is made in the
// zone's offset at the month's first instant; the ingresses and lunations
// come back on the zone's clock, the plan adding a second run for a month in
// which the clocks go back. Fails with a validation error on an invalid
// record, month or year and on a missing or malformed UTC date or time.
[[nodiscard]] Result<std::vector<astrolog::run_plan::Step>>
build_quarterly_planner_runs(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                             const models::BirthData& person, std::uint8_t start_month, std::uint16_t start_year,
                             const utils::Zone* zone);

// The report of the quarter starting at `start_month` of `start_year` for
// `person`, with times in `display_zone` (the machine's zone when it is
// missing or unknown), or the run that failed (a refused request as a
// failure with its validation error). `now` fixes the report's generation
// time.
[[nodiscard]] std::expected<std::string, astrolog::run_plan::FailedRun>
generate_quarterly_planner(const astrolog::RunContext& runs, const models::BirthData& person,
                           std::uint8_t start_month, std::uint16_t start_year,
                           const std::optional<std::string>& display_zone,
                           std::optional<std::chrono::sys_seconds> now = std::nullopt);

} // namespace nimbrel_core::features::quarterly_planner::service
