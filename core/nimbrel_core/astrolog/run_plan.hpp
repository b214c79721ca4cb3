#pragma once

// The engine runs of a report, planned in one place: which listings a
// report needs around its own days, in which fixed offset each is made, and
// how its lines come back on the display zone's clock.

#include <chrono>
#include <span>
#include <string>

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

// The Moon's dated lines whose instants lie in one of `spans`, on `zone`'s
// clock, in the order of the spans, one month search per local month the
// spans touch (each in the offset `zone` has at noon of the first of its
// days inside that month), all ended at `deadline`. Fails with the first
// run that did not complete or did not succeed.
Result<std::string> moon_lines(const AstrologEngine& engine, const utils::Zone* zone,
                               std::span<const Span> spans, std::chrono::steady_clock::time_point deadline);

} // namespace nimbrel_core::astrolog::run_plan
