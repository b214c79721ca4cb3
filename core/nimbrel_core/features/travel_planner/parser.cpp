/*
 * Supplies the travel planner's month arithmetic and its choice of Mercury periods, and hands
 * argument checks and clock texts to the quarterly planner and the command-line helpers. The
 * period filter builds on the month boundaries, so month and year should have passed the
 * validation before either is called.
 */
#include "nimbrel_core/features/travel_planner/parser.hpp"

#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/services/mercury_retrograde_service.hpp"
#include "nimbrel_core/utils/date_utils.hpp"

namespace nimbrel_core::features::travel_planner::parser {

std::expected<void, std::string> validate_travel_params(std::uint8_t month, std::uint16_t year) {
    return quarterly_planner::parser::validate_quarterly_params(month, year);
}

std::string format_time(std::uint32_t hour, std::uint32_t minute) {
    return astrolog::cli_utils::format_time_12h(hour, minute);
}

std::pair<date::year_month_day, date::year_month_day> calculate_month_boundaries(std::uint8_t month,
                                                                                 std::uint16_t year) {
    // The last day is found as the day before the next month's first, which covers month lengths
    // and leap years without a table: for 2/2024, 2024-03-01 less one day is 2024-02-29. December
    // has to step into the next year, as month 13 is not a valid date.
    const date::year_month_day first{date::year{year}, date::month{month}, date::day{1}};
    const date::year_month_day next = month == 12
                                          ? date::year_month_day{date::year{year + 1}, date::month{1}, date::day{1}}
                                          : date::year_month_day{date::year{year}, date::month{month + 1u}, date::day{1}};
    return {first, date::year_month_day{date::sys_days{next} - date::days{1}}};
}

std::vector<const models::EventPeriod*> filter_mercury_periods_for_month(const std::vector<models::EventPeriod>& periods,
                                                                         std::uint8_t month, std::uint16_t year,
                                                                         const utils::Zone* zone) {
    const auto [first, last] = calculate_month_boundaries(month, year);
    // The result points into the caller's vector, so that vector must outlive it and must not be
    // resized meanwhile.
    std::vector<const models::EventPeriod*> out;
    for (const auto& period : periods) {
        // A damaged record must not hide or invent a retrograde window: one
        // whose shown dates do not read is left out with the rest of it.
        if (!services::local_period_days(period, zone))
            continue;
        if (services::period_touches_local_days(period, zone, first, last))
            out.push_back(&period);
    }
    return out;
}

} // namespace nimbrel_core::features::travel_planner::parser
