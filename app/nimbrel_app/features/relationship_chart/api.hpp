#pragma once

// The relationship view command: the synastry report of two people.

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/models/birth_data.hpp"
#include "nimbrel_core/models/chart_data.hpp"

namespace nimbrel_app_lib::features::relationship_chart::api {

using EngineFactory = std::function<nimbrel_core::Result<nimbrel_core::astrolog::AstrologEngine>()>;

// The relationship report of `person1` (whose houses the first overlay uses)
// and `person2`, or the sentence for the user when either record is invalid,
// the engine cannot be set up or a run fails (the technical text goes to the
// log only). Both records are validated before the engine is looked for.
// Without `options` minor objects are included; of the options only
// `include_minor_objects` matters. `make_engine` is asked at most once.
[[nodiscard]] std::expected<std::string, std::string> calculate_relationship_chart_view(
    const nimbrel_core::models::BirthData& person1, const nimbrel_core::models::BirthData& person2,
    const std::optional<nimbrel_core::models::ChartOptions>& options, const EngineFactory& make_engine);

// As above with the bundled engine beside the running executable.
[[nodiscard]] std::expected<std::string, std::string>
calculate_relationship_chart_view(const nimbrel_core::models::BirthData& person1,
                                  const nimbrel_core::models::BirthData& person2,
                                  const std::optional<nimbrel_core::models::ChartOptions>& options);

} // namespace nimbrel_app_lib::features::relationship_chart::api
