#include "nimbrel_core/features/home/service.hpp"

#include <charconv>
#include <ctime>

#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/logging/log.hpp"

namespace nimbrel_core::features::home {

namespace {
constexpr std::string_view target = "nimbrel_core::features::home::service";
}

LocalMoment local_moment_now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    LocalMoment m;
    m.year = local.tm_year + 1900;
    m.month = static_cast<unsigned>(local.tm_mon + 1);
    m.day = static_cast<unsigned>(local.tm_mday);
    m.seconds_of_day = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    m.offset_seconds = local.tm_gmtoff;
    return m;
}

std::string twelve_hour_time(std::int64_t s) {
    const std::int64_t hour = s < 3600 ? 12 : s < 43200 ? s / 3600 : s <= 46799 ? 12 : s / 3600 - 12;
    const std::int64_t minute = (s / 60) % 60;
    std::string text = std::to_string(hour) + ":" + (minute < 10 ? "0" : "") + std::to_string(minute);
    return text + (s >= 43200 ? "pm" : "am");
}

std::string zone_argument(std::int64_t offset_seconds) {
    const double hours = static_cast<double>(offset_seconds) / -3600.0;
    char buffer[32];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, hours);
    return std::string(buffer, r.ptr);
}

astrolog::EngineCommand build_current_moment_command(const std::filesystem::path& binary,
                                                     const std::filesystem::path& ephemeris,
                                                     bool include_minor_objects, const LocalMoment& m) {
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

} // namespace nimbrel_core::features::home
