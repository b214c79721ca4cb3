/*
 * Looks up time zones and formats their local time. describe_zone() sets the tz pointer that
 * local_time_text() needs, and both treat an unknown zone as a normal result.
 */
#include "nimbrel_geonames/zones.hpp"

#include <algorithm>

#include <date/date.h>

#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_geonames {

Zone describe_zone(std::string name, int year) {
    Zone zone{std::move(name), nullptr, std::nullopt};
    auto found = nimbrel_core::utils::find_zone(zone.name);
    // The zone keeps its name but has no offsets, so one unknown zone doesn't fail the atlas load.
    if (!found)
        return zone;
    zone.tz = *found;
    using namespace date;
    const auto january = zone.tz->offset_at(sys_days(date::year(year) / January / 1));
    const auto july = zone.tz->offset_at(sys_days(date::year(year) / July / 1));
    // Sydney has +11 h in January and +10 h in July, giving standard 10 and daylight 11.
    zone.offsets = ZoneOffsets{std::min(january, july), std::max(january, july)};
    return zone;
}

std::optional<std::string> local_time_text(const Zone& zone, std::chrono::system_clock::time_point now) {
    if (!zone.tz)
        return std::nullopt;
    const auto local = zone.tz->to_local(std::chrono::floor<std::chrono::minutes>(now));
    return date::format("%Y-%m-%d %H:%M", local);
}

} // namespace nimbrel_geonames
