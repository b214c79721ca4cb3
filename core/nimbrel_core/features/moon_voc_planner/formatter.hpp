#pragma once

// The report text of one month of void-of-course periods.

#include <string>

#include "nimbrel_core/models/voc_alert.hpp"

namespace nimbrel_core::features::moon_voc_planner::formatter {

// The text the formatted command answers and the page shows; see
// `models::VOCAlertFormatter::format`.
std::string format_moon_voc_planner(const models::VOCAlertResponse& response);

} // namespace nimbrel_core::features::moon_voc_planner::formatter
