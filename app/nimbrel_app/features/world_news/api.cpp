#include "nimbrel_app/features/world_news/api.hpp"

#include "nimbrel_app/features/news/runs.hpp"
#include "nimbrel_core/features/world_news/formatter.hpp"
#include "nimbrel_core/features/world_news/service.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_app_lib::features::world_news::api {

namespace log = nimbrel_core::logging;
namespace core = nimbrel_core::features::world_news;
using nimbrel_core::astrolog::AstrologEngine;
namespace news = nimbrel_app_lib::features::news;

namespace {

constexpr std::string_view target = "nimbrel_app_lib::features::world_news::api";

// One run's listing, or the text for the page.
std::expected<std::string, std::string> run(const AstrologEngine& engine, core::service::BuiltCommand command,
                                            std::string_view what, std::string_view title) {
    auto listing = news::run_built_listing(engine, std::move(command), what, title,
                                           core::service::run_time_limit_seconds, target);
    if (listing)
        log::info(target, "{} calculation successful", title);
    return listing;
}

} // namespace

std::expected<nimbrel_core::models::WorldNewsData, std::string>
calculate_world_news_data(const std::string& date, const std::optional<std::string>& display_timezone,
                          const EngineFactory& make_engine, date::year_month_day today) {
    log::info(target, "Starting command: calculate_world_news_data");
    log::info(target, "Calculating World News data for date: {}", date);

    if (auto checked = news::check_date(date, target); !checked)
        return std::unexpected(checked.error());

    auto engine = make_engine();
    if (!engine) {
        std::string text = news::setup_failure_text(engine.error());
        log::error(target, "Failed to initialize Astrolog engine: {}", engine.error().to_string());
        return std::unexpected(std::move(text));
    }

    log::info(target, "Building planetary positions command for date: {}", date);
    auto positions = run(*engine,
                         core::service::build_planetary_positions_command(engine->binary_path(),
                                                                          engine->ephemeris_path(), date,
                                                                          display_timezone),
                         "planetary positions", "Planetary positions");
    if (!positions)
        return std::unexpected(positions.error());

    log::info(target, "Building mundane aspects command for date: {}", date);
    auto aspects = run(*engine,
                       core::service::build_mundane_aspects_command(engine->binary_path(), engine->ephemeris_path(),
                                                                    date, display_timezone),
                       "mundane aspects", "Mundane aspects");
    if (!aspects)
        return std::unexpected(aspects.error());

    nimbrel_core::models::WorldNewsData data{
        core::formatter::format_planetary_positions(*positions),
        // Both runs are of the same moment, so the chart's speeds tell
        // which aspects are forming.
        core::formatter::mark_aspect_motion(core::formatter::format_mundane_aspects(*aspects), *positions),
        core::formatter::generate_ai_prompt(date, today),
    };
    log::info(target, "World News data calculation completed successfully");
    return data;
}

std::expected<nimbrel_core::models::WorldNewsData, std::string>
calculate_world_news_data(const std::string& date, const std::optional<std::string>& display_timezone) {
    return calculate_world_news_data(date, display_timezone, [] { return AstrologEngine::create(); },
                                     nimbrel_core::utils::today_in_system_zone());
}

} // namespace nimbrel_app_lib::features::world_news::api
