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
#include <vector>

#include <date/date.h>
#include "nimbrel_core/utils/timezone.hpp"

#include "nimbrel_core/astrolog/engine.hpp"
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

// The Moon's dated lines whose instants lie in one of `spans`, on `zone`'s
// clock, in the order of the spans, one month search per local month the
// spans touch (each in the offset `zone` has at noon of the first of its
// days inside that month), all ended at `deadline`. Fails with the first
// run that did not complete or did not succeed.
Result<std::string> moon_lines(const AstrologEngine& engine, const utils::Zone* zone,
                               std::span<const Span> spans, std::chrono::steady_clock::time_point deadline);

// One step of a listing joined from several engine runs: `heading` is
// printed as it is, then the output of `run`, when there is one: as the
// engine printed it, or as `settle` reads it when that is set (a listing
// moved onto the display zone's clock).
struct ListingStep {
    std::string heading;
    std::optional<EngineCommand> run;
    std::string name; // for the log
    std::function<std::string(std::string_view)> settle = {};
};

// Runs the steps' commands one after another, each its own process without
// a shell, all ending at `deadline`, and joins headings and outputs in
// order: the text one shell script of the runs would have printed (a
// step's output read through its `settle`, when it has one). A run
// that cannot start or passes the deadline is the error; a run that ends
// with a failure status stops the rest and is returned with that status
// and its standard error, so callers judge the status as they would a
// script's; its partial listing is never used.
std::expected<AstrologCommandOutput, AstrologError> run_listing_steps(const std::vector<ListingStep>& steps,
                                                                     std::chrono::steady_clock::time_point deadline,
                                                                     std::string_view log_target);

// A report's run that failed, judged once: `error` when it could not be
// carried out (not started, or stopped at its time limit); otherwise it
// ended with the failure `status` and printed `stderr_text`. Commands map
// it to the text their page shows.
struct FailedRun {
    std::optional<NimbrelError> error;
    std::string status;
    std::string stderr_text;
};

// The joined listing of `steps`, run within `limit_seconds` together, or
// the run that failed. `planner` ("Quarterly planner") names the runs in
// the log of `log_target`.
std::expected<std::string, FailedRun> run_report_steps(const std::vector<ListingStep>& steps,
                                                       std::uint64_t limit_seconds, std::string_view log_target,
                                                       std::string_view planner);

// One run of `command` through `engine` within `limit_seconds`: its
// listing, or the run that failed. `what` names the run in the log
// ("Executing planetary positions command"), `title` its failure status
// ("Planetary positions calculation failed with status: ...").
std::expected<std::string, FailedRun> run_one(const AstrologEngine& engine, EngineCommand command,
                                              std::string_view what, std::string_view title,
                                              std::uint64_t limit_seconds, std::string_view log_target);

// One run of `command` ending at `deadline`, so that a report's several runs
// share one budget, judged as `run_one` judges it; it logs nothing, for
// callers that describe their runs in their own words.
std::expected<std::string, FailedRun> run_until(const EngineCommand& command,
                                                std::chrono::steady_clock::time_point deadline);

} // namespace nimbrel_core::astrolog::run_plan
