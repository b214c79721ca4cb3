/*
 * Chooses the text for a failed run by whether it carries an error, leaving its standard error
 * out.
 */
#include "nimbrel_app/features/month_planners/runs.hpp"

namespace nimbrel_app_lib::features::month_planners {

std::string planner_failure_text(const nimbrel_core::astrolog::run_plan::FailedRun& failed) {
    if (failed.error)
        return failed.error->user_message();
    return "Calculation failed. Please try again.";
}

} // namespace nimbrel_app_lib::features::month_planners
