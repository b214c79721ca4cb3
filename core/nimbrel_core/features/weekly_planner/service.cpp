#include "nimbrel_core/features/weekly_planner/service.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <functional>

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

constexpr std::string_view target = "nimbrel_core::features::weekly_planner::service";
constexpr std::string_view bad_date = "Invalid date format. Expected YYYY-MM-DD";

struct DateParts {
    std::string year, month, day;
};

// The pieces of a "YYYY-MM-DD" text exactly as written, leading zeros kept.
std::optional<DateParts> split_date(std::string_view date) {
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
    auto values = astrolog::chart_arguments::chart_values(person);
    if (!values)
        return std::unexpected(values.error().text());
    auto qa = values->qa();
    qa.erase(qa.begin());
    return qa;
}

// The zone text as the engine reads it for the person's stored zone: its
// shortest decimal form, "0" when it is not a number.
std::string natal_zone(const std::string& zone) {
    auto value = utils::parse_float(zone);
    if (!value || !std::isfinite(*value))
        return "0";
    return fmt::format("{}", *value);
}

// The first 500 characters of `text`, never cut inside a character.
std::pair<std::string_view, std::size_t> preview(std::string_view text) {
    std::size_t bytes = 0, chars = 0;
    while (bytes < text.size() && chars < 500) {
        const auto lead = static_cast<unsigned char>(text[bytes]);
        std::size_t width = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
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
    std::vector<std::string> arguments = {"-z", std::string(zone), "-z0", "0", "-qa"};
    arguments.insert(arguments.end(), natal->begin(), natal->end());
    for (std::string a : {std::string("-td"), d->month, d->day, d->year, std::string("-R"), std::string("-RT"),
                          std::string("Moon"), std::string("-C")})
        arguments.push_back(std::move(a));
    return command(engine, ephemeris, std::move(arguments));
}

BuiltCommand build_long_term_transit_snapshot_command(const Path& engine, const Path& ephemeris,
                                                      const models::BirthData& person, std::string_view date) {
    auto d = split_date(date);
    if (!d)
        return std::unexpected("Invalid snapshot date format. Expected YYYY-MM-DD");
    auto natal = natal_block(person);
    if (!natal)
        return std::unexpected(natal.error());
    std::vector<std::string> arguments = {"-z", natal_zone(person.timezone), "-z0", "0", "-qa"};
    arguments.insert(arguments.end(), natal->begin(), natal->end());
    for (std::string a : {std::string("-T"), d->month, d->day, d->year, std::string("-YQ"), std::string("0")})
        arguments.push_back(std::move(a));
    return command(engine, ephemeris, std::move(arguments));
}
} // namespace personal

namespace positions {
BuiltCommand build_planetary_positions_command(const Path& engine, const Path& ephemeris, std::string_view date,
                                               std::string_view time, std::string_view zone) {
    auto d = split_date(date);
    if (!d)
        return std::unexpected(std::string(bad_date));
    return command(engine, ephemeris,
                   {"-q", d->month, d->day, d->year, std::string(time), "-z", std::string(zone), "-v", "-YQ", "0"});
}
} // namespace positions

namespace lunar {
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

CommandExecutionResult execute_single_command(const astrolog::AstrologEngine& engine, const std::string& name,
                                              astrolog::EngineCommand command, std::uint64_t timeout_seconds) {
    return execute_single_command(engine, name, std::move(command),
                                  std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds));
}

