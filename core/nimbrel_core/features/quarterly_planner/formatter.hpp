#pragma once

// The quarterly planner's report: the planner header, then the engine's
// listings of the three months passed through the planner line filter.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nimbrel_core::features::quarterly_planner::formatter {

// Never fails: lines the filter does not recognise are dropped.
std::string format_quarterly_planner_output(std::string_view output, std::string_view name, std::uint8_t start_month,
                                            std::uint16_t start_year, const std::optional<std::string>& display_zone,
                                            bool birth_time_known);
// As above with the header's generation time fixed.
std::string format_quarterly_planner_output(std::string_view output, std::string_view name, std::uint8_t start_month,
                                            std::uint16_t start_year, const std::optional<std::string>& display_zone,
                                            bool birth_time_known, std::chrono::sys_seconds now);

} // namespace nimbrel_core::features::quarterly_planner::formatter
