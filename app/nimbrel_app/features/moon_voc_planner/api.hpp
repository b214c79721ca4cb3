#pragma once

// The monthly Moon void-of-course commands: the month as a record and as
// report text.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/models/voc_alert.hpp"

namespace nimbrel_app_lib::features::moon_voc_planner::api {

using EngineFactory = std::function<nimbrel_core::Result<nimbrel_core::astrolog::AstrologEngine>()>;

// The periods of `month` of `year` (absent: the current one) for
// `display_timezone`. Errors are texts for the page: a month outside 1 to 12
// as the validator words it (no engine is built), an engine that cannot be
// set up as "Failed to initialize astrology engine: " and the user message,
// any later failure as "Failed to generate Moon VOC planner data: " and the
// technical text. `make_engine` is asked once per call.
[[nodiscard]] std::expected<nimbrel_core::models::VOCAlertResponse, std::string>
get_monthly_moon_voc_planner(std::optional<std::string> display_timezone, std::optional<std::uint32_t> month,
                             std::optional<std::int32_t> year, const EngineFactory& make_engine);

// As above with the bundled engine beside the running executable.
[[nodiscard]] std::expected<nimbrel_core::models::VOCAlertResponse, std::string>
get_monthly_moon_voc_planner(std::optional<std::string> display_timezone, std::optional<std::uint32_t> month,
                             std::optional<std::int32_t> year);

// The same month as report text; a later failure reads "Failed to generate
// formatted Moon VOC planner data: " and the technical text.
[[nodiscard]] std::expected<std::string, std::string>
get_monthly_moon_voc_planner_formatted(std::optional<std::string> display_timezone, std::optional<std::uint32_t> month,
                                       std::optional<std::int32_t> year, const EngineFactory& make_engine);

// As above with the bundled engine beside the running executable.
[[nodiscard]] std::expected<std::string, std::string>
get_monthly_moon_voc_planner_formatted(std::optional<std::string> display_timezone, std::optional<std::uint32_t> month,
                                       std::optional<std::int32_t> year);

} // namespace nimbrel_app_lib::features::moon_voc_planner::api
