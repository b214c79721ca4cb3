#pragma once

// The Mercury retrograde year report: the year's periods as calendar dates
// in the reader's zone, one block each, and the total.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nimbrel_core/utils/timezone.hpp"

#include "nimbrel_core/models/mundane_events.hpp"

namespace nimbrel_core::features::mercury_retro_planner::formatter {

// The zone a report's dates are shown in and the name its heading gives.
struct ReportZone {
    std::string name;
    const utils::Zone* zone = nullptr;
};

// The report's zone by the rule every report follows
// (`utils::display_zone`): the display zone when the database knows it,
// else the machine's; the heading names the zone used.
ReportZone resolve_report_zone(const std::optional<std::string>& display_timezone);

// The local calendar date ("YYYY-MM-DD") in `zone_name` of the UTC
// `instant` ("2024-04-01T22:14:00Z"; trailing "Z"s dropped, seconds
// required), or none when the instant does not read or the zone is not in
// the time-zone database.
std::optional<std::string> convert_utc_datetime_to_local_date(std::string_view instant, std::string_view zone_name);

// The start and end dates of `period` in `zone_name`: each side's instant
// converted, or the stored UTC date when the instant is absent or does not
// convert.
std::pair<std::string, std::string> get_display_dates(const models::EventPeriod& period, std::string_view zone_name);

// The report of `year`. It shows every period of `periods` whose dates in
// the report's zone (see `resolve_report_zone`) touch the year, in list
// order. A period that crosses New Year is shown in both years with its
// full length, and says on a line after its station direct that it
// continues into the next year or began in the previous one; the total
// counts its full length too. A period whose date does not read is shown
// as invalid, counted with 0 days. Each station line carries the station's
// clock time in the report's zone ("  Station Direct: November 13, 2026 at
// 9:38pm") when the period holds its instant. Never fails.
std::string format_mercury_retrograde_year(std::uint32_t year, const std::vector<models::EventPeriod>& periods,
                                           const std::optional<std::string>& display_timezone);

} // namespace nimbrel_core::features::mercury_retro_planner::formatter
