/*
 * Answers the Bitcoin command in three steps: the date is checked, the factory makes an engine,
 * and the core service builds the data with it. A failed step returns its error text at once, so
 * no engine is made for a refused date. The longer overload does the work with the engine factory
 * and the day it is handed; the shorter one only fills in those two.
 */
#include "nimbrel_app/features/bitcoin_news/api.hpp"

#include <fmt/format.h>

#include "nimbrel_core/features/world_news/runs.hpp"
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
namespace news = nimbrel_core::features::world_news::runs;

namespace {
constexpr std::string_view target = "nimbrel_app_lib::features::bitcoin_news::api";
} // namespace

std::expected<nimbrel_core::models::BitcoinNewsData, std::string>
calculate_bitcoin_news_data(const std::string& date, const std::optional<std::string>& display_timezone,
                            const EngineFactory& make_engine, date::year_month_day today) {
    log::info(target, "Starting command: calculate_bitcoin_news_data");
    log::info(target, "Calculating Bitcoin News data for date: {}", date);

    if (auto checked = news::check_date(date, display_timezone, target); !checked)
        return std::unexpected(checked.error());


    auto engine = make_engine();
    if (!engine) {
        // Page and log get different texts from one error: the page the world news wording, the
        // log the error's own description.
        std::string text = news::setup_failure_text(engine.error());
        log::error(target, "Failed to initialize Astrolog engine: {}", engine.error().to_string());
        return std::unexpected(std::move(text));
    }
    // The engine dies when this call returns, so the data must not refer back to it.
    auto data = core::service::bitcoin_news_data(*engine, date, display_timezone, today);
    if (!data)
        return std::unexpected(data.error());
    log::info(target, "Bitcoin News data calculation completed successfully");
    return data;
}

std::expected<nimbrel_core::models::BitcoinNewsData, std::string>
calculate_bitcoin_news_data(const std::string& date, const std::optional<std::string>& display_timezone) {
    // Today is read in the machine's zone, not in `display_timezone`, so near midnight the two may
    // name different days.
    return calculate_bitcoin_news_data(date, display_timezone, [] { return AstrologEngine::create(); },
                                       nimbrel_core::utils::today_in_system_zone());
}

} // namespace nimbrel_app_lib::features::bitcoin_news::api
