#pragma once

// Strict readers of the texts the transit bi-wheel is built from. Each
// failure is a sentence for the user; nothing here logs.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace nimbrel_core::features::relationship_chart::parser {

// (year, month, day) of a "YYYY-MM-DD" transit date. The day is checked
// against 1..31 only, not against the month's length.
[[nodiscard]] std::expected<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, std::string>
validate_transit_date(std::string_view date);

// (month, day, year) of a record's UTC date, each exactly as written: ASCII
// digits of the right length.
[[nodiscard]] std::expected<std::tuple<std::string, std::string, std::string>, std::string>
parse_utc_date(std::string_view date);

// (hour, minute) of a record's "HH:MM" UTC time; seconds are ignored.
[[nodiscard]] std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> parse_utc_time(std::string_view time);

// The engine's 12-hour time: "12:05am", "12:00pm", "11:59pm".
std::string format_time(std::uint32_t hour, std::uint32_t minute);

// (longitude, latitude) as the engine reads them: "0:07:00W", "51:30:00N".
std::pair<std::string, std::string> format_coordinates(double latitude, double longitude);

} // namespace nimbrel_core::features::relationship_chart::parser
