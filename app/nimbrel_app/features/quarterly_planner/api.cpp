/*
 * Runs the quarterly planner command as a chain of steps that stops at the first failure: birth
 * data, then month and year, then the engine, then the report. The cheap checks come first, so the
 * factory is called only for input that passed them. Each step has its own way of wording a
 * failure for the page. The shorter overload fills in the bundled engine.
 */
#include "nimbrel_app/features/quarterly_planner/api.hpp"

#include "nimbrel_core/features/quarterly_planner/parser.hpp"
#include "nimbrel_core/features/quarterly_planner/runs.hpp"
#include "nimbrel_core/features/quarterly_planner/service.hpp"
#include "nimbrel_core/logging/log.hpp"

namespace nimbrel_app_lib::features::quarterly_planner::api {

namespace log = nimbrel_core::logging;
namespace core = nimbrel_core::features::quarterly_planner;

namespace {
constexpr std::string_view target = "nimbrel_app_lib::features::quarterly_planner::api";
}

std::expected<std::string, std::string>
quarterly_planner(const nimbrel_core::models::BirthData& person, std::uint8_t start_month, std::uint16_t start_year,
                  const std::optional<std::string>& display_timezone, const EngineFactory& make_engine,
                  std::optional<std::chrono::sys_seconds> now) {
    log::info(target, "Starting command: quarterly_planner");
    log::info(target, "=== QUARTERLY PLANNER START ===");
    log::info(target, "Calculating quarterly planner for: {} starting {}/{}", person.name, start_month, start_year);
    log::info(target, "Validating birth data...");
    // The validator's error has two forms: the technical one is logged and the user message is
    // returned.
    if (auto valid = person.validate(); !valid) {
        log::error(target, "Birth data validation failed: {}", valid.error().to_string());
        return std::unexpected(valid.error().user_message());
    }
    log::info(target, "Birth data validation passed");
    log::info(target, "Validating quarterly parameters...");
    // This checker reports a plain string, so the same sentence serves the log and the page.
    if (auto valid = core::parser::validate_quarterly_params(start_month, start_year); !valid) {
        log::error(target, "Parameter validation failed: {}", valid.error());
        return std::unexpected(valid.error());
    }
    log::info(target, "Parameter validation passed");
    log::info(target, "Initializing Astrolog engine...");
    auto engine = make_engine();
    if (!engine) {
        log::error(target, "Failed to initialize Astrolog engine: {}", engine.error().to_string());
        return std::unexpected(engine.error().user_message());
    }
    log::info(target, "Astrolog engine initialized successfully");
    // An empty `now` is passed on as it is, leaving the choice of time to the service; a fixed one
    // gives callers a repeatable generation time.
    auto report = core::service::generate_quarterly_planner(*engine, person, start_month, start_year,
                                                            display_timezone, now);
    // The service's failure is not a plain error with a user message, so failure_text words it; no
    // log line is written for it here.
    if (!report)
        return std::unexpected(nimbrel_core::features::quarterly_planner::runs::failure_text(report.error()));
    log::info(target, "Formatting complete");
    log::info(target, "=== QUARTERLY PLANNER SUCCESS ===");
    return std::move(*report);
}

std::expected<std::string, std::string> quarterly_planner(const nimbrel_core::models::BirthData& person,
                                                          std::uint8_t start_month, std::uint16_t start_year,
                                                          const std::optional<std::string>& display_timezone) {
    // The last parameter, `now`, is left at its declared default of nullopt.
    return quarterly_planner(person, start_month, start_year, display_timezone,
                             [] { return nimbrel_core::astrolog::AstrologEngine::create(); });
}

} // namespace nimbrel_app_lib::features::quarterly_planner::api
