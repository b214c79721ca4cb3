#include "nimbrel_core/features/personality/service.hpp"

#include <cstdint>

#include "nimbrel_core/astrolog/chart_arguments.hpp"
#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/astrolog/run_plan.hpp"
#include "nimbrel_core/features/personality/formatter.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::features::personality {

namespace log = nimbrel_core::logging;

namespace {

constexpr std::string_view target = "nimbrel_core::features::personality::service";
// Every engine run of the views shares this limit.

std::string debug_optional(const std::optional<std::string>& text) {
    return text ? "Some(" + utils::debug_quote(*text) + ")" : "None";
}

} // namespace

Result<astrolog::EngineCommand> build_natal_chart_command(const std::filesystem::path& binary,
                                                          const std::filesystem::path& ephemeris,
                                                          const models::BirthData& record,
                                                          astrolog::IncludeMinorObjects include_minor_objects) {
    TRY(record.validate());

    log::info(target, "=== NATAL CHART COMMAND BUILDER ===");
    log::info(target, "Name: {}", record.name);
    log::info(target, "Local date: {}", utils::format_iso_date(record.date));
    log::info(target, "Local time: {:02}:{:02}:{:02}", record.time.hour, record.time.minute, record.time.second);
    log::info(target, "Timezone: {}", record.timezone);
    log::info(target, "UTC date: {}", debug_optional(record.utc_date));
    log::info(target, "UTC time: {}", debug_optional(record.utc_time));
    log::info(target, "Location: {} ({}, {})", record.location.name, utils::display_f64(record.location.latitude),
              utils::display_f64(record.location.longitude));
    log::info(target, "{}", std::string(35, '='));

    // The birth moment every other chart of the person stands at, to the
    // second, judged by the same rules; an unknown time is the local noon
    // stored in UTC like any other.
    auto chart = TRY(astrolog::chart_arguments::chart_values(record));
    auto& moment = chart.moment;
    log::info(target, "Chart moment (UTC): {}-{}-{} {}{}", moment.year, moment.month, moment.day, moment.time,
              record.time_unknown ? " (birth time unknown: local noon)" : "");

    // The zone is always 0: the date and time above are universal time, and
    // the place only positions the houses.
    std::vector<std::string> arguments = {
        "-q",
        std::move(moment.month),
        std::move(moment.day),
        std::move(moment.year),
        std::move(moment.time),
        "-z",
        "0",
        "-zl",
        std::move(chart.place.longitude),
        std::move(chart.place.latitude),
        "-zi",
        record.name,
        record.location.name,
        "-v",
        // The aspect list with its summary: the summary counts the aspects
        // listed, so a listing cut short among them is caught; the report
        // leaves the summary out.
        "-a",
    };

    const bool minor = include_minor_objects == astrolog::IncludeMinorObjects::Yes;
    if (!record.time_unknown && minor) {
        log::info(target, "Natal Chart Pattern A: Birth time known, minor objects ON (using UTC time, -C flag)");
        arguments.emplace_back("-C");
    } else if (!record.time_unknown) {
        log::info(target, "Natal Chart Pattern B: Birth time known, minor objects OFF (using UTC time, -R -C flags)");
        arguments.emplace_back("-R");
        arguments.emplace_back("-C");
    } else if (minor) {
        log::info(target, "Natal Chart Pattern C: Birth time unknown, minor objects ON (using local noon in UTC, no "
                          "restriction flags)");
    } else {
        log::info(target,
                  "Natal Chart Pattern D: Birth time unknown, minor objects OFF (using local noon in UTC, -R flag)");
        arguments.emplace_back("-R");
    }

    return astrolog::cli_utils::build_command_from_args(binary, ephemeris, std::move(arguments));
}

std::string_view without_aspect_summary(std::string_view listing) {
    const auto summary = listing.find("\nSum power: ");
    if (summary == std::string_view::npos)
        return listing;
    // The blank line before the summary goes with it.
    return listing.substr(0, summary > 0 && listing[summary - 1] == '\n' ? summary : summary + 1);
}

Result<std::string> NatalChartService::calculate_personality_view(const astrolog::RunContext& runs,
                                                                  const models::BirthData& record,
                                                                  const std::optional<models::ChartOptions>& options) {
    log::info(target, "NatalChartService: Starting natal chart calculation for {}", record.name);
    TRY(record.validate());

    const bool include_minor_objects = options ? options->include_minor_objects : true;
    log::info(target, "Chart options: include_minor_objects = {}", include_minor_objects);

    const auto& engine = runs.engine;
    auto command = TRY(build_natal_chart_command(engine.binary_path(), engine.ephemeris_path(), record,
                                                 include_minor_objects ? astrolog::IncludeMinorObjects::Yes
                                                                       : astrolog::IncludeMinorObjects::No));
    auto output = TRY(astrolog::run_plan::execute(runs, command));

    if (!output.status.success()) {
        const std::string status = output.status.to_string();
        log::error(target, "Natal chart execution failed with status: {}", status);
        log::error(target, "Stderr: {}", output.stderr_text);
        // The engine's own words go to the log and the error text only; the
        // user sees the internal-error sentence.
        return fail(NimbrelError::internal("Astrolog execution failed (status " + status + "): " + output.stderr_text));
    }

    log::info(target, "Natal chart calculation successful, formatting output");
    return format_natal_chart_view(without_aspect_summary(output.stdout_text), record, include_minor_objects);
}

} // namespace nimbrel_core::features::personality
