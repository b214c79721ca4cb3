/*
 * Turns a request for one year's Mercury retrograde periods into report text, or into an error
 * text for the page. Control runs straight through: settle the year, build the engine, hand it to
 * a service over the cache folder, then format. Each step returns early on failure, so the order
 * decides which error the caller sees. The shorter overload only supplies the engine factory.
 */
#include "nimbrel_app/features/mercury_retro_planner/api.hpp"

#include "nimbrel_core/features/mercury_retro_planner/formatter.hpp"
#include "nimbrel_core/features/mercury_retro_planner/parser.hpp"
#include "nimbrel_core/features/mercury_retro_planner/service.hpp"
#include "nimbrel_core/logging/log.hpp"

namespace nimbrel_app_lib::features::mercury_retro_planner::api {

namespace log = nimbrel_core::logging;
namespace planner = nimbrel_core::features::mercury_retro_planner;

namespace {

constexpr std::string_view target = "nimbrel_app_lib::features::mercury_retro_planner::api";

} // namespace

std::expected<std::string, std::string> get_mercury_retrograde_year(const AppHandle& app,
                                                                    std::optional<std::uint32_t> year_arg,
                                                                    std::optional<std::string> display_timezone,
                                                                    const EngineFactory& make_engine) {
    log::info(target, "Starting command: get_mercury_retrograde_year");

    // The default year is the one on the reader's calendar, in the zone the
    // report's dates are shown in.
    const auto zone = planner::formatter::resolve_report_zone(display_timezone);
    // Around New Year the zone changes the default: at 23:30 UTC on 31 December 2025 a reader in
    // Berlin is already in 2026.
    auto year = planner::parser::parse_year_with_fallback(year_arg, zone.zone);
    if (!year) {
        log::error(target, "Invalid year: {}", year.error());
        return std::unexpected(year.error());
    }
    log::info(target, "Getting Mercury retrograde periods for year: {}", *year);

    auto engine = make_engine();
    if (!engine) {
        log::error(target, "Failed to initialize Astrolog engine: {}", engine.error().to_string());
        // The log gets the detailed `to_string()` form, while the page gets only `user_message()`.
        return std::unexpected(engine.error().user_message());
    }

    // An empty path joined with "mundane_events" would be relative and land in the working
    // directory.
    if (app.data_dir.empty())
        return std::unexpected(std::string("Failed to get app data directory: no data directory"));
    // The service takes over the engine, so `engine` must not be used after this.
    const nimbrel_core::services::MercuryRetrogradeService mercury(app.data_dir / "mundane_events",
                                                                   *std::move(engine));
    auto report = planner::service::get_formatted_retrograde_periods(mercury, *year, display_timezone);
    if (!report) {
        log::error(target, "Failed to get Mercury retrograde periods for year {}: {}", *year, report.error().to_string());
        return std::unexpected(report.error().user_message());
    }
    log::info(target, "Successfully retrieved Mercury retrograde periods for year {}", *year);
    // `*report` is an lvalue, so without the move the whole text would be copied.
    return std::move(*report);
}

std::expected<std::string, std::string> get_mercury_retrograde_year(const AppHandle& app,
                                                                    std::optional<std::uint32_t> year,
                                                                    std::optional<std::string> display_timezone) {
    // The fourth argument selects the other overload; without it this would call itself forever.
    return get_mercury_retrograde_year(app, year, std::move(display_timezone),
                                       [] { return nimbrel_core::astrolog::AstrologEngine::create(); });
}

} // namespace nimbrel_app_lib::features::mercury_retro_planner::api
