/*
 * Builds the travel report of one month by running the engine for the main listing and then adding
 * two optional sections. The person and the month are validated before an engine is created, and
 * the listing has to succeed before either section is attempted. Failures up to that point end the
 * command with a text for the page, while a section that fails is logged and passed to the
 * formatter as an empty optional. The same engine serves the listing and both sections, and
 * nothing is kept in memory between calls.
 */
#include "nimbrel_app/features/travel_planner/api.hpp"

#include "nimbrel_app/features/month_planners/runs.hpp"

#include "nimbrel_core/features/moon_voc_planner/service.hpp"
#include "nimbrel_core/features/travel_planner/formatter.hpp"
#include "nimbrel_core/features/travel_planner/parser.hpp"
#include "nimbrel_core/features/travel_planner/service.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/services/mercury_retrograde_service.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_app_lib::features::travel_planner::api {

namespace log = nimbrel_core::logging;
namespace core = nimbrel_core::features::travel_planner;

namespace {

constexpr std::string_view target = "nimbrel_app_lib::features::travel_planner::api";

// Gives the retrograde text in one of three outcomes: nothing when the data cannot be had, a fixed
// sentence when the data was read but no period touches the month, and the formatted periods
// otherwise. Keep the first two apart, since an empty optional must not be read as a month without
// a retrograde.
std::optional<std::string> mercury_section(const AppHandle& app, const nimbrel_core::astrolog::AstrologEngine& engine,
                                           const std::optional<std::string>& display_timezone, std::uint8_t month,
                                           std::uint16_t year) {
    log::info(target, "Getting Mercury retrograde information for {}/{}", month, year);
    // Without the data folder there is no year file to read or keep; the
    // report goes on without the section rather than failing after the runs.
    if (app.data_dir.empty()) {
        log::error(target, "Failed to get app data directory: no data directory. Continuing without retrograde info.");
        return std::nullopt;
    }
    const nimbrel_core::services::MercuryRetrogradeService service(app.data_dir / "mundane_events", engine);
    // The month is the one lived in the display zone, which can reach into
    // the neighbouring UTC year.
    const nimbrel_core::utils::Zone* zone = nimbrel_core::utils::display_zone(display_timezone);
    const auto [first, last] = core::parser::calculate_month_boundaries(month, year);
    // The boundaries are local days, so the zone goes with them. For month 3 of 2024 the lookup is
    // made for March as lived in the display zone, not for March in UTC.
    auto stored = service.get_periods_for_local_days(first, last, zone);
    if (!stored) {
        log::error(target, "Failed to get Mercury retrograde periods: {}. Continuing without retrograde info.",
                   stored.error().to_string());
        // The error stops here: the caller sees only an absent section, and the technical text is
        // found in the log alone.
        return std::nullopt;
    }
    log::info(target, "Successfully retrieved {} Mercury retrograde periods around {}/{}", stored->size(), month, year);
    // The lookup may return periods that lie around the month, as its log line says, so they are
    // narrowed here with the same zone. Using a different zone in the two steps could drop or add
    // a period at the month's edge.
    const auto periods = core::parser::filter_mercury_periods_for_month(*stored, month, year, zone);
    if (periods.empty()) {
        log::info(target, "No Mercury retrograde periods found for {}/{}", month, year);
        return std::string("No Mercury Retrograde this month\n");
    }
    log::info(target, "Found {} Mercury retrograde period(s) for {}/{}", periods.size(), month, year);
    return core::formatter::format_mercury_retro_for_month(periods, zone);
}

// Gives the void-of-course text, or nothing both when the planner fails and when it finds no
// periods. Unlike the Mercury section it has no sentence for an empty month, so only the log tells
// the two cases apart.
std::optional<std::string> voc_section(const nimbrel_core::astrolog::AstrologEngine& engine,
                                       const std::optional<std::string>& display_timezone, std::uint8_t month,
                                       std::uint16_t year) {
    log::info(target, "Getting Moon VOC information for {}/{}", month, year);
    // The display zone goes into the planner itself, so the periods need no filtering by month
    // afterwards.
    auto planner = nimbrel_core::features::moon_voc_planner::MoonVocPlannerService::get_monthly_moon_voc_planner(
        engine, display_timezone, month, year);
    if (!planner) {
        log::error(target, "Failed to get VOC periods: {}. Continuing without VOC info.", planner.error().to_string());
        return std::nullopt;
    }
    log::info(target, "Successfully retrieved {} VOC periods for {}/{}", planner->periods.size(), month, year);
    if (planner->periods.empty()) {
        log::info(target, "No VOC periods found for {}/{}", month, year);
        return std::nullopt;
    }
    return core::formatter::format_voc_for_month(planner->periods);
}

} // namespace

