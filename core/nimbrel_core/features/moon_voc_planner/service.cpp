/*
 * Builds one month's void-of-course answer by running the engine over the month as lived in the
 * display zone and turning the listed Moon events into periods. The month and year are settled and
 * checked first, so a bad request fails before the engine starts. The month's listing then decides
 * whether a second run over the neighbouring days is needed, and the events of both runs are
 * pooled before periods are detected. From there the work is done on absolute instants: periods
 * are filtered against the month's span, written in local time and sorted. A failed month run ends
 * the call, while a failed neighbouring run is only logged.
 */
#include "nimbrel_core/features/moon_voc_planner/service.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/astrolog/listing_clock.hpp"
#include "nimbrel_core/astrolog/run_plan.hpp"
#include "nimbrel_core/astrolog/voc_parser.hpp"
#include "nimbrel_core/features/moon_voc_planner/parser.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/excerpt.hpp"
#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::features::moon_voc_planner {

namespace log = nimbrel_core::logging;

namespace {

constexpr std::string_view target = "nimbrel_core::features::moon_voc_planner::service";

// Log text for an optional argument: an absent one reads None, a year reads Some(2025), and a
// string goes through `debug_quote` inside the brackets so that its edges stay visible.
template <class T>
std::string debug_optional(const std::optional<T>& value) {
    if (!value)
        return "None";
    if constexpr (std::is_same_v<T, std::string>)
        return "Some(" + utils::debug_quote(*value) + ")";
    else
        return fmt::format("Some({})", *value);
}

// Adds the zone's offset at this very instant to get the wall clock, and keeps the offset beside
// it so the instant can be recovered. With an offset of -18000 seconds, 23:30 UTC becomes 18:30 of
// the same day.
models::OffsetDateTime in_zone(date::sys_seconds instant, const utils::Zone* zone) {
    const auto offset = zone->offset_at(instant);
    return {date::local_seconds{instant.time_since_epoch() + offset}, offset};
}

} // namespace

