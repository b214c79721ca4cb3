/*
 * Turns a start date and an optional person into the text of a seven-day report. The date is
 * checked first, then the person, and only then is an engine created, so refused input costs no
 * engine setup. The report itself is generated by the core service, whose result is returned
 * unchanged. Without a person the same path gives the view for everyone.
 */
#include "nimbrel_app/features/weekly_planner/api.hpp"

#include "nimbrel_core/astrolog/chart_arguments.hpp"
#include "nimbrel_core/features/weekly_planner/service.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/ephemeris_range.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_app_lib::features::weekly_planner::api {

namespace log = nimbrel_core::logging;
namespace core = nimbrel_core::features::weekly_planner;

namespace {
constexpr std::string_view target = "nimbrel_app_lib::features::weekly_planner::api";
}

// Counts the parts before parsing so that a wrong shape and an impossible date get different
// messages. "2024/05/01" has no dashes and fails the first test; "2024-13-01" has three parts and
// fails in the parser.
std::expected<date::year_month_day, std::string> validate_date_format(std::string_view text) {
    if (nimbrel_core::utils::split(text, '-').size() != 3)
        return std::unexpected("Invalid date format. Expected YYYY-MM-DD");
    auto parsed = nimbrel_core::utils::parse_iso_date(text);
    if (!parsed)
        return std::unexpected("Failed to parse date: " + parsed.error());
    return *parsed;
}

std::expected<std::string, std::string> get_weekly_planner(const std::string& start_date,
                                                           const std::optional<nimbrel_core::models::BirthData>& person,
                                                           const std::optional<std::string>& display_timezone,
                                                           const EngineFactory& make_engine) {
    log::info(target, "Starting command: get_weekly_planner");
    log::info(target, "Calculating weekly planner for start date: {} with display timezone: {}", start_date,
              display_timezone ? "Some(" + nimbrel_core::utils::debug_quote(*display_timezone) + ")" : "None");
    auto start = validate_date_format(start_date);
    if (!start)
        return std::unexpected(start.error());
    // Only the year of the start date is tested.
    if (auto in_range = nimbrel_core::utils::check_supported_year(int(start->year())); !in_range)
        return std::unexpected(in_range.error());
    // A week may run past the range's last day: the files reach beyond it.
    const date::year_month_day end{date::sys_days{*start} + date::days{6}};
    const std::string end_date = nimbrel_core::utils::format_iso_date(end);
    log::info(target, "Weekly planner date range: {} to {}", start_date, end_date);

    // Both checks of a given person end the whole command on failure; it does not fall back to the
    // view for everyone.
    if (person) {
        auto valid = person->validate();
        if (!valid)
            return std::unexpected(valid.error().user_message());
        // The birth moment every chart of the person is cast at: a record
        // without it is refused as every other view refuses it, not
        // reported with its personal sections failed.
        if (auto moment = nimbrel_core::astrolog::chart_arguments::chart_moment(*person); !moment)
            return std::unexpected(moment.error().user_message());
        log::info(target, "Birth data validated for: {}", person->name);
    } else {
        log::info(target, "No birth data provided - will generate mundane-only view");
    }
    auto engine = make_engine();
    if (!engine) {
        log::error(target, "Failed to initialize Astrolog engine: {}", engine.error().to_string());
        return std::unexpected(engine.error().user_message());
    }
    // The start goes on as the caller's own text, while the end is the formatted one computed
    // above.
    return core::service::generate_weekly_planner(*engine, start_date, end_date, person, display_timezone, target);
}

// The lambda runs only after the date and the person have been accepted.
std::expected<std::string, std::string> get_weekly_planner(const std::string& start_date,
                                                           const std::optional<nimbrel_core::models::BirthData>& person,
                                                           const std::optional<std::string>& display_timezone) {
    return get_weekly_planner(start_date, person, display_timezone,
                              [] { return nimbrel_core::astrolog::AstrologEngine::create(); });
}

} // namespace nimbrel_app_lib::features::weekly_planner::api
