/*
 * Takes a world-news date through its checks and two engine runs to the data the page shows. Each
 * listing passes from a built command through `run_built_listing` to `run_listing`, and a failure
 * at either stage comes back as one sentence instead of a listing. `world_news_data` does not call
 * `check_date` itself, so the date has to be checked before it. The first failed listing ends the
 * work, and no partial result is returned.
 */
#include "nimbrel_core/features/world_news/runs.hpp"

#include <fmt/format.h>

#include "nimbrel_core/astrolog/run_plan.hpp"
#include "nimbrel_core/features/world_news/formatter.hpp"
#include "nimbrel_core/features/world_news/parser.hpp"
#include "nimbrel_core/features/world_news/service.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/excerpt.hpp"
#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::features::world_news::runs {

namespace log = nimbrel_core::logging;

namespace {

// The calendar day of a date that passed `parser::validate_date_format`,
// read as that check reads it (a "+8" month is August).
date::year_month_day calendar_day(std::string_view date) {
    // The three parts are indexed without a size check, so the format check must have passed
    // first. The zero fallbacks only satisfy the types: a date that passed has three readable
    // numbers.
    const auto parts = utils::split(date, '-');
    return date::year_month_day{date::year{utils::parse_integer<std::int32_t>(parts[0]).value_or(0)},
                                date::month{utils::parse_integer<std::uint32_t>(parts[1]).value_or(0)},
                                date::day{utils::parse_integer<std::uint32_t>(parts[2]).value_or(0)}};
}

} // namespace

std::expected<void, std::string> check_date(const std::string& date, const std::optional<std::string>& display_zone,
                                           std::string_view log_target) {
    // The order of the checks matters: the format check guarantees the three parts that
    // `calendar_day` indexes further down, and each failure is logged and returned before the next
    // check starts.
    if (!parser::validate_date_format(date)) {
        log::error(log_target, "Invalid date format: {}", date);
        return std::unexpected(std::string("Invalid date format. Expected YYYY-MM-DD"));
    }
    if (auto range = parser::validate_date_range(date); !range) {
        log::error(log_target, "Date out of range: {}", range.error());
        return std::unexpected(range.error());
    }
    // The runs are made at a moment of the day; a day the clocks skipped
    // has none, and the nearest moment belongs to another day.
    const std::optional<std::string_view> zone_name =
        display_zone ? std::optional<std::string_view>(*display_zone) : std::nullopt;
    // The zone name is only a view into `display_zone`, which outlives this call. Without a
    // display zone an empty optional is passed on, and `utils::display_zone` settles which zone
    // applies.
    if (auto existed = utils::check_day_existed(utils::display_zone(zone_name), date::local_days{calendar_day(date)});
        !existed) {
        log::error(log_target, "Skipped day: {}", existed.error());
        return std::unexpected(existed.error());
    }
    return {};
}

std::string setup_failure_text(const NimbrelError& error) {
    using Kind = AstrologError::Kind;
    // The pointer is null when the error is not an engine error, hence the test before each
    // `kind()`. A missing engine, missing ephemeris or damaged ephemeris gets its user sentence;
    // any other error is shown as an excerpt of its technical text.
    const auto* engine = error.astrolog_error();
    const bool missing = engine && (engine->kind() == Kind::BinaryNotFound || engine->kind() == Kind::EphemerisNotFound ||
                                    engine->kind() == Kind::EphemerisDamaged);
    return "Failed to initialize Astrolog engine: " +
           (missing ? error.user_message() : utils::engine_output_excerpt(error.to_string()));
}

// The run's error in the user's words (a time-out, a crash, a damaged
// file); its technical text goes to the log beside it.
std::string run_failure_text(std::string_view what, const NimbrelError& error) {
    return fmt::format("Failed to execute {} command: {}", what, error.user_message());
}

// Runs one command and tells two kinds of failure apart. When the step carries an error object,
// the user's sentence is returned and the technical text is added in the log; otherwise
// `failure_message` words the result, and this function writes no log line of its own. `what`
// names the command inside a sentence, `title` opens one, as in "Mundane aspects calculation
// failed: ...".
std::expected<std::string, std::string> run_listing(const astrolog::RunContext& runs,
                                                    astrolog::EngineCommand command,
                                                    std::string_view what, std::string_view title,
                                                    std::string_view log_target) {
    auto listing = astrolog::run_plan::run_one(runs.logged_as(log_target), command, what, title);
    if (listing)
        return std::move(*listing);
    if (listing.error().error) {
        std::string text = run_failure_text(what, *listing.error().error);
        log::error(log_target, "{} ({})", text, listing.error().error->to_string());
        return std::unexpected(std::move(text));
    }
    return std::unexpected(fmt::format("{} calculation failed: {}", title,
                                       astrolog::run_plan::failure_message(listing.error())));
}

// Joins building and running, so a caller can hand over a builder's result unchecked. A command
// that could not be built is logged and returned as "Failed to build mundane aspects command: ..."
// without starting the engine.
std::expected<std::string, std::string>
run_built_listing(const astrolog::RunContext& runs,
                  std::expected<astrolog::EngineCommand, std::string> command, std::string_view what,
                  std::string_view title, std::string_view log_target) {
    if (!command) {
        std::string text = fmt::format("Failed to build {} command: {}", what, command.error());
        log::error(log_target, "{}", text);
        return std::unexpected(std::move(text));
    }
    // The command is moved out of the `expected`, so `command` must not be read after this line.
    return run_listing(runs, *std::move(command), what, title, log_target);
}

std::expected<models::WorldNewsData, std::string> world_news_data(const astrolog::RunContext& runs,
                                                                  const std::string& date,
                                                                  const std::optional<std::string>& display_zone,
                                                                  date::year_month_day today) {
    const auto& engine = runs.engine;
    constexpr std::string_view target = "nimbrel_core::features::world_news::runs";
    // Both runs share this wrapper, which fixes the context and log target and adds a line on
    // success only, since failures are worded further down.
    auto run = [&](service::BuiltCommand command, std::string_view what, std::string_view title) {
        auto listing = run_built_listing(runs, std::move(command), what, title, target);
        if (listing)
            log::info(target, "{} calculation successful", title);
        return listing;
    };
    log::info(target, "Building planetary positions command for date: {}", date);
    auto positions = run(service::build_planetary_positions_command(engine.binary_path(), engine.ephemeris_path(),
                                                                    date, display_zone),
                         "planetary positions", "Planetary positions");
    // Returning here means the aspects command is neither built nor run once the positions have
    // failed; the aspects could not be marked without them.
    if (!positions)
        return std::unexpected(positions.error());
    log::info(target, "Building mundane aspects command for date: {}", date);
    auto aspects = run(service::build_mundane_aspects_command(engine.binary_path(), engine.ephemeris_path(), date,
                                                              display_zone),
                       "mundane aspects", "Mundane aspects");
    if (!aspects)
        return std::unexpected(aspects.error());
    // The members are filled by position, so their order counts. The aspects are cleaned and
    // renumbered before they are marked, and the marking accepts any rank number, so the new
    // numbers do no harm. `today` only picks the prompt's form: a later `date` gets the imagined
    // events, the same day or an earlier one the news search.
    return models::WorldNewsData{
        formatter::format_planetary_positions(*positions),
        // Both runs are of the same moment, so the chart's speeds tell
        // which aspects are forming.
        formatter::mark_aspect_motion(formatter::format_mundane_aspects(*aspects), *positions),
        formatter::generate_ai_prompt(date, today),
    };
}

} // namespace nimbrel_core::features::world_news::runs
