/*
 * Answers the two monthly Moon void-of-course commands through one shared path: the input is
 * checked, an engine is obtained from the caller's factory, and the service produces the record.
 * The plain command hands that record back, while the formatted one turns it into text afterwards.
 * Both have a shorter overload that supplies the bundled engine. Failures are logged inside the
 * shared path and returned as page text, so the outer functions add log lines for success only.
 */
#include "nimbrel_app/features/moon_voc_planner/api.hpp"

#include <fmt/format.h>

#include "nimbrel_core/features/moon_voc_planner/formatter.hpp"
#include "nimbrel_core/features/moon_voc_planner/parser.hpp"
#include "nimbrel_core/features/moon_voc_planner/service.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_app_lib::features::moon_voc_planner::api {

namespace log = nimbrel_core::logging;
namespace models = nimbrel_core::models;
using nimbrel_core::features::moon_voc_planner::MoonVocPlannerService;

namespace {

constexpr std::string_view target = "nimbrel_app_lib::features::moon_voc_planner::api";

// Renders an optional for the log: an absent month reads None, month 3 reads Some(3). The
// timezone, month and year in the request line all go through it.
template <class T>
std::string debug_optional(const std::optional<T>& value) {
    if (!value)
        return "None";
    // The branch is chosen at compile time, so debug_quote is compiled for strings only and
    // numbers go straight to fmt.
    if constexpr (std::is_same_v<T, std::string>)
        return "Some(" + nimbrel_core::utils::debug_quote(*value) + ")";
    else
        return fmt::format("Some({})", *value);
}

// A named function so that both short overloads can pass it as their EngineFactory; creation waits
// until monthly_record calls it.
nimbrel_core::Result<nimbrel_core::astrolog::AstrologEngine> bundled_engine() {
    return nimbrel_core::astrolog::AstrologEngine::create();
}

// Steps shared by both commands: validate, build the engine, run the service.
// `failure_prefix` names the command's failure in the text the page shows.
std::expected<models::VOCAlertResponse, std::string>
monthly_record(std::string_view command, std::string_view request_line, std::string_view failure_prefix,
               std::optional<std::string> display_timezone, std::optional<std::uint32_t> month,
               std::optional<std::int32_t> year, const EngineFactory& make_engine) {
    log::info(target, "Starting command: {}", command);
    log::info(target, "{}{}, month: {}, year: {}", request_line, debug_optional(display_timezone),
              debug_optional(month), debug_optional(year));

    // Both checks come before the factory is called, so a rejected month or year costs no engine
    // setup. An absent value skips its check and reaches the service still empty.
    if (month) {
        auto valid = nimbrel_core::features::moon_voc_planner::parser::validate_month(*month);
        if (!valid) {
            log::error(target, "{}", valid.error());
            return std::unexpected(valid.error());
        }
    }

    if (year) {
        auto valid = nimbrel_core::features::moon_voc_planner::parser::validate_year(*year);
        if (!valid) {
            log::error(target, "{}", valid.error());
            return std::unexpected(valid.error());
        }
    }

    auto engine = make_engine();
    if (!engine) {
        // The log gets the technical text of the error, the page its user message.
        log::error(target, "Failed to initialize Astrolog engine: {}", engine.error().to_string());
        return std::unexpected("Failed to initialize astrology engine: " + engine.error().user_message());
    }

    // The timezone was last read for the request line above, so it can be moved from here.
    auto record = MoonVocPlannerService::get_monthly_moon_voc_planner(*engine, std::move(display_timezone), month, year);
    if (!record) {
        // The prefix brings its own colon and space, so the error text follows directly. The log
        // and the page differ only in which form of the error is appended.
        log::error(target, "{}{}", failure_prefix, record.error().to_string());
        std::string text = std::string(failure_prefix) + record.error().user_message();
        return std::unexpected(std::move(text));
    }
    // The service's error type is not a string, so its result cannot be returned as it stands; the
    // value is moved into the expected declared here.
    return std::move(*record);
}

} // namespace

std::expected<models::VOCAlertResponse, std::string>
get_monthly_moon_voc_planner(std::optional<std::string> display_timezone, std::optional<std::uint32_t> month,
                             std::optional<std::int32_t> year, const EngineFactory& make_engine) {
    auto record = monthly_record("get_monthly_moon_voc_planner",
                                 "Getting monthly Moon VOC planner data for display timezone: ",
                                 "Failed to generate Moon VOC planner data: ", std::move(display_timezone), month, year,
                                 make_engine);
    // A failure was already logged in monthly_record and passes through unchanged.
    if (record)
        log::info(target, "Moon VOC planner data generated successfully: {} periods found", record->periods.size());
    return record;
}

std::expected<models::VOCAlertResponse, std::string>
get_monthly_moon_voc_planner(std::optional<std::string> display_timezone, std::optional<std::uint32_t> month,
                             std::optional<std::int32_t> year) {
    // The fourth argument selects the overload above; without it this function would call itself.
    return get_monthly_moon_voc_planner(std::move(display_timezone), month, year, bundled_engine);
}

std::expected<std::string, std::string>
get_monthly_moon_voc_planner_formatted(std::optional<std::string> display_timezone, std::optional<std::uint32_t> month,
                                       std::optional<std::int32_t> year, const EngineFactory& make_engine) {
    auto record = monthly_record("get_monthly_moon_voc_planner_formatted",
                                 "Getting formatted monthly Moon VOC planner data for display timezone: ",
                                 "Failed to generate formatted Moon VOC planner data: ", std::move(display_timezone),
                                 month, year, make_engine);
    // The success types differ, a record against a string, so the error has to be wrapped anew.
    if (!record)
        return std::unexpected(std::move(record.error()));
    std::string text = nimbrel_core::features::moon_voc_planner::formatter::format_moon_voc_planner(*record);
    log::info(target, "Formatted Moon VOC planner data generated successfully");
    return text;
}

std::expected<std::string, std::string>
get_monthly_moon_voc_planner_formatted(std::optional<std::string> display_timezone, std::optional<std::uint32_t> month,
                                       std::optional<std::int32_t> year) {
    return get_monthly_moon_voc_planner_formatted(std::move(display_timezone), month, year, bundled_engine);
}

} // namespace nimbrel_app_lib::features::moon_voc_planner::api
