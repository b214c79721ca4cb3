#include "nimbrel_core/features/quarterly_planner/runs.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/astrolog/listing_clock.hpp"
#include "nimbrel_core/utils/date_utils.hpp"

namespace nimbrel_core::features::quarterly_planner::runs {

namespace {

std::vector<std::string> natal_head(const NatalTexts& natal, std::string_view zone) {
    std::vector<std::string> head = {"-z", std::string(zone), "-z0", "0"};
    const auto qa = natal.qa();
    head.insert(head.end(), qa.begin(), qa.end());
    return head;
}

void append(std::vector<std::string>& to, std::initializer_list<std::string_view> words) {
    for (auto w : words)
        to.emplace_back(w);
}

} // namespace

Result<NatalTexts> natal_texts(const models::BirthData& person, std::string_view planner) {
    return astrolog::chart_arguments::chart_values(person, astrolog::chart_arguments::planner_wording(planner));
}

std::string month_zone(const std::optional<std::string>& display_zone, std::uint8_t month, std::uint16_t year) {
    std::optional<std::string_view> zone;
    if (display_zone)
        zone = *display_zone;
    const std::string first = fmt::format("{}-{:02}-01", year, month);
    return astrolog::cli_utils::get_display_timezone_for_astrolog(zone, first, std::nullopt);
}

std::vector<astrolog::run_plan::ListingStep>
month_listing(std::string heading, const std::string& name,
              const std::function<astrolog::EngineCommand(std::string_view zone)>& build,
              const std::optional<std::string>& display_zone, std::uint8_t month, std::uint16_t year) {
    namespace clock = astrolog::listing_clock;
    const std::string first_zone = month_zone(display_zone, month, year);
    std::vector<astrolog::run_plan::ListingStep> steps;
    steps.push_back({std::move(heading), build(first_zone), name});
    const auto first_offset = clock::offset_of_zone_argument(first_zone);
    if (!first_offset)
        return steps;
    const utils::Zone* zone = utils::display_zone(display_zone);
    const date::year_month_day first{date::year{year}, date::month{month}, date::day{1}};
    const date::local_days last_day{first.year() / first.month() / date::last};
    const auto start = clock::day_start(zone, date::local_days{first});
    const auto end = clock::day_start(zone, last_day + date::days{1});
    // The first run lists up to the next month's midnight in its own offset.
    const auto reached = date::sys_seconds{(last_day + date::days{1}).time_since_epoch()} - *first_offset;
    steps.back().settle = [=](std::string_view listing) {
        return clock::to_display_clock({{listing, *first_offset}}, zone, clock::Window{start, std::min(reached, end)});
    };
    if (reached >= end)
        return steps;
    std::optional<std::string_view> name_view;
    if (display_zone)
        name_view = *display_zone;
    const std::string last_zone = astrolog::cli_utils::get_display_timezone_for_astrolog(
        name_view, utils::format_iso_date(date::year_month_day{last_day}), "23:59");
    const auto last_offset = clock::offset_of_zone_argument(last_zone);
    if (!last_offset || last_zone == first_zone)
        return steps;
    steps.push_back({"", build(last_zone), name + ", last hours", [=](std::string_view listing) {
                         return clock::to_display_clock({{listing, *last_offset}}, zone, clock::Window{reached, end},
                                                        clock::Undated::Drop);
                     }});
    return steps;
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
