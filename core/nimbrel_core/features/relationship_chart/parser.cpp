#include "nimbrel_core/features/relationship_chart/parser.hpp"

#include <fmt/format.h>

#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::features::relationship_chart::parser {

namespace {
std::string text(std::string_view v) { return std::string(v); }
} // namespace

std::expected<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, std::string>
validate_transit_date(std::string_view date) {
    const auto parts = utils::split(date, '-');
    if (parts.size() != 3)
        return std::unexpected("Invalid transit date format: " + text(date) + ". Expected YYYY-MM-DD");
    if (parts[0].size() != 4)
        return std::unexpected("Invalid year format: " + text(parts[0]) + ". Expected 4 digits");
    if (parts[1].size() != 2)
        return std::unexpected("Invalid month format: " + text(parts[1]) + ". Expected 2 digits");
    if (parts[2].size() != 2)
        return std::unexpected("Invalid day format: " + text(parts[2]) + ". Expected 2 digits");
    const auto year = utils::parse_integer<std::uint32_t>(parts[0]);
    if (!year)
        return std::unexpected("Invalid year in transit date: " + text(parts[0]));
    const auto month = utils::parse_integer<std::uint32_t>(parts[1]);
    if (!month)
        return std::unexpected("Invalid month in transit date: " + text(parts[1]));
    const auto day = utils::parse_integer<std::uint32_t>(parts[2]);
    if (!day)
        return std::unexpected("Invalid day in transit date: " + text(parts[2]));
    if (*month < 1 || *month > 12)
        return std::unexpected(fmt::format("Invalid month {}. Must be between 1 and 12", *month));
    if (*day < 1 || *day > 31)
        return std::unexpected(fmt::format("Invalid day {}. Must be between 1 and 31", *day));
    return std::tuple{*year, *month, *day};
}

std::expected<std::tuple<std::string, std::string, std::string>, std::string> parse_utc_date(std::string_view date) {
    const auto parts = utils::split(date, '-');
    if (parts.size() != 3)
        return std::unexpected("Invalid UTC date format: " + text(date) + ". Expected YYYY-MM-DD");
    if (parts[0].size() != 4)
        return std::unexpected("Invalid year format: " + text(parts[0]) + ". Expected 4 digits");
    if (parts[1].size() != 2)
        return std::unexpected("Invalid month format: " + text(parts[1]) + ". Expected 2 digits (01-12)");
    const auto month = utils::parse_integer<std::uint32_t>(parts[1]);
    if (!month)
        return std::unexpected("Invalid month: " + text(parts[1]));
    if (*month < 1 || *month > 12)
        return std::unexpected("Invalid month: " + text(parts[1]) + ". Must be 01-12");
    if (parts[2].size() != 2)
        return std::unexpected("Invalid day format: " + text(parts[2]) + ". Expected 2 digits (01-31)");
    const auto day = utils::parse_integer<std::uint32_t>(parts[2]);
    if (!day)
        return std::unexpected("Invalid day: " + text(parts[2]));
    if (*day < 1 || *day > 31)
        return std::unexpected("Invalid day: " + text(parts[2]) + ". Must be 01-31");
    return std::tuple{text(parts[1]), text(parts[2]), text(parts[0])};
}

std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> parse_utc_time(std::string_view time) {
    const auto parts = utils::split(time, ':');
    if (parts.size() < 2)
        return std::unexpected("Invalid UTC time format: " + text(time) + ". Expected HH:MM");
    const auto hour = utils::parse_integer<std::uint32_t>(parts[0]);
    if (!hour)
        return std::unexpected("Invalid hour in UTC time: " + text(parts[0]));
    const auto minute = utils::parse_integer<std::uint32_t>(parts[1]);
    if (!minute)
        return std::unexpected("Invalid minute in UTC time: " + text(parts[1]));
    if (*hour > 23)
        return std::unexpected(fmt::format("Invalid hour: {}. Must be 0-23", *hour));
    if (*minute > 59)
        return std::unexpected(fmt::format("Invalid minute: {}. Must be 0-59", *minute));
    return std::pair{*hour, *minute};
}

std::string format_time(std::uint32_t hour, std::uint32_t minute) {
    const std::uint32_t shown = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
    return fmt::format("{}:{:02}{}", shown, minute, hour < 12 ? "am" : "pm");
}

std::pair<std::string, std::string> format_coordinates(double latitude, double longitude) {
    return {astrolog::engine_coordinate(longitude, 'E', 'W'), astrolog::engine_coordinate(latitude, 'N', 'S')};
}

} // namespace nimbrel_core::features::relationship_chart::parser
