/*
 * Turns a date range, an optional person and a display zone into engine command lines, has them
 * run as one plan, and passes the listings on to be assembled and formatted as the planner's text.
 * The builders only put arguments together; execute_all_commands wraps them as steps, each bound
 * to a day, a month or an instant, so that the plan supplies the zone offset when a step is built.
 * The Moon's days around the week form a second run, because the first run's listings decide
 * whether they are needed. Later code finds a listing by its step name, so those names are shared
 * keys.
 */
#include "nimbrel_core/features/weekly_planner/service.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <functional>
#include <vector>

#include "nimbrel_core/astrolog/chart_arguments.hpp"
#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/astrolog/listing_clock.hpp"
#include "nimbrel_core/astrolog/run_plan.hpp"
#include "nimbrel_core/features/weekly_planner/formatter.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/excerpt.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::features::weekly_planner::service {

namespace log = nimbrel_core::logging;
namespace listing_clock = astrolog::listing_clock;

namespace {

// The log target of the run itself; generate_weekly_planner writes its own lines under the target
// its caller passes.
constexpr std::string_view target = "nimbrel_core::features::weekly_planner::service";
constexpr std::string_view bad_date = "Invalid date format. Expected YYYY-MM-DD";

// Kept as text rather than numbers because the pieces go straight into the engine's arguments:
// "2024-03-05" becomes "2024", "03" and "05".
struct DateParts {
    std::string year, month, day;
};

// The pieces of a "YYYY-MM-DD" text exactly as written, leading zeros kept.
std::optional<DateParts> split_date(std::string_view date) {
    // Only the number of pieces is checked, so "2024-xx-05" gets through. execute_all_commands
    // parses both dates before any builder runs and passes on dates it has formatted itself.
    auto parts = utils::split(date, '-');
    if (parts.size() != 3)
        return std::nullopt;
    return DateParts{std::string(parts[0]), std::string(parts[1]), std::string(parts[2])};
}

astrolog::EngineCommand command(const command_builders::Path& engine, const command_builders::Path& ephemeris,
                                std::vector<std::string> arguments) {
    return astrolog::cli_utils::build_command_from_args(engine, ephemeris, std::move(arguments));
}

// The person's birth moment in UTC and place, the values after "-qa".
std::expected<std::vector<std::string>, std::string> natal_block(const models::BirthData& person) {
    // A birth record that gives no chart values comes back as its error text. The personal
    // builders return that text as their own failure, and the step is then left out of the plan.
    auto values = astrolog::chart_arguments::chart_values(person);
    if (!values)
        return std::unexpected(values.error().text());
    auto qa = values->qa();
    // The first element is the "-qa" switch itself. Callers write that switch themselves, after
    // their zone arguments, so leaving it here would pass it twice.
    qa.erase(qa.begin());
    return qa;
}

// The first 500 characters of `text`, never cut inside a character.
std::pair<std::string_view, std::size_t> preview(std::string_view text) {
    // Bytes and characters are counted apart: the limit is in characters, the cut in bytes. The
    // returned count is the number really taken, so a short text reports fewer than 500.
    std::size_t bytes = 0, chars = 0;
    while (bytes < text.size() && chars < 500) {
        const auto lead = static_cast<unsigned char>(text[bytes]);
        // The lead byte of a UTF-8 character tells its length: 0x41 is 1 byte, 0xC3 starts 2, 0xE2
        // starts 3, 0xF0 starts 4. A stray continuation byte (0x80 to 0xBF) counts as one
        // character, so malformed text still moves the loop forward.
        std::size_t width = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // A character cut short by the end of the text would otherwise carry the count past the
        // text's size.
        bytes = std::min(text.size(), bytes + width);
        ++chars;
    }
    return {text.substr(0, bytes), chars};
}

std::string debug_optional(const std::optional<std::string>& value) {
    return value ? "Some(" + utils::debug_quote(*value) + ")" : "None";
}

} // namespace