// Each early return hands back a text meant for the page. Where the error is an error object, its
// to_string() goes to the log and its user_message() to the caller.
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
    // This check already yields a plain text, so the same words are logged and returned.
    if (auto valid = core::parser::validate_travel_params(month, year); !valid) {
        log::error(target, "Parameter validation failed: {}", valid.error());
        return std::unexpected(valid.error());
    }
    log::info(target, "Parameter validation passed");
    log::info(target, "Initializing Astrolog engine...");
    // The factory is called once, after the cheap checks, so bad input never costs an engine
    // setup. Tests can pass a factory of their own.
    auto engine = make_engine();
    if (!engine) {
        log::error(target, "Failed to initialize Astrolog engine: {}", engine.error().to_string());
        return std::unexpected(engine.error().user_message());
    }
    log::info(target, "Astrolog engine initialized successfully");
    log::info(target, "Binary path: {}", nimbrel_core::utils::debug_quote(engine->binary_path().string()));
    log::info(target, "Ephemeris path: {}", nimbrel_core::utils::debug_quote(engine->ephemeris_path().string()));
    log::info(target, "Building travel planner command...");
    // Only prepares the runs from the two engine paths, the person and the month; run_report_steps
    // below executes them.
    auto steps = core::service::build_travel_planner_runs(engine->binary_path(), engine->ephemeris_path(), person, month,
                                                          year, display_timezone);
    if (!steps) {
        log::error(target, "Failed to build travel planner command: {}", steps.error().to_string());
        return std::unexpected(steps.error().user_message());
    }
    log::info(target, "Command built successfully");
    // Runs the prepared steps under the service's time limit and gives their output as one
    // listing. This is the part the report cannot lack, so a failure returns at once, worded by
    // the helper shared with the month planners.
    auto listing =
        nimbrel_core::astrolog::run_plan::run_report_steps(*steps, core::service::time_limit_seconds, target, "Travel planner");
    if (!listing)
        return std::unexpected(month_planners::planner_failure_text(listing.error()));
    log::info(target, "Raw output preview (first 500 chars): {}", nimbrel_core::utils::first_chars(*listing, 500));

    // Both sections come after the listing, so their extra engine work is not spent on a report
    // that has already failed. They run one after the other on the engine created above.
    const auto mercury = mercury_section(app, *engine, display_timezone, month, year);
    const auto voc = voc_section(*engine, display_timezone, month, year);

    log::info(target, "Calling formatter...");
    // The record stores the opposite flag: time_unknown = true becomes time_known = false for the
    // formatter.
    const bool time_known = !person.time_unknown;
    // With a given time the report is reproducible; without one the shorter overload is called,
    // which leaves the generation time to the formatter.
    std::string report =
        now ? core::formatter::format_travel_planner_output(*listing, person.name, month, year, display_timezone,
                                                            time_known, mercury, voc, *now)
            : core::formatter::format_travel_planner_output(*listing, person.name, month, year, display_timezone,
                                                            time_known, mercury, voc);
    log::info(target, "Formatting complete");
    log::info(target, "Formatted output length: {} bytes", report.size());
    log::info(target, "Formatted output preview (first 500 chars): {}", nimbrel_core::utils::first_chars(report, 500));
    log::info(target, "=== TRAVEL PLANNER SUCCESS ===");
    return report;
}

// Leaves `now` at its default, so the report carries no fixed generation time. The lambda defers
// creating the engine until the checks of the overload above have passed.
std::expected<std::string, std::string> travel_planner(const AppHandle& app, const nimbrel_core::models::BirthData& person,
                                                       std::uint8_t month, std::uint16_t year,
                                                       const std::optional<std::string>& display_timezone) {
    return travel_planner(app, person, month, year, display_timezone,
                          [] { return nimbrel_core::astrolog::AstrologEngine::create(); });
}

} // namespace nimbrel_app_lib::features::travel_planner::api
