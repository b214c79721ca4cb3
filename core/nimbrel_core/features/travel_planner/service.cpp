/*
 * Produces the travel planner report for one month. It first validates the input and builds the
 * engine steps, then runs them as one listing, then gathers the Mercury and void-of-course
 * sections, and last hands everything to the formatter. A failure while building or running the
 * steps ends the report with a FailedRun. A failure in either section is logged and merely leaves
 * that section out, which is why the section functions return an optional and not an error.
 */
#include "nimbrel_core/features/travel_planner/service.hpp"

#include "nimbrel_core/astrolog/listing_clock.hpp"
#include "nimbrel_core/features/moon_voc_planner/service.hpp"
#include "nimbrel_core/features/quarterly_planner/runs.hpp"
#include "nimbrel_core/features/travel_planner/formatter.hpp"
#include "nimbrel_core/features/travel_planner/parser.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/services/mercury_retrograde_service.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::features::travel_planner::service {

namespace {

constexpr std::string_view target = "nimbrel_core::features::travel_planner::service";
namespace runs = quarterly_planner::runs;

// There are three outcomes: nothing when the data cannot be had, a fixed sentence when the month
// has no period, and otherwise the formatted list. The reader can thus tell "none this month" from
// "not known", as the latter shows no section.
std::optional<std::string> mercury_section(const std::filesystem::path& mundane_events,
                                           const astrolog::RunContext& runs,
                                           const std::optional<std::string>& display_timezone, std::uint8_t month,
                                           std::uint16_t year) {
    logging::info(target, "Getting Mercury retrograde information for {}/{}", month, year);
    // Without the data folder there is no year file to read or keep; the
    // report goes on without the section rather than failing after the runs.
    if (mundane_events.empty()) {
        logging::error(target,
                       "Failed to get app data directory: no data directory. Continuing without retrograde info.");
        return std::nullopt;
    }
    const services::MercuryRetrogradeService service(mundane_events, runs);
    // The month is the one lived in the display zone, which can reach into
    // the neighbouring UTC year.
    const utils::Zone* zone = utils::display_zone(display_timezone);
    const auto [first, last] = parser::calculate_month_boundaries(month, year);
    // The fetch covers the month's local days but may return more than belongs in the report,
    // hence the second filter below.
    auto stored = service.get_periods_for_local_days(first, last, zone);
    if (!stored) {
        logging::error(target, "Failed to get Mercury retrograde periods: {}. Continuing without retrograde info.",
                       stored.error().to_string());
        return std::nullopt;
    }
    logging::info(target, "Successfully retrieved {} Mercury retrograde periods around {}/{}", stored->size(), month,
                  year);
    // These are pointers into *stored, so stored has to stay alive and unchanged until the
    // formatter has built its text.
    const auto periods = parser::filter_mercury_periods_for_month(*stored, month, year, zone);
    // Empty both when nothing was stored and when the filter dropped what was, for example a
    // period with unreadable dates.
    if (periods.empty()) {
        logging::info(target, "No Mercury retrograde periods found for {}/{}", month, year);
        return std::string("No Mercury Retrograde this month\n");
    }
    logging::info(target, "Found {} Mercury retrograde period(s) for {}/{}", periods.size(), month, year);
    return formatter::format_mercury_retro_for_month(periods, zone);
}

std::optional<std::string> voc_section(const astrolog::RunContext& runs,
                                       const std::optional<std::string>& display_timezone, std::uint8_t month,
                                       std::uint16_t year) {
    logging::info(target, "Getting Moon VOC information for {}/{}", month, year);
    auto planner = moon_voc_planner::MoonVocPlannerService::get_monthly_moon_voc_planner(runs, display_timezone,
                                                                                         month, year);
    if (!planner) {
        logging::error(target, "Failed to get VOC periods: {}. Continuing without VOC info.",
                       planner.error().to_string());
        return std::nullopt;
    }
    logging::info(target, "Successfully retrieved {} VOC periods for {}/{}", planner->periods.size(), month, year);
    // Unlike the Mercury section, a month without periods gives no section at all, just as a
    // failed run does; the log lines tell the two cases apart.
    if (planner->periods.empty()) {
        logging::info(target, "No VOC periods found for {}/{}", month, year);
        return std::nullopt;
    }
    return formatter::format_voc_for_month(planner->periods);
}

} // namespace

