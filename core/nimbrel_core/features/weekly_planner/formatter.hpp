#pragma once

// The weekly planner report: the run results parsed into one week, and the
// week written as plain text for a person and for the chat assistant.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "nimbrel_core/astrolog/motion.hpp"
#include "nimbrel_core/utils/timezone.hpp"

#include "nimbrel_core/features/weekly_planner/combustion.hpp"
#include "nimbrel_core/features/weekly_planner/parser.hpp"
#include "nimbrel_core/features/weekly_planner/service.hpp"

namespace nimbrel_core::features::weekly_planner {

namespace service {

struct WeeklyPlannerData {
    std::string start_date;
    std::string end_date;
    std::vector<astrolog::voc_parser::VocPeriod> voc_periods;
    // The Moon's sign changes inside the week's days, from its listings' own lines.
    std::vector<astrolog::voc_parser::MoonEvent> sign_changes;
    std::vector<formatter::data_structures::LunarPhase> lunar_phases;
    std::vector<parser::data_structures::MundaneAspect> mundane_aspects;
    std::vector<parser::data_structures::PersonalTransit> personal_transits;
    std::vector<parser::data_structures::LongTermTransit> long_term_transits_start;
    std::vector<parser::data_structures::LongTermTransit> long_term_transits_end;
    // The sky at the end snapshot's moment and the birth chart, places to
    // the second: the slow transits' headings as the week ends.
    std::vector<astrolog::motion::BodyMotion> long_term_sky_end;
    std::vector<astrolog::motion::BodyMotion> natal_motions;
    std::vector<parser::data_structures::AspectListEntry> aspect_list;
    std::vector<parser::combustion::CombustionStatusWithTrend> combustion;
    std::vector<parser::critical_degrees::CriticalDegree> critical_degrees;
    std::optional<std::string> person_name;
    std::optional<std::string> display_timezone;
    bool birth_time_known = false;
    bool has_natal_data = false;
    // The runs that failed, or that a person's week needs and could not be
    // built, by name: their sections say so instead of reporting an empty sky.
    std::vector<std::string> failed_runs;
    // For each of the week's days that the display zone's clocks skipped,
    // the sentence saying so (`utils::check_day_existed`): such a day has no
    // events, and the report says why rather than show it as a quiet day.
    std::vector<std::string> skipped_days;
};

[[nodiscard]] std::expected<WeeklyPlannerData, std::string>
assemble_weekly_data(const std::vector<StepResult>& results, std::string_view start_date,
                     std::string_view end_date, const std::optional<models::BirthData>& person, bool has_natal_data,
                     bool birth_time_known, const std::optional<std::string>& display_timezone);

std::string format_weekly_planner_output(const WeeklyPlannerData& data);
// As above, with the header's generation time fixed.
std::string format_weekly_planner_output(const WeeklyPlannerData& data, std::chrono::sys_seconds now);

// (year, month, day, hour 0-23, minute) of a "M/D/YYYY" or "YYYY-MM-DD"
// date and an engine time ("3:24pm").
std::tuple<std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>
parse_datetime_for_sorting(std::string_view date, std::string_view time);

} // namespace service

namespace formatter {

namespace helpers {
std::string get_day_of_week(std::string_view date);
std::string expand_aspect_name(std::string_view abbreviation);
// The period's length in hours and minutes; with `zone`, the local times
// are read in that zone, a clock change between them counted.
std::string calculate_voc_duration(const astrolog::voc_parser::VocPeriod& period,
                                   const utils::Zone* zone = nullptr);
// "Applying" or "Separating" for a slow transit of the `start` list: where
// it is heading at the `end` snapshot, from the transiting body's place and
// speed then (`sky_at_end`) against the natal place (`natal`), with the end
// listing's orb sign for the side of exact. The orbs alone cannot say: a
// transit that passed exact during the week is nearer at the end although
// it separates, and a conjunction's orb has no sign. "Stable" for a body
// listed stationary then; "Unknown" when the transit is missing from either
// list or the places are.
std::string calculate_transit_trend(const parser::data_structures::LongTermTransit& transit,
                                    const std::vector<parser::data_structures::LongTermTransit>& start,
                                    const std::vector<parser::data_structures::LongTermTransit>& end,
                                    const std::vector<astrolog::motion::BodyMotion>& sky_at_end,
                                    const std::vector<astrolog::motion::BodyMotion>& natal);
} // namespace helpers

namespace sections {
// The data sections a weekly report can carry, in the order it carries them.
enum class DataSection { MoonActivity, MundaneAspects, PersonalTransits, LongTermTransits, Combustion, CriticalDegrees };

// The instructions for the assistant that end every report. Its list of
// data sections names `present`, the sections the report carries, numbered
// from 1 in the order given, so that the assistant is never told of a
// section it cannot find; the guidance on critical degrees, personal
// transits, Cazimi and anaretic degrees is given only with the section
// that shows them; the rest of the block is fixed.
std::string format_ai_interpretation_prompt(std::span<const DataSection> present);
} // namespace sections

} // namespace formatter

} // namespace nimbrel_core::features::weekly_planner
