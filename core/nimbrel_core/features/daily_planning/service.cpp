/*
 * Builds one day's planner report by running the astrology engine in steps and handing the
 * gathered text to the formatter. The longest generate_daily_planning overload checks the person
 * and the date, calls day_runs, looks up Mercury's status and then formats; the shorter overloads
 * only fill in the time and the deadline. day_runs grows one listing in a fixed order: the day's
 * runs, a heading, the bi-wheel, and then moon_around, which reads that listing to see whether
 * further days are needed. A failure in any of these ends the report at once, while a Mercury
 * failure is only logged.
 */
#include "nimbrel_core/features/daily_planning/service.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/astrolog/listing_clock.hpp"
#include "nimbrel_core/astrolog/run_plan.hpp"
#include "nimbrel_core/features/daily_planning/formatter.hpp"
#include "nimbrel_core/features/daily_planning/runs.hpp"
#include "nimbrel_core/features/relationship_chart/service.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/services/mercury_retrograde_service.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/excerpt.hpp"
#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::features::daily_planning::service {

namespace log = nimbrel_core::logging;

namespace {

constexpr std::string_view target = "nimbrel_core::features::daily_planning::service";

// Renders an optional for the log so that an absent value ("None") can be told from a present one:
// even a present empty string keeps the "Some(...)" wrapper.
std::string debug_optional(const std::optional<std::string>& value) {
    return value ? "Some(" + utils::debug_quote(*value) + ")" : "None";
}

} // namespace

// Gives an empty MoonAround, not an error, both when the date does not parse and when `own_days`
// calls for neither side; only a failed engine run comes back as an error.
Result<formatter::MoonAround> DailyPlanningService::moon_around(std::string_view date,
                                                                const std::optional<std::string>& display_zone,
                                                                std::string_view own_days,
                                                                std::chrono::steady_clock::time_point deadline) const {
    namespace plan = astrolog::run_plan;
    const auto day = utils::parse_iso_date(date);
    if (!day)
        return formatter::MoonAround{};
    const utils::Zone* zone = utils::display_zone(display_zone);
    const date::local_days d{*day};
    // The day's own listings hold the day before to the day after.
    const auto reach = plan::moon_reach(own_days);
    log::info(target, "The Moon around the day: the days before {}, the days after {}",
              reach.before ? "listed" : "not needed", reach.after ? "listed" : "not needed");
    // The spans start beyond the days already listed. For 2024-03-10 those are 9 to 11 March, so
    // the later span begins on 12 March (d + 2) and the earlier one is bounded by 9 March (d - 1).
    std::vector<plan::Span> spans;
    if (reach.before)
        spans.push_back(plan::days(zone, d - plan::moon_margin, d - date::days{1}));
    if (reach.after)
        spans.push_back(plan::days(zone, d + date::days{2}, d + date::days{1} + plan::moon_margin));
    // With neither side needed the engine is not run again, and nothing more of the deadline is
    // spent.
    if (spans.empty())
        return formatter::MoonAround{};
    auto results = plan::run({plan::moon_step(runs_.engine, "the Moon around the day", std::move(spans))}, zone,
                             runs_.until(deadline).logged_as(target));
    // Both sides travel as spans of one step, so the front result holds the lines of either or
    // both.
    auto& listing = results.front().listing;
    if (!listing) {
        // A failed run carries either an Error of its own, passed on unchanged, or just a status
        // and stderr text, which are wrapped here with an excerpt of that text.
        if (listing.error().error)
            return fail(*listing.error().error);
        return fail(AstrologError::execution_failed(
            fmt::format("The Moon's listing failed (status {}): {}", listing.error().status,
                        utils::engine_output_excerpt(listing.error().stderr_text))));
    }
    return formatter::MoonAround{std::move(listing->text), std::move(listing->instants)};
}

