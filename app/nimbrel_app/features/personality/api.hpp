#pragma once

// The personality view command: one person's natal chart report.

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/models/birth_data.hpp"
#include "nimbrel_core/models/chart_data.hpp"

namespace nimbrel_app_lib::features::personality::api {

using EngineFactory = std::function<nimbrel_core::Result<nimbrel_core::astrolog::AstrologEngine>()>;

// The natal report of `birth_data`, or the sentence for the user when the
// engine cannot be set up, the record is invalid or the run fails (the
// technical text goes to the log only). Without `options` minor objects are
// included. `make_engine` is asked once per call.
[[nodiscard]] std::expected<std::string, std::string>
calculate_personality_view(const nimbrel_core::models::BirthData& birth_data,
                           const std::optional<nimbrel_core::models::ChartOptions>& options,
                           const EngineFactory& make_engine);

// As above with the bundled engine beside the running executable.
[[nodiscard]] std::expected<std::string, std::string>
calculate_personality_view(const nimbrel_core::models::BirthData& birth_data,
                           const std::optional<nimbrel_core::models::ChartOptions>& options);

} // namespace nimbrel_app_lib::features::personality::api
