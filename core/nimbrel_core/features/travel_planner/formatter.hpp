#pragma once

// The travel planner's sections: the Mercury retrograde periods and the
// Moon's void-of-course periods of the month, and the report that puts them
// before the month's filtered listings.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel_core/utils/timezone.hpp"

#include "nimbrel_core/models/mundane_events.hpp"
#include "nimbrel_core/models/voc_alert.hpp"

namespace nimbrel_core::features::travel_planner::formatter {

// "Mercury Retrograde: November 9, 2025 - November 29, 2025\n" per period,
// with the period's local dates in `zone` (the stored ones for a side
// without an instant).
std::string format_mercury_retro_for_month(const std::vector<const models::EventPeriod*>& periods,
                                           const utils::Zone* zone);

// The "MOON VOID OF COURSE PERIODS" block, one "{range} ({duration})" line
// per period.
std::string format_voc_for_month(const std::vector<models::VOCPeriod>& periods);

// The report: the planner header the quarterly's report opens with
// ("=== TRAVEL PLANNER: 2025-11-01 - 2025-11-30 ===", the person, whether
// the birth time is known, when it was generated and "Times shown for
// {zone}"), then the sections; an absent section is left out.
std::string format_travel_planner_output(std::string_view output, std::string_view name, std::uint8_t month,
                                         std::uint16_t year, const std::optional<std::string>& display_zone,
                                         bool birth_time_known, const std::optional<std::string>& mercury_section,
                                         const std::optional<std::string>& voc_section);
// As above with the header's generation time fixed.
std::string format_travel_planner_output(std::string_view output, std::string_view name, std::uint8_t month,
                                         std::uint16_t year, const std::optional<std::string>& display_zone,
                                         bool birth_time_known, const std::optional<std::string>& mercury_section,
                                         const std::optional<std::string>& voc_section, std::chrono::sys_seconds now);

} // namespace nimbrel_core::features::travel_planner::formatter
