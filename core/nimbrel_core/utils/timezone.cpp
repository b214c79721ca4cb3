#include "nimbrel_core/utils/timezone.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::utils {

namespace {
constexpr std::string_view log_target = "nimbrel_core::utils::timezone";
}

std::expected<const date::time_zone*, std::string> find_zone(std::string_view name) {
    try {
        return date::locate_zone(name);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

std::expected<std::string, std::string> system_zone_name() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string_view name(tz);
        if (name.front() == ':')
            name.remove_prefix(1);
        // A path form ("/usr/share/zoneinfo/Europe/Paris") names its zone too.
        if (auto at = name.find("zoneinfo/"); at != std::string_view::npos)
            name.remove_prefix(at + 9);
        return std::string(name);
    }
    std::error_code ec;
    auto target = std::filesystem::read_symlink("/etc/localtime", ec);
    if (!ec) {
        std::string text = target.string();
        if (auto at = text.find("zoneinfo/"); at != std::string::npos)
            return text.substr(at + 9);
    }
    std::ifstream file("/etc/timezone");
    std::string line;
    if (file && std::getline(file, line) && !trim(line).empty())
        return std::string(trim(line));
    return std::unexpected(std::string("neither TZ, /etc/localtime nor /etc/timezone names a time zone"));
}

const date::time_zone* system_zone() {
    if (auto name = system_zone_name())
        if (auto zone = find_zone(*name))
            return *zone;
    return date::locate_zone("Etc/UTC");
}

LocalResolution resolve_local(const date::time_zone* zone, date::local_seconds local) {
    auto info = zone->get_info(local);
    switch (info.result) {
    case date::local_info::unique: return {LocalResolution::Kind::Unique, info.first.offset};
    case date::local_info::ambiguous: return {LocalResolution::Kind::Ambiguous, info.first.offset};
    default: return {LocalResolution::Kind::Nonexistent, info.second.offset};
    }
}

std::chrono::seconds offset_now(const date::time_zone* zone) {
    return zone->get_info(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())).offset;
}

date::year_month_day today_in_system_zone() {
    auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    auto local = system_zone()->to_local(now);
    return date::year_month_day{std::chrono::floor<date::days>(local)};
}

std::string format_utc_offset(std::chrono::seconds offset_east) {
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(offset_east).count();
    const auto whole = minutes < 0 ? -minutes : minutes;
    std::string text = (minutes < 0 ? "-" : "+") + std::to_string(whole / 60);
    if (whole % 60 != 0)
        text += (whole % 60 < 10 ? ":0" : ":") + std::to_string(whole % 60);
    return text;
}

std::string TimezoneDetector::detect_local_timezone() {
    auto name = system_zone_name();
    if (name) {
        if (auto zone = find_zone(*name); !zone)
            name = std::unexpected(zone.error());
    }
    if (name) {
        logging::info(log_target, "Successfully detected local timezone: {}", *name);
        return *name;
    }
    logging::error(log_target, "Failed to detect local timezone: {}. Falling back to UTC.", name.error());
    logging::warn(log_target, "Using UTC as fallback timezone. This may affect display timezone initialization.");
    return "UTC";
}

} // namespace nimbrel_core::utils
