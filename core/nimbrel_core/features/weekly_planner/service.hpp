#pragma once

// The engine runs behind one week of the weekly planner: the command lines
// for the sky of each day and, with a person, for that person, their run one
// after another, and the rule that decides whether the week can be reported.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/astrolog/listing_clock.hpp"
#include "nimbrel_core/astrolog/run_plan.hpp"
#include "nimbrel_core/models/birth_data.hpp"

namespace nimbrel_core::features::weekly_planner {

namespace service {

// What one of the week's runs left: its listing on the display clock, or
// the run that failed.
using StepResult = astrolog::run_plan::StepResult;

// A built command, or the sentence saying why it could not be built.
using BuiltCommand = std::expected<astrolog::EngineCommand, std::string>;

namespace command_builders {

using Path = std::filesystem::path;

namespace mundane {
// The day's exact aspects in the sky ("-d"), listed at noon of `date`.
BuiltCommand build_mundane_daily_aspects_command(const Path& engine, const Path& ephemeris, std::string_view date,
                                                 std::string_view zone);
// The ranked aspects of the sky at noon of `date` ("-a"), with the bodies'
// places and speeds ("-v") that tell whether each aspect applies.
BuiltCommand build_aspect_list_command(const Path& engine, const Path& ephemeris, std::string_view date,
                                       std::string_view zone);
} // namespace mundane

namespace personal {
// The day's exact transits to the person's natal chart ("-td").
BuiltCommand build_personal_transits_command(const Path& engine, const Path& ephemeris,
                                             const models::BirthData& person, std::string_view date,
                                             std::string_view zone);
// The slow transits in force at midnight of `date` in the fixed `zone`
// ("-T"); the week passes the zone whose midnight is the day's first
// instant in the display zone.
BuiltCommand build_long_term_transit_snapshot_command(const Path& engine, const Path& ephemeris,
                                                      const models::BirthData& person, std::string_view date,
                                                      std::string_view zone);
} // namespace personal

namespace positions {
// The bodies' places at `time` (12-hour text) of `date`.
BuiltCommand build_planetary_positions_command(const Path& engine, const Path& ephemeris, std::string_view date,
                                               std::string_view time, std::string_view zone);
// The same with the places to the second ("-b0"): two of them a day either
// side of the aspect list tell a slow pair's heading where the listed
// speeds, cut to 0.001° a day, are equal.
BuiltCommand build_motion_positions_command(const Path& engine, const Path& ephemeris, std::string_view date,
                                            std::string_view time, std::string_view zone);
} // namespace positions

namespace lunar {
// The Sun–Moon conjunctions, squares and oppositions of the month of `date`.
BuiltCommand build_lunar_phases_command(const Path& engine, const Path& ephemeris, std::string_view date,
                                        std::string_view zone);
} // namespace lunar

} // namespace command_builders

// The runs that must succeed for the week to be reported.
inline const std::vector<std::string> critical_runs = {"mundane_aspects_day_1", "mundane_aspects_day_2"};

// Builds and runs the week's commands (eleven without a person, twenty-four with
// one, plus a second phases run when the week ends in another month) and
// returns one result per step, in the order they were built, then the
// steps that could not be built (as failed). The runs go one after
// another under `runs`, all within `time_limits::daily_script`: a run still
// going then is ended, and those after it are not started (each reads as
// failed). A listing takes well under a second, so this leaves room on a
// busy machine while a hung engine costs the week once, not once a run.
// Fails on an unreadable
// start date, on a start date the display zone's clocks skipped (before
// any run, with the sentence of `utils::check_day_existed`), and when a
// critical run failed; the critical runs go first, and a failure of either
// stops the week before the remaining runs.
//
// Every listing comes back on the display zone's clock: each engine run
// lists in one fixed offset, so a dated line is moved to the offset the zone
// really had at that instant, and the lines of a day's listing that fall on
// another local day are left out (the run plan lists a 25-hour day in both
// of its offsets and joins them into the day's one result).
[[nodiscard]] std::expected<std::vector<StepResult>, std::string>
execute_all_commands(const astrolog::RunContext& runs, std::string_view start_date, std::string_view end_date,
                     const std::optional<models::BirthData>& person, const std::optional<std::string>& display_zone);

// The week's report from `start_date` to `end_date` for `person` (or the sky
// alone): the week's runs, their assembly into sections and the report
// text, or the sentence the page shows when the week cannot be reported
// (a critical run stopped at a limit of `runs` gives the time-out's sentence).
// `log_target` names the caller's module in the log lines of each stage.
[[nodiscard]] std::expected<std::string, std::string>
generate_weekly_planner(const astrolog::RunContext& runs, std::string_view start_date, std::string_view end_date,
                        const std::optional<models::BirthData>& person, const std::optional<std::string>& display_zone,
                        std::string_view log_target);

// The page's sentence for a failed step: the run that could not be made, or
// its status and the first line the engine printed.
std::string failure_text(const StepResult& result);

bool has_critical_failures(const std::vector<StepResult>& results,
                           const std::vector<std::string>& critical_names);

// The name of the result that holds the Moon's lines of the three days
// before the week and the three days after it (on the display clock), read
// only for the void-of-course periods that overlap the week: one in progress
// when the week begins, and the sign change that ends one begun on its last
// day.
inline constexpr std::string_view moon_around_run = "moon_around";
// The sky a day before and after the aspect list's moment, places to the
// second, for the heading of pairs whose listed speeds are equal.
inline constexpr std::string_view aspect_motion_before_run = "aspect_motion_before";
inline constexpr std::string_view aspect_motion_after_run = "aspect_motion_after";

// The sky at the end snapshot's moment and the birth chart, places to the
// second: where each slow transit is heading as the week ends.
inline constexpr std::string_view long_term_motion_end_run = "long_term_motion_end";
inline constexpr std::string_view natal_positions_run = "natal_positions";

// The name of the phases run for the month after the start date's month.
inline constexpr std::string_view next_month_lunar_phases_run = "lunar_phases_next_month";

// The phases listings of the week joined in run order: the start date's
// month, then the end date's month when it is another one. Nothing when a
// listing the week needs is missing or failed, so that a lost month is
// reported as a failure rather than as a sky without phases.
std::optional<std::string> joined_lunar_phases_output(const std::vector<StepResult>& results,
                                                      std::string_view start_date, std::string_view end_date);

} // namespace service

using service::StepResult;

} // namespace nimbrel_core::features::weekly_planner
