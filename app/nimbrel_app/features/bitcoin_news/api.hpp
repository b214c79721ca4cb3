#pragma once

// The Bitcoin command: the genesis chart, the transits to it on a date, the
// date's mundane aspects and the price-report prompt.

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include <date/date.h>

#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/models/bitcoin_news.hpp"

namespace nimbrel_app_lib::features::bitcoin_news::api {

using EngineFactory = std::function<nimbrel_core::Result<nimbrel_core::astrolog::AstrologEngine>()>;

// The view of `date` ("YYYY-MM-DD", a real calendar day of 1800..2399):
// the genesis chart in universal time, the fast and the slow planets'
// transits to it at local midnight of `date` in `display_timezone`, the
// mundane aspects at local noon, and the prompt chosen against `today`.
// The four runs go one after the other; the first failure ends the call.
// Errors are texts for the page as for the world news command.
[[nodiscard]] std::expected<nimbrel_core::models::BitcoinNewsData, std::string>
calculate_bitcoin_news_data(const std::string& date, const std::optional<std::string>& display_timezone,
                            const EngineFactory& make_engine, date::year_month_day today);

// As above with the bundled engine and the machine's local date.
[[nodiscard]] std::expected<nimbrel_core::models::BitcoinNewsData, std::string>
calculate_bitcoin_news_data(const std::string& date, const std::optional<std::string>& display_timezone);

} // namespace nimbrel_app_lib::features::bitcoin_news::api
