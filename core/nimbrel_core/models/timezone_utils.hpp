#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

// Reading the zone texts the engine's atlas prints in a chart header
// ("DT Zone 5W", "ST Zone 4E"). No daylight-saving rules are consulted:
// the text alone decides the offset.
namespace nimbrel_core::models::timezone_utils {

// Hours west of UTC for an atlas zone text. Daylight time ("DT" first)
// moves the offset one hour east: "DT Zone 5W" gives 4 and "DT Zone 1E"
// gives -2. The empty text and "0" give 0. Errors are plain texts.
[[nodiscard]] std::expected<double, std::string> parse_timezone_offset(std::string_view zone);

// A local "YYYY-MM-DD" and "HH:MM" in an atlas zone as the UTC date
// ("%Y-%m-%d") and time ("%H:%M").
[[nodiscard]] std::expected<std::pair<std::string, std::string>, std::string>
convert_to_utc(std::string_view local_date, std::string_view local_time, std::string_view zone);

} // namespace nimbrel_core::models::timezone_utils