Result<models::VOCAlertResponse> MoonVocPlannerService::get_monthly_moon_voc_planner(
    const astrolog::RunContext& month_runs, std::optional<std::string> display_timezone,
    std::optional<std::uint32_t> month_arg, std::optional<std::int32_t> year_arg) {
    const auto runs = month_runs.within(astrolog::time_limits::run).logged_as(target);
    const auto& engine = runs.engine;
    log::info(target, "=== GENERATING MONTHLY MOON VOC PLANNER DATA ===");
    log::info(target, "Display timezone: {}, month: {}, year: {}", debug_optional(display_timezone),
              debug_optional(month_arg), debug_optional(year_arg));

    const auto [month, year] = parser::get_target_month_year(month_arg, year_arg);
    log::info(target, "Target month: {}, year: {}", month, year);

    // `display_timezone` is passed without a move because the zone lookup and the response still
    // need it.
    auto builder = models::VOCAlertCommandBuilder::create(display_timezone, month, year);
    if (!builder)
        return fail(NimbrelError::validation(builder.error().to_string()));
    const utils::Zone* zone = utils::display_zone(display_timezone);
    namespace plan = astrolog::run_plan;
    const date::year_month_day first_day{date::year{year}, date::month{month}, date::day{1}};
    // The last calendar year is refused as well, since adding a month to its December would leave
    // the range of `date::year`.
    if (year < int(date::year::min()) || year >= int(date::year::max()) || !first_day.ok())
        return fail(NimbrelError::internal(fmt::format("Failed to create month start date for {}/{}", month, year)));
    const date::local_days first{first_day};
    // Adding a month carries into the next year, so 2025-12-01 gives 2026-01-01. Starting from day
    // 1 keeps the result a real date, which a day such as the 31st would not.
    const date::local_days next{first_day + date::months{1}};
    const plan::Span month_span = plan::days(zone, first, next);
    // The month as lived in the zone, and around it the days that hold the
    // start of a void in progress as it begins and the sign change that ends
    // one still running as it ends.
    // The month's run in the offset of its first instant is the record's
    // own command; a second run, for the last hours after the clocks went
    // back, needs only the Moon and the bodies that start or end a void.
    const std::string first_zone = astrolog::cli_utils::zone_argument(zone->offset_at(month_span.from).count(), 2);
    plan::DatedListing own{plan::Unit::Month,
                           [&](date::local_days, const plan::FixedZone& fixed) -> plan::Built {
                               // The offsets are compared as text, so `first_zone` must be spelled
                               // the way `fixed.argument` is; another spelling of the same offset
                               // would send even the first run to the reduced command.
                               if (fixed.argument != first_zone)
                                   return plan::moon_month_command(engine, month, year, fixed.argument);
                               auto arguments = builder->build_command(fixed.argument);
                               // The log text is put together before `arguments` is moved into the
                               // command, as the list can't be relied on afterwards.
                               std::string shown;
                               for (const auto& a : arguments)
                                   shown += (shown.empty() ? "" : ", ") + utils::debug_quote(a);
                               log::info(target, "Command arguments: [{}]", shown);
                               return astrolog::cli_utils::build_command_from_args(
                                   engine.binary_path(), engine.ephemeris_path(), std::move(arguments));
                           },
                           {month_span}};
    log::info(target, "Executing Astrolog command for monthly VOC data");
    const auto results = plan::run({{"month", "", std::move(own), true}}, zone, runs);
    // One step was handed in, so the front result is the month's. An error carried by the result
    // is returned unchanged; otherwise the engine's status and an excerpt of its stderr form the
    // error, with the full text going to the log.
    if (!results.front().listing) {
        const auto& failed = results.front().listing.error();
        if (failed.error)
            return fail(*failed.error);
        log::error(target, "Astrolog execution failed with status: {}", failed.status);
        log::error(target, "Stderr: {}", failed.stderr_text);
        return fail(AstrologError::execution_failed("Astrolog execution failed (status " + failed.status +
                                                    "): " + utils::engine_output_excerpt(failed.stderr_text)));
    }
    log::info(target, "Command execution completed");
    log::info(target, "Parsing Moon events from Astrolog output");
    const auto& month_listing = *results.front().listing;
    auto events = astrolog::listing_clock::moon_events(month_listing.text, month_listing.instants);
    // The days around the month, where a void reaches over its ends: one in
    // progress as it begins, and the sign change that ends one still running
    // as it ends. Without them such a void is cut at the month's edge; the
    // month's own periods still stand.
    const auto reach = plan::moon_reach(month_listing.text);
    std::vector<plan::Span> around;
    if (reach.before)
        around.push_back(plan::days(zone, first - plan::moon_margin, first));
    if (reach.after)
        around.push_back(plan::days(zone, next, next + plan::moon_margin));
    log::info(target, "The Moon around the month: the days before {}, the days after {}",
              reach.before ? "listed" : "not needed", reach.after ? "listed" : "not needed");
    // When neither side is needed there is no second run.
    if (!around.empty()) {
        const auto more = plan::run({plan::moon_step(engine, "around the month", std::move(around))}, zone, runs);
        if (more.front().listing) {
            auto lines = astrolog::listing_clock::moon_events(more.front().listing->text,
                                                              more.front().listing->instants);
            // These events go behind the month's own, even those from the days before it, so a
            // place in `events` says nothing about time.
            events.insert(events.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
        } else {
            log::warn(target, "The days around the month could not be read; a period across its ends is cut there");
        }
    }
    log::info(target, "Parsed {} Moon events", events.size());
    log::info(target, "Detecting VOC periods from Moon events");
    const auto pairs = astrolog::voc_parser::detect_voc_periods(events);
    log::info(target, "Detected {} VOC periods", pairs.size());

    std::vector<models::VOCPeriod> periods;
    for (const auto& pair : pairs) {
        // A period whose end is not a sign change has no signs to report, so it is dropped and the
        // rest of the month goes on.
        const auto* change = std::get_if<astrolog::voc_parser::SignChange>(&pair.end.kind);
        if (!change) {
            log::warn(target, "VOC period missing sign change information, skipping");
            continue;
        }
        // The filter and the conversion below both dereference these instants, so a missing one
        // fails the whole call here.
        if (!pair.start.instant || !pair.end.instant)
            return fail(NimbrelError::internal("A void-of-course period without its instants"));
        // The month's periods: those that run at some moment of it, one
        // begun before it and still running as it begins included.
        if (*pair.end.instant < month_span.from || *pair.start.instant >= month_span.to)
            continue;
        models::VOCPeriod period;
        period.start = in_zone(*pair.start.instant, zone);
        period.end = in_zone(*pair.end.instant, zone);
        // Measured between instants rather than local times, so a clock change during the void
        // does not alter it. It is whole minutes turned into seconds: 135 minutes become 8100.
        period.duration = {astrolog::listing_clock::voc_minutes(*pair.start.instant, *pair.end.instant) * 60, 0};
        // Unlike a missing sign change, a sign name that does not read ends the call with the
        // parser's error.
        period.leaving_sign = TRY(parser::parse_sign_name(change->from_sign));
        period.entering_sign = TRY(parser::parse_sign_name(change->to_sign));
        periods.push_back(std::move(period));
    }
    log::info(target, "Converted {} VOC periods to internal format", periods.size());
    // The key is the instant, not the wall clock: when clocks go back, 01:50 at -4 hours comes
    // before 01:10 at -5 hours.
    std::ranges::stable_sort(periods, {}, [](const models::VOCPeriod& p) { return p.start.instant(); });
    log::info(target, "Sorted periods chronologically");

    const date::year_month_day month_start{date::year{year}, date::month{month}, date::day{1}};
    if (year < int(date::year::min()) || year > int(date::year::max()) || !month_start.ok())
        return fail(NimbrelError::internal(fmt::format("Failed to create month start date for {}/{}", month, year)));
    const date::year_month_day next_month = month == 12
                                                ? date::year_month_day{date::year{year + 1}, date::January, date::day{1}}
                                                : date::year_month_day{date::year{year}, date::month{month + 1}, date::day{1}};
    if (!next_month.ok() || year + 1 > int(date::year::max()))
        return fail(NimbrelError::internal("Failed to create next month date"));
    // Stepping back a day from the next month's first finds the length of the month, leap years
    // included: 2024-03-01 gives 2024-02-29.
    const date::year_month_day month_end{date::sys_days{next_month} - date::days{1}};
    if (!month_end.ok())
        return fail(NimbrelError::internal("Failed to calculate month end date"));

    models::VOCAlertResponse response;
    // The index is in range because the date check above has refused months outside 1 to 12. Year
    // 987 is padded to 0987, while a negative year is written unpadded, since the sign would take
    // one of the four places.
    response.month = year < 0 ? fmt::format("{} {}", utils::month_names[month - 1], year)
                              : fmt::format("{} {:04}", utils::month_names[month - 1], year);
    response.month_start = month_start;
    response.month_end = month_end;
    log::info(target, "Month: {} ({} to {})", response.month, utils::format_iso_date(month_start),
              utils::format_iso_date(month_end));
    response.periods = std::move(periods);
    response.generated_at = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    // The caller's own text is handed back, absent if it was absent, not the zone it resolved to.
    response.display_timezone = std::move(display_timezone);
    log::info(target, "=== MOON VOC PLANNER DATA GENERATION COMPLETE ===");
    return response;
}

} // namespace nimbrel_core::features::moon_voc_planner
