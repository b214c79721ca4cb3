/*
 * Assembles the engine command for one person's natal chart against the sky at noon of a given
 * day, without running it. The record is validated first, then its natal values are derived, the
 * date is read and the outer wheel's zone is chosen. Only after these steps is the argument list
 * put together, so a failure in the first three returns before any command exists.
 */
#include "nimbrel_core/features/relationship_chart/service.hpp"

#include <fmt/format.h>

#include "nimbrel_core/astrolog/chart_arguments.hpp"
#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/features/relationship_chart/parser.hpp"
#include "nimbrel_core/logging/log.hpp"

namespace nimbrel_core::features::relationship_chart::service {

namespace {
constexpr std::string_view target = "nimbrel_core::features::relationship_chart::service";
}

Result<astrolog::EngineCommand> build_biwheel_command(const std::filesystem::path& engine,
                                                      const std::filesystem::path& ephemeris,
                                                      const models::BirthData& person, std::string_view date) {
    // An empty zone is the signal for the longer overload to work out the birth zone's offset
    // itself.
    return build_biwheel_command(engine, ephemeris, person, date, std::string_view{});
}

Result<astrolog::EngineCommand> build_biwheel_command(const std::filesystem::path& engine,
                                                      const std::filesystem::path& ephemeris,
                                                      const models::BirthData& person, std::string_view date,
                                                      std::string_view transit_zone) {
    TRY(person.validate());
    const auto natal = TRY(astrolog::chart_arguments::chart_values(
        person, astrolog::chart_arguments::planner_wording("bi-wheel chart")));
    // The parser reports a bare sentence, which is wrapped here as a validation error.
    auto day = parser::validate_transit_date(date);
    if (!day)
        return fail(NimbrelError::validation(day.error()));
    const auto [year, month, dom] = *day;

    // Without a zone given, the outer wheel is noon where the person was
    // born, with that zone's offset on the transit day (summer or winter
    // time of that day).
    const std::string noon_date = fmt::format("{}-{:02}-{:02}", year, month, dom);
    // A given zone is used as it stands. Otherwise the offset is looked up for the transit day and
    // not the birth day, so a winter birth compared with "2024-07-01" gets the summer offset where
    // the zone has one.
    const std::string zone = !transit_zone.empty()
                                 ? std::string(transit_zone)
                                 : astrolog::cli_utils::convert_timezone_to_astrolog_format_with_date(
                                       std::string_view(person.timezone), std::string_view(noon_date),
                                       std::string_view("12:00"));

    // Both wheels use the birth place: these texts are reused for the outer wheel below.
    const auto& [longitude, latitude] = natal.place;
    std::vector<std::string> arguments = natal.zl();
    // The zero zone goes in front of the arguments that natal.zl() supplied.
    arguments.insert(arguments.begin(), {"-z", "0"});
    // -R0 restricts every object and the names after it are then released, which leaves just these
    // ten.
    for (const char* body : {"-R0", "Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus",
                             "Neptune", "Pluto"})
        arguments.emplace_back(body);
    const auto qa = natal.qa();
    arguments.insert(arguments.end(), qa.begin(), qa.end());
    // The second chart's values are positional: month, day, year, time, zone, longitude, latitude.
    // "2024-07-01" becomes 7, 1, 2024 without leading zeros. Elements of an initializer list are
    // const, so each word is copied by the loop and that copy is moved into the list.
    for (std::string word : {std::string("-qa2"), std::to_string(month), std::to_string(dom), std::to_string(year),
                             std::string("12:00pm"), zone, longitude, latitude, std::string("-r2"), std::string("-w")})
        arguments.push_back(std::move(word));
    logging::info(target, "Building bi-wheel command for natal chart (UTC) vs transits on {}", date);
    return astrolog::cli_utils::build_command_from_args(engine, ephemeris, std::move(arguments));
}

} // namespace nimbrel_core::features::relationship_chart::service
