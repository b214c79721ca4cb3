#pragma once

// The Bitcoin view's date checks (those of the world-news view) and the
// parts of its engine arguments.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "nimbrel_core/features/world_news/parser.hpp"

namespace nimbrel_core::features::bitcoin_news::parser {

using world_news::parser::validate_date_format;
using world_news::parser::validate_date_range;

// The three parts of a "YYYY-MM-DD" text exactly as written.
struct DateComponents {
    std::string year;
    std::string month;
    std::string day;
    bool operator==(const DateComponents&) const = default;
};

// Coordinates in the engine's degree-and-minute notation ("0W07", "51N30").
struct CoordinateStrings {
    std::string longitude;
    std::string latitude;
    bool operator==(const CoordinateStrings&) const = default;
};

// A clock time on the 12-hour clock.
struct UtcTime12 {
    std::string suffix; // "am" or "pm"
    std::uint32_t hour = 0;
    std::uint32_t minute = 0;
    bool operator==(const UtcTime12&) const = default;
};

// The parts of `date`, or "Invalid date format. Expected YYYY-MM-DD" when
// `validate_date_format` refuses it.
[[nodiscard]] std::expected<DateComponents, std::string> parse_date(std::string_view date);

// "HH:MM" (24-hour, seconds ignored) on the 12-hour clock: 00:30 is 12:30
// am, 12:00 is 12:00 pm. Errors: "Invalid time format. Expected HH:MM",
// "Invalid hour format", "Invalid minute format", "Hour must be between 0
// and 23", "Minute must be between 0 and 59".
[[nodiscard]] std::expected<UtcTime12, std::string> parse_utc_time(std::string_view time);

// Latitude and longitude (decimal degrees, north and east positive) as the
// engine reads them, to the second ("0:07:00W", "51:30:00N").
CoordinateStrings format_coordinates(double latitude, double longitude);

} // namespace nimbrel_core::features::bitcoin_news::parser
