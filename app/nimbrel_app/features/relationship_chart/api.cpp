/*
 * Builds the synastry report of two people in one pass: both records are validated, the engine is
 * created, the synastry is executed and its raw output is formatted together with each partner's
 * name and birth text. Any failing step ends the command, with the technical text logged and the
 * user message returned. The order of the two people is kept throughout, because the engine and
 * the formatter both receive them as first and second. Progress lines between the steps show in
 * the log how far a request came.
 */
#include "nimbrel_app/features/relationship_chart/api.hpp"

#include "nimbrel_core/features/relationship_chart/service.hpp"
#include "nimbrel_core/features/relationship_chart/formatter.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/date_utils.hpp"

namespace nimbrel_app_lib::features::relationship_chart::api {

namespace log = nimbrel_core::logging;
namespace models = nimbrel_core::models;
using nimbrel_core::astrolog::IncludeMinorObjects;
using nimbrel_core::features::relationship_chart::BirthTime;
using nimbrel_core::features::relationship_chart::format_relationship_chart_view;
using nimbrel_core::features::relationship_chart::leading_characters;
using nimbrel_core::features::relationship_chart::Partner;

namespace {

constexpr std::string_view target = "nimbrel_app_lib::features::relationship_chart::api";

// Tells absent options, None, from ones that were sent, which matters because absence has its own
// default below.
std::string debug_options(const std::optional<models::ChartOptions>& options) {
    return options ? "Some(" + models::debug_string(*options) + ")" : "None";
}

// Writes three lines per person before any validation, so the log shows the input even of a
// request that is then refused. The label carries its own colon and space.
void log_person(std::string_view label, const models::BirthData& person) {
    log::info(target, "{}{}", label, person.name);
    log::info(target, "  Date: {}", nimbrel_core::utils::format_iso_date(person.date));
    log::info(target, "  Location: {}", person.location.name);
}

} // namespace

std::expected<std::string, std::string> calculate_relationship_chart_view(
    const models::BirthData& person1, const models::BirthData& person2,
    const std::optional<models::ChartOptions>& options, const EngineFactory& make_engine) {
    log::info(target, "Starting command: calculate_relationship_chart_view");
    log::info(target, "=== RELATIONSHIP CHART VIEW COMMAND RECEIVED ===");
    log_person("Person 1: ", person1);
    log_person("Person 2: ", person2);
    log::info(target, "Options: {}", debug_options(options));

    log::info(target, "Validating birth data records...");
    // The records are checked in order and the first failure returns, so when both are invalid
    // only the message for person 1 is given.
    if (auto valid = person1.validate(); !valid) {
        log::error(target, "Person 1 validation failed: {}", valid.error().to_string());
        return std::unexpected(valid.error().user_message());
    }
    log::info(target, "Person 1 validated successfully");
    if (auto valid = person2.validate(); !valid) {
        log::error(target, "Person 2 validation failed: {}", valid.error().to_string());
        return std::unexpected(valid.error().user_message());
    }
    log::info(target, "Person 2 validated successfully");

    // Three cases end in two: no options and a set flag both include minor objects, and only
    // options with the flag cleared leave them out.
    const bool minor = options ? options->include_minor_objects : true;
    log::info(target, "Include minor objects: {}", minor);

    log::info(target, "Creating Astrolog engine...");
    auto engine = make_engine();
    if (!engine) {
        log::error(target, "Failed to initialize Astrolog engine: {}", engine.error().to_string());
        // Errors from the engine are logged twice, as readable text and in their debug form; the
        // caller sees neither.
        log::error(target, "Error details: {}", engine.error().debug_string());
        return std::unexpected(engine.error().user_message());
    }
    log::info(target, "Engine created successfully");

    log::info(target, "Executing synastry calculation...");
    // The flag becomes a named enum value here, and no other field of the options is passed on.
    auto output =
        engine->execute_synastry(person1, person2, minor ? IncludeMinorObjects::Yes : IncludeMinorObjects::No);
    if (!output) {
        log::error(target, "Relationship chart view calculation failed: {}", output.error().to_string());
        log::error(target, "Error details: {}", output.error().debug_string());
        return std::unexpected(output.error().user_message());
    }
    log::info(target, "Synastry calculation successful");
    log::info(target, "Raw output length: {} bytes", output->size());

    log::info(target, "Formatting output...");
    // The birth texts stay in named locals until the function returns, so they outlive the format
    // call however Partner holds them.
    const std::string born1 = models::describe_local_birth(person1), born2 = models::describe_local_birth(person2);
    // Pairs a person with their own birth text and turns the time_unknown flag into the enum the
    // formatter takes. The birth text is a separate argument because it is made beforehand.
    auto partner = [](const models::BirthData& person, const std::string& born) {
        return Partner{person.name, person.time_unknown ? BirthTime::Unknown : BirthTime::Known, born};
    };
    // Swapping the two partners here would put the names against the wrong side of the output,
    // which was computed with person1 first.
    std::string report = format_relationship_chart_view(*output, partner(person1, born1), partner(person2, born2));
    log::info(target, "Formatting complete");
    log::info(target, "Formatted output length: {} bytes", report.size());
    log::info(target, "First 200 characters of formatted output:");
    // Only the opening of the report is logged, under a limit of 200; the full length is given by
    // the byte count above.
    log::info(target, "{}", leading_characters(report, 200));
    log::info(target, "=== RELATIONSHIP CHART VIEW COMMAND COMPLETE ===");
    return report;
}

std::expected<std::string, std::string> calculate_relationship_chart_view(
    const models::BirthData& person1, const models::BirthData& person2,
    const std::optional<models::ChartOptions>& options) {
    // The fourth argument, a factory, selects the overload above. The lambda runs only after both
    // records have been validated.
    return calculate_relationship_chart_view(person1, person2, options,
                                             [] { return nimbrel_core::astrolog::AstrologEngine::create(); });
}

} // namespace nimbrel_app_lib::features::relationship_chart::api
