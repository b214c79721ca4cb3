/*
 * Passes the response unchanged to the models' formatter, so the report's wording is decided
 * there.
 */
#include "nimbrel_core/features/moon_voc_planner/formatter.hpp"

namespace nimbrel_core::features::moon_voc_planner::formatter {

std::string format_moon_voc_planner(const models::VOCAlertResponse& response) {
    return models::VOCAlertFormatter::format(response);
}

} // namespace nimbrel_core::features::moon_voc_planner::formatter
