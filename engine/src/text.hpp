#pragma once

#include <string>

#include "chart.hpp"

namespace engine {

// printf into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

int sign_of(double longitude); // 1 Aries ... 12 Pisces

// "24Gem13" (degrees padded to two, minutes truncated), with seconds
// "24Gem13'25" when `seconds`.
std::string position_text(double longitude, bool seconds = false);

// "Fri Jun 15, 1990"; "Fri Jun 15 1990" without the comma.
std::string date_text(const ChartInput& in, bool comma = true);
// " 2:30pm": 12-hour clock, hour padded to two; " 2:30:15pm" with
// `seconds` (both truncated).
std::string time_text(double hour, bool seconds = false);
// "ST Zone 0W", "DT Zone 5W", "ST Zone 5:30E".
std::string zone_text(double zone, double dst);
// " 74:00W 40:43N": longitude in three columns, latitude in two.
std::string coordinates_text(double longitude, double latitude);
// "Mon Dec 14" weekday of a calendar date.
std::string weekday_of(int year, int month, int day);

// The first line(s) of a chart listing: "Astrolog 7.80 chart for ..." and,
// for a second chart, "Chart #2 comparison for ...".
std::string chart_title(const ChartInput& in);
std::string comparison_title(const ChartInput& in);

} // namespace engine
