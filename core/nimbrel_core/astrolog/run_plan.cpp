#include "nimbrel_core/astrolog/run_plan.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "nimbrel_core/astrolog/bodies.hpp"
#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/astrolog/listing_clock.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/excerpt.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::astrolog::run_plan {

namespace {

constexpr std::string_view log_target = "nimbrel_core::astrolog::run_plan";

date::local_days local_day(const utils::Zone* zone, date::sys_seconds instant) {
    return std::chrono::floor<date::days>(date::local_seconds{(instant + zone->offset_at(instant)).time_since_epoch()});
}

// Only the Moon's lines: the searches list the planets' aspects among
// themselves as well, which belong to the report's own days.
std::string moon_only(std::string_view listing) {
    std::string out;
    for (auto line : utils::split_lines(listing))
        if (line.find("Moon") != std::string_view::npos)
            out += std::string(line) + "\n";
    return out;
}

// A search line: weekday, date, time, then the event.
const RE2& search_line_pattern() {
    static const RE2 re(R"(^[A-Z][a-z]{2} +\d{1,2}/ ?\d{1,2}/\d+ +\d{1,2}:\d\d[ap]m +(.*)$)");
    return re;
}

// An aspect event: two bodies, each with its sign, and the aspect between.
const RE2& aspect_event_pattern() {
    static const RE2 re(R"(^(.+?) [(\[<][A-Z][a-z]{2}[)\]>] ([A-Z][a-z]{2}) [(\[<][A-Z][a-z]{2}[)\]>] (.+?)(?: \(.*)?$)");
    return re;
}

} // namespace

MoonReach moon_reach(std::string_view own_days) {
    // Positions in the listing of the first and last Moon sign change, of
    // the first aspect that can start a void and of the last marked one.
    std::optional<std::size_t> first_change, last_change, first_starter, last_mark;
    std::size_t index = 0;
    for (auto line : utils::split_lines(own_days)) {
        const auto event = utils::match_whole(search_line_pattern(), line);
        if (!event)
            continue;
        const std::string_view text = utils::trim((*event)[1]);
        ++index;
        if (text.starts_with("Moon ") && text.find("-->") != std::string_view::npos) {
            first_change = first_change.value_or(index);
            last_change = index;
            continue;
        }
        const auto aspect = utils::match_whole(aspect_event_pattern(), text);
        if (!aspect)
            continue;
        const std::string_view a = utils::trim((*aspect)[1]), b = utils::trim((*aspect)[3]);
        if (!bodies::can_start_void(a, (*aspect)[2], b))
            continue;
        if (!first_starter)
            first_starter = index;
        if (text.find("(v/c") != std::string_view::npos)
            last_mark = index;
    }
    if (!first_change)
        return {};
    return {!first_starter || *first_starter > *first_change, last_mark && *last_mark > *last_change};
}

EngineCommand moon_month_command(const AstrologEngine& engine, unsigned month, int year,
                                 std::string_view zone_argument) {
    std::vector<std::string> arguments{"-qm", std::to_string(month), std::to_string(year), "-dm", "-z",
                                       std::string(zone_argument), "-z0", "0", "-R0"};
    arguments.insert(arguments.end(), bodies::moon_month_bodies.begin(), bodies::moon_month_bodies.end());
    return cli_utils::build_command_from_args(engine.binary_path(), engine.ephemeris_path(), std::move(arguments));
}

Result<std::string> moon_lines(const AstrologEngine& engine, const utils::Zone* zone,
                               std::span<const Span> spans, std::chrono::steady_clock::time_point deadline) {
    // The local months the spans touch, each with the first day of the
    // spans inside it (its offset is the run's).
    std::vector<date::local_days> firsts;
    for (const auto& span : spans) {
        if (span.to <= span.from)
            continue;
        const auto last = local_day(zone, span.to - std::chrono::seconds{1});
        for (auto day = local_day(zone, span.from); day <= last; day += date::days{1}) {
            const date::year_month_day ymd{day};
            const bool known = std::ranges::any_of(firsts, [&](date::local_days f) {
                const date::year_month_day other{f};
                return other.year() == ymd.year() && other.month() == ymd.month();
            });
            if (!known)
                firsts.push_back(day);
        }
    }
    std::vector<std::pair<std::string, std::chrono::seconds>> listings;
    for (const auto day : firsts) {
        const date::year_month_day ymd{day};
        const auto offset =
            zone->offset_at(listing_clock::instant_in(zone, date::local_seconds{day} + std::chrono::hours{12}));
        const std::string zone_argument = cli_utils::zone_argument(offset.count(), 2);
        const auto command = moon_month_command(engine, unsigned(ymd.month()), int(ymd.year()), zone_argument);
        logging::info(log_target, "The Moon of {}/{} around the report's days: {}", unsigned(ymd.month()),
                      int(ymd.year()), render_command_line(command));
        auto output = run_engine_process(command, deadline);
        if (!output) {
            logging::error(log_target, "The Moon's run did not complete: {}", output.error().text());
            return fail(output.error());
        }
        if (!output->status.success()) {
            const std::string status = output->status.to_string();
            logging::error(log_target, "The Moon's run ended with {}: {}", status, output->stderr_text);
            return fail(AstrologError::execution_failed(
                fmt::format("The Moon's listing failed (status {}): {}", status,
                            utils::engine_output_excerpt(output->stderr_text))));
        }
        listings.emplace_back(moon_only(output->stdout_text), offset);
    }
    std::string out;
    for (const auto& span : spans)
        for (const auto& [listing, offset] : listings)
            out += listing_clock::to_display_clock({{listing, offset}}, zone, listing_clock::Window{span.from, span.to},
                                                   listing_clock::Undated::Drop);
    return out;
}

