#pragma once

// How one report's engine runs are made: through which engine handle, how
// long each run may take, when all of them must be over, and where they are
// logged. Every report is given one, and the run plan is the one place that
// starts an engine process with it (the atlas look-up of the place service,
// which has no time limit of its own, is the only run made elsewhere).

#include <chrono>
#include <string_view>

#include "nimbrel_core/astrolog/engine.hpp"

namespace nimbrel_core::astrolog {

// The time limits of the engine runs, all in this one place.
namespace time_limits {
// One run; also what the runs of a report made of a few short listings
// (the Moon month, the Mercury year, the quarter, the travel month) may
// take together.
inline constexpr std::chrono::seconds run{30};
// The runs of one day of the daily planner together, and those of a week.
inline constexpr std::chrono::seconds daily_script{60};
} // namespace time_limits

struct RunContext {
    // The context every report starts from: `engine`, each run ended after
    // `time_limits::run`, no deadline beyond that. Implicit, so that a
    // report reached with a bare handle runs under the system's limits.
    RunContext(AstrologEngine engine) : engine(std::move(engine)) {} // NOLINT(google-explicit-constructor)
    RunContext(AstrologEngine engine, std::chrono::seconds run_limit,
               std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max())
        : engine(std::move(engine)), run_limit(run_limit), deadline(deadline) {}

    AstrologEngine engine;
    // How long one run may take.
    std::chrono::seconds run_limit = time_limits::run;
    // When every run of the report must be over: a run still going then
    // is ended, and none starts after it.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    // Where the plan logs the report's runs by name; each run's banner
    // (command line, time limit, status, output length) is logged under
    // the engine's own target.
    std::string_view log_target = "nimbrel_core::astrolog::engine";

    // This context with its deadline at most `budget` from now: the
    // report's runs together may take that long (an earlier deadline of
    // the caller's stays).
    [[nodiscard]] RunContext within(std::chrono::steady_clock::duration budget) const;
    // This context with its deadline at most `deadline`.
    [[nodiscard]] RunContext until(std::chrono::steady_clock::time_point deadline) const;
    // This context logging the plan's lines under `target`.
    [[nodiscard]] RunContext logged_as(std::string_view target) const;
    // When a run started now must end: after its limit, or at the deadline.
    [[nodiscard]] std::chrono::steady_clock::time_point run_deadline() const;
};

} // namespace nimbrel_core::astrolog
