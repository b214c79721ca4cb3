#include "nimbrel_core/features/bitcoin_news/service.hpp"

#include <fmt/format.h>

#include "nimbrel_core/astrolog/chart_arguments.hpp"
#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/features/bitcoin_news/parser.hpp"
#include "nimbrel_core/features/world_news/formatter.hpp"
#include "nimbrel_core/features/world_news/service.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::features::bitcoin_news::service {

namespace {

std::optional<std::string_view> zone_view(const std::optional<std::string>& zone) {
    if (zone)
        return std::string_view(*zone);
    return std::nullopt;
}

BuiltCommand transits_command(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                              const models::BirthData& genesis, std::string_view target_date,
                              const std::optional<std::string>& display_zone,
                              std::initializer_list<const char*> bodies) {
    auto target = parser::parse_date(target_date);
    if (!target)
        return std::unexpected(target.error());
    auto radix = astrolog::chart_arguments::chart_values(genesis, astrolog::chart_arguments::genesis_wording);
    if (!radix)
        return std::unexpected(radix.error().text());
    // The transits fall at local midnight of the target date.
    std::string zone = astrolog::cli_utils::get_display_timezone_for_astrolog(zone_view(display_zone), target_date,
                                                                              std::nullopt);

    // The radix is universal time: no daylight saving, zone 0.
    std::vector<std::string> arguments = {"-z", std::move(zone), "-z0", "0"};
    const auto qb = radix->qb();
    arguments.insert(arguments.end(), qb.begin(), qb.end());
    for (std::string word : {std::string("-T"), target->month, target->day, target->year, std::string("-RT0")})
        arguments.push_back(std::move(word));
    for (const char* body : bodies)
        arguments.emplace_back(body);
    arguments.emplace_back("-YQ");
    arguments.emplace_back("0");
    return astrolog::cli_utils::build_command_from_args(engine, ephemeris, std::move(arguments));
}

constexpr std::string_view scenarios =
    "   - BULL CASE: the most optimistic outcome, with the astrological factors that support it.\n"
    "   - BASE CASE: the most likely outcome, balancing all factors.\n"
    "   - BEAR CASE: the most pessimistic outcome, with the challenging astrological factors behind it.";

} // namespace

BuiltCommand build_exact_transits_command(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                                          const models::BirthData& genesis, std::string_view target_date,
                                          const std::optional<std::string>& display_zone) {
    return transits_command(engine, ephemeris, genesis, target_date, display_zone,
                            {"Sun", "Moon", "Mercury", "Venus", "Mars"});
}

BuiltCommand build_long_term_transits_command(const std::filesystem::path& engine,
                                              const std::filesystem::path& ephemeris, const models::BirthData& genesis,
                                              std::string_view target_date,
                                              const std::optional<std::string>& display_zone) {
    return transits_command(engine, ephemeris, genesis, target_date, display_zone,
                            {"Jupiter", "Saturn", "Uranus", "Neptune", "Pluto"});
}

BuiltCommand build_mundane_aspects_command(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                                           std::string_view date, const std::optional<std::string>& display_zone) {
    auto checked = parser::parse_date(date);
    if (!checked)
        return std::unexpected(checked.error());
    return world_news::service::build_mundane_aspects_command(engine, ephemeris, date, display_zone);
}

std::string generate_ai_prompt(std::string_view date, date::year_month_day today) {
    std::string prompt = fmt::format(
        "==================\n\n"
        "Prepare a report on Bitcoin's recent and anticipated price movements for {} based on the following:\n\n"
        "DATA:\n"
        "1. The genesis chart: Bitcoin's foundational astrological signature.\n"
        "2. The exact transits (fast planets): the short-term influences.\n"
        "3. The long-term transits (slow planets): the longer-term themes.\n"
        "4. The mundane aspects: indicators of collective market sentiment.\n\n"
        "INSTRUCTIONS:\n",
        date);
    if (world_news::formatter::is_future_date(date, today)) {
        prompt += fmt::format("1. Give a probabilistic price forecast in a three-scenario frame for the next month "
                              "(from {}) and for the next year:\n",
                              date);
    } else {
        prompt += fmt::format(
            "1. As this date is today or in the past, do a web search for \"Bitcoin news for {}\".\n"
            "2. Pay attention to recent macroeconomic indicators (interest rates, Fed policy), technical analysis "
            "(support and resistance zones, trend lines) and on-chain metrics (SOPR, realized price, ETF flows).\n"
            "3. List the news items that fit the prevailing astrological themes, weighted toward what moves the "
            "price.\n"
            "4. Give a probabilistic price forecast in a three-scenario frame for the next month and the next year:\n",
            date);
    }
    prompt += scenarios;
    return prompt;
}

std::string generate_ai_prompt(std::string_view date) {
    return generate_ai_prompt(date, utils::today_in_system_zone());
}

} // namespace nimbrel_core::features::bitcoin_news::service
