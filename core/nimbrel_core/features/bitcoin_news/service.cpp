/*
 * Builds the engine commands for the Bitcoin view, runs them one after another and gathers the
 * formatted listings and a report prompt into one record. Both transit commands come from one
 * builder, which ties the transits to the first instant of the date in the display zone while the
 * radix stays in universal time. `bitcoin_news_data` runs the natal chart, the exact transits, the
 * long-term transits and the mundane aspects in that order, and the first failure ends the
 * sequence with its text as the error. Formatting waits until all four listings are in.
 */
#include "nimbrel_core/features/bitcoin_news/service.hpp"

#include <fmt/format.h>

#include "nimbrel_core/astrolog/chart_arguments.hpp"
#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/astrolog/listing_clock.hpp"
#include "nimbrel_core/features/bitcoin_news/bitcoin_constants.hpp"
#include "nimbrel_core/features/bitcoin_news/formatter.hpp"
#include "nimbrel_core/features/bitcoin_news/parser.hpp"
#include "nimbrel_core/features/personality/service.hpp"
#include "nimbrel_core/features/world_news/runs.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/features/world_news/formatter.hpp"
#include "nimbrel_core/features/world_news/service.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::features::bitcoin_news::service {

namespace {

// The view points into the caller's string, so `zone` must outlive the result. A missing zone
// stays missing and does not become an empty name.
std::optional<std::string_view> zone_view(const std::optional<std::string>& zone) {
    if (zone)
        return std::string_view(*zone);
    return std::nullopt;
}

// The zone argument whose midnight is the first instant of the local
// "YYYY-MM-DD" `date` in `display_zone` (the machine's zone when it is
// missing or unknown).
std::string day_start_zone(const std::optional<std::string>& display_zone, std::string_view date) {
    const auto day = utils::parse_iso_date(date);
    // Without a calendar date there is no first instant to look up, so the general helper picks
    // the zone from the text as it stands.
    if (!day)
        return astrolog::cli_utils::get_display_timezone_for_astrolog(zone_view(display_zone), date, std::nullopt);
    const date::local_days local{*day};
    const auto first = astrolog::listing_clock::day_start(utils::display_zone(display_zone), local);
    // Local midnight counted as if it were UTC, less the real instant, is the offset with east
    // positive. If the day begins at 05:00 UTC the difference is minus five hours, and midnight in
    // that fixed zone is the instant wanted, even where local clocks jumped to 1:00am.
    return astrolog::cli_utils::zone_argument((local.time_since_epoch() - first.time_since_epoch()).count(), 2);
}

// How the engine would write the first instant of the local "YYYY-MM-DD"
// `date` in `display_zone`, had it been given that instant's own offset
// (" 1:00am (ST Zone 4W)"), when that instant is not the date's midnight
// (the clocks skipped it); nothing when the day began at midnight.
std::optional<std::string> skipped_midnight_moment(const std::optional<std::string>& display_zone,
                                                   std::string_view date) {
    const auto day = utils::parse_iso_date(date);
    if (!day)
        return std::nullopt;
    const utils::Zone* zone = utils::display_zone(display_zone);
    const date::local_days local{*day};
    const auto first = astrolog::listing_clock::day_start(zone, local);
    const auto reading = zone->to_local(first);
    if (reading == date::local_seconds{local})
        return std::nullopt;
    // Taking off the reading's own day leaves the time of day: 1:00 where the clocks jumped from
    // midnight to one.
    const date::hh_mm_ss clock{reading - date::floor<date::days>(reading)};
    const auto hour = clock.hours().count(), minute = clock.minutes().count();
    // This is the offset in force at the instant itself, after the skip, so it differs from the
    // one `day_start_zone` gives for the same date: 4W here against 5W there.
    const auto offset_minutes = std::chrono::duration_cast<std::chrono::minutes>(zone->offset_at(first)).count();
    // Despite its name this is the size of the offset on either side of zero; the letter is chosen
    // below from the sign. An offset of -240 minutes gives "4" and W, 330 gives "5:30" and E, and
    // zero counts as W.
    const auto west = offset_minutes <= 0 ? -offset_minutes : offset_minutes;
    const std::string amount = west % 60 ? fmt::format("{}:{:02}", west / 60, west % 60) : fmt::format("{}", west / 60);
    // The width of 2 pads a one-digit hour with a blank, and hours 0 and 12 are both written as
    // 12.
    return fmt::format("{:2}:{:02}{} (ST Zone {}{})", hour % 12 == 0 ? 12 : hour % 12, minute, hour < 12 ? "am" : "pm",
                       amount, offset_minutes <= 0 ? 'W' : 'E');
}

// The one builder behind both transit commands, which differ in nothing but `bodies`. The date is
// checked before the genesis record, so when both are bad the date's error is the one returned.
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
    // The transits fall at the first instant of the target date in the
    // display zone; the engine takes them at midnight of the date in the
    // fixed zone given, so that zone is the one whose midnight is that
    // instant (where the clocks skip midnight, the offset before the skip).
    std::string zone = day_start_zone(display_zone, target_date);