namespace command_builders {

namespace mundane {
BuiltCommand build_mundane_daily_aspects_command(const Path& engine, const Path& ephemeris, std::string_view date,
                                                 std::string_view zone) {
    auto d = split_date(date);
    if (!d)
        return std::unexpected(std::string(bad_date));
    return command(engine, ephemeris,
                   {"-q", d->month, d->day, d->year, "12:00pm", "-z", std::string(zone), "-d", "-YQ", "0"});
}

// Differs from the daily aspects command in its switches: "-v" and "-a" in place of "-d". "-v" is
// the listing parse_body_motions reads, so one output can give both the aspects and the speeds
// that aspect_trend compares.
BuiltCommand build_aspect_list_command(const Path& engine, const Path& ephemeris, std::string_view date,
                                       std::string_view zone) {
    auto d = split_date(date);
    if (!d)
        return std::unexpected(std::string(bad_date));
    return command(engine, ephemeris,
                   {"-q", d->month, d->day, d->year, "12:00pm", "-z", std::string(zone), "-v", "-a", "-YQ", "0"});
}
} // namespace mundane

namespace personal {
BuiltCommand build_personal_transits_command(const Path& engine, const Path& ephemeris,
                                             const models::BirthData& person, std::string_view date,
                                             std::string_view zone) {
    auto d = split_date(date);
    if (!d)
        return std::unexpected("Invalid transit date format. Expected YYYY-MM-DD");
    auto natal = natal_block(person);
    if (!natal)
        return std::unexpected(natal.error());
    // The birth values that follow "-qa" are already in UTC, so `zone` concerns the transit date
    // and not the birth moment.
    std::vector<std::string> arguments = {"-z", std::string(zone), "-z0", "0", "-qa"};
    arguments.insert(arguments.end(), natal->begin(), natal->end());
    for (std::string a : {std::string("-td"), d->month, d->day, d->year, std::string("-R"), std::string("-RT"),
                          std::string("Moon"), std::string("-C")})
        arguments.push_back(std::move(a));
    return command(engine, ephemeris, std::move(arguments));
}

// No time of day is passed, so the date stands for its midnight in `zone`. The caller must
// therefore give the offset that belongs to that midnight, which on a day of clock change may
// differ from the offset at noon.
BuiltCommand build_long_term_transit_snapshot_command(const Path& engine, const Path& ephemeris,
                                                      const models::BirthData& person, std::string_view date,
                                                      std::string_view zone) {
    auto d = split_date(date);
    if (!d)
        return std::unexpected("Invalid snapshot date format. Expected YYYY-MM-DD");
    auto natal = natal_block(person);
    if (!natal)
        return std::unexpected(natal.error());
    std::vector<std::string> arguments = {"-z", std::string(zone), "-z0", "0", "-qa"};
    arguments.insert(arguments.end(), natal->begin(), natal->end());
    for (std::string a : {std::string("-T"), d->month, d->day, d->year, std::string("-YQ"), std::string("0")})
        arguments.push_back(std::move(a));
    return command(engine, ephemeris, std::move(arguments));
}
} // namespace personal

namespace positions {
namespace {
// The motion snapshot is the same chart with positions to the second, so
// the week's trend can be read from two nearby instants.
BuiltCommand positions_command(const Path& engine, const Path& ephemeris, std::string_view date,
                               std::string_view time, std::string_view zone, bool with_seconds) {
    auto d = split_date(date);
    if (!d)
        return std::unexpected(std::string(bad_date));
    std::vector<std::string> arguments{"-q", d->month, d->day, d->year, std::string(time), "-z", std::string(zone)};
    if (with_seconds)
        arguments.emplace_back("-b0");
    for (const char* a : {"-v", "-YQ", "0"})
        arguments.emplace_back(a);
    return command(engine, ephemeris, std::move(arguments));
}
} // namespace
// Places to the minute, which is as fine as the degree and minute of PlanetaryPosition.
BuiltCommand build_planetary_positions_command(const Path& engine, const Path& ephemeris, std::string_view date,
                                               std::string_view time, std::string_view zone) {
    return positions_command(engine, ephemeris, date, time, zone, false);
}
// Places to the second. A slow body may move less than a minute of arc between two nearby
// instants, and would then seem to stand still in the coarser listing.
BuiltCommand build_motion_positions_command(const Path& engine, const Path& ephemeris, std::string_view date,
                                            std::string_view time, std::string_view zone) {
    return positions_command(engine, ephemeris, date, time, zone, true);
}
} // namespace positions

namespace lunar {
// Lists the whole month that holds `date`, so any day of the month will do. Between the Sun and
// the Moon, a conjunction is a New Moon, an opposition a Full Moon and a square either quarter;
// parse_lunar_phases has to tell the two quarters apart from the signs.
BuiltCommand build_lunar_phases_command(const Path& engine, const Path& ephemeris, std::string_view date,
                                        std::string_view zone) {
    auto d = split_date(date);
    if (!d)
        return std::unexpected(std::string(bad_date));
    return command(engine, ephemeris,
                   {"-qb", d->month, d->day, d->year, "12:00", "0", std::string(zone), "0", "0", "-dm", "-R0", "Sun",
                    "Moo", "-RA0", "Con", "Opp", "Squ"});
}
} // namespace lunar

} // namespace command_builders

