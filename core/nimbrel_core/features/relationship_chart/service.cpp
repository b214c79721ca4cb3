#include "nimbrel_core/features/relationship_chart/service.hpp"

#include <fmt/format.h>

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
    TRY(person.validate());
    if (!person.utc_date)
        return fail(NimbrelError::validation(
            "UTC date is required for bi-wheel chart. Please re-save the birth record."));
    if (!person.utc_time)
        return fail(NimbrelError::validation(
            "UTC time is required for bi-wheel chart. Please re-save the birth record."));
    auto invalid = [](std::string text) { return fail(NimbrelError::validation(std::move(text))); };

    auto day = parser::validate_transit_date(date);
    if (!day)
        return invalid(day.error());
    const auto [year, month, dom] = *day;
    auto natal_date = parser::parse_utc_date(*person.utc_date);
    if (!natal_date)
        return invalid(natal_date.error());
    auto natal_clock = parser::parse_utc_time(*person.utc_time);
    if (!natal_clock)
        return invalid(natal_clock.error());
    const std::string natal_time = parser::format_time(natal_clock->first, natal_clock->second);
    const auto [longitude, latitude] = parser::format_coordinates(person.location.latitude, person.location.longitude);

    // The outer wheel is noon where the person was born, with that zone's
    // offset on the transit day (summer or winter time of that day).
    const std::string noon_date = fmt::format("{}-{:02}-{:02}", year, month, dom);
    const std::string zone = astrolog::cli_utils::convert_timezone_to_astrolog_format_with_date(
        std::string_view(person.timezone), std::string_view(noon_date), std::string_view("12:00"));

    const auto& [natal_month, natal_day, natal_year] = *natal_date;
    std::vector<std::string> arguments = {"-z",     "0",       "-zl",     longitude, latitude, "-R0",
                                          "Sun",    "Moon",    "Mercury", "Venus",   "Mars",   "Jupiter",
                                          "Saturn", "Uranus",  "Neptune", "Pluto",   "-qa",    natal_month,
                                          natal_day, natal_year, natal_time, "0",    longitude, latitude,
                                          "-qa2",   std::to_string(month), std::to_string(dom), std::to_string(year),
                                          "12:00pm", zone,     longitude, latitude,  "-r2",    "-w"};
    logging::info(target, "Building bi-wheel command for natal chart (UTC) vs transits on {}", date);
    return astrolog::cli_utils::build_command_from_args(engine, ephemeris, std::move(arguments));
}

} // namespace nimbrel_core::features::relationship_chart::service
