#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace nimbrel_core::astrolog::header {

// The block every planner report opens with: the title between "=== ",
// the person (when given), whether the birth time is known, when the report
// was generated ("%I:%M %p") and the zone its times are shown in. An empty
// or unknown display zone falls back to the machine's zone, then to UTC.
std::string format_planner_header(std::string_view title, std::optional<std::string_view> name,
                                  bool birth_time_known, std::optional<std::string_view> display_zone);

// As above, generated at `now` instead of the present instant.
std::string format_planner_header(std::string_view title, std::optional<std::string_view> name,
                                  bool birth_time_known, std::optional<std::string_view> display_zone,
                                  std::chrono::sys_seconds now);

// The line a planner's timed transit list carries for a person of unknown
// birth time. The noon chart that stands in puts the natal Moon up to half a
// day's motion from its real place, so a minute-exact transit to it would be
// hours off; the planners leave such transits out and say so with this line.
inline constexpr std::string_view natal_moon_untimed_note =
    "Transits to the natal Moon are not listed: with the birth time unknown, its place may be up to 7° off.";

// What a chart report for a person of unknown birth time writes beside the
// Moon: the noon chart shows where the Moon stood at local noon, and the
// Moon moves 12° to 15° a day, so half a day either way puts it up to about
// 7° elsewhere.
inline constexpr std::string_view noon_moon_place_note =
    "(noon place: with the birth time unknown, it may be up to about 7° off)";

} // namespace nimbrel_core::astrolog::header
