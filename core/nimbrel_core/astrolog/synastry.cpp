/*
 * Compares two birth charts by running the Astrolog engine up to three times and joining the texts
 * it prints: the aspects between the charts, then each person's planets in the other's houses.
 * Each person's UTC date, UTC time and coordinates first become a list of eight argument strings,
 * whose order both the engine's switches and the log line depend on. The house runs come after the
 * aspect run has succeeded, and a person without a known birth time gets a notice in place of the
 * run in their houses. The first error ends the calculation, and no partial text is returned.
 */
#include <charconv>
#include <cmath>
#include <cstdio>

#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::astrolog {

namespace {

constexpr std::string_view log_target = "nimbrel_core::astrolog::engine";
// Handed to each run separately, so a calculation with three runs may take about three times as
// long.
constexpr std::uint64_t run_timeout_seconds = 30;

std::string debug_optional(const std::optional<std::string>& value) {
    return value ? "Some(" + utils::debug_quote(*value) + ")" : "None";
}

// Logs the data as it came in, before synastry_chart_values checks it, so a missing UTC date or
// time shows as None just ahead of the error it causes.
void log_person(std::string_view label, const models::BirthData& p) {
    logging::info(log_target, "{}{}", label, p.name);
    logging::info(log_target, "  Birth Date: {}", utils::format_iso_date(p.date));
    logging::info(log_target, "  Birth Time: {}", utils::format_time_hms(p.time));
    logging::info(log_target, "  Location: {}", p.location.name);
    logging::info(log_target, "  UTC Date: {}", debug_optional(p.utc_date));
    logging::info(log_target, "  UTC Time: {}", debug_optional(p.utc_time));
}

// Needs the full list from synastry_chart_values, because the positions are read without a size
// check.
void log_formatted(std::string_view label, const std::vector<std::string>& v) {
    // Text that is not an integer to its last character counts as 0 ("12x" gives 0). This affects
    // the log alone; the engine receives the original text.
    auto number = [](std::string_view text) -> long long {
        long long n = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), n);
        return r.ec == std::errc() && r.ptr == text.data() + text.size() ? n : 0;
    };
    auto year = number(v[2]), month = number(v[0]), day = number(v[1]);
    // The ranges are tested before narrowing, since a cast of a larger number would wrap round and
    // log a different, believable date.
    std::string shown = utils::format_date_for_display(
        year >= INT32_MIN && year <= INT32_MAX ? static_cast<std::int32_t>(year) : 0,
        month >= 0 && month <= UINT32_MAX ? static_cast<std::uint32_t>(month) : 0,
        day >= 0 && day <= UINT32_MAX ? static_cast<std::uint32_t>(day) : 0);
    logging::info(log_target, "{} formatted: {} {} TZ:{} {}:{}", label, shown, v[3], v[5], v[6], v[7]);
}

// The list is taken by value, so the caller's arguments stay as they were and the extra switches
// go at the end of a copy.
std::vector<std::string> with(std::vector<std::string> list, std::initializer_list<std::string_view> tail) {
    for (auto t : tail)
        list.emplace_back(t);
    return list;
}

} // namespace

// Writes whole degrees, the direction letter and two-digit rounded minutes. For 40.7128 with 'N'
// and 'S', 0.7128 * 60 = 42.77 rounds to 43 and gives "40N43"; the sign of the value only picks
// the letter.
std::string engine_coordinate(double value, char positive, char negative) {
    double magnitude = std::fabs(value);
    double degrees = std::floor(magnitude);
    double minutes = std::round((magnitude - degrees) * 60.0);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f%c%02.0f", degrees, value < 0 ? negative : positive, minutes);
    return buf;
}

// Returns month, day, year, time, two zeros, longitude and latitude, or a validation error for the
// first part that is missing or unreadable.
Result<std::vector<std::string>> synastry_chart_values(const models::BirthData& person) {
    if (!person.utc_date)
        return fail(NimbrelError::validation("UTC date not available in birth data"));
    auto date_parts = utils::split(*person.utc_date, '-');
    // A date needs its year, month and day before anything reaches the engine.
    if (date_parts.size() < 3)
        return fail(NimbrelError::validation("UTC date must have the form YYYY-MM-DD, got " + *person.utc_date));
    if (!person.utc_time)
        return fail(NimbrelError::validation("UTC time not available in birth data"));
    auto time_parts = utils::split(*person.utc_time, ':');
    auto hour = utils::parse_integer<std::uint32_t>(time_parts[0]);
    if (!hour)
        return fail(NimbrelError::validation("Invalid UTC hour format"));
    // A time of the hour alone is refused, while seconds are ignored: "14:30:45" is used as 14:30.
    auto minute = time_parts.size() > 1 ? utils::parse_integer<std::uint32_t>(time_parts[1]) : std::nullopt;
    if (!minute)
        return fail(NimbrelError::validation("Invalid UTC minute format"));

    // Hour 0 becomes 12am and hour 12 stays 12pm; 15:05 gives "03:05pm".
    std::uint32_t shown = *hour == 0 ? 12 : *hour <= 12 ? *hour : *hour - 12;
    char time_text[32];
    std::snprintf(time_text, sizeof time_text, "%02u:%02u%s", shown, *minute, *hour < 12 ? "am" : "pm");

    // The sixth value is the one logged as TZ; it is zero because the date and time are already in
    // UTC.
    return std::vector<std::string>{
        std::string(date_parts[1]),
        std::string(date_parts[2]),
        std::string(date_parts[0]),
        time_text,
        "0",
        "0",
        engine_coordinate(person.location.longitude, 'E', 'W'),
        engine_coordinate(person.location.latitude, 'N', 'S'),
    };
}

