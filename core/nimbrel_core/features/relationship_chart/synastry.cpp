/*
 * Produces the raw relationship text by running the engine up to three times and joining the
 * outputs. Both records are first turned into chart values, which all the runs share. The first
 * run gives the aspect grid; then each person with a known birth time gets an overlay run with the
 * other's planets in their houses, and a person without one gets a notice. A run that fails ends
 * the whole reading, so no partial text is returned. The engine class's own synastry method, at
 * the end, forwards here.
 */
#include "nimbrel_core/features/relationship_chart/service.hpp"

#include "nimbrel_core/astrolog/chart_arguments.hpp"
#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/astrolog/run_plan.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::features::relationship_chart::service {

using namespace astrolog;

namespace {

constexpr std::string_view log_target = "nimbrel_core::features::relationship_chart::synastry";

// Keeps a missing value apart from an empty one in the log: the first shows as None, the second as
// a quoted text inside Some().
std::string debug_optional(const std::optional<std::string>& value) {
    return value ? "Some(" + utils::debug_quote(*value) + ")" : "None";
}

void log_person(std::string_view label, const models::BirthData& p) {
    logging::info(log_target, "{}{}", label, p.name);
    logging::info(log_target, "  Birth Date: {}", utils::format_iso_date(p.date));
    logging::info(log_target, "  Birth Time: {}", utils::format_time_hms(p.time));
    logging::info(log_target, "  Location: {}", p.location.name);
    logging::info(log_target, "  UTC Date: {}", debug_optional(p.utc_date));
    logging::info(log_target, "  UTC Time: {}", debug_optional(p.utc_time));
}

void log_formatted(std::string_view label, const chart_arguments::ChartValues& v) {
    // The date texts are checked digits, so they always read as numbers.
    auto number = [](const std::string& text) { return utils::parse_integer<std::uint32_t>(text).value_or(0); };
    // These numbers serve the log line alone; the engine is given the checked texts themselves.
    std::string shown = utils::format_date_for_display(static_cast<std::int32_t>(number(v.moment.year)),
                                                       number(v.moment.month), number(v.moment.day));
    logging::info(log_target, "{} formatted: {} {} TZ:0 {}:{}", label, shown, v.moment.time, v.place.longitude,
                  v.place.latitude);
}

// The list is taken by value, so the fresh vector from pair_arguments is extended in place and
// moved out again without copying its strings.
std::vector<std::string> with(std::vector<std::string> list, std::initializer_list<std::string_view> tail) {
    for (auto t : tail)
        list.emplace_back(t);
    return list;
}

} // namespace

