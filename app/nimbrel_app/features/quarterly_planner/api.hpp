#pragma once

// The quarterly planner command: three months of strong transits, house
// ingresses and lunations for one person.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/models/birth_data.hpp"

namespace nimbrel_app_lib::features::quarterly_planner::api {

using EngineFactory = std::function<nimbrel_core::Result<nimbrel_core::astrolog::AstrologEngine>()>;

// The report of the quarter starting at `start_month` of `start_year`, or a
// text for the page: an invalid record as its user message, a month or year
// out of range as the checker's sentence, an engine that cannot be set up
// or a run that cannot complete as the error's user message, and a run that
// ends with a failure status as "Calculation failed. Please try again.".
// `now`, when given, fixes the report's generation time.
[[nodiscard]] std::expected<std::string, std::string>
quarterly_planner(const nimbrel_core::models::BirthData& person, std::uint8_t start_month, std::uint16_t start_year,
                  const std::optional<std::string>& display_timezone, const EngineFactory& make_engine,
                  std::optional<std::chrono::sys_seconds> now = std::nullopt);

// As above with the bundled engine beside the running executable.
[[nodiscard]] std::expected<std::string, std::string> quarterly_planner(const nimbrel_core::models::BirthData& person,
                                                          std::uint8_t start_month, std::uint16_t start_year,
                                                          const std::optional<std::string>& display_timezone);

} // namespace nimbrel_app_lib::features::quarterly_planner::api