CommandExecutionResult execute_single_command(const astrolog::AstrologEngine&, const std::string& name,
                                              astrolog::EngineCommand command,
                                              std::chrono::steady_clock::time_point deadline) {
    log::info(target, "=== EXECUTING {} ===", name);
    std::string joined;
    for (std::size_t i = 0; i < command.arguments.size(); ++i)
        joined += (i ? " " : "") + command.arguments[i];
    log::info(target, "Command: {} {}", command.program.string(), joined);

    CommandExecutionResult result{name, {}, std::nullopt, false};
    auto output = astrolog::run_plan::run_until(command, deadline);
    if (!output && output.error().error) {
        log::error(target, "{} command execution error: {}", name, output.error().error->to_string());
        result.error = output.error().error->user_message();
    } else if (!output) {
        const std::string& status = output.error().status;
        log::error(target, "{} command failed with status: {}", name, status);
        log::error(target, "Stderr: {}", output.error().stderr_text);
        result.error = "Command failed (status " + status + "): " + utils::engine_output_excerpt(output.error().stderr_text);
    } else {
        log::info(target, "{} command completed successfully", name);
        log::info(target, "Output length: {} bytes", output->size());
        if (output->empty()) {
            log::info(target, "WARNING: Command succeeded but output is EMPTY");
        } else {
            auto [shown, chars] = preview(*output);
            log::info(target, "Output preview (first {} chars):\n{}", chars, shown);
            if (shown.size() < output->size())
                log::info(target, "... (output truncated, {} more bytes)", output->size() - shown.size());
        }
        result.output = std::move(*output);
        result.success = true;
    }
    if (!result.success)
        log::error(target, "Command '{}' failed: {}", name, debug_optional(result.error));
    return result;
}

std::vector<CommandExecutionResult>
execute_commands_sequentially(const astrolog::AstrologEngine& engine,
                              std::vector<std::pair<std::string, astrolog::EngineCommand>> commands,
                              std::chrono::steady_clock::time_point deadline, bool stop_after_critical_failure) {
    log::info(target, "Executing {} commands sequentially", commands.size());
    std::vector<CommandExecutionResult> results;
    for (auto& [name, command] : commands) {
        results.push_back(execute_single_command(engine, name, std::move(command), deadline));
        // The week cannot be reported without its first two days; a hung
        // engine would otherwise cost every later run its time limit too.
        if (stop_after_critical_failure && has_critical_failures(results, critical_runs)) {
            log::error(target, "Critical command {} failed; skipping the remaining runs", name);
            break;
        }
    }
    const auto succeeded = std::ranges::count_if(results, &CommandExecutionResult::success);
    log::info(target, "Command execution complete: {} succeeded, {} failed", succeeded,
              static_cast<std::ptrdiff_t>(results.size()) - succeeded);
    return results;
}

bool has_critical_failures(const std::vector<CommandExecutionResult>& results,
                           const std::vector<std::string>& critical_names) {
    return std::ranges::any_of(results, [&](const CommandExecutionResult& r) {
        return !r.success && std::ranges::find(critical_names, r.name) != critical_names.end();
    });
}

namespace {

// One run of the week and how its listing is brought onto the display clock.
struct PlannedRun {
    std::string name;
    astrolog::EngineCommand command;
    std::string zone_argument;                       // the fixed zone it lists in
    std::optional<date::year_month_day> day;         // the local day a day listing holds
    std::optional<std::size_t> completes;            // the run whose day this one completes
};

} // namespace

