/*
 * Settles which year a report covers, then measures and words the dates of its periods. A year
 * given by the caller passes the range check, while a defaulted one skips it. Failures come back
 * as plain text for the caller to wrap, and no state is kept between calls.
 */
#include "nimbrel_core/features/mercury_retro_planner/parser.hpp"

#include <array>

#include <fmt/format.h>

#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/ephemeris_range.hpp"

namespace nimbrel_core::features::mercury_retro_planner::parser {

std::expected<std::uint32_t, std::string> parse_year_with_fallback(std::optional<std::uint32_t> year,
                                                                   const utils::Zone* zone,
                                                                   std::chrono::system_clock::time_point now) {
    // `zone` is dereferenced only on this path, so it must not be null when `year` is absent.
    if (!year) {
        const auto local = zone->to_local(std::chrono::floor<std::chrono::seconds>(now));
        const date::year_month_day today{std::chrono::floor<date::days>(local)};
        return static_cast<std::uint32_t>(static_cast<int>(today.year()));
    }
    if (auto valid = validate_year(*year); !valid)
        return std::unexpected(valid.error());
    return *year;
}

std::expected<void, std::string> validate_year(std::uint32_t year) { return utils::check_supported_year(year); }

std::expected<std::int64_t, std::string> calculate_duration(std::string_view start, std::string_view end) {
    auto first = utils::parse_iso_date(start);
    if (!first)
        return std::unexpected(fmt::format("Invalid date format '{}': {}", start, first.error()));
    auto last = utils::parse_iso_date(end);
    if (!last)
        return std::unexpected(fmt::format("Invalid date format '{}': {}", end, last.error()));
    // Tested before subtracting, so a returned count is never negative; equal dates pass and give
    // 0.
    if (date::sys_days{*last} < date::sys_days{*first})
        return std::unexpected(fmt::format("End date {} is before start date {}", end, start));
    // Subtracting day counts takes in leap days: 2024-02-28 to 2024-03-01 is 2.
    return (date::sys_days{*last} - date::sys_days{*first}).count();
}

std::string format_display_date(const date::year_month_day& date) {
    static constexpr std::array<std::string_view, 12> months = {
        "January", "February", "March",     "April",   "May",      "June",
        "July",    "August",   "September", "October", "November", "December",
    };
    // The month indexes the table unchecked, so `date` must hold a month from 1 to 12.
    return fmt::format("{} {}, {:04}", months[static_cast<unsigned>(date.month()) - 1],
                       static_cast<unsigned>(date.day()), static_cast<int>(date.year()));
}

} // namespace nimbrel_core::features::mercury_retro_planner::parser
