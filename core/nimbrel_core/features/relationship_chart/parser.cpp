/*
 * Turns the texts and numbers of a transit bi-wheel into checked values and into engine notation.
 * The transit date is split and checked here piece by piece, while the record's UTC date and time
 * and all engine spellings go through chart_arguments. Each reader stops at its first failed check
 * and hands back that sentence as the error.
 */
#include "nimbrel_core/features/relationship_chart/parser.hpp"

#include <fmt/format.h>

#include "nimbrel_core/astrolog/chart_arguments.hpp"
#include "nimbrel_core/utils/excerpt.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::features::relationship_chart::parser {

namespace chart_arguments = astrolog::chart_arguments;

namespace {
// An input as a message echoes it: a short prefix at most.
std::string text(std::string_view v) { return utils::input_excerpt(v); }
} // namespace

std::expected<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, std::string>
validate_transit_date(std::string_view date) {
    // Shape is checked before content: three parts, then their widths, then digits, then ranges.
    // "2024-7-01" splits into three parts but stops at the month, whose width is 1.
    const auto parts = utils::split(date, '-');
    if (parts.size() != 3)
        return std::unexpected("Invalid transit date format: " + text(date) + ". Expected YYYY-MM-DD");
    if (parts[0].size() != 4)
        return std::unexpected("Invalid year format: " + text(parts[0]) + ". Expected 4 digits");
    if (parts[1].size() != 2)
        return std::unexpected("Invalid month format: " + text(parts[1]) + ". Expected 2 digits");
    if (parts[2].size() != 2)
        return std::unexpected("Invalid day format: " + text(parts[2]) + ". Expected 2 digits");
    // The width check also lets letters through, so "abcd" gets this far as a year and is refused
    // here.
    const auto year = utils::parse_integer<std::uint32_t>(parts[0]);
    if (!year)
        return std::unexpected("Invalid year in transit date: " + text(parts[0]));
    const auto month = utils::parse_integer<std::uint32_t>(parts[1]);
    if (!month)
        return std::unexpected("Invalid month in transit date: " + text(parts[1]));
    const auto day = utils::parse_integer<std::uint32_t>(parts[2]);
    if (!day)
        return std::unexpected("Invalid day in transit date: " + text(parts[2]));
    // The values are unsigned, so 0 is the one value the lower bound has to catch: "2024-00-10"
    // parses and fails here.
    if (*month < 1 || *month > 12)
        return std::unexpected(fmt::format("Invalid month {}. Must be between 1 and 12", *month));
    if (*day < 1 || *day > 31)
        return std::unexpected(fmt::format("Invalid day {}. Must be between 1 and 31", *day));
    return std::tuple{*year, *month, *day};
}

// The record's texts are judged where every report's are, in a planner's words.
std::expected<std::tuple<std::string, std::string, std::string>, std::string> parse_utc_date(std::string_view date) {
    auto d = chart_arguments::utc_date(date, chart_arguments::planner_wording({}));
    if (!d)
        return std::unexpected(d.error().text());
    // The result is month first, unlike the year-first transit date above. The fields are moved
    // out, which is why d is not const.
    return std::tuple{std::move(d->month), std::move(d->day), std::move(d->year)};
}

std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> parse_utc_time(std::string_view time) {
    auto t = chart_arguments::utc_time(time, chart_arguments::planner_wording({}));
    if (!t)
        return std::unexpected(t.error().text());
    return std::pair{t->hour, t->minute};
}

std::string format_time(std::uint32_t hour, std::uint32_t minute) {
    return chart_arguments::clock_text({hour, minute}, chart_arguments::Texts::Planner);
}

std::pair<std::string, std::string> format_coordinates(double latitude, double longitude) {
    // The parameters come latitude first but the pair goes out longitude first. All four are of
    // like types, so a mix-up at a call site would still compile.
    return {chart_arguments::engine_coordinate(longitude, 'E', 'W'),
            chart_arguments::engine_coordinate(latitude, 'N', 'S')};
}

} // namespace nimbrel_core::features::relationship_chart::parser
