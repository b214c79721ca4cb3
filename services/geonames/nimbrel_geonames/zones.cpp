#include "nimbrel_geonames/zones.hpp"

#include <algorithm>
#include <exception>

namespace nimbrel_geonames {

Zone describe_zone(std::string name, int year) {
    Zone zone{std::move(name), nullptr, std::nullopt};
    try {
        zone.tz = date::locate_zone(zone.name);
    } catch (const std::exception&) {
        return zone;
    }
    using namespace date;
    const auto january = zone.tz->get_info(sys_days(date::year(year) / January / 1));
    const auto july = zone.tz->get_info(sys_days(date::year(year) / July / 1));
    zone.offsets = ZoneOffsets{std::min(january.offset, july.offset), std::max(january.offset, july.offset)};
    return zone;
}

std::optional<std::string> local_time_text(const Zone& zone, std::chrono::system_clock::time_point now) {
    if (!zone.tz)
        return std::nullopt;
    const auto local = zone.tz->to_local(std::chrono::floor<std::chrono::minutes>(now));
    return date::format("%Y-%m-%d %H:%M", local);
}

} // namespace nimbrel_geonames
