#include "nimbrel_app/features/bitcoin_news/api.hpp"

#include <fmt/format.h>

#include "nimbrel_app/features/news/runs.hpp"
#include "nimbrel_core/features/bitcoin_news/bitcoin_constants.hpp"
#include "nimbrel_core/features/bitcoin_news/formatter.hpp"
#include "nimbrel_core/features/bitcoin_news/service.hpp"
#include "nimbrel_core/features/personality/service.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_app_lib::features::bitcoin_news::api {

namespace log = nimbrel_core::logging;
namespace core = nimbrel_core::features::bitcoin_news;
using nimbrel_core::astrolog::AstrologEngine;
using nimbrel_core::astrolog::EngineCommand;
namespace news = nimbrel_app_lib::features::news;

namespace {

constexpr std::string_view target = "nimbrel_app_lib::features::bitcoin_news::api";

// One run's listing, or the text for the page; `formatting` names the
// output in the last log line.
std::expected<std::string, std::string> run(const AstrologEngine& engine, EngineCommand command,
                                            std::string_view what, std::string_view title,
                                            std::string_view formatting) {
    auto listing =
        news::run_listing(engine, std::move(command), what, title, core::service::run_time_limit_seconds, target);
    if (listing)
        log::info(target, "Formatting {} output", formatting);
    return listing;
}

// A transit or aspect run from its built command.
std::expected<std::string, std::string> run_built(const AstrologEngine& engine, core::service::BuiltCommand command,
                                                  std::string_view what, std::string_view title) {
    auto listing =
        news::run_built_listing(engine, std::move(command), what, title, core::service::run_time_limit_seconds, target);
    if (listing)
        log::info(target, "Formatting {} output", what);
    return listing;
}

} // namespace

std::expected<nimbrel_core::models::BitcoinNewsData, std::string>
calculate_bitcoin_news_data(const std::string& date, const std::optional<std::string>& display_timezone,
                            const EngineFactory& make_engine, date::year_month_day today) {
    log::info(target, "Starting command: calculate_bitcoin_news_data");
    log::info(target, "Calculating Bitcoin News data for date: {}", date);

    if (auto checked = news::check_date(date, target); !checked)
        return std::unexpected(checked.error());

    const auto genesis = core::bitcoin_constants::bitcoin_genesis();
    log::info(target, "Retrieved Bitcoin genesis data: {}", genesis.name);

    auto engine = make_engine();
    if (!engine) {
        std::string text = news::setup_failure_text(engine.error());
        log::error(target, "Failed to initialize Astrolog engine: {}", engine.error().to_string());
        return std::unexpected(std::move(text));
    }
    const auto& binary = engine->binary_path();
    const auto& ephemeris = engine->ephemeris_path();

    log::info(target, "Building natal chart command for Bitcoin genesis");
    auto natal = nimbrel_core::features::personality::build_natal_chart_command(
        binary, ephemeris, genesis, nimbrel_core::astrolog::IncludeMinorObjects::Yes);
    if (!natal) {
        log::error(target, "Failed to build natal chart command: {}", natal.error().to_string());
        return std::unexpected(natal.error().user_message());
    }
    auto chart = run(*engine, *std::move(natal), "natal chart", "Natal chart", "genesis chart");
    if (!chart)
        return std::unexpected(chart.error());

    log::info(target, "Building exact transits command for date: {}", date);
    auto exact = run_built(
        *engine, core::service::build_exact_transits_command(binary, ephemeris, genesis, date, display_timezone),
        "exact transits", "Exact transits");
    if (!exact)
        return std::unexpected(exact.error());

    log::info(target, "Building long-term transits command for date: {}", date);
    auto long_term = run_built(
        *engine, core::service::build_long_term_transits_command(binary, ephemeris, genesis, date, display_timezone),
        "long-term transits", "Long-term transits");
    if (!long_term)
        return std::unexpected(long_term.error());

    log::info(target, "Building mundane aspects command for date: {}", date);
    auto aspects =
        run_built(*engine, core::service::build_mundane_aspects_command(binary, ephemeris, date, display_timezone),
                  "mundane aspects", "Mundane aspects");
    if (!aspects)
        return std::unexpected(aspects.error());

    nimbrel_core::models::BitcoinNewsData data{
        core::formatter::format_genesis_chart(*chart),
        core::formatter::format_exact_transits(*exact),
        core::formatter::format_long_term_transits(*long_term),
        core::formatter::format_mundane_aspects(*aspects),
        core::service::generate_ai_prompt(date, today),
    };
    log::info(target, "Bitcoin News data calculation completed successfully");
    return data;
}

std::expected<nimbrel_core::models::BitcoinNewsData, std::string>
calculate_bitcoin_news_data(const std::string& date, const std::optional<std::string>& display_timezone) {
    return calculate_bitcoin_news_data(date, display_timezone, [] { return AstrologEngine::create(); },
                                       nimbrel_core::utils::today_in_system_zone());
}

} // namespace nimbrel_app_lib::features::bitcoin_news::api
