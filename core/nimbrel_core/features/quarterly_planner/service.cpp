#include "nimbrel_core/features/quarterly_planner/service.hpp"

#include <fmt/format.h>

#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/features/quarterly_planner/parser.hpp"
#include "nimbrel_core/features/quarterly_planner/runs.hpp"
#include "nimbrel_core/logging/log.hpp"

namespace nimbrel_core::features::quarterly_planner::service {

namespace {
constexpr std::string_view target = "nimbrel_core::features::quarterly_planner::service";
}

Result<std::vector<astrolog::run_plan::ListingStep>>
build_quarterly_planner_runs(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                             const models::BirthData& person, std::uint8_t start_month, std::uint16_t start_year,
                             const std::optional<std::string>& display_zone) {
    TRY(person.validate());
    if (auto valid = parser::validate_quarterly_params(start_month, start_year); !valid)
        return fail(NimbrelError::validation(valid.error()));
    const auto months = parser::quarter_months(start_month, start_year);
    logging::info(target, "Quarterly planner: Calculating months {}/{}, {}/{}, {}/{}", months[0].first,
                  months[0].second, months[1].first, months[1].second, months[2].first, months[2].second);
    const auto natal = TRY(runs::natal_texts(person, "quarterly planner"));
    const bool houses = !person.time_unknown;
    if (!houses)
        logging::info(target, "Birth time unknown - skipping house ingress calculations");

    std::vector<astrolog::run_plan::ListingStep> steps;
    if (houses)
        steps.push_back(runs::natal_house_system(engine, ephemeris, natal));
    for (std::size_t i = 0; i < months.size(); ++i) {
        const auto [month, year] = months[i];
        const std::string zone = runs::month_zone(display_zone, month, year);
        const std::string label = fmt::format("{}/{}", month, year);
        steps.push_back({i == 0 ? "TRANSITS\n" : "\n\nTRANSITS\n",
                         runs::transit_grid(engine, ephemeris, natal, zone, month, year, runs::quarterly_movers,
                                            houses),
                         "transit grid " + label});
        auto append = [&](std::vector<astrolog::run_plan::ListingStep> more) {
            for (auto& step : more)
                steps.push_back(std::move(step));
        };
        if (houses)
            append(runs::month_listing(
                "\nHOUSE INGRESSES\n", "house ingresses " + label,
                [&](std::string_view z) { return runs::house_ingresses(engine, ephemeris, natal, z, month, year); },
                display_zone, month, year));
        append(runs::month_listing(
            "\nMOON PHASES\n", "lunar phases " + label,
            [&](std::string_view z) { return runs::lunar_phases(engine, ephemeris, z, month, year); }, display_zone,
            month, year));
    }
    logging::info(target, "Built quarterly planner runs: {}", steps.size());
    return steps;
}

} // namespace nimbrel_core::features::quarterly_planner::service
