#pragma once

// Argument checks, natal texts, month bounds and the Mercury period filter
// of the travel planner. The natal texts follow the quarterly planner's rules.

#include <cstdint>
#include <date/date.h>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "nimbrel_core/features/quarterly_planner/parser.hpp"
#include "nimbrel_core/models/mundane_events.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::features::travel_planner::parser {

using quarterly_planner::parser::format_coordinates;
using quarterly_planner::parser::parse_utc_date;
using quarterly_planner::parser::parse_utc_time;

// The quarterly planner's checks and texts: month 1..12 first, then the year.
[[nodiscard]] std::expected<void, std::string> validate_travel_params(std::uint8_t month, std::uint16_t year);

// "12:05am", "1:30pm": the engine's 12-hour time.
std::string format_time(std::uint32_t hour, std::uint32_t minute);

// The month's first and last calendar days (arguments already validated).
std::pair<date::year_month_day, date::year_month_day> calculate_month_boundaries(std::uint8_t month,
                                                                                 std::uint16_t year);

// The periods that overlap some part of the month as lived in `zone` (from
// the start instant to the end instant; an older record without instants by
// its stored dates), in stored order; a period whose dates do not read is
// left out.
std::vector<const models::EventPeriod*> filter_mercury_periods_for_month(const std::vector<models::EventPeriod>& periods,
                                                                         std::uint8_t month, std::uint16_t year,
                                                                         const utils::Zone* zone);

} // namespace nimbrel_core::features::travel_planner::parser
