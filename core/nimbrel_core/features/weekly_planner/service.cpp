#include "nimbrel_core/features/weekly_planner/service.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::features::weekly_planner::service {

namespace log = nimbrel_core::logging;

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

// The person's birth moment in UTC as "-qa" reads it: month, day, year,
// 12-hour time, zone "0", longitude, latitude.
std::expected<std::vector<std::string>, std::string> natal_block(const models::BirthData& person) {
    auto values = astrolog::synastry_chart_values(person);
    if (!values)
        return std::unexpected(values.error().text());
    // The chart values carry a daylight flag and a zone; "-qa" takes the zone only.
    auto& v = *values;
    return std::vector<std::string>{v[0], v[1], v[2], v[3], "0", v[6], v[7]};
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
    log::info(target, "=== EXECUTING {} ===", name);
    std::string joined;
    for (std::size_t i = 0; i < command.arguments.size(); ++i)
        joined += (i ? " " : "") + command.arguments[i];
    log::info(target, "Command: {} {}", command.program.string(), joined);

    CommandExecutionResult result{name, {}, std::nullopt, false};
    auto output = engine.execute_command(std::move(command), timeout_seconds);
    if (!output) {
        log::error(target, "{} command execution error: {}", name, output.error().to_string());
        result.error = output.error().user_message();
    } else if (!output->status.success()) {
        const std::string status = output->status.to_string();
        log::error(target, "{} command failed with status: {}", name, status);
        log::error(target, "Stderr: {}", output->stderr_text);
        result.error = "Command failed (status " + status + "): " + output->stderr_text;
    } else {
        log::info(target, "{} command completed successfully", name);
        log::info(target, "Output length: {} bytes", output->stdout_text.size());
        if (output->stdout_text.empty()) {
            log::info(target, "WARNING: Command succeeded but output is EMPTY");
        } else {
            auto [shown, chars] = preview(output->stdout_text);
            log::info(target, "Output preview (first {} chars):\n{}", chars, shown);
            if (shown.size() < output->stdout_text.size())
                log::info(target, "... (output truncated, {} more bytes)", output->stdout_text.size() - shown.size());
        }
        result.output = std::move(output->stdout_text);
        result.success = true;
    }
    if (!result.success)
        log::error(target, "Command '{}' failed: {}", name, debug_optional(result.error));
    return result;
}

std::vector<CommandExecutionResult>
execute_commands_sequentially(const astrolog::AstrologEngine& engine,
                              std::vector<std::pair<std::string, astrolog::EngineCommand>> commands,
                              std::uint64_t timeout_seconds, bool stop_after_critical_failure) {
    log::info(target, "Executing {} commands sequentially", commands.size());
    std::vector<CommandExecutionResult> results;
    for (auto& [name, command] : commands) {
        results.push_back(execute_single_command(engine, name, std::move(command), timeout_seconds));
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
    auto zone_at = [&](std::string_view date, std::string_view time) {
        return astrolog::cli_utils::get_display_timezone_for_astrolog(zone_name, date, time);
    };
    auto day = [&](int k) { return utils::format_iso_date(date::sys_days{*start} + date::days{k - 1}); };

    std::vector<std::pair<std::string, astrolog::EngineCommand>> commands;
    auto append = [&](std::string name, BuiltCommand built, std::string_view failure) {
        if (built)
            commands.emplace_back(std::move(name), std::move(*built));
        else
            log::error(target, "{}: {}", failure, built.error());
    };

    log::info(target, "Building mundane daily aspects commands for 7 days");
    for (int k = 1; k <= 7; ++k) {
        const std::string date = day(k);
        const std::string zone = zone_at(date, "12:00");
        log::info(target, "Day {}: {} using timezone: {}", k, date, zone);
        append(fmt::format("mundane_aspects_day_{}", k),
               command_builders::mundane::build_mundane_daily_aspects_command(bin, ephe, date, zone),
               fmt::format("Failed to build mundane aspects command for day {}", k));
    }

    if (person) {
        log::info(target, "Building personal transits commands for 7 days");
        for (int k = 1; k <= 7; ++k) {
            const std::string date = day(k);
            append(fmt::format("personal_transits_day_{}", k),
                   command_builders::personal::build_personal_transits_command(bin, ephe, *person, date,
                                                                               zone_at(date, "12:00")),
                   fmt::format("Failed to build personal transits command for day {}", k));
        }
        log::info(target, "Building long-term transit snapshot commands");
        append("long_term_transits_start",
               command_builders::personal::build_long_term_transit_snapshot_command(bin, ephe, *person, start_date),
               "Failed to build long-term transits start command");
        append("long_term_transits_end",
               command_builders::personal::build_long_term_transit_snapshot_command(bin, ephe, *person, end_date),
               "Failed to build long-term transits end command");
        log::info(target, "Building planetary positions commands");
        append("positions_start",
               command_builders::positions::build_planetary_positions_command(bin, ephe, start_date, "12:00am",
                                                                              zone_at(start_date, "00:00")),
               "Failed to build positions start command");
        append("positions_end",
               command_builders::positions::build_planetary_positions_command(bin, ephe, end_date, "11:59pm",
                                                                              zone_at(end_date, "23:59")),
               "Failed to build positions end command");
    }

    log::info(target, "Building aspect list command");
    append("aspect_list",
           command_builders::mundane::build_aspect_list_command(bin, ephe, start_date, zone_at(start_date, "12:00")),
           "Failed to build aspect list command");
    log::info(target, "Building lunar phases command");
    append("lunar_phases",
           command_builders::lunar::build_lunar_phases_command(bin, ephe, start_date, zone_at(start_date, "12:00")),
           "Failed to build lunar phases command");
    // The phases listing covers the chart's month only; a week that ends in
    // the next month needs that month's listing as well.
    if (auto end = utils::parse_iso_date(end_date); end && end->month() != start->month()) {
        const std::string first = utils::format_iso_date(end->year() / end->month() / date::day{1});
        log::info(target, "Building lunar phases command for the month of {}", end_date);
        append(std::string(next_month_lunar_phases_run),
               command_builders::lunar::build_lunar_phases_command(bin, ephe, first, zone_at(first, "12:00")),
               "Failed to build lunar phases command for the next month");
    }

    // A void Moon that began the evening before the week and ends inside it
    // belongs to the week; only the day before's listing shows its start.
    {
        const std::string before = utils::format_iso_date(date::sys_days{*start} - date::days{1});
        append(std::string(day_before_moon_run),
               command_builders::mundane::build_mundane_daily_aspects_command(bin, ephe, before,
                                                                              zone_at(before, "12:00")),
               "Failed to build the day before's sky command");
    }

    log::info(target, "Executing {} commands sequentially", commands.size());
    auto results = execute_commands_sequentially(engine, std::move(commands), run_time_limit_seconds, true);
    const auto succeeded = std::ranges::count_if(results, &CommandExecutionResult::success);
    log::info(target, "Command execution summary: {} succeeded, {} failed", succeeded,
              static_cast<std::ptrdiff_t>(results.size()) - succeeded);
    if (has_critical_failures(results, critical_runs))
        return std::unexpected("Critical command failures - cannot generate weekly planner");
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

} // namespace nimbrel_core::features::weekly_planner::service
