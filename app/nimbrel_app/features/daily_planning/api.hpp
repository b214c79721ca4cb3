#pragma once

// The daily planner command: one person's report for one day.

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "nimbrel_app/commands.hpp"
#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/models/birth_data.hpp"

namespace nimbrel_app_lib::features::daily_planning::api {

using EngineFactory = std::function<nimbrel_core::Result<nimbrel_core::astrolog::AstrologEngine>()>;

// The report of `date` ("YYYY-MM-DD") for `person`, with Mercury's year
// files kept in "mundane_events" inside the data folder of `app`. Errors are
// texts for the page: a year the ephemeris does not cover as the range
// message, before anything else; an engine that cannot be set up as its
// user message; a missing data folder as "Failed to get app data
// directory: {error}"; then whatever the report's runs refuse. `now`, when
// given, fixes the report's generation time.
[[nodiscard]] std::expected<std::string, std::string>
calculate_daily_planning_view(const AppHandle& app, const nimbrel_core::models::BirthData& person,
                              const std::string& date, const std::optional<std::string>& display_timezone,
                              bool include_minor_objects, const EngineFactory& make_engine,
                              std::optional<std::chrono::sys_seconds> now = std::nullopt);

// As above with the bundled engine beside the running executable.
[[nodiscard]] std::expected<std::string, std::string>
calculate_daily_planning_view(const AppHandle& app, const nimbrel_core::models::BirthData& person,
                              const std::string& date, const std::optional<std::string>& display_timezone,
                              bool include_minor_objects);

} // namespace nimbrel_app_lib::features::daily_planning::api
