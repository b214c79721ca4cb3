#pragma once

// Argument checks and the natal texts of the quarterly planner. Every
// failure is a sentence for the user; nothing here logs.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace nimbrel_core::features::quarterly_planner::parser {

// Month 1..12 first, then a year the ephemeris covers
// (`utils::check_supported_year`).
[[nodiscard]] std::expected<void, std::string> validate_quarterly_params(std::uint8_t month, std::uint16_t year);

// (month, day, year) of a record's "YYYY-MM-DD" UTC date, exactly as
// written; every part ASCII digits of the right length, so that the texts
// are safe to hand to the engine.
[[nodiscard]] std::expected<std::tuple<std::string, std::string, std::string>, std::string>
parse_utc_date(std::string_view date);

// (hour, minute) of a record's "HH:MM" UTC time; seconds are ignored.
[[nodiscard]] std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> parse_utc_time(std::string_view time);

// (longitude, latitude) as the engine reads them: "0:07:00W", "51:30:00N".
std::pair<std::string, std::string> format_coordinates(double latitude, double longitude);

// The three (month, year) pairs of the quarter that starts at `month`
// of `year` (11 gives November, December, January of the next year).
std::array<std::pair<std::uint8_t, std::uint16_t>, 3> quarter_months(std::uint8_t month, std::uint16_t year);

} // namespace nimbrel_core::features::quarterly_planner::parser
