#pragma once

// The engine runs of a report, planned in one place: which listings a
// report needs around its own days, in which fixed offset each is made, and
// how its lines come back on the display zone's clock.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <date/date.h>
#include "nimbrel_core/utils/timezone.hpp"

#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/astrolog/listing_clock.hpp"
#include "nimbrel_core/astrolog/run_context.hpp"
#include "nimbrel_core/error/error.hpp"

namespace nimbrel_core::astrolog::run_plan {

// How far around its own days a report lists the Moon. A void of course
// lasts at most about two and a half days, so three days before the first
// day hold the Moon's last aspect before that day's first sign change, and
// three days after the last hold the sign change that ends a void begun on
// it.
inline constexpr date::days moon_margin{3};

// A span of instants [from, to).
struct Span {
    date::sys_seconds from;
    date::sys_seconds to;
};

// The month search that lists the Moon's aspects to the Sun and the planets
// and its sign changes (with the engine's void-of-course marks) for the
// month `month`/`year` in the fixed zone `zone_argument` (hours west). Only
// the bodies that start or end a void are on, which keeps the run short.
EngineCommand moon_month_command(const AstrologEngine& engine, unsigned month, int year,
                                 std::string_view zone_argument);

// Which of the days around a report's own days must be listed for the
// Moon, read off the search lines of those days ("Mon 12/29/2025  6:57am
// Moon (Ari) --> Taurus"), in time order, on any clock. The days before
// them are needed when a void may already be running as they begin: no
// aspect that can start one (a major aspect of the Moon to the Sun or a
// planet) comes before their first sign change. The days after are needed
// when a void begun in them ends after them: an aspect marked "(v/c" comes
// after their last sign change. Without any sign change, both are needed.
struct MoonReach {
    bool before = true;
    bool after = true;
};
MoonReach moon_reach(std::string_view own_days);

// A report's run that failed, judged once: `error` when it could not be
// carried out (not started, or stopped at its time limit); otherwise it
// ended with the failure `status` and printed `stderr_text`. Commands map
// it to the text their page shows.
struct FailedRun {
    std::optional<NimbrelError> error;
    std::string status;
    std::string stderr_text;
};

// The sentence a page shows for a run that failed: the error's own user
// message, or, for an engine that ended with a failure status, the system's
// sentence for a failed calculation. What the engine printed is for the log
// alone: its words (a switch, a value "out of range") mean nothing to the
// user and may name files of the installation.
std::string failure_message(const FailedRun& failed);

// A report's runs as steps. A step is either a dated listing (a day's or a
// month's search, a month's ingresses: lines that begin with a date and a
// time) that must cover spans of the display clock, or a chart of one
// moment. A command lists its own calendar days in the one fixed offset it
// is given (the engine takes one zone per run); the plan alone chooses those
// offsets, splits a span that one offset cannot cover into two runs (the
// clocks go back inside it, or leave local mean time), moves every dated
// line onto the display zone's clock at its instant and keeps only the lines
// inside the spans.

// The calendar unit one dated command lists: one local day, or the month.
enum class Unit { Day, Month };

// The fixed zone a run is made in: the engine's zone argument (hours west,
// "5", "-5.50") and the offset east of UTC it stands for.
struct FixedZone {
    std::string argument;
    std::chrono::seconds offset;
};

// A command, or the sentence saying why it could not be built.
using Built = std::expected<EngineCommand, std::string>;

// The listing of the unit that begins on the local day `first`, in `zone`.
using DatedBuilder = std::function<Built(date::local_days first, const FixedZone& zone)>;

// A chart's moment as the engine is given it: the wall time `local` in the
// fixed `zone` the display zone has at that instant.
struct Moment {
    date::local_seconds local;
    FixedZone zone;
    // The local date's "M", "D", "YYYY" texts and the time as "1:05am".
    std::string month() const;
    std::string day() const;
    std::string year() const;
    std::string time() const;
};
using ChartBuilder = std::function<Built(const Moment& moment)>;

struct DatedListing {
    Unit unit;
    DatedBuilder build;
    // The instants whose dated lines the step keeps, in this order; every
    // unit they touch is listed.
    std::vector<Span> spans;
    listing_clock::Undated undated = listing_clock::Undated::Keep;
    // Applied to each run's output before its lines are read (for example
    // only the Moon's lines); none keeps them all.
    std::function<std::string(std::string_view)> filter = {};
};

struct Chart {
    ChartBuilder build;
    // The instant charted; its run is made in the display zone's offset then.
    date::sys_seconds at;
    // Applied to the run's output; none keeps it whole.
    std::function<std::string(std::string_view)> filter = {};
};

struct Step {
    std::string name;    // names its result and its runs in the log
    std::string heading; // printed before its listing in a joined report
    std::variant<DatedListing, Chart> listing;
    // A report without this step's listing cannot be made: once it fails,
    // the steps after it are not run.
    bool critical = false;
};

// What a step gave: its listing on the display clock (heading not included)
// and the instant of each of its dated lines, or the run that failed.
struct StepResult {
    std::string name;
    std::string heading;
    std::expected<listing_clock::ClockListing, FailedRun> listing;

