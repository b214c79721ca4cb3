#pragma once

// The current-moment command: the date and time of a chart for now at the
// machine's clock, and the Sun's place.

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/models/chart_data.hpp"

namespace nimbrel_app_lib::features::home::api {

using EngineFactory = std::function<nimbrel_core::Result<nimbrel_core::astrolog::AstrologEngine>()>;

// The home text, or the sentence for the user when the engine cannot be set
// up or does not finish; an engine that exits with a failure status answers
// with its status and standard error. Without `options` minor objects are
// included. `make_engine` is asked once per call.
[[nodiscard]] std::expected<std::string, std::string>
calculate_home_view(const std::optional<nimbrel_core::models::ChartOptions>& options, const EngineFactory& make_engine);

[[nodiscard]] std::expected<std::string, std::string>
calculate_home_view(const std::optional<nimbrel_core::models::ChartOptions>& options);

} // namespace nimbrel_app_lib::features::home::api
