#include "nimbrel_core/features/bitcoin_news/parser.hpp"

#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::features::bitcoin_news::parser {

std::expected<DateComponents, std::string> parse_date(std::string_view date) {
    if (!validate_date_format(date))
        return std::unexpected(std::string("Invalid date format. Expected YYYY-MM-DD"));
    auto parts = utils::split(date, '-');
    return DateComponents{std::string(parts[0]), std::string(parts[1]), std::string(parts[2])};
}

std::expected<UtcTime12, std::string> parse_utc_time(std::string_view time) {
    auto parts = utils::split(time, ':');
    if (parts.size() != 2)
        return std::unexpected(std::string("Invalid time format. Expected HH:MM"));
    auto hour = utils::parse_integer<std::uint32_t>(parts[0]);
    if (!hour)
        return std::unexpected(std::string("Invalid hour format"));
    auto minute = utils::parse_integer<std::uint32_t>(parts[1]);
    if (!minute)
        return std::unexpected(std::string("Invalid minute format"));
    if (*hour >= 24)
        return std::unexpected(std::string("Hour must be between 0 and 23"));
    if (*minute >= 60)
        return std::unexpected(std::string("Minute must be between 0 and 59"));
    if (*hour == 0)
        return UtcTime12{"am", 12, *minute};
    if (*hour < 12)
        return UtcTime12{"am", *hour, *minute};
    if (*hour == 12)
        return UtcTime12{"pm", 12, *minute};
    return UtcTime12{"pm", *hour - 12, *minute};
}

CoordinateStrings format_coordinates(double latitude, double longitude) {
    return CoordinateStrings{astrolog::engine_coordinate(longitude, 'E', 'W'),
                             astrolog::engine_coordinate(latitude, 'N', 'S')};
}

} // namespace nimbrel_core::features::bitcoin_news::parser
