#pragma once

// What the quarterly and travel planners share once their runs are built:
// running them under one time limit and judging the outcome as the page
// should read it.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel_core/astrolog/engine.hpp"

namespace nimbrel_app_lib::features::month_planners {

// The joined listing of `steps`, run within `limit_seconds` together, or
// the text for the page: a run that cannot complete as its error's user
// message, a run that ends with a failure status as "Calculation failed.
// Please try again.". `planner` ("Quarterly planner") names the run in the
// log of `target`.
std::expected<std::string, std::string> run_planner_steps(const std::vector<nimbrel_core::astrolog::ListingStep>& steps,
                                                          std::uint64_t limit_seconds, std::string_view target,
                                                          std::string_view planner);

} // namespace nimbrel_app_lib::features::month_planners
