#include "nimbrel_core/features/quarterly_planner/runs.hpp"

#include <fmt/format.h>

#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/features/quarterly_planner/parser.hpp"

namespace nimbrel_core::features::quarterly_planner::runs {

namespace {

std::vector<std::string> natal_head(const NatalTexts& natal, std::string_view zone) {
    return {"-z",       std::string(zone), "-z0",      "0",           "-qa",          natal.month, natal.day,
            natal.year, natal.time,        "0",        natal.longitude, natal.latitude};
}

void append(std::vector<std::string>& to, std::initializer_list<std::string_view> words) {
    for (auto w : words)
        to.emplace_back(w);
}

} // namespace

Result<NatalTexts> natal_texts(const models::BirthData& person, std::string_view planner) {
    if (!person.utc_date)
        return fail(NimbrelError::validation(
            fmt::format("UTC date is required for {}. Please re-save the birth record.", planner)));
    if (!person.utc_time)
        return fail(NimbrelError::validation(
            fmt::format("UTC time is required for {}. Please re-save the birth record.", planner)));
    auto date = parser::parse_utc_date(*person.utc_date);
    if (!date)
        return fail(NimbrelError::validation(date.error()));
    auto time = parser::parse_utc_time(*person.utc_time);
    if (!time)
        return fail(NimbrelError::validation(time.error()));
    auto [longitude, latitude] = parser::format_coordinates(person.location.latitude, person.location.longitude);
    auto& [month, day, year] = *date;
    return NatalTexts{std::move(month),
                      std::move(day),
                      std::move(year),
                      astrolog::cli_utils::format_time_12h(time->first, time->second),
                      std::move(longitude),
                      std::move(latitude)};
}

std::string month_zone(const std::optional<std::string>& display_zone, std::uint8_t month, std::uint16_t year) {
    std::optional<std::string_view> zone;
    if (display_zone)
        zone = *display_zone;
    const std::string first = fmt::format("{}-{:02}-01", year, month);
    return astrolog::cli_utils::get_display_timezone_for_astrolog(zone, first, std::nullopt);
}

astrolog::EngineCommand transit_grid(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                                     const NatalTexts& natal, std::string_view zone, std::uint8_t month,
                                     std::uint16_t year, std::span<const std::string_view> movers, bool with_angles) {
    auto arguments = natal_head(natal, zone);
    append(arguments, {"-R0", "Moo", "Mer", "Ven", "Sun", "Mar", "Jup", "Sat", "Ura", "Nep", "Plu"});
    // Without a birth time the angles would be those of an assumed noon chart.
    if (with_angles)
        append(arguments, {"Asc", "Mid"});
    arguments.emplace_back("-RT0");
    for (auto m : movers)
        arguments.emplace_back(m);
    append(arguments, {"-V"});
    arguments.push_back(std::to_string(month));
    arguments.push_back(std::to_string(year));
    return astrolog::cli_utils::build_command_from_args(engine, ephemeris, std::move(arguments));
}

astrolog::EngineCommand house_ingresses(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                                        const NatalTexts& natal, std::string_view zone, std::uint8_t month,
                                        std::uint16_t year) {
    auto arguments = natal_head(natal, zone);
    append(arguments, {"-C",  "-R0", "Asc", "2nd", "3rd", "4th", "5th", "6th", "Des", "8th", "9th", "Mid", "11th",
                       "12th", "-RT0", "Mer", "Ven", "Sun", "Mar", "Jup", "Sat", "Ura", "Nep", "Plu", "-RA0", "Con",
                       "-t"});
    arguments.push_back(std::to_string(month));
    arguments.push_back(std::to_string(year));
    return astrolog::cli_utils::build_command_from_args(engine, ephemeris, std::move(arguments));
}

astrolog::EngineCommand lunar_phases(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                                     std::string_view zone, std::uint8_t month, std::uint16_t year) {
    std::vector<std::string> arguments = {"-qb", std::to_string(month), "1", std::to_string(year), "12:00", "0",
                                          std::string(zone), "0", "0"};
    append(arguments, {"-dm", "-R0", "Sun", "Moo", "-RA0", "Con", "Opp"});
    return astrolog::cli_utils::build_command_from_args(engine, ephemeris, std::move(arguments));
}

} // namespace nimbrel_core::features::quarterly_planner::runs
