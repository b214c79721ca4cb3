#pragma once

// The travel planner month: its engine runs (the transit grid of the fast
// and middle planets, the house ingresses for a known birth time, the
// lunations), the month's Mercury retrograde and void-of-course sections,
// and the report.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/astrolog/run_plan.hpp"
#include "nimbrel_core/error/error.hpp"
#include "nimbrel_core/models/birth_data.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::features::travel_planner::service {

// The month's steps in order with their headings (three, two without a
// birth time) on `zone`'s clock, as the quarterly planner's months. Fails
// with a validation error on an invalid record, month or year and on a
// missing or malformed UTC date or time.
[[nodiscard]] Result<std::vector<astrolog::run_plan::Step>>
build_travel_planner_runs(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                          const models::BirthData& person, std::uint8_t month, std::uint16_t year,
                          const utils::Zone* zone);

// The report of `month` of `year` for `person` in `display_zone`, or the
// run that failed. The Mercury section comes from the year files in
// `mundane_events` (the data folder's "mundane_events"); it is left out when
// that folder is unknown (empty) or the year cannot be had, and the
// void-of-course section when its runs fail: the month's own listings are
// what the report cannot do without. `now` fixes the generation time.
[[nodiscard]] std::expected<std::string, astrolog::run_plan::FailedRun>
generate_travel_planner(const astrolog::RunContext& runs, const std::filesystem::path& mundane_events,
                        const models::BirthData& person, std::uint8_t month, std::uint16_t year,
                        const std::optional<std::string>& display_zone,
                        std::optional<std::chrono::sys_seconds> now = std::nullopt);

} // namespace nimbrel_core::features::travel_planner::service