Result<std::string> synastry_listing(const RunContext& runs, const models::BirthData& person1,
                                     const models::BirthData& person2, IncludeMinorObjects include_minor_objects) {
    const auto& engine = runs.engine;
    const bool minor = include_minor_objects == IncludeMinorObjects::Yes;
    logging::info(log_target, "=== SYNASTRY CALCULATION START ===");
    // Both records are logged before they are converted, so one that chart_values refuses still
    // shows in the log.
    log_person("Person 1: ", person1);
    log_person("Person 2: ", person2);
    logging::info(log_target, "Include Minor Objects: {}", minor);
    logging::info(log_target, "Formatting birth data for Astrolog command...");

    // Both conversions come before the first run, so a bad second record fails without starting
    // the engine.
    const auto chart1 = TRY(chart_arguments::chart_values(person1));
    log_formatted("Person 1", chart1);
    const auto chart2 = TRY(chart_arguments::chart_values(person2));
    log_formatted("Person 2", chart2);

    // Stays empty when minor objects are wanted, and then adds nothing to the arguments. The same
    // list goes into every run, which keeps the grid and the overlays to the same objects.
    std::vector<std::string> restriction;
    if (!minor)
        restriction = {"-R", "Chiron", "Ceres", "Pallas", "Juno", "Vesta", "Lilith", "Fortune", "Vertex", "East"};

    const bool known1 = !person1.time_unknown, known2 = !person2.time_unknown;
    logging::info(log_target, "Person 1 time known: {}", known1);
    logging::info(log_target, "Person 2 time known: {}", known2);

    // The order of the two charts carries meaning: the first becomes the engine's main chart and
    // the second the one compared with it. For the grid that is person 1 then person 2; for an
    // overlay it is the owner of the houses, then the owner of the planets.
    auto pair_arguments = [&](const chart_arguments::ChartValues& first, const chart_arguments::ChartValues& second) {
        std::vector<std::string> args = first.qb();
        const auto other = second.qb(chart_arguments::Chart::Second);
        args.insert(args.end(), other.begin(), other.end());
        args.insert(args.end(), restriction.begin(), restriction.end());
        return args;
    };
    auto command = [&](std::vector<std::string> args) {
        EngineCommand c;
        c.program = engine.binary_path();
        c.arguments = std::move(args);
        // Swiss Ephemeris looks for its data files under this variable, which is set on the
        // command itself, so each run carries its own path.
        c.environment.emplace_back("SE_EPHE_PATH", engine.ephemeris_path().string());
        return c;
    };

    logging::info(log_target, "=== SYNASTRY COMMAND 1: ASPECTS ===");
    auto aspects = TRY(run_plan::execute(runs, command(with(pair_arguments(chart1, chart2), {"-r2", "-g"}))));
    // Two kinds of failure are told apart: TRY passes on an error from execute itself, while this
    // covers a process that ran and ended with a failing status, whose stderr goes into the
    // message.
    if (!aspects.status.success()) {
        logging::error(log_target, "Synastry aspects command failed with status: {}", aspects.status.to_string());
        logging::error(log_target, "Stderr: {}", aspects.stderr_text);
        return fail(AstrologError::execution_failed("Synastry aspects command failed (status " +
                                                    aspects.status.to_string() + "): " + aspects.stderr_text));
    }

    // Upper-cased once here, because the overlay headers and the notices both use the names in
    // this form.
    const std::string name1 = utils::to_upper(person1.name), name2 = utils::to_upper(person2.name);
    // One house overlay: the planets of the second chart in the houses of the first.
    auto overlay = [&](int number, bool houses_known, const std::string& houses_name, const std::string& planets_name,
                       const chart_arguments::ChartValues& houses, const chart_arguments::ChartValues& planets)
        -> Result<std::string> {
        // What counts is the birth time of the person who owns the houses, not of the one who owns
        // the planets. The notice is a normal result and not an error, so the other overlay is
        // still made.
        if (!houses_known)
            return "\n\nBIRTH TIME UNKNOWN, NO HOUSE CALCULATIONS FOR " + houses_name;
        logging::info(log_target, "=== SYNASTRY COMMAND {}: {} PLANETS IN {} HOUSES ===", number, planets_name,
                      houses_name);
        auto out = TRY(run_plan::execute(runs, command(with(pair_arguments(houses, planets), {"-C", "-r", "nul", "nul", "-v"}))));
        if (!out.status.success()) {
            logging::error(log_target, "House overlay command {} failed with status: {}", number,
                           out.status.to_string());
            logging::error(log_target, "Stderr: {}", out.stderr_text);
            return fail(AstrologError::execution_failed("House overlay command " + std::to_string(number) +
                                                        " failed (status " + out.status.to_string() +
                                                        "): " + out.stderr_text));
        }
        // The header names the planets' owner first. For people called Ann and Ben, the first
        // overlay starts "BEN PLANETS IN ANN HOUSES" and the second "ANN PLANETS IN BEN HOUSES".
        return "\n\n" + planets_name + " PLANETS IN " + houses_name + " HOUSES\n\n" + out.stdout_text;
    };

    // The second call swaps names and charts together; swapping just one pair would put a header
    // over the wrong planets. If only person 1's time is known, this call runs the engine and the
    // next returns the notice, two runs in all.
    std::string section2 = TRY(overlay(2, known1, name1, name2, chart1, chart2));
    std::string section3 = TRY(overlay(3, known2, name2, name1, chart2, chart1));
    // The grid has no header of its own and must come first: the report formatter expects the
    // overlays after it, person 2's planets before person 1's. Each section brings its own leading
    // blank lines, so nothing is added between them.
    std::string combined = aspects.stdout_text + section2 + section3;

    logging::info(log_target, "Combined output length: {} bytes", combined.size());
    logging::info(log_target, "First 500 chars of combined output: {}", utils::first_chars(combined, 500));
    logging::info(log_target, "=== SYNASTRY CALCULATION COMPLETE ===");
    return combined;
}

} // namespace nimbrel_core::features::relationship_chart::service

namespace nimbrel_core::astrolog {

// The listing takes a RunContext, so the engine is converted to one for the length of this call.
Result<std::string> AstrologEngine::execute_synastry(const models::BirthData& person1,
                                                     const models::BirthData& person2,
                                                     IncludeMinorObjects include_minor_objects) const {
    return features::relationship_chart::service::synastry_listing(*this, person1, person2, include_minor_objects);
}

} // namespace nimbrel_core::astrolog
