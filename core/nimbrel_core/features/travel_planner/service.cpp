#include "nimbrel_core/features/travel_planner/service.hpp"

#include "nimbrel_core/features/quarterly_planner/runs.hpp"
#include "nimbrel_core/features/travel_planner/parser.hpp"
#include "nimbrel_core/logging/log.hpp"

namespace nimbrel_core::features::travel_planner::service {

namespace {
constexpr std::string_view target = "nimbrel_core::features::travel_planner::service";
namespace runs = quarterly_planner::runs;
} // namespace

Result<std::vector<astrolog::run_plan::ListingStep>>
build_travel_planner_runs(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                          const models::BirthData& person, std::uint8_t month, std::uint16_t year,
                          const std::optional<std::string>& display_zone) {
    TRY(person.validate());
    if (auto valid = parser::validate_travel_params(month, year); !valid)
        return fail(NimbrelError::validation(valid.error()));
    logging::info(target, "Travel planner: Calculating month {}/{}", month, year);
    const auto natal = TRY(runs::natal_texts(person, "travel planner"));
    const std::string zone = runs::month_zone(display_zone, month, year);
    std::vector<astrolog::run_plan::ListingStep> steps;
    if (!person.time_unknown)
        steps.push_back(runs::natal_house_system(engine, ephemeris, natal));
    steps.push_back({"TRANSITS\n",
                     runs::transit_grid(engine, ephemeris, natal, zone, month, year, runs::travel_movers,
                                        !person.time_unknown),
                     "transit grid"});
    auto append = [&](std::vector<astrolog::run_plan::ListingStep> more) {
        for (auto& step : more)
            steps.push_back(std::move(step));
    };
    if (person.time_unknown)
        logging::info(target, "Birth time unknown - skipping house ingress calculations");
    else
        append(runs::month_listing(
            "\nHOUSE INGRESSES\n", "house ingresses",
            [&](std::string_view z) { return runs::house_ingresses(engine, ephemeris, natal, z, month, year); },
            display_zone, month, year));
    append(runs::month_listing(
        "\nMOON PHASES\n", "lunar phases",
        [&](std::string_view z) { return runs::lunar_phases(engine, ephemeris, z, month, year); }, display_zone, month,
        year));
    logging::info(target, "Built travel planner runs: {}", steps.size());
    return steps;
}

} // namespace nimbrel_core::features::travel_planner::service
