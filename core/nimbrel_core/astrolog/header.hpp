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

} // namespace nimbrel_core::astrolog::header