// Gives an empty text for a step that succeeded. A failure comes in two kinds: with `error` set
// the run could not be carried out and the error words its own message; without it the engine
// ended with a bad status, and an excerpt of its stderr has to explain.
std::string failure_text(const StepResult& result) {
    if (result.ok())
        return {};
    const auto& failed = result.listing.error();
    if (failed.error)
        return failed.error->user_message();
    return "Command failed (status " + failed.status + "): " + utils::engine_output_excerpt(failed.stderr_text);
}

// Looks only at runs that have a result: a critical name missing from `results` does not count as
// a failure. This is why execute_all_commands also compares the number of results with the number
// of steps.
bool has_critical_failures(const std::vector<StepResult>& results, const std::vector<std::string>& critical_names) {
    return std::ranges::any_of(results, [&](const StepResult& r) {
        return !r.ok() && std::ranges::find(critical_names, r.name) != critical_names.end();
    });
}

namespace {

namespace plan = astrolog::run_plan;

// The log lines the week writes for each of its steps.
void log_result(const plan::StepResult& step) {
    // The order of the tests matters: a run that was not carried out is described by its error,
    // and status and stderr are logged only when that error is absent.
    if (!step.ok() && step.listing.error().error) {
        log::error(target, "{} command execution error: {}", step.name, step.listing.error().error->to_string());
    } else if (!step.ok()) {
        log::error(target, "{} command failed with status: {}", step.name, step.listing.error().status);
        log::error(target, "Stderr: {}", step.listing.error().stderr_text);
    } else {
        log::info(target, "{} command completed successfully", step.name);
        log::info(target, "Output length: {} bytes", step.text().size());
        if (!step.text().empty()) {
            // For 600 ASCII characters this shows the first 500 and then reports 100 more bytes.
            // The remainder is in bytes, so with wider characters it exceeds the number of
            // characters left out.
            auto [shown, chars] = preview(step.text());
            log::info(target, "Output preview (first {} chars):\n{}", chars, shown);
            if (shown.size() < step.text().size())
                log::info(target, "... (output truncated, {} more bytes)", step.text().size() - shown.size());
        } else {
            // An empty output is still a success at this point. Whether empty days of the sky
            // amount to a failure is settled before the logging, by plan::empty_sky.
            log::info(target, "WARNING: Command succeeded but output is EMPTY");
        }
    }
    // Written for both kinds of failure, on top of the detailed lines above, with the same text
    // that failure_text gives to other callers.
    if (!step.ok())
        log::error(target, "Command '{}' failed: {}", step.name, debug_optional(failure_text(step)));
}

} // namespace