    // The radix is universal time: no daylight saving, zone 0.
    std::vector<std::string> arguments = {"-z", std::move(zone), "-z0", "0"};
    // Held in a local so that `begin` and `end` belong to one object; two calls to `qb()` could
    // give iterators of two different temporaries.
    const auto qb = radix->qb();
    arguments.insert(arguments.end(), qb.begin(), qb.end());
    // The date goes in as month, day, year with its digits as written: "2025-03-05" gives "03",
    // "05", "2025". The loop takes copies because the elements of an initializer list are const
    // and cannot be moved from.
    for (std::string word : {std::string("-T"), target->month, target->day, target->year, std::string("-RT0")})
        arguments.push_back(std::move(word));
    // The body names belong to the "-RT0" just added, so no other switch may come between.
    for (const char* body : bodies)
        arguments.emplace_back(body);
    arguments.emplace_back("-YQ");
    arguments.emplace_back("0");
    return astrolog::cli_utils::build_command_from_args(engine, ephemeris, std::move(arguments));
}

// Closes both forms of the prompt, so the text before it must end in the item that introduces the
// three scenarios.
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

// This list and the fast one share no body, so one moved between them has to be taken out of the
// other or its transits appear twice.
BuiltCommand build_long_term_transits_command(const std::filesystem::path& engine,
                                              const std::filesystem::path& ephemeris, const models::BirthData& genesis,
                                              std::string_view target_date,
                                              const std::optional<std::string>& display_zone) {
    return transits_command(engine, ephemeris, genesis, target_date, display_zone,
                            {"Jupiter", "Saturn", "Uranus", "Neptune", "Pluto"});
}

