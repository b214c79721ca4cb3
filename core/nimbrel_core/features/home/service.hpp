#pragma once

// The current-moment chart: the engine run for the present instant at the
// machine's local clock.

#include <cstdint>
#include <filesystem>

#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/astrolog/run_plan.hpp"

namespace nimbrel_core::features::home {

// The local clock at one instant: the civil date, the seconds since local
// midnight and the offset from UTC in seconds (east positive).
struct LocalMoment {
    int year = 1970;
    unsigned month = 1, day = 1;
    std::int64_t seconds_of_day = 0;
    std::int64_t offset_seconds = 0;
};

// The machine's local clock now.
LocalMoment local_moment_now();

// "3:07pm", "12:10am": the engine's twelve-hour time of `seconds_of_day`.
std::string twelve_hour_time(std::int64_t seconds_of_day);

// The zone argument of an offset: hours west of UTC in shortest decimal
// form, so 0 is written "-0", +5:30 "-5.5" and -3:00 "3".
std::string zone_argument(std::int64_t offset_seconds);

// The engine command "-q M D Y TIME -z ZONE" for `moment` (the present
// instant when not given), restricted to Sun to Pluto when
// `include_minor_objects` is false.
astrolog::EngineCommand build_current_moment_command(const std::filesystem::path& binary,
                                                     const std::filesystem::path& ephemeris,
                                                     bool include_minor_objects);
astrolog::EngineCommand build_current_moment_command(const std::filesystem::path& binary,
                                                     const std::filesystem::path& ephemeris,
                                                     bool include_minor_objects, const LocalMoment& moment);

// The home view's report: the current moment's chart (restricted as
// `build_current_moment_command` says) run under `runs` and formatted, or
// the run that failed, for the command to word.
[[nodiscard]] std::expected<std::string, astrolog::run_plan::FailedRun>
current_moment_view(const astrolog::RunContext& runs, bool include_minor_objects);

} // namespace nimbrel_core::features::home