    bool ok() const { return listing.has_value(); }
    // The listing's text; empty for a step that failed.
    std::string_view text() const { return listing ? std::string_view(listing->text) : std::string_view(); }
};

// The instants of the local days [`first`, `end`) of `zone`.
Span days(const utils::Zone* zone, date::local_days first, date::local_days end);

// The runs one step needs: one per unit its spans touch, and a second for
// a unit in which the display zone's offset falls so that the first run's
// fixed offset ends before the span does, or changes by other than whole
// minutes (a zone leaving local mean time), where a minute listed in one
// offset is not a minute of the other. Each is the unit's first day and the
// fixed zone of its run, in the order they are made.
struct PlannedRun {
    date::local_days first;
    FixedZone zone;
};
std::vector<PlannedRun> plan_runs(const DatedListing& listing, const utils::Zone* zone);

// One run of `command` under `runs`: the only place an engine process of a
// report is started. It is logged with the engine's banner (the command
// line, the time limit, then the status and the output length), ended
// after `runs.run_limit` or at `runs.deadline`, whichever comes first (a
// deadline already passed starts nothing), and its listing checked before
// it is believed. A non-zero exit is not an error here: callers judge it.
// `title`, when given, names the run in the banner's first line ("=== EXECUTING
// ASTROLOG COMMAND (Mercury Retrograde) ===").
[[nodiscard]] Result<AstrologCommandOutput> execute(const RunContext& runs, const EngineCommand& command,
                                                    std::string_view title = {});

// As `execute`, judged: the listing of a run that ended well, or the run
// that failed.
[[nodiscard]] std::expected<std::string, FailedRun> run_command(const RunContext& runs, const EngineCommand& command);

// Runs `steps` one after another on `zone`'s clock, each run its own
// process without a shell under `runs`, and returns one result a step, in
// order, up to and including a critical step that failed (`stop` saying
// whether any failed step ends the runs).
enum class Stop { AtCriticalFailure, AtAnyFailure };
std::vector<StepResult> run(const std::vector<Step>& steps, const utils::Zone* zone, const RunContext& runs,
                            Stop stop = Stop::AtCriticalFailure);

// The results' headings and listings joined in order (the report's text)
// and their lines' instants, or the first failure among them, judged once.
[[nodiscard]] std::expected<listing_clock::ClockListing, FailedRun> joined(const std::vector<StepResult>& results);

// The result named `name`, or nothing.
const StepResult* find(const std::vector<StepResult>& results, std::string_view name);

// Whether the sky's searches of consecutive whole days (`days`, all of them
// run well) listed nothing at all, as an engine that failed without a word
// prints. One day may truly be empty (the Moon can pass twelve degrees
// without an aspect), but not three: the Moon then crosses some forty
// degrees, and the aspects of the Sun, the planets and the minor bodies lie
// a few degrees apart all round the zodiac. The failure to report then, or
// nothing when some day listed a line or fewer than three days are given.
[[nodiscard]] std::optional<FailedRun> empty_sky(std::span<const StepResult> days);

// The step that lists the Moon's lines (its aspects to the Sun and the
// planets and its sign changes, with the void-of-course marks) over
// `spans`, one month search per local month they touch.
Step moon_step(const AstrologEngine& engine, std::string name, std::vector<Span> spans);

// A report's engine runs under `runs`, all within `budget` from now, with
// the log lines every report writes around them; `planner` ("Quarterly
// planner") names the report in them. The joined listing, or the run that
// failed.
[[nodiscard]] std::expected<listing_clock::ClockListing, FailedRun> run_report(const std::vector<Step>& steps,
                                                                 const utils::Zone* zone, const RunContext& runs,
                                                                 std::chrono::seconds budget,
                                                                 std::string_view planner);

// One run of `command` under `runs`: its listing, or the run that failed.
// `what` names the run in the log ("Executing planetary positions
// command"), `title` its failure status ("Planetary positions calculation
// failed with status: ...").
[[nodiscard]] std::expected<std::string, FailedRun> run_one(const RunContext& runs, const EngineCommand& command,
                                              std::string_view what, std::string_view title);

} // namespace nimbrel_core::astrolog::run_plan