std::expected<AstrologCommandOutput, AstrologError> run_listing_steps(const std::vector<ListingStep>& steps,
                                                                     std::chrono::steady_clock::time_point deadline,
                                                                     std::string_view log_target) {
    AstrologCommandOutput joined;
    std::size_t runs = 0;
    for (const auto& step : steps)
        runs += step.run.has_value();
    std::size_t index = 0;
    for (const auto& step : steps) {
        joined.stdout_text += step.heading;
        if (!step.run)
            continue;
        ++index;
        logging::info(log_target, "Run {} of {} ({}): {}", index, runs, step.name, render_command_line(*step.run));
        auto output = run_engine_process(*step.run, deadline);
        if (!output) {
            logging::error(log_target, "Run {} ({}) did not complete: {}", index, step.name, output.error().text());
            return std::unexpected(output.error());
        }
        joined.stderr_text += output->stderr_text;
        if (!output->status.success()) {
            logging::error(log_target, "Run {} ({}) ended with {}", index, step.name, output->status.to_string());
            joined.status = output->status;
            joined.stderr_text = output->stderr_text;
            return joined;
        }
        joined.stdout_text += step.settle ? step.settle(output->stdout_text) : output->stdout_text;
    }
    return joined;
}

std::expected<std::string, FailedRun> run_report_steps(const std::vector<ListingStep>& steps,
                                                       std::uint64_t limit_seconds, std::string_view log_target,
                                                       std::string_view planner) {
    logging::info(log_target, "Executing command ({} second timeout)...", limit_seconds);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
    auto output = run_listing_steps(steps, deadline, log_target);
    if (!output) {
        logging::error(log_target, "{} calculation failed: {}", planner, NimbrelError(output.error()).to_string());
        return std::unexpected(FailedRun{NimbrelError(output.error()), {}, {}});
    }
    logging::info(log_target, "Command execution completed");
    logging::info(log_target, "Status: {}", output->status.to_string());
    logging::info(log_target, "Raw output length: {} bytes", output->stdout_text.size());
    logging::info(log_target, "Stderr length: {} bytes", output->stderr_text.size());
    if (!output->status.success()) {
        logging::error(log_target, "Astrolog command failed with status: {}", output->status.to_string());
        if (!output->stderr_text.empty())
            logging::error(log_target, "Stderr: {}", output->stderr_text);
        return std::unexpected(FailedRun{std::nullopt, output->status.to_string(), std::move(output->stderr_text)});
    }
    logging::info(log_target, "{} calculation successful, formatting output", planner);
    return std::move(output->stdout_text);
}

std::expected<std::string, FailedRun> run_one(const AstrologEngine& engine, EngineCommand command,
                                              std::string_view what, std::string_view title,
                                              std::uint64_t limit_seconds, std::string_view log_target) {
    logging::info(log_target, "Executing {} command", what);
    auto output = engine.execute_command(std::move(command), limit_seconds);
    if (!output)
        return std::unexpected(FailedRun{std::move(output.error()), {}, {}});
    if (!output->status.success()) {
        logging::error(log_target, "{} calculation failed with status: {}", title, output->status.to_string());
        logging::error(log_target, "Stderr: {}", output->stderr_text);
        return std::unexpected(FailedRun{std::nullopt, output->status.to_string(), std::move(output->stderr_text)});
    }
    return std::move(output->stdout_text);
}

std::expected<std::string, FailedRun> run_until(const EngineCommand& command,
                                                std::chrono::steady_clock::time_point deadline) {
    auto output = run_engine_process(command, deadline);
    if (!output)
        return std::unexpected(FailedRun{NimbrelError(output.error()), {}, {}});
    if (!output->status.success())
        return std::unexpected(FailedRun{std::nullopt, output->status.to_string(), std::move(output->stderr_text)});
    return std::move(output->stdout_text);
}

} // namespace nimbrel_core::astrolog::run_plan
