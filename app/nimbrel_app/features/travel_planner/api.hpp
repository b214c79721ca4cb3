#pragma once

// The travel planner command: one month's Mercury retrograde periods,
// void-of-course Moons, strong transits, house ingresses and lunations.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "nimbrel_app/commands.hpp"
#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/models/birth_data.hpp"

namespace nimbrel_app_lib::features::travel_planner::api {

using EngineFactory = std::function<nimbrel_core::Result<nimbrel_core::astrolog::AstrologEngine>()>;

// The report of `month` of `year`, or a text for the page (as the quarterly
// planner's). The Mercury section comes from the year files in
// "mundane_events" inside the data folder of `app`; it is left out when the
// folder is unknown or the year cannot be had, and the void-of-course
// section when its run fails: the month's listings are what the report
// cannot do without. `now`, when given, fixes the report's generation time.
[[nodiscard]] std::expected<std::string, std::string> travel_planner(const AppHandle& app, const nimbrel_core::models::BirthData& person,
                                                       std::uint8_t month, std::uint16_t year,
                                                       const std::optional<std::string>& display_timezone,
                                                       const EngineFactory& make_engine,
                                                       std::optional<std::chrono::sys_seconds> now = std::nullopt);

// As above with the bundled engine beside the running executable.
[[nodiscard]] std::expected<std::string, std::string> travel_planner(const AppHandle& app, const nimbrel_core::models::BirthData& person,
                                                       std::uint8_t month, std::uint16_t year,
                                                       const std::optional<std::string>& display_timezone);

} // namespace nimbrel_app_lib::features::travel_planner::api