BuiltCommand build_mundane_aspects_command(const std::filesystem::path& engine, const std::filesystem::path& ephemeris,
                                           std::string_view date, const std::optional<std::string>& display_zone) {
    // The parsed parts are not used: the call is here for its refusal, so that a bad date gives
    // the same sentence as in the transit commands. The shared builder then gets the date text
    // itself.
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
    // The items are numbered by hand within each branch: the forecast is item 1 for a future date
    // and item 4 otherwise. An item added to one branch means renumbering that branch alone.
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

// The date must have passed the caller's check: the first step here to parse it is the exact
// transits command, built after the natal chart has already run.
std::expected<models::BitcoinNewsData, std::string> bitcoin_news_data(const astrolog::RunContext& runs,
                                                                      const std::string& date,
                                                                      const std::optional<std::string>& display_timezone,
                                                                      date::year_month_day today) {
    const auto& engine = runs.engine;
    namespace news = world_news::runs;
    constexpr std::string_view target = "nimbrel_core::features::bitcoin_news::service";
    // One run's listing, or the text for the page; `formatting` names the
    // output in the last log line.
    auto run = [&](astrolog::EngineCommand command, std::string_view what, std::string_view title,
                   std::string_view formatting) {
        auto listing = news::run_listing(runs, std::move(command), what, title, target);
        if (listing)
            logging::info(target, "Formatting {} output", formatting);
        return listing;
    };
    // A transit or aspect run from its built command.
    auto run_built = [&](BuiltCommand command, std::string_view what, std::string_view title) {
        // The command arrives still wrapped, so a failed build and a failed run both come back
        // through `listing`, and one check after the call covers them.
        auto listing = news::run_built_listing(runs, std::move(command), what, title, target);
        if (listing)
            logging::info(target, "Formatting {} output", what);
        return listing;
    };
    const auto genesis = bitcoin_constants::bitcoin_genesis();
    logging::info(target, "Retrieved Bitcoin genesis data: {}", genesis.name);
    const auto& binary = engine.binary_path();
    const auto& ephemeris = engine.ephemeris_path();

    logging::info(target, "Building natal chart command for Bitcoin genesis");
    auto natal = personality::build_natal_chart_command(
        binary, ephemeris, genesis, astrolog::IncludeMinorObjects::Yes);
    // This error type has separate texts for the log and for the page, unlike the plain string of
    // the other builders, so it is unwrapped here and does not go through `run_built`.
    if (!natal) {
        logging::error(target, "Failed to build natal chart command: {}", natal.error().to_string());
        return std::unexpected(natal.error().user_message());
    }
    // The command is moved out of `natal`, which must not be used for it again.
    auto chart = run(*std::move(natal), "natal chart", "Natal chart", "genesis chart");
    if (!chart)
        return std::unexpected(chart.error());

    logging::info(target, "Building exact transits command for date: {}", date);
    auto exact = run_built(
        build_exact_transits_command(binary, ephemeris, genesis, date, display_timezone),
        "exact transits", "Exact transits");
    if (!exact)
        return std::unexpected(exact.error());

    logging::info(target, "Building long-term transits command for date: {}", date);
    auto long_term = run_built(
        build_long_term_transits_command(binary, ephemeris, genesis, date, display_timezone),
        "long-term transits", "Long-term transits");
    if (!long_term)
        return std::unexpected(long_term.error());

    // No genesis record goes in: these aspects are among the bodies of the day, not to the chart.
    logging::info(target, "Building mundane aspects command for date: {}", date);
    auto aspects =
        run_built(build_mundane_aspects_command(binary, ephemeris, date, display_timezone),
                  "mundane aspects", "Mundane aspects");
    if (!aspects)
        return std::unexpected(aspects.error());

    // Where the display zone skipped the date's midnight, the listings name
    // the clock time the zone really showed at their instant.
    const auto moment = skipped_midnight_moment(display_timezone, date);
    // The rewrite changes the wording and not the instant: midnight at 5W and 1:00am at 4W are
    // both 05:00 UTC.
    auto on_display_clock = [&](std::string text) {
        return moment ? formatter::with_transit_moment(text, *moment) : text;
    };
    // The values match the fields by position and all five are strings, so two swapped lines could
    // still compile. The aspect list skips `on_display_clock` because it is made for noon, not for
    // the day's first instant.
    models::BitcoinNewsData data{
        formatter::format_genesis_chart(personality::without_aspect_summary(*chart)),
        on_display_clock(formatter::format_exact_transits(*exact)),
        on_display_clock(formatter::format_long_term_transits(*long_term)),
        formatter::format_mundane_aspects(*aspects),
        generate_ai_prompt(date, today),
    };
    return data;
}

// Reads the machine's date at the time of the call, so the same `date` can change from future to
// present when midnight passes. Pass `today` to the other overload for a repeatable result.
std::string generate_ai_prompt(std::string_view date) {
    return generate_ai_prompt(date, utils::today_in_system_zone());
}

} // namespace nimbrel_core::features::bitcoin_news::service
