#include "nimbrel_core/features/quarterly_planner/parser.hpp"

#include <fmt/format.h>

#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::features::quarterly_planner::parser {

namespace {
// Only plain ASCII digits reach the script: the shell must not see
// anything else from a stored record.
bool ascii_digits(std::string_view text, std::size_t length) {
    return text.size() == length && text.find_first_not_of("0123456789") == std::string_view::npos;
}
} // namespace

std::expected<void, std::string> validate_quarterly_params(std::uint8_t month, std::uint16_t year) {
    if (month < 1 || month > 12)
        return std::unexpected(fmt::format("Invalid month {}. Must be between 1 and 12", month));
    if (year < 1900 || year > 2100)
        return std::unexpected(fmt::format("Invalid year {}. Must be between 1900 and 2100", year));
    return {};
}

std::expected<std::tuple<std::string, std::string, std::string>, std::string> parse_utc_date(std::string_view date) {
    const auto parts = utils::split(date, '-');
    if (parts.size() != 3)
        return std::unexpected(fmt::format("Invalid UTC date format: {}. Expected YYYY-MM-DD", date));
    const auto year = parts[0], month = parts[1], day = parts[2];
    if (!ascii_digits(year, 4))
        return std::unexpected(fmt::format("Invalid year format: {}. Expected 4 digits", year));
    if (!ascii_digits(month, 2))
        return std::unexpected(fmt::format("Invalid month format: {}. Expected 2 digits (01-12)", month));
    if (const auto m = utils::parse_integer<unsigned>(month).value_or(0); m < 1 || m > 12)
        return std::unexpected(fmt::format("Invalid month: {}. Must be 01-12", month));
    if (!ascii_digits(day, 2))
        return std::unexpected(fmt::format("Invalid day format: {}. Expected 2 digits (01-31)", day));
    // The day is not held against the month's length: the engine takes
    // the record as it was stored.
    if (const auto d = utils::parse_integer<unsigned>(day).value_or(0); d < 1 || d > 31)
        return std::unexpected(fmt::format("Invalid day: {}. Must be 01-31", day));
    return std::tuple{std::string(month), std::string(day), std::string(year)};
}

std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> parse_utc_time(std::string_view time) {
    const auto parts = utils::split(time, ':');
    if (parts.size() < 2)
        return std::unexpected(fmt::format("Invalid UTC time format: {}. Expected HH:MM", time));
    const auto hour = utils::parse_integer<std::uint32_t>(parts[0]);
    if (!hour)
        return std::unexpected(fmt::format("Invalid hour in UTC time: {}", parts[0]));
    const auto minute = utils::parse_integer<std::uint32_t>(parts[1]);
    if (!minute)
        return std::unexpected(fmt::format("Invalid minute in UTC time: {}", parts[1]));
    if (*hour >= 24)
        return std::unexpected(fmt::format("Invalid hour: {}. Must be 0-23", *hour));
    if (*minute >= 60)
        return std::unexpected(fmt::format("Invalid minute: {}. Must be 0-59", *minute));
    return std::pair{*hour, *minute};
}

std::pair<std::string, std::string> format_coordinates(double latitude, double longitude) {
    return {astrolog::engine_coordinate(longitude, 'E', 'W'), astrolog::engine_coordinate(latitude, 'N', 'S')};
}

std::array<std::pair<std::uint8_t, std::uint16_t>, 3> quarter_months(std::uint8_t month, std::uint16_t year) {
    std::array<std::pair<std::uint8_t, std::uint16_t>, 3> out{};
    for (std::uint8_t k = 0; k < 3; ++k) {
        const unsigned m = month + k;
        out[k] = m > 12 ? std::pair{static_cast<std::uint8_t>(m - 12), static_cast<std::uint16_t>(year + 1)}
                        : std::pair{static_cast<std::uint8_t>(m), year};
    }
    return out;
}

} // namespace nimbrel_core::features::quarterly_planner::parser
