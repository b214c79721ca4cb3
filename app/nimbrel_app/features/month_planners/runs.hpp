#pragma once

// What the quarterly and travel planners share once their runs have been
// judged: the text the page shows for the run that failed.

#include <string>

#include "nimbrel_core/astrolog/run_plan.hpp"

namespace nimbrel_app_lib::features::month_planners {

// A run that could not complete reads as its error's user message; a run
// that ended with a failure status as "Calculation failed. Please try
// again.", since its standard error means nothing to the reader.
std::string planner_failure_text(const nimbrel_core::astrolog::run_plan::FailedRun& failed);

} // namespace nimbrel_app_lib::features::month_planners
