#include "nimbrel_core/astrolog/run_plan.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "nimbrel_core/astrolog/bodies.hpp"
#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/astrolog/listing_clock.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/astrolog/voc_parser.hpp"
#include "nimbrel_core/utils/line_scan.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/excerpt.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::astrolog::run_plan {

namespace {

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

// A search line: weekday, date, time, then the event ("Sat  2/ 1/2025
// 4:01am    Moon (Pis) Tri [Can] Mars"); the event, or nothing.
std::optional<std::string_view> search_event(std::string_view line) {
    utils::LineScan s(line);
    if (s.weekday_month_day().empty() || s.digits().empty() || !s.spaces() || !s.clock12() || !s.spaces() ||
        s.rest().contains('\n'))
        return std::nullopt;
    return s.rest();
}

} // namespace

MoonReach moon_reach(std::string_view own_days) {
    // Positions in the listing of the first and last Moon sign change, of
    // the first aspect that can start a void and of the last marked one.
    std::optional<std::size_t> first_change, last_change, first_starter, last_mark;
    std::size_t index = 0;
    for (auto line : utils::split_lines(own_days)) {
        const auto event = search_event(line);
        if (!event)
            continue;
        const std::string_view text = utils::trim(*event);
        ++index;
        if (text.starts_with("Moon ") && text.find("-->") != std::string_view::npos) {
            first_change = first_change.value_or(index);
            last_change = index;
            continue;
        }
        const auto aspect = voc_parser::read_aspect_event(text);
        if (!aspect)
            continue;
        const std::string_view a = utils::trim(aspect->first), b = utils::trim(aspect->second);
        if (!bodies::can_start_void(a, aspect->aspect, b))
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

namespace {

date::local_days unit_first(Unit unit, date::local_days day) {
    if (unit == Unit::Day)
        return day;
    const date::year_month_day ymd{day};
    return date::local_days{ymd.year() / ymd.month() / date::day{1}};
}

date::local_days unit_end(Unit unit, date::local_days first) {
    if (unit == Unit::Day)
        return first + date::days{1};
    const date::year_month_day ymd{first};
    return date::local_days{date::year_month_day{ymd.year() / ymd.month() / date::day{1}} + date::months{1}};
}

// One span's part inside one unit: the unit's first local day and the
// instants of the span that fall in it.
struct UnitSpan {
    date::local_days first;
    Span span;
};

// Every span's parts, unit by unit, in the order of the spans.
std::vector<UnitSpan> unit_spans(const DatedListing& listing, const utils::Zone* zone) {
    std::vector<UnitSpan> out;
    for (const auto& span : listing.spans) {
        if (span.to <= span.from)
            continue;
        const auto last = local_day(zone, span.to - std::chrono::seconds{1});
        for (auto first = unit_first(listing.unit, local_day(zone, span.from)); first <= last;
             first = unit_end(listing.unit, first)) {
            const Span part{std::max(span.from, listing_clock::day_start(zone, first)),
                            std::min(span.to, listing_clock::day_start(zone, unit_end(listing.unit, first)))};
            if (part.from < part.to)
                out.push_back({first, part});
        }
    }
    return out;
}

// The fixed zone of the display zone's offset `offset`, as the engine is
// given it and as it then lists.
FixedZone fixed_zone(std::chrono::seconds offset) {
    std::string argument = cli_utils::zone_argument(offset.count(), 2);
    const auto listed = listing_clock::offset_of_zone_argument(argument);
    return {std::move(argument), listed.value_or(offset)};
}

// The offsets `zone` has over `part`: at its first instant, at the start
// of each local day inside it and at its last second. A change of offset
// that lasts less than a day inside the part is not looked for; the zones'
// changes away from local mean time are for good.
std::vector<std::chrono::seconds> offsets_inside(const utils::Zone* zone, const Span& part) {
    std::vector<std::chrono::seconds> offsets{zone->offset_at(part.from)};
    for (auto day = local_day(zone, part.from) + date::days{1};; day += date::days{1}) {
        const auto start = listing_clock::day_start(zone, day);
        if (start >= part.to)
            break;
        offsets.push_back(zone->offset_at(start));
    }
    offsets.push_back(zone->offset_at(part.to - std::chrono::seconds{1}));
    return offsets;
}

std::string describe(const FailedRun& failed) {
    return failed.error ? failed.error->to_string() : "status " + failed.status + ": " + failed.stderr_text;
}

// One command run under `runs`, named in the log as run `index` of `name`.
std::expected<std::string, FailedRun> run_logged(const Built& built, std::string_view name, std::size_t index,
                                                 const RunContext& runs) {
    if (!built) {
        logging::error(runs.log_target, "Run {} ({}) could not be built: {}", index, name, built.error());
        return std::unexpected(FailedRun{NimbrelError::validation(built.error()), {}, {}});
    }
    logging::info(runs.log_target, "Run {} ({})", index, name);
    auto output = run_command(runs, *built);
    if (!output)
        logging::error(runs.log_target, "Run {} ({}) failed: {}", index, name, describe(output.error()));
    return output;
}

constexpr std::string_view engine_target = "nimbrel_core::astrolog::engine";

} // namespace

std::string failure_message(const FailedRun& failed) {
    if (failed.error)
        return failed.error->user_message();
    return "Calculation failed. Please try again.";
}

std::string Moment::month() const {
    return std::to_string(unsigned(date::year_month_day{std::chrono::floor<date::days>(local)}.month()));
}

std::string Moment::day() const {
    return std::to_string(unsigned(date::year_month_day{std::chrono::floor<date::days>(local)}.day()));
}

std::string Moment::year() const {
    return std::to_string(int(date::year_month_day{std::chrono::floor<date::days>(local)}.year()));
}

std::string Moment::time() const {
    const auto day = std::chrono::floor<date::days>(local);
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(local - day).count();
    return cli_utils::format_time_12h(static_cast<std::uint32_t>(minutes / 60), static_cast<std::uint32_t>(minutes % 60));
}

Span days(const utils::Zone* zone, date::local_days first, date::local_days end) {
    return {listing_clock::day_start(zone, first), listing_clock::day_start(zone, end)};
}

std::vector<PlannedRun> plan_runs(const DatedListing& listing, const utils::Zone* zone) {
    std::vector<PlannedRun> runs;
    auto add = [&](date::local_days first, std::chrono::seconds offset) {
        FixedZone fixed = fixed_zone(offset);
        const bool known = std::ranges::any_of(runs, [&](const PlannedRun& r) {
            return r.first == first && r.zone.argument == fixed.argument;
        });
        if (!known)
            runs.push_back({first, std::move(fixed)});
    };
    for (const auto& [first, part] : unit_spans(listing, zone)) {
        // A run in the offset of the part's first instant starts at or
        // before it (that instant's local date is in the unit) and lists to
        // the unit's end on its own clock. When the zone's offset is smaller
        // by then (the clocks went back), that end comes before the part's,
        // and a run in the offset of its last instant lists the rest.
        const auto offset = zone->offset_at(part.from);
        add(first, offset);
        const auto reached =
            date::sys_seconds{unit_end(listing.unit, first).time_since_epoch()} - fixed_zone(offset).offset;
        if (reached < part.to)
            add(first, zone->offset_at(part.to - std::chrono::seconds{1}));
        // A run truncates each instant to the minute of its own clock, and
        // moving that minute onto the zone's clock keeps it exact only by
        // whole minutes. Where the zone's offset inside the part differs
        // from every run's by seconds (local mean time giving way to
        // standard time), a run in that offset lists its stretch to the
        // minute; `listing_clock::on_display_clock` shows such a line once,
        // at that run's minute.
        for (const auto inside : offsets_inside(zone, part)) {
            const bool listed = std::ranges::any_of(runs, [&](const PlannedRun& r) {
                return r.first == first && (r.zone.offset - inside) % std::chrono::minutes{1} == std::chrono::seconds{0};
            });
            if (!listed)
                add(first, inside);
        }
    }
    return runs;
}

Result<AstrologCommandOutput> execute(const RunContext& runs, const EngineCommand& command, std::string_view title) {
    const auto limit = runs.run_limit.count();
    const std::string banner = title.empty() ? std::string("=== EXECUTING ASTROLOG COMMAND ===")
                                             : fmt::format("=== EXECUTING ASTROLOG COMMAND ({}) ===", title);
    logging::info(engine_target, "{}", banner);
    logging::info(engine_target, "Command: {}", render_command_line(command));
    logging::info(engine_target, "Timeout: {} seconds", limit);
    logging::info(engine_target, "{}", std::string(banner.size(), '='));

    const auto end = runs.run_deadline();
    auto output = run_engine_process(command, end);
    if (!output) {
        if (output.error().kind() != AstrologError::Kind::Timeout)
            logging::error(engine_target, "Command execution error: {}", output.error().text());
        else if (end < runs.deadline)
            logging::error(engine_target, "Astrolog command timed out after {} seconds", limit);
        else
            logging::error(engine_target, "Astrolog command stopped at the report's deadline");
        return fail(output.error());
    }
    logging::info(engine_target, "=== ASTROLOG COMMAND OUTPUT ===");
    logging::info(engine_target, "Status: {}", output->status.to_string());
    logging::info(engine_target, "Stdout length: {} bytes", output->stdout_text.size());
    if (!output->stderr_text.empty())
        logging::info(engine_target, "Stderr: {}", output->stderr_text);
    logging::info(engine_target, "===============================");
    return *std::move(output);
}

std::expected<std::string, FailedRun> run_command(const RunContext& runs, const EngineCommand& command) {
    auto output = execute(runs, command);
    if (!output)
        return std::unexpected(FailedRun{std::move(output.error()), {}, {}});
    if (!output->status.success())
        return std::unexpected(FailedRun{std::nullopt, output->status.to_string(), std::move(output->stderr_text)});
    return std::move(output->stdout_text);
}

std::vector<StepResult> run(const std::vector<Step>& steps, const utils::Zone* zone, const RunContext& runs,
                            Stop stop) {
    const std::string_view log_target = runs.log_target;
    std::vector<StepResult> results;
    std::size_t index = 0;
    for (const auto& step : steps) {
        StepResult result{step.name, step.heading, listing_clock::ClockListing{}};
        if (const auto* chart = std::get_if<Chart>(&step.listing)) {
            FixedZone fixed = fixed_zone(zone->offset_at(chart->at));
            const Moment moment{date::local_seconds{chart->at.time_since_epoch() + fixed.offset}, std::move(fixed)};
            auto output = run_logged(chart->build(moment), step.name, ++index, runs);
            if (output)
                result.listing->text = chart->filter ? chart->filter(*output) : std::move(*output);
            else
                result.listing = std::unexpected(std::move(output.error()));
        } else {
            const auto& dated = std::get<DatedListing>(step.listing);
            // Each unit's runs, with the offset each listed in.
            struct Listed {
                date::local_days first;
                std::string text;
                std::chrono::seconds offset;
            };
            std::vector<Listed> listed;
            for (const auto& planned : plan_runs(dated, zone)) {
                auto output = run_logged(dated.build(planned.first, planned.zone), step.name, ++index, runs);
                if (!output) {
                    result.listing = std::unexpected(std::move(output.error()));
                    break;
                }
                listed.push_back({planned.first, dated.filter ? dated.filter(*output) : std::move(*output),
                                  planned.zone.offset});
            }
            if (result.listing) {
                bool first_part = true;
                for (const auto& [first, part] : unit_spans(dated, zone)) {
                    std::vector<listing_clock::RunListing> of_unit;
                    for (const auto& l : listed)
                        if (l.first == first)
                            of_unit.push_back({l.text, l.offset});
                    auto shown = listing_clock::on_display_clock(
                        of_unit, zone, listing_clock::Window{part.from, part.to},
                        first_part ? dated.undated : listing_clock::Undated::Drop);
                    first_part = false;
                    result.listing->text += shown.text;
                    result.listing->instants.add(shown.instants);
                }
            }
        }
        const bool failed = !result.listing.has_value();
        results.push_back(std::move(result));
        if (failed && (step.critical || stop == Stop::AtAnyFailure)) {
            if (results.size() < steps.size())
                logging::error(log_target, "{} failed; the remaining {} steps are not run", step.name,
                               steps.size() - results.size());
            break;
        }
    }
    return results;
}

std::expected<listing_clock::ClockListing, FailedRun> joined(const std::vector<StepResult>& results) {
    listing_clock::ClockListing out;
    for (const auto& r : results) {
        if (!r.listing)
            return std::unexpected(r.listing.error());
        out.text += r.heading;
        out.text += r.listing->text;
        out.instants.add(r.listing->instants);
    }
    return out;
}

const StepResult* find(const std::vector<StepResult>& results, std::string_view name) {
    const auto it = std::ranges::find(results, name, &StepResult::name);
    return it == results.end() ? nullptr : &*it;
}

std::optional<FailedRun> empty_sky(std::span<const StepResult> days) {
    if (days.size() < 3)
        return std::nullopt;
    for (const auto& day : days)
        if (!day.ok() || !utils::trim(day.text()).empty())
            return std::nullopt;
    return FailedRun{NimbrelError(AstrologError::invalid_output(
                         fmt::format("the engine listed no event in {} days of the sky", days.size()))),
                     {}, {}};
}

Step moon_step(const AstrologEngine& engine, std::string name, std::vector<Span> spans) {
    DatedListing listing{Unit::Month,
                         [&engine](date::local_days first, const FixedZone& zone) -> Built {
                             const date::year_month_day ymd{first};
                             return moon_month_command(engine, unsigned(ymd.month()), int(ymd.year()),
                                                       zone.argument);
                         },
                         std::move(spans), listing_clock::Undated::Drop, moon_only};
    return {std::move(name), "", std::move(listing)};
}

std::expected<listing_clock::ClockListing, FailedRun> run_report(const std::vector<Step>& steps,
                                                                 const utils::Zone* zone, const RunContext& runs,
                                                                 std::chrono::seconds budget,
                                                                 std::string_view planner) {
    const std::string_view log_target = runs.log_target;
    logging::info(log_target, "Executing command ({} second timeout)...", budget.count());
    auto listing = joined(run(steps, zone, runs.within(budget), Stop::AtAnyFailure));
    if (!listing) {
        logging::error(log_target, "{} calculation failed: {}", planner, describe(listing.error()));
        return listing;
    }
    logging::info(log_target, "Command execution completed");
    logging::info(log_target, "Raw output length: {} bytes", listing->text.size());
    logging::info(log_target, "{} calculation successful, formatting output", planner);
    return listing;
}

std::expected<std::string, FailedRun> run_one(const RunContext& runs, const EngineCommand& command,
                                              std::string_view what, std::string_view title) {
    logging::info(runs.log_target, "Executing {} command", what);
    auto output = run_command(runs, command);
    if (!output && !output.error().error) {
        logging::error(runs.log_target, "{} calculation failed with status: {}", title, output.error().status);
        logging::error(runs.log_target, "Stderr: {}", output.error().stderr_text);
    }
    return output;
}

} // namespace nimbrel_core::astrolog::run_plan
