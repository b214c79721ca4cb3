#pragma once

// The Mercury retrograde year command: the periods of one calendar year as
// report text, with the dates in the reader's zone.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "nimbrel_app/commands.hpp"
#include "nimbrel_core/astrolog/engine.hpp"

namespace nimbrel_app_lib::features::mercury_retro_planner::api {

using EngineFactory = std::function<nimbrel_core::Result<nimbrel_core::astrolog::AstrologEngine>()>;

// The report of `year` for `display_timezone`, read from the year files
// kept in "mundane_events" inside the data folder of `app` (each year
// computed once by the engine, its stations to the second) and shown on the
// report zone's clock (the display zone when the time-zone database knows
// it, else the machine's zone). An absent `year` is the current year in
// that zone. Errors are texts for the page, checked in this order: a year
// the ephemeris does not cover as the range message of
// `utils::check_supported_year` (no engine is built), an engine that
// cannot be set up as its user message, and a year that could not be
// computed as its user message. A data folder that cannot be written costs
// only the cache: the year is computed for the call.
// `make_engine` is asked once per call.
[[nodiscard]] std::expected<std::string, std::string>
get_mercury_retrograde_year(const AppHandle& app, std::optional<std::uint32_t> year,
                            std::optional<std::string> display_timezone, const EngineFactory& make_engine);

// As above with the bundled engine beside the running executable.
[[nodiscard]] std::expected<std::string, std::string>
get_mercury_retrograde_year(const AppHandle& app, std::optional<std::uint32_t> year,
                            std::optional<std::string> display_timezone);

} // namespace nimbrel_app_lib::features::mercury_retro_planner::api
