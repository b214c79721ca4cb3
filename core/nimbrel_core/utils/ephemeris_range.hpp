#pragma once

// The years every report, chart and birth record accepts. The engine's
// ephemeris files are named by the 600-year block they hold; the shipped
// block for 1800 to 2399 (Moon, planets, asteroids) is the range. The
// neighbouring blocks are shipped only for what the first and last days
// reach past the range: a light-time before 1 January 1800, a zone east of
// Greenwich whose 1 January 1800 is still 1799 in UTC, the days before or
// after a report's day that the daily and weekly list, the Moon's sign
// change after a void that ends in 2400. A date further out would find no
// file, or only the margin of one, so it is refused before any engine run.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace nimbrel_core::utils {

inline constexpr int first_supported_year = 1800;
inline constexpr int last_supported_year = 2399;

// The one refusal of a year outside the range, naming it:
// "Date must be between 1800 and 2399, got 3000".
std::string year_out_of_range_message(std::int64_t year);

// Nothing when `year` lies within the range, else the refusal.
std::expected<void, std::string> check_supported_year(std::int64_t year);

// The same for the year of a date text "YYYY-MM-DD" (the part before the
// first "-", a leading "+" allowed). A text whose year does not read as a
// number passes: its own date check says what is wrong with it.
std::expected<void, std::string> check_supported_date(std::string_view date);

} // namespace nimbrel_core::utils
