/*
 * Checks a date's text in two steps and strips the summary blocks from aspect listings. The shape
 * and calendar check answers yes or no, while the year check reads only the first of three parts
 * and returns a sentence. A bad month or day therefore passes the year check, and callers need
 * both.
 */
#include "nimbrel_core/features/world_news/parser.hpp"

#include <cstdint>

#include <date/date.h>

#include "nimbrel_core/utils/ephemeris_range.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::features::world_news::parser {

namespace {
// The summary block after a "Sum power:" line: the average, the aspect
// counts and the two lines of body counts.
constexpr int summary_lines_after = 4;
} // namespace

bool validate_date_format(std::string_view date) {
    auto parts = utils::split(date, '-');
    if (parts.size() != 3 || parts[0].size() != 4 || parts[1].size() != 2 || parts[2].size() != 2)
        return false;
    auto year = utils::parse_integer<std::int32_t>(parts[0]);
    auto month = utils::parse_integer<std::uint32_t>(parts[1]);
    auto day = utils::parse_integer<std::uint32_t>(parts[2]);
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31)
        return false;
    // The ranges above let day 31 through for every month; `ok()` knows the month lengths and leap
    // years, so month 04 with day 31 fails here.
    return date::year_month_day{date::year{*year}, date::month{*month}, date::day{*day}}.ok();
}

std::expected<void, std::string> validate_date_range(std::string_view date) {
    auto parts = utils::split(date, '-');
    if (parts.size() != 3)
        return std::unexpected(std::string("Invalid date format"));
    auto year = utils::parse_integer<std::int32_t>(parts[0]);
    if (!year)
        return std::unexpected(std::string("Invalid year"));
    return utils::check_supported_year(*year);
}

std::string remove_sum_power_section(std::string_view text) {
    std::string out;
    bool first = true;
    int skip = 0;
    for (auto line : utils::split_lines(text)) {
        if (skip > 0) {
            --skip;
            continue;
        }
        if (utils::trim(line).starts_with("Sum power:")) {
            skip = summary_lines_after;
            continue;
        }
        // A flag, not `out.empty()`, marks the first kept line, so an empty line at the start
        // keeps its line feed.
        if (!first)
            out.push_back('\n');
        out += line;
        first = false;
    }
    return out;
}

} // namespace nimbrel_core::features::world_news::parser
