/*
 * Checks the planner's month and year, splits the quarter into its months and converts the
 * record's date, time and place to the forms the engine runs need. The date and time functions
 * delegate to the shared chart-argument code and reduce its error to plain text.
 */
#include "nimbrel_core/features/quarterly_planner/parser.hpp"

#include <fmt/format.h>

#include "nimbrel_core/astrolog/chart_arguments.hpp"
#include "nimbrel_core/utils/ephemeris_range.hpp"

namespace nimbrel_core::features::quarterly_planner::parser {

std::expected<void, std::string> validate_quarterly_params(std::uint8_t month, std::uint16_t year) {
    if (month < 1 || month > 12)
        return std::unexpected(fmt::format("Invalid month {}. Must be between 1 and 12", month));
    return utils::check_supported_year(year);
}

// The record's texts are judged where every report's are, in a planner's words.
std::expected<std::tuple<std::string, std::string, std::string>, std::string> parse_utc_date(std::string_view date) {
    auto d = astrolog::chart_arguments::utc_date(date, astrolog::chart_arguments::planner_wording({}));
    if (!d)
        return std::unexpected(d.error().text());
    return std::tuple{std::move(d->month), std::move(d->day), std::move(d->year)};
}

std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> parse_utc_time(std::string_view time) {
    auto t = astrolog::chart_arguments::utc_time(time, astrolog::chart_arguments::planner_wording({}));
    if (!t)
        return std::unexpected(t.error().text());
    return std::pair{t->hour, t->minute};
}

std::pair<std::string, std::string> format_coordinates(double latitude, double longitude) {
    // The order is swapped on purpose: latitude comes in first, but longitude goes out first.
    return {astrolog::chart_arguments::engine_coordinate(longitude, 'E', 'W'),
            astrolog::chart_arguments::engine_coordinate(latitude, 'N', 'S')};
}

// Expects a month from 1 to 12, as the validation ensures. The sum is then at most 14, so a single
// subtraction of 12 is enough: start month 12 gives 12, then 13 and 14, which become months 1 and
// 2 of the next year.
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
