#include "nimbrel_app/features/home/api.hpp"

#include "nimbrel_core/features/home/formatter.hpp"
#include "nimbrel_core/features/home/service.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/excerpt.hpp"

namespace nimbrel_app_lib::features::home::api {

namespace log = nimbrel_core::logging;

namespace {
constexpr std::string_view target = "nimbrel_app_lib::features::home::api";
constexpr std::uint64_t engine_timeout_seconds = 30;
} // namespace

std::expected<std::string, std::string>
calculate_home_view(const std::optional<nimbrel_core::models::ChartOptions>& options, const EngineFactory& make_engine) {
    log::info(target, "Starting command: calculate_home_view");
    log::info(target, "Calculating home view");
    auto engine = make_engine();
    if (!engine) {
        log::error(target, "Failed to initialize Astrolog engine: {}", engine.error().to_string());
        return std::unexpected(engine.error().user_message());
    }
    const bool minor = options ? options->include_minor_objects : true;
    auto command = nimbrel_core::features::home::build_current_moment_command(engine->binary_path(),
                                                                              engine->ephemeris_path(), minor);
    auto output = engine->execute_command(std::move(command), engine_timeout_seconds);
    if (!output) {
        log::error(target, "Home view calculation failed: {}", output.error().to_string());
        return std::unexpected(output.error().user_message());
    }
    if (!output->status.success()) {
        const std::string status = output->status.to_string();
        log::error(target, "Home view execution failed with status: {}", status);
        log::error(target, "Stderr: {}", output->stderr_text);
        return std::unexpected("Astrolog execution failed (status " + status + "): " +
                               nimbrel_core::utils::engine_output_excerpt(output->stderr_text));
    }
    log::info(target, "Home view calculation successful");
    return nimbrel_core::features::home::format_home_view(output->stdout_text);
}

std::expected<std::string, std::string>
calculate_home_view(const std::optional<nimbrel_core::models::ChartOptions>& options) {
    return calculate_home_view(options, [] { return nimbrel_core::astrolog::AstrologEngine::create(); });
}

} // namespace nimbrel_app_lib::features::home::api
