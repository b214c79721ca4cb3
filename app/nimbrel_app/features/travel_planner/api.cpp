#include "nimbrel_app/features/travel_planner/api.hpp"

#include "nimbrel_core/features/quarterly_planner/runs.hpp"
#include "nimbrel_core/features/travel_planner/parser.hpp"
#include "nimbrel_core/features/travel_planner/service.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_app_lib::features::travel_planner::api {

namespace log = nimbrel_core::logging;
namespace core = nimbrel_core::features::travel_planner;

namespace {
constexpr std::string_view target = "nimbrel_app_lib::features::travel_planner::api";
} // namespace

std::expected<std::string, std::string> travel_planner(const AppHandle& app, const nimbrel_core::models::BirthData& person,
                                                       std::uint8_t month, std::uint16_t year,
                                                       const std::optional<std::string>& display_timezone,
                                                       const EngineFactory& make_engine,
                                                       std::optional<std::chrono::sys_seconds> now) {
    log::info(target, "Starting command: travel_planner");
    log::info(target, "=== TRAVEL PLANNER START ===");
    log::info(target, "Calculating travel planner for: {} starting {}/{}", person.name, month, year);
    log::info(target, "Birth data: date={}, time={}, location={}, timezone={}",
              nimbrel_core::utils::format_iso_date(person.date), nimbrel_core::utils::format_time_hms(person.time),
              person.location.name, person.timezone);
    log::info(target, "Validating birth data...");
    if (auto valid = person.validate(); !valid) {
        log::error(target, "Birth data validation failed: {}", valid.error().to_string());
        return std::unexpected(valid.error().user_message());
    }
    log::info(target, "Birth data validation passed");
    log::info(target, "Validating travel parameters...");
    if (auto valid = core::parser::validate_travel_params(month, year); !valid) {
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
    log::info(target, "Binary path: {}", nimbrel_core::utils::debug_quote(engine->binary_path().string()));
    log::info(target, "Ephemeris path: {}", nimbrel_core::utils::debug_quote(engine->ephemeris_path().string()));
    auto report = core::service::generate_travel_planner(
        *engine, app.data_dir.empty() ? std::filesystem::path() : app.data_dir / "mundane_events", person, month,
        year, display_timezone, now);
    if (!report)
        return std::unexpected(nimbrel_core::features::quarterly_planner::runs::failure_text(report.error()));
    log::info(target, "Formatting complete");
    log::info(target, "Formatted output length: {} bytes", report->size());
    log::info(target, "Formatted output preview (first 500 chars): {}", nimbrel_core::utils::first_chars(*report, 500));
    log::info(target, "=== TRAVEL PLANNER SUCCESS ===");
    return std::move(*report);
}

std::expected<std::string, std::string> travel_planner(const AppHandle& app, const nimbrel_core::models::BirthData& person,
                                                       std::uint8_t month, std::uint16_t year,
                                                       const std::optional<std::string>& display_timezone) {
    return travel_planner(app, person, month, year, display_timezone,
                          [] { return nimbrel_core::astrolog::AstrologEngine::create(); });
}

} // namespace nimbrel_app_lib::features::travel_planner::api