// Builds the steps, runs them, checks the critical ones, then lists the Moon around the week. The
// call as a whole fails on an unreadable date, a first day that the zone skipped, or a critical
// failure. Other failed runs stay in the returned list with their error, so a caller must test
// each result before reading its text.
std::expected<std::vector<StepResult>, std::string>
execute_all_commands(const astrolog::RunContext& week_runs, std::string_view start_date, std::string_view end_date,
                     const std::optional<models::BirthData>& person, const std::optional<std::string>& display_zone) {
    const auto runs = week_runs.within(astrolog::time_limits::daily_script).logged_as(target);
    const auto& engine = runs.engine;
    log::info(target, "Building commands for date range: {} to {}", start_date, end_date);
    auto start = utils::parse_iso_date(start_date);
    if (!start)
        return std::unexpected("Failed to parse start date: " + start.error());
    auto end = utils::parse_iso_date(end_date);
    if (!end)
        return std::unexpected("Failed to parse end date: " + end.error());
    const utils::Zone* zone = utils::display_zone(display_zone);
    // Calendar days without an instant: adding days to them moves by dates, whatever the length of
    // a day in the zone. An instant is worked out from the zone only where a step needs one.
    const date::local_days first{*start};
    const date::local_days last{*end};
    // The week's first instant and its opening snapshots belong to its
    // first day, which must have instants of its own.
    if (auto existed = utils::check_day_existed(zone, first); !existed) {
        // A zone that moves across the date line can leave out a whole calendar day, so a
        // well-formed date may still have no instant there.
        log::error(target, "Skipped start date: {}", existed.error());
        return std::unexpected(existed.error());
    }

    // The builders below capture these two references, and `person`, by reference and are called
    // again while the plan runs. The steps must therefore not outlive this call. Values that
    // change with each loop, such as a date, are captured by copy instead.
    const auto& bin = engine.binary_path();
    const auto& ephe = engine.ephemeris_path();
    auto iso = [](date::local_days d) { return utils::format_iso_date(date::year_month_day{d}); };

    std::vector<plan::Step> steps;
    // A run whose command cannot be built is left out; the week's assembly
    // reports the runs a person's week needs and lacks as failed.
    auto refuse = [&](std::string_view failure, const std::string& why) { log::error(target, "{}: {}", failure, why); };
    // A day's listing on the display clock: the plan lists a 25-hour day
    // in both of its offsets.
    auto day_step = [&](std::string name, date::local_days day,
                        std::function<BuiltCommand(const std::string& date, const std::string& zone)> build,
                        bool critical, std::string_view failure) {
        const std::string date = iso(day);
        // A trial build with offset "0", made only to learn whether building fails; its command is
        // thrown away. The plan calls `build` again with the real offset. A refused step is absent
        // from `steps`, so it does not make the results look incomplete later.
        if (auto probe = build(date, "0"); !probe) {
            refuse(failure, probe.error());
            return;
        }
        // The span runs from the day's start to the start of the next day. The builder ignores the
        // day it is handed, because its date text was fixed above; only the offset varies between
        // calls.
        plan::DatedListing listing{plan::Unit::Day,
                                   [build, date](date::local_days, const plan::FixedZone& fixed) {
                                       return build(date, fixed.argument);
                                   },
                                   {plan::days(zone, day, day + date::days{1})}};
        steps.push_back({std::move(name), "", std::move(listing), critical});
    };
    // A chart of the instant `at`, in the zone's offset then.
    auto chart_step = [&](std::string name, date::sys_seconds at,
                          std::function<BuiltCommand(const plan::Moment& moment)> build, std::string_view failure) {
        // Reads the instant as a UTC clock with offset 0. The values only have to be well formed,
        // since this build too is a trial; the plan gives the real local moment afterwards.
        const plan::Moment probe{date::local_seconds{at.time_since_epoch()}, {"0", std::chrono::seconds{0}}};
        if (auto built = build(probe); !built) {
            refuse(failure, built.error());
            return;
        }
        steps.push_back({std::move(name), "", plan::Chart{std::move(build), at}});
    };
    // Twelve hours are added to the wall clock before the zone is applied. On a day that loses an
    // hour in the early morning, noon is thus 12:00 local time, 11 hours after the day's start,
    // not 13:00.
    auto noon = [&](date::local_days day) {
        return listing_clock::instant_in(zone, date::local_seconds{day} + std::chrono::hours{12});
    };

    log::info(target, "Building mundane daily aspects commands for 7 days");
    // Seven days counted from the start date, whatever the end date is: k = 1 is the first day
    // itself and k = 7 the day six days later.
    for (int k = 1; k <= 7; ++k) {
        const std::string name = fmt::format("mundane_aspects_day_{}", k);
        const std::string day_date = iso(first + date::days{k - 1});
        // This zone text is for the log alone; the step receives its offset from the plan.
        log::info(target, "Day {}: {} using timezone: {}", k, day_date,
                  astrolog::cli_utils::get_display_timezone_for_astrolog(
                      display_zone ? std::optional<std::string_view>(*display_zone) : std::nullopt, day_date, "12:00"));
        // The name decides whether the run is critical, so the "mundane_aspects_day_" pattern must
        // agree with the entries of `critical_runs`. The checks after the run find the seven days
        // by the same prefix.
        day_step(name, first + date::days{k - 1},
                 [&bin, &ephe](const std::string& date, const std::string& z) {
                     return command_builders::mundane::build_mundane_daily_aspects_command(bin, ephe, date, z);
                 },
                 std::ranges::find(critical_runs, name) != critical_runs.end(),
                 fmt::format("Failed to build mundane aspects command for day {}", k));
    }
    if (person) {
        log::info(target, "Building personal transits commands for 7 days");
        for (int k = 1; k <= 7; ++k)
            day_step(fmt::format("personal_transits_day_{}", k), first + date::days{k - 1},
                     [&bin, &ephe, &person](const std::string& date, const std::string& z) {
                         return command_builders::personal::build_personal_transits_command(bin, ephe, *person,
                                                                                            date, z);
                     },
                     false, fmt::format("Failed to build personal transits command for day {}", k));
        log::info(target, "Building long-term transit snapshot commands");
        // At the first instant of the week's first and last days in the
        // display zone: the engine takes the date's midnight in the zone it
        // is given, the offset whose midnight that instant is.
        for (const auto& [name, day, failure] :
             {std::tuple{"long_term_transits_start", first, "Failed to build long-term transits start command"},
              {"long_term_transits_end", last, "Failed to build long-term transits end command"}})
            chart_step(
                name, listing_clock::day_start(zone, day),
                [&bin, &ephe, &person, date = iso(day),
                 midnight = astrolog::cli_utils::zone_argument(listing_clock::midnight_offset(zone, day).count(), 2)](
                    const plan::Moment&) {
                    // The moment handed in is ignored in favour of the captured date and offset.
                    // Take clocks that jump from 00:00 to 01:00 as the offset goes from -3 to -2
                    // hours: the day's first instant is 03:00 UTC, which is midnight at -3, while
                    // the offset in force at that instant is already -2.
                    return command_builders::personal::build_long_term_transit_snapshot_command(bin, ephe, *person,
                                                                                                 date, midnight);
                },
                failure);
        // Where each of those transits is heading at the end snapshot: the
        // orbs alone cannot say (a conjunction's is never negative, and one
        // that passed exact during the week is nearer at the end although
        // it separates). Without a birth moment there are no snapshots.
        if (natal_block(*person))
            chart_step(std::string(long_term_motion_end_run), listing_clock::day_start(zone, last),
                       [&bin, &ephe](const plan::Moment& m) {
                           // Date, time and offset all come from the same moment, so they name one
                           // instant. Rounding down to whole days keeps the date right even before
                           // 1970, where cutting toward zero would give the next day.
                           return command_builders::positions::build_motion_positions_command(
                               bin, ephe,
                               utils::format_iso_date(date::year_month_day{std::chrono::floor<date::days>(m.local)}),
                               m.time(), m.zone.argument);
                       },
                       "Failed to build long-term motion command");
        // The chart is the birth itself, so the moment is ignored; the week's first instant merely
        // fills the step's required time.
        chart_step(std::string(natal_positions_run), listing_clock::day_start(zone, first),
                   [&bin, &ephe, &person](const plan::Moment&) -> BuiltCommand {
                       auto natal = natal_block(*person);
                       // Returned as a failed build, so the trial in chart_step logs the reason
                       // and leaves the step out.
                       if (!natal)
                           return std::unexpected(natal.error());
                       std::vector<std::string> arguments = {"-qa"};
                       arguments.insert(arguments.end(), natal->begin(), natal->end());
                       for (const char* a : {"-b0", "-v", "-YQ", "0"})
                           arguments.emplace_back(a);
                       return command(bin, ephe, std::move(arguments));
                   },
                   "Failed to build natal positions command");
        log::info(target, "Building planetary positions commands");
        // The week's first instant and its last minute.
        chart_step("positions_start", listing_clock::day_start(zone, first),
                   [&bin, &ephe](const plan::Moment& m) {
                       return command_builders::positions::build_planetary_positions_command(
                           bin, ephe, utils::format_iso_date(date::year_month_day{std::chrono::floor<date::days>(m.local)}),
                           m.time(), m.zone.argument);
                   },
                   "Failed to build positions start command");
        // Counted back from the next day's start rather than forward from this day's, so it is the
        // last minute whether the day has 23, 24 or 25 hours: normally 23:59.
        chart_step("positions_end", listing_clock::day_start(zone, last + date::days{1}) - std::chrono::minutes{1},
                   [&bin, &ephe](const plan::Moment& m) {
                       return command_builders::positions::build_planetary_positions_command(
                           bin, ephe, utils::format_iso_date(date::year_month_day{std::chrono::floor<date::days>(m.local)}),
                           m.time(), m.zone.argument);
                   },
                   "Failed to build positions end command");
    }
    log::info(target, "Building aspect list command");
    chart_step(
        "aspect_list", noon(first),
        [&bin, &ephe, date = iso(first)](const plan::Moment& m) {
            // Only the offset is taken from the moment, because the command has "12:00pm" written
            // into it. The step's instant must stay at local noon, or the offset could belong to
            // another hour than the one charted.
            return command_builders::mundane::build_aspect_list_command(bin, ephe, date, m.zone.argument);
        },
        "Failed to build aspect list command");
    log::info(target, "Building lunar phases command");
    // Each month the week touches, listed on the display clock as that
    // month is lived in the zone.
    for (auto month_first = date::local_days{start->year() / start->month() / date::day{1}}; month_first <= last;
         month_first = date::local_days{date::year_month_day{month_first} + date::months{1}}) {
        // The loop starts at the first of the start date's month, so the first pass is the week's
        // own month and a later pass is the next one. A week from the 28th to the 3rd makes two
        // steps; one from the 10th to the 16th makes one. Seven days touch two months at most,
        // hence the two names.
        const bool own = month_first <= first;
        const std::string name = own ? std::string("lunar_phases") : std::string(next_month_lunar_phases_run);
        // Adding a month is sound because the day is the 1st, which every month has; from the 31st
        // the sum could name a day that does not exist.
        const date::local_days month_end{date::year_month_day{month_first} + date::months{1}};
        plan::DatedListing listing{plan::Unit::Month,
                                   [&bin, &ephe, date = own ? iso(first) : iso(month_first)](
                                       date::local_days, const plan::FixedZone& fixed) {
                                       return command_builders::lunar::build_lunar_phases_command(bin, ephe, date,
                                                                                                  fixed.argument);
                                   },
                                   {plan::days(zone, month_first, month_end)}};
        // Added without a trial build: the lunar builder refuses nothing but a date of the wrong
        // shape, and this one comes from `iso`.
        steps.push_back({name, "", std::move(listing)});
    }
    // The sky a day before and a day after the aspect list's moment, to the
    // second: the heading of a pair whose listed speeds are equal.
    for (const auto& [name, shift] : {std::pair{aspect_motion_before_run, -24}, {aspect_motion_after_run, 24}})
        chart_step(
            std::string(name), noon(first) + std::chrono::hours{shift},
            [&bin, &ephe](const plan::Moment& m) {
                // The shift is 24 elapsed hours, so across a clock change the local time may be
                // 11:00 or 13:00. That is why the time is read from the moment here and not fixed
                // at noon.
                return command_builders::positions::build_motion_positions_command(
                    bin, ephe, utils::format_iso_date(date::year_month_day{std::chrono::floor<date::days>(m.local)}),
                    m.time(), m.zone.argument);
            },
            "Failed to build aspect motion command");

    log::info(target, "Executing {} commands sequentially", steps.size());
    log::info(target, "Executing {} commands one after another, the first two days' first", steps.size());
    // The results can be fewer than the steps when the plan stops early, so they must be matched
    // by name and not by position in `steps`.
    auto results = plan::run(steps, zone, runs);
    // Seven days of the sky that list nothing are an engine that failed
    // without a word, not a quiet week.
    {
        // Asked only when all seven days have a result. Turning the empty days into failures has
        // to come before the logging and the critical check below, which then stops the week
        // instead of reporting a sky without events.
        std::vector<plan::StepResult> days;
        for (const auto& r : results)
            if (r.name.starts_with("mundane_aspects_day_"))
                days.push_back(r);
        if (days.size() == 7)
            if (auto empty = plan::empty_sky(days))
                for (auto& r : results)
                    if (r.name.starts_with("mundane_aspects_day_"))
                        r.listing = std::unexpected(*empty);
    }
    for (const auto& r : results)
        log_result(r);
    // The week cannot be reported without its first two days.
    if (results.size() < steps.size() || has_critical_failures(results, critical_runs)) {
        log::error(target, "A critical run failed; the remaining {} runs are skipped", steps.size() - results.size());
        // A run that could not be carried out (stopped at the time limit, or
        // never started) says why: a time-out is not a fault of the week, and
        // the page must not send it again on its own.
        for (const auto& r : results)
            if (!r.ok() && r.listing.error().error)
                return std::unexpected(plan::failure_message(r.listing.error()));
        // Reached when no result carries an error of its own, for example when the engine ran and
        // ended with a bad status; the details are then in the log.
        return std::unexpected("Critical command failures - cannot generate weekly planner");
    }

    // The Moon around the week: a void in progress when the week begins may
    // have started two or more days before it, and one begun on the last day
    // ends at a sign change after it. Those days are listed only when the
    // week's own days show such a void; with a day missing, they always are.
    {
        std::string own_days;
        std::size_t days_listed = 0;
        for (const auto& r : results)
            if (r.ok() && r.name.starts_with("mundane_aspects_day_")) {
                // The line break keeps the last line of one day from running into the first line
                // of the next, as the text is read line by line.
                own_days += std::string(r.text()) + "\n";
                ++days_listed;
            }
        // Fewer than seven good listings cannot show whether a void crosses the week's edge, so
        // the default reach is used, which asks for both sides.
        const auto reach = days_listed == 7 ? plan::moon_reach(own_days) : plan::MoonReach{};
        log::info(target, "The Moon around the week: the days before {}, the days after {}",
                  reach.before ? "listed" : "not needed", reach.after ? "listed" : "not needed");
        // May stay empty. The step is run all the same, so its result is in the list under its
        // name even when no extra day was needed.
        std::vector<plan::Span> spans;
        if (reach.before)
            spans.push_back(plan::days(zone, first - plan::moon_margin, first));
        if (reach.after)
            spans.push_back(plan::days(zone, last + date::days{1}, last + date::days{1} + plan::moon_margin));
        auto moon = plan::run({plan::moon_step(engine, std::string(moon_around_run), std::move(spans))}, zone, runs);
        log_result(moon.front());
        // Added without a critical check: a failed Moon run does not fail the week here, but stays
        // in the list for the assembly to judge.
        results.push_back(std::move(moon.front()));
    }
    const auto succeeded = std::ranges::count_if(results, &StepResult::ok);
    log::info(target, "Command execution complete: {} succeeded, {} failed", succeeded,
              static_cast<std::ptrdiff_t>(results.size()) - succeeded);
    return results;
}

