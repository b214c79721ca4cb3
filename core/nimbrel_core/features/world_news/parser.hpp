#pragma once

// The checks a world-news date passes before any engine run, and the
// clean-up of the engine's aspect listings. The Bitcoin view uses the same
// functions.

#include <expected>
#include <string>
#include <string_view>

namespace nimbrel_core::features::world_news::parser {

// Whether `date` is "YYYY-MM-DD": a four-character year that reads as an
// integer, a two-character month 1..12 and a two-character day 1..31 (the
// integer reading takes a leading "+", so "+3" passes as a month), and a
// day the month has in the Gregorian calendar. The engine refuses
// 2024-02-30 itself, so it is refused here, before any run.
bool validate_date_format(std::string_view date);

// Whether the year of `date` lies within the years the ephemeris covers.
// Errors: "Invalid date format" (not three "-" parts), "Invalid year", and
// the refusal of `utils::check_supported_year` ("Date must be between 1800
// and 2399, got {year}").
[[nodiscard]] std::expected<void, std::string> validate_date_range(std::string_view date);

// `text` without its "Sum power:" summaries: a line that begins so (after
// white space) goes, and with it the four lines after it whatever they
// hold. The kept lines are joined with line feeds, without a final one.
std::string remove_sum_power_section(std::string_view text);

} // namespace nimbrel_core::features::world_news::parser
