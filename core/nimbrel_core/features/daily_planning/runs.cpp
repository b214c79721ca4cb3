/*
 * Checks a requested date, builds seven engine runs for one person and that day, runs them against
 * a deadline and gathers their text. The three sky days, the exact transits and the long-term
 * transits are joined into the report listing; the sky and natal positions are kept apart for
 * later reading. The order in which the steps are pushed is a contract, since the results are
 * picked by position afterwards. The engine's own entry point at the end only settles the time
 * limits and hands over to the same code.
 */
#include "nimbrel_core/features/daily_planning/runs.hpp"

#include <chrono>
#include <cstdio>
#include <fmt/format.h>

#include "nimbrel_core/astrolog/chart_arguments.hpp"
#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/astrolog/listing_clock.hpp"
#include "nimbrel_core/astrolog/run_plan.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::features::daily_planning::runs {

using namespace astrolog;
namespace plan = astrolog::run_plan;

namespace {

constexpr std::string_view log_target = "nimbrel_core::features::daily_planning::runs";

// Only reports and never stops the work: missing UTC fields are logged as errors, and the caller
// goes on to natal_block, whose result decides whether the request fails.
void log_birth_fields(const models::BirthData& person) {
    logging::info(log_target, "Birth data - Local date: {}, Local time: {}, Timezone: {}",
                  utils::format_iso_date(person.date), utils::format_time_hms(person.time), person.timezone);
    // Both fields absent is tested first, so each later branch can dereference the one field its
    // condition leaves present.
    if (!person.utc_date && !person.utc_time) {
        logging::error(log_target, "Birth data - UTC date and time are MISSING!");
        logging::error(log_target, "This usually means the birth data was not properly loaded from storage.");
        logging::error(log_target, "Try refreshing the page or reselecting the birth record.");
    } else if (!person.utc_date) {
        logging::error(log_target, "Birth data - UTC date is MISSING (but UTC time is present: {})", *person.utc_time);
    } else if (!person.utc_time) {
        logging::error(log_target, "Birth data - UTC time is MISSING (but UTC date is present: {})", *person.utc_date);
    } else {
        logging::info(log_target, "Birth data - UTC date: {}, UTC time: {}", *person.utc_date, *person.utc_time);
    }
}

// The natal chart's values after "-qa" (the runs write the switch with their
// zone in front of it).
Result<std::vector<std::string>> natal_block(const models::BirthData& person) {
    // A failure to derive the chart values is returned to the caller here. The first element of
    // the list is the switch itself, so it is dropped and the remaining values can follow a "-qa"
    // placed after the zone arguments.
    auto qa = TRY(chart_arguments::chart_values(person)).qa();
    qa.erase(qa.begin());
    return qa;
}

} // namespace

Result<DayListings> day_listings(const RunContext& runs, const models::BirthData& person,
                                 std::string_view date, const std::optional<std::string>& display_zone,
                                 IncludeMinorObjects include_minor_objects, std::chrono::milliseconds budget) {
    // The relative budget becomes a fixed point in time once, so all the runs share it instead of
    // each getting the full amount.
    return day_listings(runs, person, date, display_zone, include_minor_objects,
                        runs.within(budget).deadline);
}

