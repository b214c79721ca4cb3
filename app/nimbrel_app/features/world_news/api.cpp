/*
 * Answers the world news command in three steps that each end it on failure: check the date, set
 * up an engine, compute the data. The core module does the checking and the computing, and this
 * code orders the steps and passes failures on as texts for the page.
 */
#include "nimbrel_app/features/world_news/api.hpp"

#include "nimbrel_core/features/world_news/runs.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_app_lib::features::world_news::api {

namespace log = nimbrel_core::logging;
namespace core = nimbrel_core::features::world_news;
using nimbrel_core::astrolog::AstrologEngine;
namespace news = nimbrel_core::features::world_news::runs;

namespace {
constexpr std::string_view target = "nimbrel_app_lib::features::world_news::api";
} // namespace

std::expected<nimbrel_core::models::WorldNewsData, std::string>
calculate_world_news_data(const std::string& date, const std::optional<std::string>& display_timezone,
                          const EngineFactory& make_engine, date::year_month_day today) {
    log::info(target, "Starting command: calculate_world_news_data");
    log::info(target, "Calculating World News data for date: {}", date);

    // Comes before the engine so that a bad date is answered without any setup.
    if (auto checked = news::check_date(date, display_timezone, target); !checked)
        return std::unexpected(checked.error());

    auto engine = make_engine();
    if (!engine) {
        // Two texts come from one error: this one is for the page, and the technical one is only
        // logged.
        std::string text = news::setup_failure_text(engine.error());
        log::error(target, "Failed to initialize Astrolog engine: {}", engine.error().to_string());
        return std::unexpected(std::move(text));
    }

    // `today` is a parameter rather than read from the clock, so a caller can fix it and get a
    // repeatable result.
    auto data = news::world_news_data(*engine, date, display_timezone, today);
    if (!data)
        return std::unexpected(data.error());
    log::info(target, "World News data calculation completed successfully");
    return data;
}

// The local date is read anew on each call, so a program left running past midnight uses the new
// day.
std::expected<nimbrel_core::models::WorldNewsData, std::string>
calculate_world_news_data(const std::string& date, const std::optional<std::string>& display_timezone) {
    return calculate_world_news_data(date, display_timezone, [] { return AstrologEngine::create(); },
                                     nimbrel_core::utils::today_in_system_zone());
}

} // namespace nimbrel_app_lib::features::world_news::api