// Gives nothing when a month the week needs is absent or failed, so that half a listing is not
// mistaken for a week with few phases. An empty listing that succeeded is still a value.
std::optional<std::string> joined_lunar_phases_output(const std::vector<StepResult>& results,
                                                      std::string_view start_date, std::string_view end_date) {
    // Takes the first result of that name. A failed run and one that was not planned look the same
    // to the caller.
    auto output_of = [&](std::string_view name) -> std::optional<std::string> {
        for (const auto& r : results)
            if (r.name == name)
                return r.ok() ? std::optional(std::string(r.text())) : std::nullopt;
        return std::nullopt;
    };
    auto joined = output_of("lunar_phases");
    if (!joined)
        return std::nullopt;
    const auto start = utils::parse_iso_date(start_date);
    const auto end = utils::parse_iso_date(end_date);
    // The second month is required only when the dates differ in month: 28 December to 3 January
    // compares 12 with 1 and needs both. If either date cannot be read, the first listing is
    // returned alone.
    if (start && end && start->month() != end->month()) {
        auto next = output_of(next_month_lunar_phases_run);
        if (!next)
            return std::nullopt;
        // Without the break, the last phase of one month and the first line of the next would
        // become a single line, which the line parser could not read as two.
        if (!joined->empty() && joined->back() != '\n')
            *joined += '\n';
        *joined += *next;
    }
    return joined;
}

