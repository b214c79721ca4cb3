#pragma once

// Readers for the values of the engine's month listing that become a
// void-of-course record: its dates, 12-hour times, "H:MM" durations, sign
// names and the run's zone offset.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "nimbrel_core/error/error.hpp"
#include "nimbrel_core/models/voc_alert.hpp"

namespace nimbrel_core::features::moon_voc_planner::parser {

// Nothing for a `year` the ephemeris covers, else the refusal of
// `utils::check_supported_year`; a month outside them is refused before
// any run, since the engine could only report its missing data files.
[[nodiscard]] std::expected<void, std::string> validate_year(std::int32_t year);

// Nothing for `month` 1 to 12, else "Invalid month: {month}. Must be
// between 1 and 12".
[[nodiscard]] std::expected<void, std::string> validate_month(std::uint32_t month);

// (`month`, `year`), each absent one taken on its own from the machine's
// current local date. Neither is range-checked here.
std::pair<std::uint32_t, std::int32_t> get_target_month_year(std::optional<std::uint32_t> month,
                                                             std::optional<std::int32_t> year);

// The engine's `date` ("3/5/2025") and `time` ("2:30pm"; no marker is
// morning) as that wall-clock moment carrying `offset` (east of UTC).
// Failures are the parse kind, naming the part that did not read.
[[nodiscard]] Result<models::OffsetDateTime> parse_datetime_with_offset(std::string_view date, std::string_view time,
                                                                        std::chrono::seconds offset);

// "H:MM" (the hours may pass 24) as a duration; the parse kind otherwise.
[[nodiscard]] Result<models::SignedDuration> parse_duration_string(std::string_view text);

// A full sign name or its three-letter abbreviation, case-sensitive.
[[nodiscard]] Result<models::ZodiacSign> parse_sign_name(std::string_view text);

// `hours` east of UTC as an offset; outside -23 to 23 is the validation
// kind "Invalid timezone offset: {hours}".
[[nodiscard]] Result<std::chrono::seconds> create_timezone_offset(std::int8_t hours);

} // namespace nimbrel_core::features::moon_voc_planner::parser