// Each failure is logged in detail and returned as the sentence for the user, so the caller passes
// it on as it is.
std::expected<formatter::DailyPlanningListings, std::string>
DailyPlanningService::day_runs(const models::BirthData& person, std::string_view date,
                               const std::optional<std::string>& display_zone, bool include_minor_objects,
                               std::chrono::steady_clock::time_point deadline) const {
    auto runs = runs_.engine.execute_daily_planning(
        person, date, display_zone,
        include_minor_objects ? astrolog::IncludeMinorObjects::Yes : astrolog::IncludeMinorObjects::No, deadline,
        runs_.run_limit);
    if (!runs) {
        log::error(target, "Daily planning calculation failed: {}", runs.error().to_string());
        return std::unexpected(runs.error().user_message());
    }
    // The heading goes in before the bi-wheel is built, so that it stands
    // wherever the bi-wheel's listing does.
    runs->listing += "\n\nTRANSITING PLANETS IN NATAL HOUSES\n";

    // The transiting planets' houses at the day's noon in the display zone,
    // the day the report is for: noon where the person was born may fall on
    // the day before or after it.
    std::string noon_zone;
    if (const auto day = utils::parse_iso_date(date)) {
        const utils::Zone* zone = utils::display_zone(display_zone);
        // The twelve hours are added to the local calendar reading, not to the instant of
        // midnight, so the result is 12:00 on the clock even on a day of 23 or 25 hours.
        const auto noon = astrolog::listing_clock::instant_in(
            zone, date::local_seconds{date::local_days{*day}} + std::chrono::hours{12});
        // The offset is the one in force at noon: on a day whose clocks change in the early
        // morning, the bi-wheel gets the offset after the change.
        noon_zone = astrolog::cli_utils::zone_argument(zone->offset_at(noon).count(), 2);
    }
    auto biwheel = relationship_chart::service::build_biwheel_command(runs_.engine.binary_path(),
                                                                      runs_.engine.ephemeris_path(), person, date,
                                                                      noon_zone);
    if (!biwheel) {
        log::error(target, "Failed to build bi-wheel command: {}", biwheel.error().to_string());
        return std::unexpected(biwheel.error().user_message());
    }
    log::info(target, "The bi-wheel of the day");
    // Held to the same deadline as the runs before it, so the bi-wheel has only the time they
    // left.
    auto wheel = astrolog::run_plan::run_command(runs_.until(deadline), *biwheel);
    // The failure comes in two forms, and the one with an Error set is handled first; the plain
    // `!wheel` branch below can then rely on the status and stderr text alone.
    if (!wheel && wheel.error().error) {
        log::error(target, "Failed to execute bi-wheel command: {}", wheel.error().error->to_string());
        return std::unexpected(wheel.error().error->user_message());
    }
    if (!wheel) {
        log::error(target, "Bi-wheel command failed with status: {}", wheel.error().status);
        log::error(target, "Stderr: {}", wheel.error().stderr_text);
        return std::unexpected(astrolog::run_plan::failure_message(wheel.error()));
    }
    // Goes directly after the heading added above, so nothing else may be appended to the listing
    // between the two.
    runs->listing += *wheel;

    // The three days' own lines come first in the listing; the transit
    // and wheel lines after them are not search lines.
    auto around = moon_around(date, display_zone, runs->listing, deadline);
    if (!around) {
        log::error(target, "The Moon around the day could not be listed: {}", around.error().to_string());
        return std::unexpected(around.error().user_message());
    }
    log::info(target, "Daily planning calculation successful");
    // The strings are moved out only now, because moon_around reads `runs->listing` through a view
    // and must be finished with it.
    return formatter::DailyPlanningListings{std::move(runs->listing), std::move(runs->sky_positions),
                                            std::move(runs->natal_positions), std::move(*around),
                                            std::move(runs->instants)};
}

std::expected<std::string, std::string>
DailyPlanningService::generate_daily_planning(const models::BirthData& person, std::string_view date,
                                              const std::optional<std::string>& display_zone,
                                              bool include_minor_objects) const {
    return generate_daily_planning(person, date, display_zone, include_minor_objects, std::nullopt);
}

// The deadline is fixed once, at this call, so the steps of day_runs share one budget instead of
// each starting a fresh one.
std::expected<std::string, std::string>
DailyPlanningService::generate_daily_planning(const models::BirthData& person, std::string_view date,
                                              const std::optional<std::string>& display_zone,
                                              bool include_minor_objects,
                                              std::optional<std::chrono::sys_seconds> now) const {
    return generate_daily_planning(person, date, display_zone, include_minor_objects, now,
                                   runs_.within(astrolog::time_limits::daily_script).deadline);
}

std::expected<std::string, std::string>
DailyPlanningService::generate_daily_planning(const models::BirthData& person, std::string_view date,
                                              const std::optional<std::string>& display_zone,
                                              bool include_minor_objects,
                                              std::optional<std::chrono::sys_seconds> now,
                                              std::chrono::steady_clock::time_point deadline) const {
    if (auto valid = person.validate(); !valid)
        return std::unexpected(valid.error().user_message());
    // Only the number of dashes is checked here: "2024/03/10" has none and stops with this
    // sentence, before any engine run.
    if (std::ranges::count(date, '-') != 2)
        return std::unexpected(std::string("Invalid date format. Expected YYYY-MM-DD"));

    auto listings = day_runs(person, date, display_zone, include_minor_objects, deadline);
    if (!listings)
        return std::unexpected(listings.error());

    log::info(target, "Attempting to get Mercury retrograde status for date: {}", date);
    formatter::MercuryLookup mercury;
    // Failure is not fatal here: `mercury.status` simply stays as constructed and the report is
    // still made.
    if (auto status = get_mercury_retrograde_status(date, display_zone)) {
        log::info(target, "Mercury retrograde status retrieved successfully: is_retrograde={}", status->is_retrograde);
        if (status->is_retrograde)
            log::info(target, "Mercury is retrograde from {} to {}", debug_optional(status->period_start),
                      debug_optional(status->period_end));
        mercury.status = *status;
    } else {
        log::info(target, "Failed to get Mercury retrograde status: {}. Continuing without retrograde info.",
                  status.error().to_string());
    }

    // The person's flag is inverted on the way in: the request takes whether the birth time is
    // known.
    const formatter::ReportRequest request{date, person.name, include_minor_objects, !person.time_unknown,
                                           std::move(mercury), display_zone};
    return now ? formatter::format_daily_planning_view(*listings, request, *now)
               : formatter::format_daily_planning_view(*listings, request);
}

// The Mercury service is built anew for each call from the storage directory and the run context,
// so this object keeps no retrograde state between reports.
Result<models::RetrogradeStatus>
DailyPlanningService::get_mercury_retrograde_status(std::string_view date,
                                                    const std::optional<std::string>& display_zone) const {
    const services::MercuryRetrogradeService mercury(storage_dir_, runs_);
    return mercury.get_retrograde_status(date, display_zone);
}

} // namespace nimbrel_core::features::daily_planning::service
