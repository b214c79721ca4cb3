/*
 * Produces one person's day report as text, by guarding the way to the planning service and then
 * handing the work over to it. The guards run in a fixed order, which decides the error the page
 * sees when several things are wrong: date range, engine, data folder. The service is built anew
 * for each call, so no state is kept here between reports. The shorter overload adds the default
 * engine factory and leaves the generation time unset.
 */
#include "nimbrel_app/features/daily_planning/api.hpp"

#include "nimbrel_core/features/daily_planning/service.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/ephemeris_range.hpp"

namespace nimbrel_app_lib::features::daily_planning::api {

namespace log = nimbrel_core::logging;

namespace {
constexpr std::string_view target = "nimbrel_app_lib::features::daily_planning::api";
}

std::expected<std::string, std::string>
calculate_daily_planning_view(const AppHandle& app, const nimbrel_core::models::BirthData& person,
                              const std::string& date, const std::optional<std::string>& display_timezone,
                              bool include_minor_objects, const EngineFactory& make_engine,
                              std::optional<std::chrono::sys_seconds> now) {
    log::info(target, "Starting command: calculate_daily_planning_view");
    log::info(target, "Calculating daily planning view for: {} on {}", person.name, date);
    // A date whose year does not read is left to the planner's own date check.
    if (auto in_range = nimbrel_core::utils::check_supported_date(date); !in_range) {
        log::error(target, "Date out of range: {}", in_range.error());
        return std::unexpected(in_range.error());
    }
    // Made only once the year is accepted, and before the folder is tested, so an engine failure
    // wins over a missing data folder.
    auto engine = make_engine();
    if (!engine) {
        log::error(target, "Failed to initialize Astrolog engine: {}", engine.error().to_string());
        return std::unexpected(engine.error().user_message());
    }
    // An empty path joined with "mundane_events" would be a relative one, and the files would
    // belong to whatever folder the process runs in.
    if (app.data_dir.empty())
        return std::unexpected(std::string("Failed to get app data directory: no data directory"));
    // The engine is moved into the service, so `engine` must not be used below this line.
    const nimbrel_core::features::daily_planning::service::DailyPlanningService service(*std::move(engine),
                                                                                       app.data_dir / "mundane_events");
    return service.generate_daily_planning(person, date, display_timezone, include_minor_objects, now);
}

std::expected<std::string, std::string>
calculate_daily_planning_view(const AppHandle& app, const nimbrel_core::models::BirthData& person,
                              const std::string& date, const std::optional<std::string>& display_timezone,
                              bool include_minor_objects) {
    return calculate_daily_planning_view(app, person, date, display_timezone, include_minor_objects,
                                         [] { return nimbrel_core::astrolog::AstrologEngine::create(); });
}

} // namespace nimbrel_app_lib::features::daily_planning::api