Result<std::string> AstrologEngine::execute_synastry(const models::BirthData& person1, const models::BirthData& person2,
                                                     IncludeMinorObjects include_minor_objects) const {
    const bool minor = include_minor_objects == IncludeMinorObjects::Yes;
    logging::info(log_target, "=== SYNASTRY CALCULATION START ===");
    log_person("Person 1: ", person1);
    log_person("Person 2: ", person2);
    logging::info(log_target, "Include Minor Objects: {}", minor);
    logging::info(log_target, "Formatting birth data for Astrolog command...");

    // TRY returns the error to the caller, so both persons must convert before the first engine
    // process starts.
    auto values1 = TRY(synastry_chart_values(person1));
    log_formatted("Person 1", values1);
    auto values2 = TRY(synastry_chart_values(person2));
    log_formatted("Person 2", values2);

    std::vector<std::string> restriction;
    // Stays empty when the minor objects are wanted; otherwise it goes into all three runs through
    // pair_arguments.
    if (!minor)
        restriction = {"-R", "Chiron", "Ceres", "Pallas", "Juno", "Vesta", "Lilith", "Fortune", "Vertex", "East"};

    const bool known1 = !person1.time_unknown, known2 = !person2.time_unknown;
    logging::info(log_target, "Person 1 time known: {}", known1);
    logging::info(log_target, "Person 2 time known: {}", known2);

    // The first list follows -qb and the second -qb2, so swapping the two swaps the roles of the
    // charts, which the house overlays rely on.
    auto pair_arguments = [&](const std::vector<std::string>& first, const std::vector<std::string>& second) {
        std::vector<std::string> args{"-qb"};
        args.insert(args.end(), first.begin(), first.end());
        args.emplace_back("-qb2");
        args.insert(args.end(), second.begin(), second.end());
        args.insert(args.end(), restriction.begin(), restriction.end());
        return args;
    };
    auto command = [&](std::vector<std::string> args) {
        EngineCommand c;
        c.program = binary_path_;
        c.arguments = std::move(args);
        c.environment.emplace_back("SE_EPHE_PATH", ephemeris_path_.string());
        return c;
    };

    logging::info(log_target, "=== SYNASTRY COMMAND 1: ASPECTS ===");
    auto aspects = TRY(execute_command(command(with(pair_arguments(values1, values2), {"-r2", "-g"})), run_timeout_seconds));
    // TRY above handles a run that gave no output to judge; this handles an engine that ran and
    // ended with a failure status.
    if (!aspects.status.success()) {
        logging::error(log_target, "Synastry aspects command failed with status: {}", aspects.status.to_string());
        logging::error(log_target, "Stderr: {}", aspects.stderr_text);
        return fail(AstrologError::execution_failed("Synastry aspects command failed (status " +
                                                    aspects.status.to_string() + "): " + aspects.stderr_text));
    }

    const std::string name1 = utils::to_upper(person1.name), name2 = utils::to_upper(person2.name);
    // One house overlay: the planets of the second chart in the houses of the first.
    auto overlay = [&](int number, bool houses_known, const std::string& houses_name, const std::string& planets_name,
                       const std::vector<std::string>& houses, const std::vector<std::string>& planets)
        -> Result<std::string> {
        // Only the person who supplies the houses needs a birth time, because houses depend on the
        // time of day; the other's planets are still placed when theirs is unknown.
        if (!houses_known)
            return "\n\nBIRTH TIME UNKNOWN, NO HOUSE CALCULATIONS FOR " + houses_name;
        logging::info(log_target, "=== SYNASTRY COMMAND {}: {} PLANETS IN {} HOUSES ===", number, planets_name,
                      houses_name);
        // The chart whose houses are used must come first, the one whose planets are placed
        // second.
        auto out = TRY(execute_command(command(with(pair_arguments(houses, planets), {"-C", "-r", "nul", "nul", "-v"})),
                                       run_timeout_seconds));
        if (!out.status.success()) {
            logging::error(log_target, "House overlay command {} failed with status: {}", number,
                           out.status.to_string());
            logging::error(log_target, "Stderr: {}", out.stderr_text);
            return fail(AstrologError::execution_failed("House overlay command " + std::to_string(number) +
                                                        " failed (status " + out.status.to_string() +
                                                        "): " + out.stderr_text));
        }
        return "\n\n" + planets_name + " PLANETS IN " + houses_name + " HOUSES\n\n" + out.stdout_text;
    };

    // The known flag, the names and the values must all change places together, or a heading would
    // describe the wrong chart.
    std::string section2 = TRY(overlay(2, known1, name1, name2, values1, values2));
    std::string section3 = TRY(overlay(3, known2, name2, name1, values2, values1));
    std::string combined = aspects.stdout_text + section2 + section3;

    logging::info(log_target, "Combined output length: {} bytes", combined.size());
    logging::info(log_target, "First 500 chars of combined output: {}", utils::first_chars(combined, 500));
    logging::info(log_target, "=== SYNASTRY CALCULATION COMPLETE ===");
    return combined;
}

} // namespace nimbrel_core::astrolog
