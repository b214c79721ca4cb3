/*
 * Refuses years outside the supported range with one shared message, for a bare number or for the
 * year at the front of a date text.
 */
#include "nimbrel_core/utils/ephemeris_range.hpp"

#include <fmt/format.h>

#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::utils {

std::string year_out_of_range_message(std::int64_t year) {
    return fmt::format("Date must be between {} and {}, got {}", first_supported_year, last_supported_year, year);
}

std::expected<void, std::string> check_supported_year(std::int64_t year) {
    if (year < first_supported_year || year > last_supported_year)
        return std::unexpected(year_out_of_range_message(year));
    return {};
}

std::expected<void, std::string> check_supported_date(std::string_view date) {
    const auto dash = date.find('-');
    if (dash == std::string_view::npos)
        return {};
    // Read as 64 bits, so an oversized year such as 3000000000 is still refused by name.
    auto year = parse_integer<std::int64_t>(date.substr(0, dash));
    if (!year)
        return {};
    return check_supported_year(*year);
}

} // namespace nimbrel_core::utils
