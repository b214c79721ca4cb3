/*
 * Plans the quarter's engine runs and turns their listings into the report. The builder validates
 * the request, reads the natal chart and returns an ordered list of steps without starting the
 * engine. The generator resolves the display zone, has the run plan carry out those steps and
 * passes the joined text to the formatter. Both use the same zone pointer, so the month boundaries
 * and the listed times follow one clock. Failures of either stage reach the caller as a failed
 * run.
 */
#include "nimbrel_core/features/quarterly_planner/service.hpp"

#include <fmt/format.h>

#include "nimbrel_core/astrolog/listing_clock.hpp"
#include "nimbrel_core/features/quarterly_planner/formatter.hpp"
#include "nimbrel_core/features/quarterly_planner/parser.hpp"
#include "nimbrel_core/features/quarterly_planner/runs.hpp"
#include "nimbrel_core/logging/log.hpp"

namespace nimbrel_core::features::quarterly_planner::service {

namespace {
constexpr std::string_view target = "nimbrel_core::features::quarterly_planner::service";
}

Result<std::vector<astrolog::run_plan::Step>>
build_quarterly_planner_runs(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                             const models::BirthData& person, std::uint8_t start_month, std::uint16_t start_year,
                             const utils::Zone* zone) {
    TRY(person.validate());
    // Must come before the split into months, which relies on a month from 1 to 12.
    if (auto valid = parser::validate_quarterly_params(start_month, start_year); !valid)
        return fail(NimbrelError::validation(valid.error()));
    const auto months = parser::quarter_months(start_month, start_year);
    logging::info(target, "Quarterly planner: Calculating months {}/{}, {}/{}, {}/{}", months[0].first,
                  months[0].second, months[1].first, months[1].second, months[2].first, months[2].second);
    const auto natal = TRY(runs::natal_texts(person, "quarterly planner"));
    // Without a birth time there are no usable cusps, so this flag drops the house system and
    // ingress steps and also thins the grid's natal points.
    const bool houses = !person.time_unknown;
    if (!houses)
        logging::info(target, "Birth time unknown - skipping house ingress calculations");
    std::vector<astrolog::run_plan::Step> steps;
    // Runs once, ahead of the months, because the natal cusps are the same for all three. A known
    // birth time thus gives 1 + 3 × 3 = 10 steps, an unknown one 3 × 2 = 6.
    if (houses)
        steps.push_back(runs::natal_house_system(engine, ephemeris, natal));
    for (std::size_t i = 0; i < months.size(); ++i) {
        const auto [month, year] = months[i];
        const std::string label = fmt::format("{}/{}", month, year);
        // Only the first heading goes without leading blank lines. The callbacks capture by value,
        // so the steps keep their own paths and natal texts after this function returns; `z` is
        // valid only during the call, and the builders copy it.
        steps.push_back(runs::grid_step(
            i == 0 ? "TRANSITS\n" : "\n\nTRANSITS\n", "transit grid " + label,
            [=](std::string_view z) {
                return runs::transit_grid(engine, ephemeris, natal, z, month, year, runs::quarterly_movers, houses);
            },
            zone, month, year));
        if (houses)
            steps.push_back(runs::month_step(
                "\nHOUSE INGRESSES\n", "house ingresses " + label,
                [=](std::string_view z) { return runs::house_ingresses(engine, ephemeris, natal, z, month, year); },
                zone, month, year));
        steps.push_back(runs::month_step(
            "\nMOON PHASES\n", "lunar phases " + label,
            [=](std::string_view z) { return runs::lunar_phases(engine, ephemeris, z, month, year); }, zone, month,
            year));
    }
    logging::info(target, "Built quarterly planner runs: {}", steps.size());
    return steps;
}

std::expected<std::string, astrolog::run_plan::FailedRun>
generate_quarterly_planner(const astrolog::RunContext& runs, const models::BirthData& person,
                           std::uint8_t start_month, std::uint16_t start_year,
                           const std::optional<std::string>& display_zone,
                           std::optional<std::chrono::sys_seconds> now) {
    const auto& engine = runs.engine;
    const utils::Zone* zone = utils::display_zone(display_zone);
    auto steps = build_quarterly_planner_runs(engine.binary_path(), engine.ephemeris_path(), person, start_month,
                                              start_year, zone);
    if (!steps) {
        logging::error(target, "Failed to build quarterly planner command: {}", steps.error().to_string());
        // No run has taken place yet, so the failure carries just the error and leaves its other
        // two fields empty.
        return std::unexpected(astrolog::run_plan::FailedRun{std::move(steps.error()), {}, {}});
    }
    // A failed run leaves the function here, so no report is made from part of the quarter.
    const auto listing = TRY(astrolog::run_plan::run_report(*steps, zone, runs.logged_as(target), astrolog::time_limits::run,
                                                         "Quarterly planner"));
    const bool time_known = !person.time_unknown;
    // Without `now` the shorter overload is called, which leaves the generation time to the header
    // formatter.
    return now ? formatter::format_quarterly_planner_output(listing.text, person.name, start_month, start_year,
                                                            display_zone, time_known, *now)
               : formatter::format_quarterly_planner_output(listing.text, person.name, start_month, start_year,
                                                            display_zone, time_known);
}

} // namespace nimbrel_core::features::quarterly_planner::service
