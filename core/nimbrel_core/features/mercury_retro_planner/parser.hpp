#pragma once

// The year and date functions of the Mercury retrograde year report.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <date/date.h>

#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::features::mercury_retro_planner::parser {

// `year` as asked, range-checked as `validate_year` does; when absent, the
// calendar year that the clock of `zone` shows at `now`, unchecked. The
// report's zone decides it, so that on 31 December at 23:30 in New York the
// default is still that year, not the next one that UTC already shows.
[[nodiscard]] std::expected<std::uint32_t, std::string>
parse_year_with_fallback(std::optional<std::uint32_t> year, const utils::Zone* zone,
                         std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Nothing for a `year` the ephemeris covers, else the refusal of
// `utils::check_supported_year`.
[[nodiscard]] std::expected<void, std::string> validate_year(std::uint32_t year);

// The days from the "YYYY-MM-DD" `start` to `end`, the end day not counted
// (1 April to 25 April is 24). A text that is not a date gives "Invalid
// date format '{text}': {reason}", an end before the start "End date {end}
// is before start date {start}".
[[nodiscard]] std::expected<std::int64_t, std::string> calculate_duration(std::string_view start, std::string_view end);

// `date` as "April 1, 2024".
std::string format_display_date(const date::year_month_day& date);

} // namespace nimbrel_core::features::mercury_retro_planner::parser
