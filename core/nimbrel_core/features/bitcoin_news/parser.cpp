/*
 * Turns a date, a clock time and a pair of coordinates into the parts that engine arguments are
 * made of; a refused text comes back as a sentence in the error.
 */
#include "nimbrel_core/features/bitcoin_news/parser.hpp"

#include "nimbrel_core/astrolog/chart_arguments.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::features::bitcoin_news::parser {

std::expected<DateComponents, std::string> parse_date(std::string_view date) {
    if (!validate_date_format(date))
        return std::unexpected(std::string("Invalid date format. Expected YYYY-MM-DD"));
    // The unchecked indexes below rely on the format check above having refused a text without
    // three parts.
    auto parts = utils::split(date, '-');
    return DateComponents{std::string(parts[0]), std::string(parts[1]), std::string(parts[2])};
}

// The genesis record's time is judged where every record's is.
std::expected<UtcTime12, std::string> parse_utc_time(std::string_view time) {
    auto clock = astrolog::chart_arguments::utc_time(time, astrolog::chart_arguments::genesis_wording);
    if (!clock)
        return std::unexpected(clock.error().text());
    // Hour 0 gives 12, 12 stays 12 and 13 gives 1.
    const std::uint32_t hour = clock->hour == 0 ? 12 : clock->hour > 12 ? clock->hour - 12 : clock->hour;
    return UtcTime12{clock->hour < 12 ? "am" : "pm", hour, clock->minute};
}

CoordinateStrings format_coordinates(double latitude, double longitude) {
    // The struct holds longitude first, the reverse of the parameters.
    return CoordinateStrings{astrolog::chart_arguments::engine_coordinate(longitude, 'E', 'W'),
                             astrolog::chart_arguments::engine_coordinate(latitude, 'N', 'S')};
}

} // namespace nimbrel_core::features::bitcoin_news::parser
