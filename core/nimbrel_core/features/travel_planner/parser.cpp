#include "nimbrel_core/features/travel_planner/parser.hpp"

#include "nimbrel_core/astrolog/cli_utils.hpp"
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
    const date::year_month_day first{date::year{year}, date::month{month}, date::day{1}};
    const date::year_month_day next = month == 12
                                          ? date::year_month_day{date::year{year + 1}, date::month{1}, date::day{1}}
                                          : date::year_month_day{date::year{year}, date::month{month + 1u}, date::day{1}};
    return {first, date::year_month_day{date::sys_days{next} - date::days{1}}};
}

std::vector<const models::EventPeriod*> filter_mercury_periods_for_month(const std::vector<models::EventPeriod>& periods,
                                                                         std::uint8_t month, std::uint16_t year) {
    const auto [first, last] = calculate_month_boundaries(month, year);
    std::vector<const models::EventPeriod*> out;
    for (const auto& period : periods) {
        const auto start = utils::parse_iso_date(period.start_date);
        const auto end = utils::parse_iso_date(period.end_date);
        // A damaged record must not hide or invent a retrograde window.
        if (!start || !end)
            continue;
        if (date::sys_days{*start} > date::sys_days{last} || date::sys_days{*end} < date::sys_days{first})
            continue;
        out.push_back(&period);
    }
    return out;
}

} // namespace nimbrel_core::features::travel_planner::parser
