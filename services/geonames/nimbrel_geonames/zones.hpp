#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <date/date.h>

namespace nimbrel_core::utils {
class Zone;
}

namespace nimbrel_geonames {

// A zone's standard and daylight-saving offsets east of UTC. Zones without
// daylight saving have the two equal.
struct ZoneOffsets {
    std::chrono::seconds standard{0};
    std::chrono::seconds daylight{0};
};

struct Zone {
    std::string name;
    const nimbrel_core::utils::Zone* tz = nullptr; // null when the system database lacks the zone
    std::optional<ZoneOffsets> offsets;
};

// Looks the zone up in the system database and reads its offsets in
// January and July of `year`: the smaller is standard time, the larger
// daylight time. Comparing offsets rather than the daylight-saving flag
// holds in both hemispheres and for Europe/Dublin, whose compiled data
// marks winter, not summer, as the saving period.
Zone describe_zone(std::string name, int year);

// The zone's wall-clock time at `now` as "yyyy-MM-dd HH:mm".
std::optional<std::string> local_time_text(const Zone& zone, std::chrono::system_clock::time_point now);

} // namespace nimbrel_geonames
