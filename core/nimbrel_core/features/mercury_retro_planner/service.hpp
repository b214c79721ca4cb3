#pragma once

// The step between the Mercury retrograde year command and the year
// service: the year's periods as the report text.

#include <cstdint>
#include <optional>
#include <string>

#include "nimbrel_core/error/error.hpp"
#include "nimbrel_core/services/mercury_retrograde_service.hpp"

namespace nimbrel_core::features::mercury_retro_planner::service {

// The report of `year` (a year the ephemeris covers, else a
// `ValidationError` with the range message) with its dates in
// `display_timezone` (see `formatter::resolve_report_zone`). The year
// files hold UTC years, while the report shows the zone's calendar year,
// which begins before UTC's east of Greenwich and ends after it west of
// it: a period that reaches into the year only in those hours is in the
// neighbouring year's file, so that file is read (and computed, when
// missing) too whenever it could hold one. A failure of either year is
// returned unchanged; nothing is left out silently.
[[nodiscard]] Result<std::string> get_formatted_retrograde_periods(const services::MercuryRetrogradeService& year_service,
                                                     std::uint32_t year,
                                                     const std::optional<std::string>& display_timezone);

} // namespace nimbrel_core::features::mercury_retro_planner::service
