/*
 * Builds the engine command lines for a month's transit grid, house ingresses and lunar phases,
 * and wraps commands into steps that a run plan can carry out. The step makers take a callback
 * that receives only an engine zone argument, because the plan settles the offset when it makes
 * the run. Person, month and objects are already fixed inside the callback. Argument order matters
 * throughout: a switch's values must follow it directly.
 */
#include "nimbrel_core/features/quarterly_planner/runs.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/astrolog/house_system.hpp"
#include "nimbrel_core/utils/regex.hpp"

namespace nimbrel_core::features::quarterly_planner::runs {

namespace {

// Shared start of the runs that need the natal chart. "-z0 0" sets the daylight correction to
// zero, so the offset in `zone` counts as it stands, and the natal chart's own arguments follow.
std::vector<std::string> natal_head(const NatalTexts& natal, std::string_view zone) {
    std::vector<std::string> head = {"-z", std::string(zone), "-z0", "0"};
    const auto qa = natal.qa();
    head.insert(head.end(), qa.begin(), qa.end());
    return head;
}

// Copies each word into its own string, so the views need not outlive the call.
void append(std::vector<std::string>& to, std::initializer_list<std::string_view> words) {
    for (auto w : words)
        to.emplace_back(w);
}

} // namespace

Result<NatalTexts> natal_texts(const models::BirthData& person, std::string_view planner) {
    return astrolog::chart_arguments::chart_values(person, astrolog::chart_arguments::planner_wording(planner));
}

astrolog::run_plan::Span month_span(const utils::Zone* zone, std::uint8_t month, std::uint16_t year) {
    const date::local_days first{date::year{year} / date::month{month} / date::day{1}};
    // The end is the first day of the next month, which needs no month lengths and rolls over the
    // year: 12/2025 runs from 2025-12-01 to 2026-01-01.
    return astrolog::run_plan::days(zone, first, date::local_days{date::year_month_day{first} + date::months{1}});
}

astrolog::run_plan::Step month_step(std::string heading, std::string name,
                                    std::function<astrolog::EngineCommand(std::string_view zone)> build,
                                    const utils::Zone* zone, std::uint8_t month, std::uint16_t year) {
    // The callback ignores the date it is given, since `build` already holds the month and year;
    // only the zone may differ between runs. `build` is kept rather than used up, so the plan can
    // call it again for a second run.
    astrolog::run_plan::DatedListing listing{
        astrolog::run_plan::Unit::Month,
        [build = std::move(build)](date::local_days, const astrolog::run_plan::FixedZone& fixed)
            -> astrolog::run_plan::Built { return build(fixed.argument); },
        {month_span(zone, month, year)}};
    // The step takes the name before the heading, the reverse of this function's parameters.
    return {std::move(name), std::move(heading), std::move(listing)};
}

astrolog::run_plan::Step grid_step(std::string heading, std::string name,
                                   std::function<astrolog::EngineCommand(std::string_view zone)> build,
                                   const utils::Zone* zone, std::uint8_t month, std::uint16_t year) {
    // A grid is a single chart, so only the start of the month's span is used, and its one offset
    // holds for the whole grid even when the clocks change during the month.
    astrolog::run_plan::Chart chart{[build = std::move(build)](const astrolog::run_plan::Moment& moment)
                                        -> astrolog::run_plan::Built { return build(moment.zone.argument); },
                                    month_span(zone, month, year).from};
    return {std::move(name), std::move(heading), std::move(chart)};
}

std::string failure_text(const astrolog::run_plan::FailedRun& failed) {
    return astrolog::run_plan::failure_message(failed);
}

astrolog::EngineCommand transit_grid(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                                     const NatalTexts& natal, std::string_view zone, std::uint8_t month,
                                     std::uint16_t year, std::span<const std::string_view> movers,
                                     bool birth_time_known) {
    auto arguments = natal_head(natal, zone);
    // Without a birth time the angles would be those of an assumed noon
    // chart, and its Moon may stand up to 7° from the real one.
    arguments.emplace_back("-R0");
    if (birth_time_known)
        arguments.emplace_back("Moo");
    append(arguments, {"Mer", "Ven", "Sun", "Mar", "Jup", "Sat", "Ura", "Nep", "Plu"});
    if (birth_time_known)
        append(arguments, {"Asc", "Mid"});
    // Ends the natal list and starts the transiting one. Names added before this switch select
    // natal points, names after it the movers.
    arguments.emplace_back("-RT0");
    for (auto m : movers)
        arguments.emplace_back(m);
    // "-V" must come last, as the month and year pushed next are its values: "-V", "11", "2025".
    append(arguments, {"-V"});
    arguments.push_back(std::to_string(month));
    arguments.push_back(std::to_string(year));
    return astrolog::cli_utils::build_command_from_args(engine, ephemeris, std::move(arguments));
}

astrolog::EngineCommand house_ingresses(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                                        const NatalTexts& natal, std::string_view zone, std::uint8_t month,
                                        std::uint16_t year) {
    auto arguments = natal_head(natal, zone);
    // "Asc", "Des" and "Mid" stand for the 1st, 7th and 10th cusps, so all twelve are covered.
    // "-RA0" with "Con" leaves only conjunctions, and a planet conjunct a cusp is entering or
    // leaving a house. "-t" stays last because the month and year follow it.
    append(arguments, {"-C",  "-R0", "Asc", "2nd", "3rd", "4th", "5th", "6th", "Des", "8th", "9th", "Mid", "11th",
                       "12th", "-RT0", "Mer", "Ven", "Sun", "Mar", "Jup", "Sat", "Ura", "Nep", "Plu", "-RA0", "Con",
                       "-t"});
    arguments.push_back(std::to_string(month));
    arguments.push_back(std::to_string(year));
    return astrolog::cli_utils::build_command_from_args(engine, ephemeris, std::move(arguments));
}

astrolog::run_plan::Step natal_house_system(const std::filesystem::path& engine,
                                            const std::filesystem::path& ephemeris, const NatalTexts& natal) {
    auto arguments = natal.qa();
    arguments.emplace_back("-v");
    // The command depends on the natal chart alone, so it is built once, the callback ignores the
    // moment and no start instant is given.
    astrolog::run_plan::Chart chart{
        [command = astrolog::cli_utils::build_command_from_args(engine, ephemeris, std::move(arguments))](
            const astrolog::run_plan::Moment&) -> astrolog::run_plan::Built { return command; },
        {},
        [](std::string_view listing) {
            // Keeps the first line that names a house system and drops the rest; a listing without
            // one gives an empty text, not an error.
            for (auto line : utils::split_lines(listing))
                if (astrolog::house_system::named_in(line))
                    return std::string(line) + "\n";
            return std::string();
        }};
    return {"natal house system", "", std::move(chart)};
}

astrolog::EngineCommand lunar_phases(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                                     std::string_view zone, std::uint8_t month, std::uint16_t year) {
    // No natal data is needed: the chart is cast for noon on the 1st, at longitude and latitude 0,
    // merely to tell "-dm" which month to list.
    std::vector<std::string> arguments = {"-qb", std::to_string(month), "1", std::to_string(year), "12:00", "0",
                                          std::string(zone), "0", "0"};
    // With just the Sun and Moon left, a conjunction is a New Moon and an opposition a Full Moon.
    append(arguments, {"-dm", "-R0", "Sun", "Moo", "-RA0", "Con", "Opp"});
    return astrolog::cli_utils::build_command_from_args(engine, ephemeris, std::move(arguments));
}

} // namespace nimbrel_core::features::quarterly_planner::runs
