#include "nimbrel_app/features/quarterly_planner/api.hpp"

#include "nimbrel_app/features/month_planners/runs.hpp"

#include "nimbrel_core/features/quarterly_planner/formatter.hpp"
#include "nimbrel_core/features/quarterly_planner/parser.hpp"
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
    if (auto valid = person.validate(); !valid) {
        log::error(target, "Birth data validation failed: {}", valid.error().to_string());
        return std::unexpected(valid.error().user_message());
    }
    log::info(target, "Birth data validation passed");
    log::info(target, "Validating quarterly parameters...");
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
    log::info(target, "Building quarterly planner command...");
    auto steps = core::service::build_quarterly_planner_runs(engine->binary_path(), engine->ephemeris_path(), person,
                                                             start_month, start_year, display_timezone);
    if (!steps) {
        log::error(target, "Failed to build quarterly planner command: {}", steps.error().to_string());
        return std::unexpected(steps.error().user_message());
    }
    log::info(target, "Command built successfully");
    auto listing =
        nimbrel_core::astrolog::run_plan::run_report_steps(*steps, core::service::time_limit_seconds, target, "Quarterly planner");
    if (!listing)
        return std::unexpected(month_planners::planner_failure_text(listing.error()));
    log::info(target, "Calling formatter...");
    const bool time_known = !person.time_unknown;
    std::string report =
        now ? core::formatter::format_quarterly_planner_output(*listing, person.name, start_month, start_year,
                                                               display_timezone, time_known, *now)
            : core::formatter::format_quarterly_planner_output(*listing, person.name, start_month, start_year,
                                                               display_timezone, time_known);
    log::info(target, "Formatting complete");
    log::info(target, "=== QUARTERLY PLANNER SUCCESS ===");
    return report;
}

std::expected<std::string, std::string> quarterly_planner(const nimbrel_core::models::BirthData& person,
                                                          std::uint8_t start_month, std::uint16_t start_year,
                                                          const std::optional<std::string>& display_timezone) {
    return quarterly_planner(person, start_month, start_year, display_timezone,
                             [] { return nimbrel_core::astrolog::AstrologEngine::create(); });
}

} // namespace nimbrel_app_lib::features::quarterly_planner::api