// Bad dates are refused before the plan is run. After that the result is all or nothing: one
// failed step fails the whole request.
Result<DayListings> day_listings(const RunContext& runs, const models::BirthData& person,
                                 std::string_view date, const std::optional<std::string>& display_zone,
                                 IncludeMinorObjects include_minor_objects,
                                 std::chrono::steady_clock::time_point deadline) {
    const auto& engine = runs.engine;
    const auto parts = utils::split(date, '-');
    if (parts.size() != 3)
        return fail(NimbrelError::validation("Invalid date format. Expected YYYY-MM-DD"));
    const auto year = utils::parse_integer<std::uint32_t>(parts[0]);
    if (!year)
        return fail(NimbrelError::validation("Invalid year in date"));
    const auto month = utils::parse_integer<std::uint32_t>(parts[1]);
    if (!month)
        return fail(NimbrelError::validation("Invalid month in date"));
    const auto day = utils::parse_integer<std::uint32_t>(parts[2]);
    if (!day)
        return fail(NimbrelError::validation("Invalid day in date"));
    // This has to precede the last-day check, which builds a month from the value, and the name
    // look-up, which indexes with month - 1.
    if (*month < 1 || *month > 12)
        return fail(NimbrelError::validation("Month must be between 1 and 12"));
    if (*day < 1 || *day > 31)
        return fail(NimbrelError::validation("Day must be between 1 and 31"));
    // The engine refuses a day the month does not have; say so in the
    // request's terms rather than as a failed calculation.
    const date::year_month_day_last last{date::year{static_cast<int>(*year)}, date::month_day_last{date::month{*month}}};
    // For 2025-02-30 the last day is 28, so 30 is refused; 2024-02-29 passes because that February
    // has 29 days.
    if (*day > unsigned(last.day()))
        return fail(NimbrelError::validation(fmt::format("{} is not a calendar date: {} {} has {} days", date,
                                                         utils::month_names[*month - 1], *year, unsigned(last.day()))));
    // A day the display zone's clocks jumped over has no instant of its
    // own: its report would show the days beside it under its date.
    const utils::Zone* zone = utils::display_zone(display_zone);
    // The conversion relies on the checks above: a day past the month's end would roll over,
    // 2025-02-30 becoming March 2, and the wrong day would be reported.
    const date::local_days the_day{date::year{int(*year)} / date::month{*month} / date::day{*day}};
    if (auto existed = utils::check_day_existed(zone, the_day); !existed)
        return fail(NimbrelError::validation(existed.error()));

    log_birth_fields(person);
    const auto natal = TRY(natal_block(person));
    const bool minor = include_minor_objects == IncludeMinorObjects::Yes;

    // These helpers hold references to locals such as engine and natal, and the steps carry copies
    // of the helpers, so the steps must be run before this function returns.
    auto command = [&](std::vector<std::string> arguments) -> plan::Built {
        return cli_utils::build_command_from_args(engine.binary_path(), engine.ephemeris_path(), std::move(arguments));
    };
    // The head must end in "-qa", because the natal values are placed directly after it; the tail
    // then says what to do with that chart.
    auto with_natal = [&](std::vector<std::string> head, std::vector<std::string> tail) {
        head.insert(head.end(), natal.begin(), natal.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return command(std::move(head));
    };
    // Numbers are written without leading zeros, so March 5, 2025 gives "3", "5", "2025". Going
    // through calendar arithmetic also lets the neighbouring days cross month and year ends.
    auto mdy = [](date::local_days d) {
        const date::year_month_day ymd{d};
        return std::array<std::string, 3>{std::to_string(unsigned(ymd.month())), std::to_string(unsigned(ymd.day())),
                                          std::to_string(int(ymd.year()))};
    };
    // Each sky step covers one display-zone day, from d up to but not including d + 1. The engine
    // call uses the fixed zone the plan supplies for it.
    auto sky_day = [&](std::string name, std::string heading, date::local_days d) {
        plan::DatedListing listing{plan::Unit::Day,
                                   [=](date::local_days first, const plan::FixedZone& fixed) {
                                       const auto [m, dd, y] = mdy(first);
                                       return command({"-q", m, dd, y, "12:00pm", "-z", fixed.argument, "-z0", "0",
                                                       "-YR0", "0", "0", "-d"});
                                   },
                                   {plan::days(zone, d, d + date::days{1})}};
        return plan::Step{std::move(name), std::move(heading), std::move(listing)};
    };
    // The day's own "M D Y" as the request wrote it, leading zeros kept.
    const std::string M(parts[1]), D(parts[2]), Y(parts[0]);
    std::vector<std::string> exact_tail = {"-td", M, D, Y};
    // The bare "-R" is added only when minor objects are excluded; the Moon argument and "-C" that
    // follow are added in both cases.
    if (!minor)
        exact_tail.emplace_back("-R");
    for (const char* a : {"-RT", "Moon", "-C"})
        exact_tail.emplace_back(a);
    // The ranked transits are listed at the day's first instant in the
    // display zone; the sky's places and speeds at that same moment, and the
    // natal places, tell which of them apply. The places are asked to the
    // second ("-b0"): a conjunction whose two places fall in one minute is
    // on either side of exact, and only the seconds say which.
    const auto first_instant = listing_clock::day_start(zone, the_day);
    // The engine ranks the transits at midnight of the date in the zone it
    // is given: the zone whose midnight is that first instant, which where
    // the clocks skipped midnight is the offset before the skip, not the
    // offset in force then (that midnight fell on the day before).
    const std::string midnight_zone =
        cli_utils::zone_argument(listing_clock::midnight_offset(zone, the_day).count(), 2);

    const std::string heading = utils::format_date_for_display(static_cast<std::int32_t>(*year), *month, *day);
    std::vector<plan::Step> steps;
    // The first sky step carries the report title and the alerts heading for all three; the next
    // two have empty headings so their listings continue the same section.
    steps.push_back(sky_day("sky of the day before", "=== DAILY PLANNER: " + heading + " ===\n\nALERTS:\nFor everyone\n",
                            the_day - date::days{1}));
    steps.push_back(sky_day("sky of the day", "", the_day));
    steps.push_back(sky_day("sky of the day after", "", the_day + date::days{1}));
    // The day passed in goes unused because exact_tail already holds the date; only the zone
    // changes between calls.
    steps.push_back({"exact transits", "\nEXACT TRANSITS:\n",
                     plan::DatedListing{plan::Unit::Day,
                                        [=](date::local_days, const plan::FixedZone& fixed) {
                                            return with_natal({"-z", fixed.argument, "-z0", "0", "-qa"}, exact_tail);
                                        },
                                        {plan::days(zone, the_day, the_day + date::days{1})}}});
    // Suppose clocks jump from 00:00 to 01:00 as the offset goes from -3 to -2. The first instant
    // is 03:00 UTC, which is midnight at -3, while midnight at -2 would be 02:00 UTC, still the
    // day before. Hence midnight_zone is used and not the zone of the moment passed in.
    steps.push_back({"long-term transits", "\nLONG-TERM TRANSITS:\n",
                     plan::Chart{[=](const plan::Moment&) {
                                     return with_natal({"-z", midnight_zone, "-z0", "0", "-qa"},
                                                       {"-T", M, D, Y, "-C"});
                                 },
                                 first_instant}});
    // Uses the same first_instant as the long-term step; another moment could put a body on the
    // other side of exact and turn applying into separating.
    steps.push_back({"sky positions", "",
                     plan::Chart{[=](const plan::Moment& at) {
                                     return command({"-q", at.month(), at.day(), at.year(), at.time(), "-z",
                                                     at.zone.argument, "-b0", "-v"});
                                 },
                                 first_instant}});
    // The moment is ignored, since natal places depend on the birth values alone; first_instant
    // merely fills the field a chart step has.
    steps.push_back({"natal positions", "",
                     plan::Chart{[=](const plan::Moment&) { return with_natal({"-qa"}, {"-b0", "-v"}); }, first_instant}});

    const auto results = plan::run(steps, zone, runs.until(deadline).logged_as(log_target), plan::Stop::AtAnyFailure);
    // Separates a run that could not be carried out, whose own error is passed on unchanged, from
    // one that ended with a bad status, which is wrapped with its status and stderr text.
    auto failure = [&](const plan::FailedRun& failed) -> NimbrelError {
        if (failed.error) {
            logging::error(log_target, "Command execution error: {}", failed.error->to_string());
            return *failed.error;
        }
        logging::error(log_target, "Daily planning execution failed with status: {}", failed.status);
        logging::error(log_target, "Stderr: {}", failed.stderr_text);
        return AstrologError::execution_failed(
            fmt::format("Daily planning execution failed (status {}): {}", failed.status, failed.stderr_text));
    };
    // Must stay ahead of the code below, which dereferences the listings at fixed positions
    // without testing them again.
    for (const auto& r : results)
        if (!r.listing)
            return fail(failure(r.listing.error()));
    // The first three results are the sky days, so a step pushed before or among them would shift
    // this check onto the wrong listings.
    if (auto empty = plan::empty_sky(std::span(results).first(3)))
        return fail(failure(*empty));
    DayListings out;
    // Positions 0 to 4 form the report; 5 and 6 are the sky and natal positions, which must not
    // reach the reader's text. Adding or moving a step means changing these numbers too.
    const std::vector<plan::StepResult> report(results.begin(), results.begin() + 5);
    auto joined = plan::joined(report);
    if (!joined)
        return fail(failure(joined.error()));
    // Text and instants come from the same join and belong together: the instants refer to dated
    // lines of exactly this text.
    out.listing = std::move(joined->text);
    out.instants = std::move(joined->instants);
    out.sky_positions = results[5].listing->text;
    out.natal_positions = results[6].listing->text;

    logging::info(log_target, "=== DAILY PLANNING RAW OUTPUT ===");
    logging::info(log_target, "Output length: {} bytes", out.listing.size());
    logging::info(log_target, "--- Raw Output Start ---");
    // The listing is passed as an argument and not as the format string, so braces in the engine's
    // output are not read as placeholders.
    logging::info(log_target, "{}", out.listing);
    logging::info(log_target, "--- Raw Output End ---");
    // Thirty-three signs match the width of the title line that opened the block.
    logging::info(log_target, "{}", std::string(33, '='));
    return out;
}

} // namespace nimbrel_core::features::daily_planning::runs

namespace nimbrel_core::astrolog {

Result<features::daily_planning::runs::DayListings>
AstrologEngine::execute_daily_planning(const models::BirthData& person, std::string_view date,
                                       const std::optional<std::string>& display_zone,
                                       IncludeMinorObjects include_minor_objects,
                                       std::optional<std::chrono::steady_clock::time_point> deadline,
                                       std::optional<std::chrono::seconds> run_limit) const {
    namespace runs = features::daily_planning::runs;
    // The run limit given by the caller applies if present, otherwise the general one; it is
    // separate from the deadline, which bounds the request as a whole.
    const RunContext context(*this, run_limit.value_or(time_limits::run));
    if (deadline)
        return runs::day_listings(context, person, date, display_zone, include_minor_objects, *deadline);
    // With no deadline given, the limit is the default from the function's declaration.
    return runs::day_listings(context, person, date, display_zone, include_minor_objects);
}

} // namespace nimbrel_core::astrolog
