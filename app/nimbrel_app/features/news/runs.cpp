/*
 * Provides the steps for getting an engine listing as text: checking a date, wording a failed
 * engine setup, and running a command that may itself have failed to build. A command flows from
 * run_built_listing into run_listing, which hands it to run_one and sorts the outcome into output,
 * an error or a failed calculation. The log target comes from the caller, so lines appear under
 * its name.
 */
#include "nimbrel_app/features/news/runs.hpp"

#include <fmt/format.h>

#include "nimbrel_core/astrolog/run_plan.hpp"
#include "nimbrel_core/features/world_news/parser.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/excerpt.hpp"

namespace nimbrel_app_lib::features::news {

namespace log = nimbrel_core::logging;
namespace parser = nimbrel_core::features::world_news::parser;

std::expected<void, std::string> check_date(const std::string& date, std::string_view log_target) {
    if (!parser::validate_date_format(date)) {
        log::error(log_target, "Invalid date format: {}", date);
        return std::unexpected(std::string("Invalid date format. Expected YYYY-MM-DD"));
    }
    // The range check runs second, so it only sees dates whose format was accepted; its own
    // sentence is returned as it is.
    if (auto range = parser::validate_date_range(date); !range) {
        log::error(log_target, "Date out of range: {}", range.error());
        return std::unexpected(range.error());
    }
    return {};
}

std::string setup_failure_text(const nimbrel_core::NimbrelError& error) {
    using Kind = nimbrel_core::AstrologError::Kind;
    // The pointer can be null, so it is tested before the kind is read; a null one counts as not
    // missing.
    const auto* engine = error.astrolog_error();
    // A missing binary or ephemeris is told by the user message, while other errors show an
    // excerpt of their technical text.
    const bool missing = engine && (engine->kind() == Kind::BinaryNotFound || engine->kind() == Kind::EphemerisNotFound);
    return "Failed to initialize Astrolog engine: " +
           (missing ? error.user_message() : nimbrel_core::utils::engine_output_excerpt(error.to_string()));
}

std::string run_failure_text(std::string_view what, const nimbrel_core::NimbrelError& error) {
    return fmt::format("Failed to execute {} command: {}", what,
                       nimbrel_core::utils::engine_output_excerpt(error.to_string()));
}

std::expected<std::string, std::string> run_listing(const nimbrel_core::astrolog::AstrologEngine& engine,
                                                    nimbrel_core::astrolog::EngineCommand command,
                                                    std::string_view what, std::string_view title,
                                                    std::uint64_t time_limit_seconds, std::string_view log_target) {
    auto listing = nimbrel_core::astrolog::run_plan::run_one(engine, std::move(command), what, title,
                                                             time_limit_seconds, log_target);
    if (listing)
        return std::move(*listing);
    // With an error set, the caller gets the excerpted text, while the log line adds the full
    // technical text in brackets.
    if (listing.error().error) {
        std::string text = run_failure_text(what, *listing.error().error);
        log::error(log_target, "{} ({})", text, listing.error().error->to_string());
        return std::unexpected(std::move(text));
    }
    // Without an error object, the run's standard error is the explanation left to show, again as
    // an excerpt.
    return std::unexpected(fmt::format("{} calculation failed: {}", title,
                                       nimbrel_core::utils::engine_output_excerpt(listing.error().stderr_text)));
}

std::expected<std::string, std::string>
run_built_listing(const nimbrel_core::astrolog::AstrologEngine& engine,
                  std::expected<nimbrel_core::astrolog::EngineCommand, std::string> command, std::string_view what,
                  std::string_view title, std::uint64_t time_limit_seconds, std::string_view log_target) {
    // A command that could not be built is reported here and never reaches the engine.
    if (!command) {
        std::string text = fmt::format("Failed to build {} command: {}", what, command.error());
        log::error(log_target, "{}", text);
        return std::unexpected(std::move(text));
    }
    return run_listing(engine, *std::move(command), what, title, time_limit_seconds, log_target);
}

} // namespace nimbrel_app_lib::features::news
