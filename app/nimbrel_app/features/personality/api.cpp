/*
 * Produces one person's natal report by obtaining an engine from the factory and handing it, with
 * the birth data and options, to the service. Both steps can fail, and both are treated alike:
 * technical text to the log, user message to the caller. The shorter overload only adds the
 * bundled engine.
 */
#include "nimbrel_app/features/personality/api.hpp"

#include "nimbrel_core/features/personality/service.hpp"
#include "nimbrel_core/logging/log.hpp"

namespace nimbrel_app_lib::features::personality::api {

namespace log = nimbrel_core::logging;
namespace models = nimbrel_core::models;
using nimbrel_core::features::personality::NatalChartService;

namespace {

constexpr std::string_view target = "nimbrel_app_lib::features::personality::api";

// Absent options read None, which keeps them apart in the log from options that were sent.
std::string debug_options(const std::optional<models::ChartOptions>& options) {
    return options ? "Some(" + models::debug_string(*options) + ")" : "None";
}

} // namespace

std::expected<std::string, std::string> calculate_personality_view(const models::BirthData& birth_data,
                                                                   const std::optional<models::ChartOptions>& options,
                                                                   const EngineFactory& make_engine) {
    log::info(target, "Starting command: calculate_personality_view");
    log::info(target, "Calculating natal chart view for: {}", birth_data.name);
    log::info(target, "Options received: {}", debug_options(options));

    // The record is not checked before this point, so the factory is called even for birth data
    // the service then rejects.
    auto engine = make_engine();
    if (!engine) {
        log::error(target, "Failed to initialize Astrolog engine: {}", engine.error().to_string());
        return std::unexpected(engine.error().user_message());
    }

    auto report = NatalChartService::calculate_personality_view(*engine, birth_data, options);
    if (!report) {
        log::error(target, "Natal chart view calculation failed: {}", report.error().to_string());
        return std::unexpected(report.error().user_message());
    }
    log::info(target, "Natal chart view calculation successful");
    // Only the text is moved out, since the service's error type differs from the string error
    // returned here.
    return std::move(*report);
}

std::expected<std::string, std::string> calculate_personality_view(const models::BirthData& birth_data,
                                                                   const std::optional<models::ChartOptions>& options) {
    // Passing a factory as third argument selects the overload above.
    return calculate_personality_view(birth_data, options, [] { return nimbrel_core::astrolog::AstrologEngine::create(); });
}

} // namespace nimbrel_app_lib::features::personality::api