Result<std::vector<astrolog::run_plan::Step>>
build_travel_planner_runs(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                          const models::BirthData& person, std::uint8_t month, std::uint16_t year,
                          const utils::Zone* zone) {
    // The checks run before any step is built, and the first failure is returned: the person's
    // record, then month and year, then the natal date and time texts.
    TRY(person.validate());
    if (auto valid = parser::validate_travel_params(month, year); !valid)
        return fail(NimbrelError::validation(valid.error()));
    logging::info(target, "Travel planner: Calculating month {}/{}", month, year);
    const auto natal = TRY(runs::natal_texts(person, "travel planner"));
    // This flag decides three things: whether the house system step is added, whether the house
    // ingresses are, and what the transit grid is told about the birth time.
    const bool time_known = !person.time_unknown;
    std::vector<astrolog::run_plan::Step> steps;
    if (time_known)
        steps.push_back(runs::natal_house_system(engine, ephemeris, natal));
    // The step lambdas capture by value, so they hold their own copies of the paths and natal
    // texts and stay usable after this function has returned. Capturing by reference would leave
    // them dangling in the returned steps.
    steps.push_back(runs::grid_step(
        "TRANSITS\n", "transit grid",
        [=](std::string_view z) {
            return runs::transit_grid(engine, ephemeris, natal, z, month, year, runs::travel_movers, time_known);
        },
        zone, month, year));
    if (!time_known)
        logging::info(target, "Birth time unknown - skipping house ingress calculations");
    else
        steps.push_back(runs::month_step(
            "\nHOUSE INGRESSES\n", "house ingresses",
            [=](std::string_view z) { return runs::house_ingresses(engine, ephemeris, natal, z, month, year); }, zone,
            month, year));
    // The lunar phases take no natal texts, so this step is added with or without a birth time.
    // The order of the push_back calls is the order of the returned steps.
    steps.push_back(runs::month_step(
        "\nMOON PHASES\n", "lunar phases",
        [=](std::string_view z) { return runs::lunar_phases(engine, ephemeris, z, month, year); }, zone, month, year));
    logging::info(target, "Built travel planner runs: {}", steps.size());
    return steps;
}

std::expected<std::string, astrolog::run_plan::FailedRun>
generate_travel_planner(const astrolog::RunContext& runs, const std::filesystem::path& mundane_events,
                        const models::BirthData& person, std::uint8_t month, std::uint16_t year,
                        const std::optional<std::string>& display_zone, std::optional<std::chrono::sys_seconds> now) {
    // In this function "runs" is the RunContext parameter, which hides the namespace alias of the
    // same name used while building the steps.
    const auto& engine = runs.engine;
    const utils::Zone* zone = utils::display_zone(display_zone);
    auto steps = build_travel_planner_runs(engine.binary_path(), engine.ephemeris_path(), person, month, year, zone);
    if (!steps) {
        logging::error(target, "Failed to build travel planner command: {}", steps.error().to_string());
        // No engine run has happened yet, so the failure carries just the error and leaves the
        // other two members empty.
        return std::unexpected(astrolog::run_plan::FailedRun{std::move(steps.error()), {}, {}});
    }
    // TRY returns the failed run to the caller at once, so the sections below are not fetched for
    // a month whose own listing is lacking.
    const auto listing = TRY(astrolog::run_plan::run_report(*steps, zone, runs.logged_as(target), astrolog::time_limits::run,
                                                         "Travel planner"));
    logging::info(target, "Raw output preview (first 500 chars): {}", utils::first_chars(listing.text, 500));

    const auto mercury = mercury_section(mundane_events, runs, display_zone, month, year);
    const auto voc = voc_section(runs, display_zone, month, year);
    const bool time_known = !person.time_unknown;
    // A given time makes the header reproducible; without one, the overload that reads the system
    // clock is used.
    return now ? formatter::format_travel_planner_output(listing.text, person.name, month, year, display_zone,
                                                         time_known, mercury, voc, *now)
               : formatter::format_travel_planner_output(listing.text, person.name, month, year, display_zone,
                                                         time_known, mercury, voc);
}

} // namespace nimbrel_core::features::travel_planner::service