std::expected<std::vector<CommandExecutionResult>, std::string>
execute_all_commands(const astrolog::AstrologEngine& engine, std::string_view start_date, std::string_view end_date,
                     const std::optional<models::BirthData>& person, const std::optional<std::string>& display_zone) {
    log::info(target, "Building commands for date range: {} to {}", start_date, end_date);
    auto start = utils::parse_iso_date(start_date);
    if (!start)
        return std::unexpected("Failed to parse start date: " + start.error());

    const auto& bin = engine.binary_path();
    const auto& ephe = engine.ephemeris_path();
    std::optional<std::string_view> zone_name;
    if (display_zone)
        zone_name = *display_zone;
    const utils::Zone* clock_zone = listing_clock::zone_for(display_zone);
    auto zone_at = [&](std::string_view date, std::string_view time) {
        return astrolog::cli_utils::get_display_timezone_for_astrolog(zone_name, date, time);
    };
    auto day = [&](int k) { return utils::format_iso_date(date::sys_days{*start} + date::days{k - 1}); };

    std::vector<PlannedRun> runs;
    auto append = [&](std::string name, BuiltCommand built, std::string_view failure, std::string zone,
                      std::optional<date::year_month_day> listed_day = std::nullopt) {
        if (built)
            runs.push_back({std::move(name), std::move(*built), std::move(zone), listed_day, std::nullopt});
        else
            log::error(target, "{}: {}", failure, built.error());
    };
    // A day listing in one offset covers 24 hours; a day that is 25 hours
    // long gets a second listing in the offset of its first hour.
    auto append_day = [&](std::string name, const std::string& date,
                          const std::function<BuiltCommand(const std::string&)>& build, std::string_view failure) {
        const std::string zone = zone_at(date, "12:00");
        const auto listed = utils::parse_iso_date(date);
        append(name, build(zone), failure, zone, listed ? std::optional(*listed) : std::nullopt);
        if (!listed || runs.empty() || runs.back().name != name)
            return;
        const auto offset = listing_clock::offset_of_zone_argument(zone);
        const auto other =
            offset ? listing_clock::second_offset_of_day(clock_zone, date::local_days{*listed}, *offset) : std::nullopt;
        if (!other)
            return;
        const std::string early = astrolog::cli_utils::zone_argument(other->count(), 2);
        log::info(target, "{} is longer than 24 hours in the display zone: listing it in offset {} as well", date,
                  early);
        const std::size_t main = runs.size() - 1;
        append(name + "_first_hours", build(early), failure, early, *listed);
        if (runs.size() > main + 1)
            runs.back().completes = main;
    };

    log::info(target, "Building mundane daily aspects commands for 7 days");
    for (int k = 1; k <= 7; ++k) {
        const std::string date = day(k);
        log::info(target, "Day {}: {} using timezone: {}", k, date, zone_at(date, "12:00"));
        append_day(fmt::format("mundane_aspects_day_{}", k), date,
                   [&](const std::string& zone) {
                       return command_builders::mundane::build_mundane_daily_aspects_command(bin, ephe, date, zone);
                   },
                   fmt::format("Failed to build mundane aspects command for day {}", k));
    }

    if (person) {
        log::info(target, "Building personal transits commands for 7 days");
        for (int k = 1; k <= 7; ++k) {
            const std::string date = day(k);
            append_day(fmt::format("personal_transits_day_{}", k), date,
                       [&](const std::string& zone) {
                           return command_builders::personal::build_personal_transits_command(bin, ephe, *person,
                                                                                              date, zone);
                       },
                       fmt::format("Failed to build personal transits command for day {}", k));
        }
        log::info(target, "Building long-term transit snapshot commands");
        append("long_term_transits_start",
               command_builders::personal::build_long_term_transit_snapshot_command(bin, ephe, *person, start_date),
               "Failed to build long-term transits start command", "");
        append("long_term_transits_end",
               command_builders::personal::build_long_term_transit_snapshot_command(bin, ephe, *person, end_date),
               "Failed to build long-term transits end command", "");
        log::info(target, "Building planetary positions commands");
        append("positions_start",
               command_builders::positions::build_planetary_positions_command(bin, ephe, start_date, "12:00am",
                                                                              zone_at(start_date, "00:00")),
               "Failed to build positions start command", "");
        append("positions_end",
               command_builders::positions::build_planetary_positions_command(bin, ephe, end_date, "11:59pm",
                                                                              zone_at(end_date, "23:59")),
               "Failed to build positions end command", "");
    }

    log::info(target, "Building aspect list command");
    append("aspect_list",
           command_builders::mundane::build_aspect_list_command(bin, ephe, start_date, zone_at(start_date, "12:00")),
           "Failed to build aspect list command", "");
    log::info(target, "Building lunar phases command");
    // A month listing is in one offset. When the week runs to the month's
    // last day, that listing is made in the offset of the day's end, so that
    // the month's last hours after a clock change are all listed.
    {
        const auto last_day = date::year_month_day{start->year() / start->month() / date::last};
        const auto end = utils::parse_iso_date(end_date);
        const bool to_month_end = end && date::sys_days{*end} >= date::sys_days{last_day};
        const std::string zone =
            to_month_end ? zone_at(utils::format_iso_date(last_day), "23:59") : zone_at(start_date, "12:00");
        append("lunar_phases", command_builders::lunar::build_lunar_phases_command(bin, ephe, start_date, zone),
               "Failed to build lunar phases command", zone);
    }
    // The phases listing covers the chart's month only; a week that ends in
    // the next month needs that month's listing as well.
    if (auto end = utils::parse_iso_date(end_date); end && end->month() != start->month()) {
        const std::string first = utils::format_iso_date(end->year() / end->month() / date::day{1});
        // Listed in the offset of the month's first minute: the week's part
        // of it starts there.
        const std::string zone = zone_at(first, "00:00");
        log::info(target, "Building lunar phases command for the month of {}", end_date);
        append(std::string(next_month_lunar_phases_run),
               command_builders::lunar::build_lunar_phases_command(bin, ephe, first, zone),
               "Failed to build lunar phases command for the next month", zone);
    }

    // Days 1 and 2 (with their second listings) first, one after the other:
    // without them there is no week, and a hung engine would otherwise cost
    // every later run its time limit too.
    auto is_critical = [&](std::size_t i) {
        const auto& r = runs[i];
        const auto& name = r.completes ? runs[*r.completes].name : r.name;
        return std::ranges::find(critical_runs, name) != critical_runs.end();
    };
    std::vector<std::size_t> first_order, rest_order;
    for (std::size_t i = 0; i < runs.size(); ++i)
        (is_critical(i) ? first_order : rest_order).push_back(i);
    auto take = [&](const std::vector<std::size_t>& order) {
        std::vector<std::pair<std::string, astrolog::EngineCommand>> commands;
        for (auto i : order)
            commands.emplace_back(runs[i].name, std::move(runs[i].command));
        return commands;
    };
    // The results of `order`, each on the display clock, with a second
    // listing joined into its day (a failed one fails the day).
    std::vector<std::optional<CommandExecutionResult>> by_run(runs.size());
    auto day_window = [&](const std::optional<date::year_month_day>& day) -> std::optional<listing_clock::Window> {
        if (!day)
            return std::nullopt;
        return listing_clock::day_window(clock_zone, date::local_days{*day});
    };
    auto settle = [&](const std::vector<std::size_t>& order, std::vector<CommandExecutionResult> results) {
        for (std::size_t k = 0; k < results.size(); ++k) {
            auto& r = results[k];
            const auto& run = runs[order[k]];
            // A day listed twice is joined from the two engine listings, in
            // the order of their instants, below.
            const bool paired = run.completes || std::ranges::any_of(runs, [&](const PlannedRun& other) {
                return other.completes == order[k];
            });
            if (r.success && !run.zone_argument.empty() && !paired) {
                if (auto offset = listing_clock::offset_of_zone_argument(run.zone_argument))
                    r.output = listing_clock::to_display_clock({{r.output, *offset}}, clock_zone, day_window(run.day));
            }
            by_run[order[k]] = std::move(r);
        }
        for (auto i : order) {
            if (!runs[i].completes || !by_run[i] || !by_run[*runs[i].completes])
                continue;
            auto& main = *by_run[*runs[i].completes];
            const auto& extra = *by_run[i];
            const auto main_offset = listing_clock::offset_of_zone_argument(runs[*runs[i].completes].zone_argument);
            const auto extra_offset = listing_clock::offset_of_zone_argument(runs[i].zone_argument);
            if (!extra.success) {
                main.success = false;
                main.output.clear();
                main.error = extra.error;
            } else if (main.success && main_offset && extra_offset) {
                main.output = listing_clock::to_display_clock(
                    {{main.output, *main_offset}, {extra.output, *extra_offset}}, clock_zone, day_window(runs[i].day));
            }
        }
    };
    auto collect = [&] {
        std::vector<CommandExecutionResult> results;
        for (std::size_t i = 0; i < runs.size(); ++i)
            if (by_run[i] && !runs[i].completes)
                results.push_back(std::move(*by_run[i]));
        return results;
    };

    log::info(target, "Executing {} commands one after another, the first {} days' first", runs.size(),
              first_order.size());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{week_time_limit_seconds};
    const auto first_commands = first_order.size();
    auto first_results = execute_commands_sequentially(engine, take(first_order), deadline, true);
    const bool stopped = first_results.size() < first_commands;
    first_order.resize(first_results.size());
    settle(first_order, std::move(first_results));
    const bool critical_failed = std::ranges::any_of(first_order, [&](std::size_t i) {
        return by_run[i] && !runs[i].completes && !by_run[i]->success;
    });
    if (stopped || critical_failed) {
        log::error(target, "A critical run failed; the remaining {} runs are skipped", rest_order.size());
        return std::unexpected("Critical command failures - cannot generate weekly planner");
    }
    settle(rest_order, execute_commands_sequentially(engine, take(rest_order), deadline));
    auto results = collect();

    // The Moon around the week: a void in progress when the week begins may
    // have started two or more days before it, and one begun on the last day
    // ends at a sign change after it. Those days are listed only when the
    // week's own days show such a void; with a day missing, they always are.
    {
        std::string own_days;
        std::size_t days_listed = 0;
        for (const auto& r : results)
            if (r.success && r.name.starts_with("mundane_aspects_day_")) {
                own_days += r.output + "\n";
                ++days_listed;
            }
        const auto reach = days_listed == 7 ? astrolog::run_plan::moon_reach(own_days) : astrolog::run_plan::MoonReach{};
        log::info(target, "The Moon around the week: the days before {}, the days after {}",
                  reach.before ? "listed" : "not needed", reach.after ? "listed" : "not needed");
        std::vector<astrolog::run_plan::Span> spans;
        const date::local_days first{*start};
        if (reach.before)
            spans.push_back({listing_clock::day_start(clock_zone, first - astrolog::run_plan::moon_margin),
                             listing_clock::day_start(clock_zone, first)});
        if (const auto last = utils::parse_iso_date(end_date); last && reach.after) {
            const date::local_days after{date::local_days{*last} + date::days{1}};
            spans.push_back({listing_clock::day_start(clock_zone, after),
                             listing_clock::day_start(clock_zone, after + astrolog::run_plan::moon_margin)});
        }
        auto moon = astrolog::run_plan::moon_lines(engine, clock_zone, spans, deadline);
        CommandExecutionResult around{std::string(moon_around_run), {}, std::nullopt, moon.has_value()};
        if (moon)
            around.output = std::move(*moon);
        else
            around.error = moon.error().user_message();
        results.push_back(std::move(around));
    }
    const auto succeeded = std::ranges::count_if(results, &CommandExecutionResult::success);
    log::info(target, "Command execution summary: {} succeeded, {} failed", succeeded,
              static_cast<std::ptrdiff_t>(results.size()) - succeeded);
    return results;
}

