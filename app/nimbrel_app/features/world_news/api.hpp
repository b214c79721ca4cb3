#pragma once

// The world news command: the sky of one date, the same for every user.

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include <date/date.h>

#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/models/world_news.hpp"

namespace nimbrel_app_lib::features::world_news::api {

using EngineFactory = std::function<nimbrel_core::Result<nimbrel_core::astrolog::AstrologEngine>()>;

// The positions and mundane aspects at local noon of `date` ("YYYY-MM-DD",
// a real calendar day of 1800..2399) in `display_timezone`, with the AI
// prompt chosen against `today`. The two runs go one after the other.
// Errors are texts for the page: the date checks' own sentences, an
// engine that cannot be set up or a run that cannot start or times out as
// the error's user message (its technical text goes to the log), and a run
// that ends badly as "... calculation failed: {standard error}".
[[nodiscard]] std::expected<nimbrel_core::models::WorldNewsData, std::string>
calculate_world_news_data(const std::string& date, const std::optional<std::string>& display_timezone,
                          const EngineFactory& make_engine, date::year_month_day today);

// As above with the bundled engine and the machine's local date.
[[nodiscard]] std::expected<nimbrel_core::models::WorldNewsData, std::string>
calculate_world_news_data(const std::string& date, const std::optional<std::string>& display_timezone);

} // namespace nimbrel_app_lib::features::world_news::api
