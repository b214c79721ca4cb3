#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <date/date.h>

namespace nimbrel_core::utils {

// Reports the machine's own IANA zone.
class TimezoneDetector {
public:
    // The machine's zone identifier; "UTC" (after an error and a warning in
    // the log) when it cannot be found.
    static std::string detect_local_timezone();
};

// How a local clock time maps onto instants in a zone.
struct LocalResolution {
    enum class Kind { Unique, Ambiguous, Nonexistent } kind;
    // The offset east of UTC: the only one, for an ambiguous time the one
    // in force before the change (the earlier instant), for a skipped time
    // the one in force after it (the first instant that exists).
    std::chrono::seconds offset{0};
    // The offsets in force just before and just after the change the local
    // time falls in; both equal `offset` for a unique time.
    std::chrono::seconds before{0};
    std::chrono::seconds after{0};
};

// A change of a zone's clocks that skipped or repeated some local times.
struct ClockChange {
    enum class Cause {
        DaylightSavingStarts,  // standard time to daylight-saving time
        DaylightSavingEnds,    // daylight-saving time to standard time
        DaylightSavingChanges, // one daylight-saving time to another ("double summer time")
        MeanTimeEnds,          // a mean time (a local or city mean time) to a standard offset
        StandardTimeChanges,   // one standard offset to another
    };
    Cause cause;
    // How far the clocks moved, always positive: forward for a skipped
    // time, back for a repeated one.
    std::chrono::seconds size{0};
};

// Which instant a local time stands for when the clocks passed it twice.
// A skipped local time stands for the moment of the change either way.
enum class Choose { Earliest, Latest };

// One IANA zone with its rules for every year, the ones after the last
// transition its file lists included (the file's closing rule carries them
// on). The only way the code converts between a zone's clock and instants.
// Handles come from `find_zone` and `system_zone`, live as long as the
// process and are safe to share between threads.
class Zone {
public:
    struct Rules;
    Zone(std::string name, std::unique_ptr<const Rules> rules);
    ~Zone();
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;

    // The identifier the zone was found by ("US/Eastern" for that link).
    const std::string& name() const { return name_; }

    // The offset east of UTC in force at `instant`.
    std::chrono::seconds offset_at(date::sys_seconds instant) const;
    template <class D>
    std::chrono::seconds offset_at(date::sys_time<D> instant) const {
        return offset_at(std::chrono::floor<std::chrono::seconds>(instant));
    }

    // The zone's abbreviation at `instant` ("BST", "-03").
    std::string abbreviation_at(date::sys_seconds instant) const;

    // The zone's clock reading at `instant`.
    template <class D>
    date::local_time<std::common_type_t<D, std::chrono::seconds>> to_local(date::sys_time<D> instant) const {
        using T = std::common_type_t<D, std::chrono::seconds>;
        return date::local_time<T>{instant.time_since_epoch() + T{offset_at(instant)}};
    }

    // The instant a local time stands for.
    date::sys_seconds to_sys(date::local_seconds local, Choose choose) const;

    // Whether `local` is read once, twice or never on the zone's clock, and
    // in which offsets.
    LocalResolution resolve(date::local_seconds local) const;

    // `clock_change_at(this, local)`.
    std::optional<ClockChange> clock_change(date::local_seconds local) const;

    // Whether `instant` comes before the zone's first change, in the local
    // mean time ("LMT") the database gives the zone's principal city for
    // the years before it kept any clock of its own. False for a zone that
    // never changed (UTC, "Etc/GMT+5") and for one whose first period is a
    // standard time ("EST5EDT"): neither is any city's mean time.
    bool in_principal_mean_time(date::sys_seconds instant) const;

private:
    std::string name_;
    std::unique_ptr<const Rules> rules_;
};

// The zone named exactly `name` (case-sensitive, links included) in the
// system tz database, or an error naming it. Only the names the database
// lists are looked up, so that a path ("../../etc/passwd") is refused.
[[nodiscard]] std::expected<const Zone*, std::string> find_zone(std::string_view name);

// The machine's zone identifier: $TZ (a leading ':' dropped; a path to a
// zone file, its "posix/" or "right/" copy or a link to one, gives that
// zone's name) when set, else the zone /etc/localtime points at, else the
// contents of /etc/timezone.
[[nodiscard]] std::expected<std::string, std::string> system_zone_name();

// The machine's zone, or UTC when it cannot be found or is unknown.
const Zone* system_zone();

// The zone a report shows its times in, and its engine runs list them in:
// the one called `name` when the database knows it; else (no name, an empty
// one, or one the database does not know, such as "Mars/Olympus") the
// machine's zone; else "UTC". Every report takes its zone from here and
// names the zone returned (`name()`), never a text it could not use.
const Zone* display_zone(std::optional<std::string_view> name);

// `zone->resolve(local)`.
LocalResolution resolve_local(const Zone* zone, date::local_seconds local);

// Nothing when the local date `day` was read on `zone`'s clock at some
// instant; else the refusal naming the date, the zone and the days on
// either side of the jump: "2011-12-30 did not exist in Pacific/Apia: its
// clocks went from the end of 2011-12-29 straight to 2011-12-31." A day
// whose midnight alone was skipped (a change at midnight) existed. Where
// several days in a row were skipped, each names the last day read before
// them and the first read after them.
[[nodiscard]] std::expected<void, std::string> check_day_existed(const Zone* zone, date::local_days day);

// The change that skips or repeats `local` on `zone`'s clock, read from the
// zone file's own transition (its offsets and daylight-saving flags on
// either side); nothing for a local time read exactly once. A period whose
// abbreviation is "LMT" or whose offset has seconds is a mean time.
std::optional<ClockChange> clock_change_at(const Zone* zone, date::local_seconds local);

// A positive duration in words: "one hour", "2 hours", "30 minutes",
// "44 minutes 30 seconds", "1 hour 30 minutes".
std::string format_clock_shift(std::chrono::seconds size);

// The zone's offset east of UTC at the present instant.
std::chrono::seconds offset_now(const Zone* zone);

// The machine's current local date.
date::year_month_day today_in_system_zone();

// The local mean time at `longitude_east` (degrees, east positive) as an
// offset east of UTC: four minutes of time a degree, rounded to the nearest
// second (halves away from zero). Greenwich gives 0, 3.19648 W -0:12:47.
std::chrono::seconds mean_time_offset(double longitude_east);

// An offset east of UTC as a label's signed hours and minutes: "+5:45",
// "-3:30", "-8", "+0". Minutes show only when there are any; seconds are
// dropped.
std::string format_utc_offset(std::chrono::seconds offset_east);

} // namespace nimbrel_core::utils