std::optional<std::string> joined_lunar_phases_output(const std::vector<CommandExecutionResult>& results,
                                                      std::string_view start_date, std::string_view end_date) {
    auto output_of = [&](std::string_view name) -> std::optional<std::string> {
        for (const auto& r : results)
            if (r.name == name)
                return r.success ? std::optional(r.output) : std::nullopt;
        return std::nullopt;
    };
    auto joined = output_of("lunar_phases");
    if (!joined)
        return std::nullopt;
    const auto start = utils::parse_iso_date(start_date);
    const auto end = utils::parse_iso_date(end_date);
    if (start && end && start->month() != end->month()) {
        auto next = output_of(next_month_lunar_phases_run);
        if (!next)
            return std::nullopt;
        if (!joined->empty() && joined->back() != '\n')
            *joined += '\n';
        *joined += *next;
    }
    return joined;
}

std::expected<std::string, std::string>
generate_weekly_planner(const astrolog::AstrologEngine& engine, std::string_view start_date, std::string_view end_date,
                        const std::optional<models::BirthData>& person, const std::optional<std::string>& display_zone,
                        std::string_view log_target) {
    const bool has_natal_data = person.has_value();
    const bool birth_time_known = person && !person->time_unknown;
    log::info(log_target, "Capabilities: has_natal_data={}, birth_time_known={}", has_natal_data, birth_time_known);
    auto results = execute_all_commands(engine, start_date, end_date, person, display_zone);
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
