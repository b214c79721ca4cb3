/*
 * Gets the current moment's text from a fresh engine and turns each kind of failure into a
 * sentence for the page. Details such as the engine's status go to the log as well. The shorter
 * overload only supplies the default engine factory.
 */
#include "nimbrel_app/features/home/api.hpp"

#include "nimbrel_core/features/home/service.hpp"
#include "nimbrel_core/logging/log.hpp"

namespace nimbrel_app_lib::features::home::api {

namespace log = nimbrel_core::logging;

namespace {
constexpr std::string_view target = "nimbrel_app_lib::features::home::api";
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
    // Missing options mean true, but options that are present decide by their own flag.
    const bool minor = options ? options->include_minor_objects : true;
    auto view = nimbrel_core::features::home::current_moment_view(*engine, minor);
    if (!view) {
        const auto& failed = view.error();
        // Two failures meet here. A set `error` has its own user message; without one the engine
        // ran and ended badly, so its status and standard error make up the answer.
        if (failed.error) {
            log::error(target, "Home view calculation failed: {}", failed.error->to_string());
            return std::unexpected(failed.error->user_message());
        }
        log::error(target, "Home view execution failed with status: {}", failed.status);
        log::error(target, "Stderr: {}", failed.stderr_text);
        return std::unexpected(nimbrel_core::astrolog::run_plan::failure_message(failed));
    }
    log::info(target, "Home view calculation successful");
    // `*view` is an lvalue, so without the move the text would be copied.
    return std::move(*view);
}

std::expected<std::string, std::string>
calculate_home_view(const std::optional<nimbrel_core::models::ChartOptions>& options) {
    return calculate_home_view(options, [] { return nimbrel_core::astrolog::AstrologEngine::create(); });
}

} // namespace nimbrel_app_lib::features::home::api
