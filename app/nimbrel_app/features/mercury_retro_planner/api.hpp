#pragma once

// The Mercury retrograde year command: the periods of one calendar year as
// report text, with the dates in the reader's zone.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "nimbrel_core/astrolog/engine.hpp"

namespace nimbrel_app_lib::features::mercury_retro_planner::api {

using EngineFactory = std::function<nimbrel_core::Result<nimbrel_core::astrolog::AstrologEngine>()>;

// The report of `year` for `display_timezone`, its stations listed by the
// engine on the report zone's clock (the display zone when the time-zone
// database knows it, else the machine's zone). An absent `year` is the
// current year in that zone. Errors are texts for the page, checked in this
// order: a year the ephemeris does not cover as the range message of
// `utils::check_supported_year` (no engine is built), an engine that
// cannot be set up as its user message, and any failure of the year's runs
// or listing as its user message. The data folder is not used: the year
// files there hold UTC years, which cannot give a station's minute on
// another clock to the second.
// `make_engine` is asked once per call.
[[nodiscard]] std::expected<std::string, std::string>
get_mercury_retrograde_year(std::optional<std::uint32_t> year, std::optional<std::string> display_timezone,
                            const EngineFactory& make_engine);

// As above with the bundled engine beside the running executable.
[[nodiscard]] std::expected<std::string, std::string>
get_mercury_retrograde_year(std::optional<std::uint32_t> year, std::optional<std::string> display_timezone);

} // namespace nimbrel_app_lib::features::mercury_retro_planner::api
