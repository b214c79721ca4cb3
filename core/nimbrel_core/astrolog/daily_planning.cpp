/*
 * Produces the engine listings for one day's planning. The two shorter overloads only turn a time
 * limit into a deadline and hand over to the last one, which checks the date, builds command lines
 * for the day, its neighbours and the birth chart, and runs them in groups against that one
 * deadline. The day's listing, the sky positions, the natal positions and, on a day whose clocks
 * go back, a second exact-transit listing come back as separate texts. The first failure ends the
 * whole call, so a caller gets a complete set or an error.
 */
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

namespace nimbrel_core::astrolog {

namespace {

// The same target as in engine.cpp, so planning messages appear among the engine's own.
constexpr std::string_view log_target = "nimbrel_core::astrolog::engine";

// Diagnostic only: missing UTC fields are logged as errors, but the run goes on. The case with
// both missing is tested first, so each single-missing branch can dereference the other field.
void log_birth_fields(const models::BirthData& person) {
    logging::info(log_target, "Birth data - Local date: {}, Local time: {}, Timezone: {}",
                  utils::format_iso_date(person.date), utils::format_time_hms(person.time), person.timezone);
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
    auto qa = TRY(chart_arguments::chart_values(person)).qa();
    // The first element is the switch itself. Dropping it leaves only the values, which with_natal
    // places after a head that already ends in "-qa".
    qa.erase(qa.begin());
    return qa;
}

} // namespace

// The limit in seconds converts to milliseconds, which selects the budget overload below.
Result<DailyPlanningRuns> AstrologEngine::execute_daily_planning(const models::BirthData& person, std::string_view date,
                                                                 const std::optional<std::string>& display_zone,
                                                                 IncludeMinorObjects include_minor_objects) const {
    return execute_daily_planning(person, date, display_zone, include_minor_objects,
                                  std::chrono::seconds(daily_planning_budget_seconds));
}

// The budget becomes a fixed point in time once, here, so the groups of runs share it instead of
// each getting the full amount.
Result<DailyPlanningRuns> AstrologEngine::execute_daily_planning(const models::BirthData& person, std::string_view date,
                                                                 const std::optional<std::string>& display_zone,
                                                                 IncludeMinorObjects include_minor_objects,
                                                                 std::chrono::milliseconds budget) const {
    return execute_daily_planning(person, date, display_zone, include_minor_objects,
                                  std::chrono::steady_clock::now() + budget);
}

Result<DailyPlanningRuns> AstrologEngine::execute_daily_planning(const models::BirthData& person, std::string_view date,
                                                                 const std::optional<std::string>& display_zone,
                                                                 IncludeMinorObjects include_minor_objects,
                                                                 std::chrono::steady_clock::time_point deadline) const {
    // Exactly three parts are needed. Their text is kept, because the transit switches below take
    // it as it was given.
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
    // This must precede the calendar check, which builds a month from the number and indexes
    // month_names with month - 1.
    if (*month < 1 || *month > 12)
        return fail(NimbrelError::validation("Month must be between 1 and 12"));
    if (*day < 1 || *day > 31)
        return fail(NimbrelError::validation("Day must be between 1 and 31"));
    // The engine refuses a day the month does not have; say so in the
    // request's terms rather than as a failed calculation.
    const date::year_month_day_last last{date::year{static_cast<int>(*year)}, date::month_day_last{date::month{*month}}};
    // For 2023-02-29 the last day is 28, so 29 is refused here before any process starts;
    // 2024-02-29 passes.
    if (*day > unsigned(last.day()))
        return fail(NimbrelError::validation(fmt::format("{} is not a calendar date: {} {} has {} days", date,
                                                         utils::month_names[*month - 1], *year, unsigned(last.day()))));

    // The neighbours roll over months and years: 2024-03-01 gives 2024-02-29 before it and
    // 2024-03-02 after it.
    const auto [py, pm, pd] = calculate_previous_day(*year, *month, *day);
    const auto [ny, nm, nd] = calculate_next_day(*year, *month, *day);
    std::optional<std::string_view> zone_name;
    if (display_zone)
        zone_name = *display_zone;
    // No time means midnight, so this is the offset in force as the day begins. The three sky days
    // and both transit steps use it, even if the clocks change in between.
    const std::string zone = cli_utils::get_display_timezone_for_astrolog(zone_name, date, std::nullopt);

    // Logged before the natal values are built, so that a failure there leaves the birth fields in
    // the log.
    log_birth_fields(person);
    const auto natal = TRY(natal_block(person));
    const bool minor = include_minor_objects == IncludeMinorObjects::Yes;

    auto command = [&](std::vector<std::string> arguments) {
        return cli_utils::build_command_from_args(binary_path_, ephemeris_path_, std::move(arguments));
    };
    // Takes the month before the day and the year: 2024-03-05 is passed as 3, 5, 2024, at noon in
    // the display zone.
    auto sky_day = [&](std::uint32_t y, std::uint32_t m, std::uint32_t d) {
        return command({"-q", std::to_string(m), std::to_string(d), std::to_string(y), "12:00pm", "-z", zone, "-z0",
                        "0", "-YR0", "0", "0", "-d"});
    };
    // The head has to end with "-qa", since the natal values follow it directly; switches that act
    // on the chart go in the tail.
    auto with_natal = [&](std::vector<std::string> head, std::vector<std::string> tail) {
        head.insert(head.end(), natal.begin(), natal.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return command(std::move(head));
    };
    const std::string M(parts[1]), D(parts[2]), Y(parts[0]);
    std::vector<std::string> exact_tail = {"-td", M, D, Y};
    // Leaving out minor objects adds "-R" ahead of "-RT Moon". Only the exact transits depend on
    // this choice; the long-term step is the same either way.
    if (!minor)
        exact_tail.emplace_back("-R");
    for (const char* a : {"-RT", "Moon", "-C"})
        exact_tail.emplace_back(a);

    const std::string heading = utils::format_date_for_display(static_cast<std::int32_t>(*year), *month, *day);
    const std::vector<run_plan::ListingStep> day_steps = {
        {"=== DAILY PLANNER: " + heading + " ===\n\nALERTS:\nFor everyone\n", sky_day(py, pm, pd),
         "sky of the day before"},
        {"", sky_day(*year, *month, *day), "sky of the day"},
        {"", sky_day(ny, nm, nd), "sky of the day after"},
        {"\nEXACT TRANSITS:\n", with_natal({"-z", zone, "-z0", "0", "-qa"}, exact_tail), "exact transits"},
        {"\nLONG-TERM TRANSITS:\n", with_natal({"-z", zone, "-z0", "0", "-qa"}, {"-T", M, D, Y, "-C"}),
         "long-term transits"},
    };
    // The ranked transits are listed at midnight of the day in the display
    // zone; the sky's places and speeds at that same moment, and the natal
    // places, tell which of them apply.
    const std::vector<run_plan::ListingStep> sky_steps = {
        {"",
         command({"-q", std::to_string(*month), std::to_string(*day), std::to_string(*year), "12:00am", "-z", zone,
                  "-v"}),
         "sky positions"}};
    const std::vector<run_plan::ListingStep> natal_steps = {{"", with_natal({"-qa"}, {"-v"}), "natal positions"}};
    // The day's exact transits list the day in the offset of its first
    // minute; when the clocks go back during the day, that day ends before
    // the zone's, and the last hours are listed in the offset of the end.
    // The end is read off the zone's own instants: a clock set back at
    // midnight leaves 23:59 on the first pass, in the earlier offset.
    std::string late_zone;
    std::vector<run_plan::ListingStep> late_steps;
    // If the zone argument cannot be read back as an offset, no late run is planned.
    if (const auto early_offset = listing_clock::offset_of_zone_argument(zone)) {
        const utils::Zone* clock_zone = listing_clock::zone_for(display_zone);
        const date::local_days next{date::local_days{date::year{int(*year)} / int(*month) / int(*day)} + date::days{1}};
        const auto end = listing_clock::day_start(clock_zone, next);
        // The UTC instant at which the day would end if its first offset held throughout. Berlin
        // on 2024-10-27 starts at +2, so this is 22:00 UTC, while the real end is 23:00 UTC: one
        // hour is left over and a late run is added. In spring the real end comes earlier than
        // this, and none is needed.
        const auto reached = date::sys_seconds{next.time_since_epoch()} - *early_offset;
        if (end > reached) {
            // One second before the end still belongs to this day; the end itself could already
            // carry an offset that starts at midnight.
            late_zone = cli_utils::zone_argument(clock_zone->offset_at(end - std::chrono::seconds{1}).count(), 2);
            // Same day and switches as the exact-transit step, with only the zone changed.
            late_steps.push_back({"", with_natal({"-z", late_zone, "-z0", "0", "-qa"}, exact_tail),
                                  "exact transits of the day's last hours"});
        }
    }

    std::string outputs[4];
    std::string stderr_all;
    // The order fixes which slot of outputs each group fills and must match the reads after the
    // loop; the count of 4 has to follow if a group is added.
    const std::vector<run_plan::ListingStep>* groups[] = {&day_steps, &sky_steps, &natal_steps, &late_steps};
    for (std::size_t i = 0; i < 4; ++i) {
        // Only the late group can be empty; its slot then stays unused.
        if (groups[i]->empty())
            continue;
        // Groups run one after another, so time spent by an earlier one is gone for the later
        // ones.
        auto output = run_plan::run_listing_steps(*groups[i], deadline, log_target);
        if (!output) {
            if (output.error().kind() == AstrologError::Kind::Timeout)
                logging::error(log_target, "Astrolog command timed out at the day's deadline");
            else
                logging::error(log_target, "Command execution error: {}", output.error().text());
            return fail(output.error());
        }
        // A run can also finish with a failure status without being an error above; its stderr
        // text then goes into the returned error.
        if (!output->status.success()) {
            const std::string status = output->status.to_string();
            logging::error(log_target, "Daily planning execution failed with status: {}", status);
            logging::error(log_target, "Stderr: {}", output->stderr_text);
            return fail(AstrologError::execution_failed(
                fmt::format("Daily planning execution failed (status {}): {}", status, output->stderr_text)));
        }
        stderr_all += output->stderr_text;
        outputs[i] = std::move(output->stdout_text);
    }

    DailyPlanningRuns result;
    result.listing = std::move(outputs[0]);
    result.sky_positions = std::move(outputs[1]);
    result.natal_positions = std::move(outputs[2]);
    result.zone_argument = zone;
    // The late fields are filled only when that run took place, together with the zone argument
    // its times are written in.
    if (!late_steps.empty()) {
        result.late_exact_transits = std::move(outputs[3]);
        result.late_zone_argument = late_zone;
    }

    logging::info(log_target, "=== DAILY PLANNING RAW OUTPUT ===");
    // The status can be a fixed text because any unsuccessful group has already returned.
    logging::info(log_target, "Status: exit status: 0");
    logging::info(log_target, "Output length: {} bytes", result.listing.size());
    logging::info(log_target, "--- Raw Output Start ---");
    logging::info(log_target, "{}", result.listing);
    logging::info(log_target, "--- Raw Output End ---");
    if (!stderr_all.empty())
        logging::info(log_target, "Stderr: {}", stderr_all);
    logging::info(log_target, "{}", std::string(33, '='));
    return result;
}

} // namespace nimbrel_core::astrolog
