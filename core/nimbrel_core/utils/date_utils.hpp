#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <chrono>

#include <date/date.h>

namespace nimbrel_core::utils {

// The English month names, January first.
inline constexpr std::array<std::string_view, 12> month_names = {"January", "February", "March",     "April",
                                                                 "May",     "June",     "July",      "August",
                                                                 "September", "October", "November", "December"};

// A local clock time with whole seconds.
struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const TimeOfDay&) const = default;
};

// Reads "%Y-%m-%d" (a year of up to four digits, or a signed year; one- or
// two-digit month and day). The error is the reader's sentence: "input
// contains invalid characters", "premature end of input", "trailing
// input" or "input is out of range" (month 13, 30 February).
[[nodiscard]] std::expected<date::year_month_day, std::string> parse_iso_date(std::string_view text);

// Reads "%H:%M:%S" (seconds required), with the same error sentences.
[[nodiscard]] std::expected<TimeOfDay, std::string> parse_time_hms(std::string_view text);

// Reads "%H:%M" (a time with seconds is "trailing input").
[[nodiscard]] std::expected<TimeOfDay, std::string> parse_time_hm(std::string_view text);

// "YYYY-MM-DD" for `date`; years outside 0..9999 carry a sign ("+10000").
std::string format_iso_date(const date::year_month_day& date);
// "HH:MM:SS".
std::string format_time_hms(const TimeOfDay& time);

// Nanoseconds in 64 bits reach only from 1677 to 2262, short of the years the
// reports reach (into 2400); 128 bits keep the precision over any date.
using Instant = std::chrono::sys_time<std::chrono::duration<__int128, std::nano>>;

// Reads an RFC 3339 date-time with any offset ("2025-01-01T00:00:00+02:00",
// fractional seconds optional) as an instant in UTC.
[[nodiscard]] std::expected<Instant, std::string> parse_rfc3339(std::string_view text);

// `instant` in UTC with the suffix "Z" and as many fractional digits as it
// needs in groups of three: "2025-03-01T09:15:27Z", "...27.123456Z".
std::string format_rfc3339_utc(Instant instant);

// `year`, `month`, `day` as "YYYY-MM-DD". Never fails: a month outside 1..12,
// a day outside 1..31 or a day the calendar lacks gives an explanatory
// text ("Invalid date: month 13 out of range") and a warning in the log.
std::string format_date_for_display(std::int32_t year, std::uint32_t month, std::uint32_t day);

// `text` as "YYYY-MM-DD": a text already of that shape is returned as it
// is (whether or not the day exists), a US date "12/5/2025" is converted,
// anything else is returned unchanged with a warning.
std::string format_date_string_for_display(std::string_view text);

// A US date "M/D/YYYY" as "YYYY-MM-DD"; any text that is not a real US date
// (blanks inside a part included) is returned unchanged.
std::string convert_us_date_to_iso(std::string_view text);

// "Dec 5" for "2025-12-05" or "12/5/2025"; any other text unchanged.
std::string format_date_to_abbreviated(std::string_view text);

} // namespace nimbrel_core::utils
