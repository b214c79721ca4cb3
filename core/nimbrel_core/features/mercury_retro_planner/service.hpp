#pragma once

// The step between the Mercury retrograde year command and the year's
// stored periods: the periods that the year lived in the display zone
// reaches into, as the report text.

#include <cstdint>
#include <optional>
#include <string>

#include "nimbrel_core/error/error.hpp"
#include "nimbrel_core/services/mercury_retrograde_service.hpp"

namespace nimbrel_core::features::mercury_retro_planner::service {

// The report of `year` (a year the ephemeris covers, else a
// `ValidationError` with the range message, before any run) with its dates
// and times in `display_timezone` (see `formatter::resolve_report_zone`).
// The periods come from `mercury`'s year files, each computed once by the
// engine in UT with its stations to the second, so that every time shown is
// the station's minute on the zone's clock, local mean time and a change of
// offset inside the year included. The local year can begin in the UT year
// before and end in the one after, so those years' files are read (or
// computed) when the zone needs them. A year that could not be computed
// keeps `mercury`'s error: the engine's time-out, or an
// `EventCalculationError` "Failed to calculate Mercury retrograde for year
// {year}: {cause}".
[[nodiscard]] Result<std::string>
get_formatted_retrograde_periods(const services::MercuryRetrogradeService& mercury, std::uint32_t year,
                                 const std::optional<std::string>& display_timezone);

} // namespace nimbrel_core::features::mercury_retro_planner::service
