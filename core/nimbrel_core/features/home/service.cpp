/*
 * Produces the current-moment text by turning the system clock into an engine command, running it
 * and formatting its output. current_moment_view drives the whole path; the command builder that
 * takes a LocalMoment does not read the clock itself, so a fixed moment gives a repeatable
 * command.
 */
#include "nimbrel_core/features/home/service.hpp"

#include <charconv>

#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/features/home/formatter.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::features::home {

namespace {
constexpr std::string_view target = "nimbrel_core::features::home::service";
}

LocalMoment local_moment_now() {
    // One reading of the clock serves both the local date and the offset, so the two agree even
    // around midnight or a clock change.
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const utils::Zone* zone = utils::system_zone();
    const auto local = zone->to_local(now);
    const auto day = std::chrono::floor<date::days>(local);
    const date::year_month_day ymd{day};
    LocalMoment m;
    m.year = static_cast<int>(ymd.year());
    m.month = static_cast<unsigned>(ymd.month());
    m.day = static_cast<unsigned>(ymd.day());
    m.seconds_of_day = (local - day).count();
    m.offset_seconds = zone->offset_at(now).count();
    return m;
}

// Expects seconds since local midnight, 0 to 86399, and drops the odd seconds. Both 0 and 43200
// show hour 12, as "12:00am" and "12:00pm"; 46800 is the first to subtract twelve, giving
// "1:00pm".
std::string twelve_hour_time(std::int64_t s) {
    const std::int64_t hour = s < 3600 ? 12 : s < 43200 ? s / 3600 : s <= 46799 ? 12 : s / 3600 - 12;
    const std::int64_t minute = (s / 60) % 60;
    std::string text = std::to_string(hour) + ":" + (minute < 10 ? "0" : "") + std::to_string(minute);
    return text + (s >= 43200 ? "pm" : "am");
}

// The sign is turned round, so zones west of Greenwich come out positive: -18000 gives "5" and
// 19800 gives "-5.5".
std::string zone_argument(std::int64_t offset_seconds) {
    const double hours = static_cast<double>(offset_seconds) / -3600.0;
    char buffer[32];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, hours);
    return std::string(buffer, r.ptr);
}

astrolog::EngineCommand build_current_moment_command(const std::filesystem::path& binary,
                                                     const std::filesystem::path& ephemeris,
                                                     bool include_minor_objects, const LocalMoment& m) {
    // For 14:05 on 10 March 2024 at offset -18000 this reads "-q 3 10 2024 2:05pm -z 5", month
    // before day.
    std::string text = "-q " + std::to_string(m.month) + " " + std::to_string(m.day) + " " + std::to_string(m.year) +
                       " " + twelve_hour_time(m.seconds_of_day) + " -z " + zone_argument(m.offset_seconds);
    if (!include_minor_objects) {
        text += " -R0 1 2 3 4 5 6 7 8 9 10";
        logging::info(target, "Current Moment: Minor objects disabled - restricting to major planets");
    } else {
        logging::info(target, "Current Moment: Including minor objects");
    }
    return astrolog::cli_utils::build_command_from_string(binary, ephemeris, text);
}

astrolog::EngineCommand build_current_moment_command(const std::filesystem::path& binary,
                                                     const std::filesystem::path& ephemeris,
                                                     bool include_minor_objects) {
    return build_current_moment_command(binary, ephemeris, include_minor_objects, local_moment_now());
}

std::expected<std::string, astrolog::run_plan::FailedRun>
current_moment_view(const astrolog::RunContext& runs, bool include_minor_objects) {
    const auto& engine = runs.engine;
    auto command = build_current_moment_command(engine.binary_path(), engine.ephemeris_path(), include_minor_objects);
    auto output = astrolog::run_plan::run_command(runs, command);
    // The failed run is handed on whole, leaving its wording to the caller.
    if (!output)
        return std::unexpected(std::move(output.error()));
    return format_home_view(*output);
}

} // namespace nimbrel_core::features::home
