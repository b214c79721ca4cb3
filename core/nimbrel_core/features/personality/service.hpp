#pragma once

// The natal chart: one engine run for a person's birth moment in universal
// time, turned into the personality report.

#include <filesystem>
#include <optional>
#include <string>

#include "nimbrel_core/astrolog/run_context.hpp"
#include "nimbrel_core/error/error.hpp"
#include "nimbrel_core/models/birth_data.hpp"
#include "nimbrel_core/models/chart_data.hpp"

namespace nimbrel_core::features::personality {

// The engine command for `record`'s natal chart, run by `binary` with
// SE_EPHE_PATH set to `ephemeris`. The chart is always cast in zone 0 at the
// birth moment every chart of the person uses (`chart_arguments::
// chart_values`: the stored `utc_date` and `utc_time` to the second, or the
// one conversion of the local clock when they are missing); an unknown
// birth time is no exception: its stored UTC time is local noon as entered.
// `include_minor_objects` No adds "-R"; a known birth time adds the house
// cusps ("-C"). The aspects come with their summary ("-a"). Fails when the
// record does not validate or its moment is refused.
[[nodiscard]] Result<astrolog::EngineCommand>
build_natal_chart_command(const std::filesystem::path& binary, const std::filesystem::path& ephemeris,
                          const models::BirthData& record, astrolog::IncludeMinorObjects include_minor_objects);

// `listing`, a natal chart's positions and aspects, without the aspects'
// closing summary ("Sum power: ..." and the counts after it). The chart asks
// for the summary only so that a listing cut short among its aspects is
// caught; no report shows it.
std::string_view without_aspect_summary(std::string_view listing);

class NatalChartService {
public:
    // The personality report of `record`: validates it, runs the engine on
    // the calling thread under the limits of `runs` and formats the listing.
    // Without `options` minor objects are included; of the options only
    // `include_minor_objects` matters. An engine that ends with a failure
    // status gives an internal error carrying the status and standard
    // error; engine start and time-out errors are passed on unchanged.
    [[nodiscard]] static Result<std::string>
    calculate_personality_view(const astrolog::RunContext& runs, const models::BirthData& record,
                               const std::optional<models::ChartOptions>& options);
};

} // namespace nimbrel_core::features::personality