// Runs, assembles and formats in that order; the first failure is returned with its text
// unchanged. Failed runs that are not critical do reach the assembly, which decides whether the
// planner can do without them.
std::expected<std::string, std::string>
generate_weekly_planner(const astrolog::RunContext& runs, std::string_view start_date, std::string_view end_date,
                        const std::optional<models::BirthData>& person, const std::optional<std::string>& display_zone,
                        std::string_view log_target) {
    const bool has_natal_data = person.has_value();
    // Without a person both flags are false. A person whose birth time is unknown still has natal
    // data, so the two flags can differ and are passed on separately.
    const bool birth_time_known = person && !person->time_unknown;
    log::info(log_target, "Capabilities: has_natal_data={}, birth_time_known={}", has_natal_data, birth_time_known);
    auto results = execute_all_commands(runs, start_date, end_date, person, display_zone);
    if (!results)
        return std::unexpected(results.error());
    log::info(log_target, "Command execution complete: {} results", results->size());
    auto data = assemble_weekly_data(*results, start_date, end_date, person, has_natal_data, birth_time_known,
                                     display_zone);
    if (!data)
        return std::unexpected(data.error());
    log::info(log_target, "Data assembly complete");
    std::string text = format_weekly_planner_output(*data);
    log::info(log_target, "Weekly planner generation complete");
    return text;
}

} // namespace nimbrel_core::features::weekly_planner::service
