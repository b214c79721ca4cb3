#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include <date/tz.h>

namespace nimbrel_core::utils {

// Reports the machine's own IANA zone.
class TimezoneDetector {
public:
    // The machine's zone identifier; "UTC" (after an error and a warning in
    // the log) when it cannot be found.
    static std::string detect_local_timezone();
};

// The zone named exactly `name` (case-sensitive, links included) in the
// system tz database, or the database's error text.
std::expected<const date::time_zone*, std::string> find_zone(std::string_view name);

// The machine's zone identifier: $TZ (a leading ':' dropped) when set, else
// the zone /etc/localtime points at, else the contents of /etc/timezone.
std::expected<std::string, std::string> system_zone_name();

// The machine's zone, or UTC when it cannot be found or is unknown.
const date::time_zone* system_zone();

// How a local clock time maps onto instants in a zone.
struct LocalResolution {
    enum class Kind { Unique, Ambiguous, Nonexistent } kind;
    // The offset east of UTC: the only one, for an ambiguous time the one
    // in force before the change (the earlier instant), for a skipped time
    // the one in force after it (the first instant that exists).
    std::chrono::seconds offset{0};
};
LocalResolution resolve_local(const date::time_zone* zone, date::local_seconds local);

// The zone's offset east of UTC at the present instant.
std::chrono::seconds offset_now(const date::time_zone* zone);

// The machine's current local date.
date::year_month_day today_in_system_zone();

// An offset east of UTC as a label's signed hours and minutes: "+5:45",
// "-3:30", "-8", "+0". Minutes show only when there are any; seconds are
// dropped.
std::string format_utc_offset(std::chrono::seconds offset_east);

} // namespace nimbrel_core::utils
