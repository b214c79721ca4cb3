#pragma once

// A stored person as the engine's chart switches read it. Every report that
// charts a person goes through here, so a record is judged once, with one
// set of rules, and the place reaches the engine to the arc-second.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel_core/error/error.hpp"
#include "nimbrel_core/models/birth_data.hpp"

namespace nimbrel_core::astrolog::chart_arguments {

// Whose words a failure is told in, and the 12-hour clock form that goes
// with them. The rules are the same for all three; only the texts and the
// clock differ, as the users of each report have always seen them.
enum class Texts : std::uint8_t {
    // The engine adapter's own runs (synastry, the daily and weekly
    // planners): "UTC date not available in birth data", "Invalid UTC hour
    // format"; the clock with a two-digit hour ("02:05pm").
    BirthData,
    // A planner or chart that names itself: "UTC date is required for
    // quarterly planner. Please re-save the birth record.", "Invalid hour
    // in UTC time: 25"; the clock without a leading zero ("2:05pm").
    Planner,
    // The fixed genesis record of the Bitcoin view: "UTC date not available
    // in genesis data", "Invalid hour format"; the two-digit clock.
    Genesis,
};

struct Wording {
    Texts texts = Texts::BirthData;
    // The report's own name for `Texts::Planner` ("quarterly planner",
    // "travel planner", "bi-wheel chart"); unused otherwise.
    std::string_view report = {};
};

inline constexpr Wording birth_data_wording{};
inline constexpr Wording genesis_wording{Texts::Genesis};
constexpr Wording planner_wording(std::string_view report) { return {Texts::Planner, report}; }

// One coordinate as the engine's place switches read it: whole degrees,
// two-digit minutes and seconds and the hemisphere letter ("34:52:52W",
// "8:03:14S"). `value` is rounded to the nearest second (halves away from
// zero) and the rounding carries into the minutes and degrees (73.99999 W
// gives "74:00:00W"). A value that rounds to zero takes the `positive`
// letter ("0:00:00E"). The caller has checked that `value` is finite.
std::string engine_coordinate(double value, char positive, char negative);

// The place of a chart: the longitude first, as the engine takes them.
struct EnginePlace {
    std::string longitude; // "34:52:52W"
    std::string latitude;  // "8:03:14S"
};

// `latitude` and `longitude` in degrees, north and east positive. Fails with
// the record's coordinate error when either is out of range or not a number.
[[nodiscard]] Result<EnginePlace> engine_place(double latitude, double longitude);

// The UTC birth moment as stored, checked: the date's texts exactly as
// written (leading zeros kept: they are ASCII digits, so nothing else ever
// reaches a command line or a planner's script), the hour, minute and
// second as numbers and the 12-hour clock text of the wording.
struct ChartMoment {
    std::string month, day, year;
    std::uint32_t hour = 0, minute = 0, second = 0;
    std::string time; // "02:05pm" or "2:05pm"; "02:05:33pm" with seconds
};

// The checks of `chart_moment` on one stored text, for the readers that
// take a date or a time on its own: the date's month, day and year texts as
// written, and the hour, minute and second of a time ("HH:MM" or
// "HH:MM:SS"; no seconds read as 0).
struct UtcDate {
    std::string month, day, year;
};
struct UtcClock {
    std::uint32_t hour = 0, minute = 0, second = 0;
};
[[nodiscard]] Result<UtcDate> utc_date(std::string_view text, Wording wording = birth_data_wording);
[[nodiscard]] Result<UtcClock> utc_time(std::string_view text, Wording wording = birth_data_wording);

// The 12-hour clock text of `texts`: "02:05pm" for the engine adapter and
// the genesis record, "2:05pm" for the planners; hour 0 is 12am, 12 is 12pm.
// Seconds other than zero are written too ("02:05:33pm", "2:05:33pm"): a
// birth moment in local mean time has them, and every chart of a person
// stands at that one second.
std::string clock_text(UtcClock clock, Texts texts);

// `person`'s `utc_date` and `utc_time`, to the second. A person whose birth
// time is unknown is charted at the moment stored for it, the local noon of
// the birth day in UTC.
//
// A record whose UTC date or time is missing or empty (blank) is refused,
// in every view alike: its local clock read as UT would be another instant.
//
// Fails with a validation error in the texts of `wording`: a missing date
// or time, a date that is not four, two and two digits with a month of 1 to
// 12 and a day of 1 to 31 (the day is not held against the month: the
// engine judges the calendar), a time without an hour of 0 to 23, a minute
// and a second (when given) of 0 to 59. The date is judged first; in a
// planner's words what is missing is told before what is malformed.
[[nodiscard]] Result<ChartMoment> chart_moment(const models::BirthData& person, Wording wording = birth_data_wording);

// Which chart of a run a person is: the first ("-qa", "-qb") or the second
// of a comparison ("-qa2", "-qb2").
enum class Chart : std::uint8_t { First, Second };

// A person's chart, ready for any of the engine's chart switches.
struct ChartValues {
    ChartMoment moment;
    EnginePlace place;

    // "-qa" (or "-qa2") and its seven values: month, day, year, time, zone
    // "0" (the moment is UTC), longitude, latitude.
    std::vector<std::string> qa(Chart chart = Chart::First) const;
    // "-qb" (or "-qb2") and its eight values: as "-qa" with the daylight
    // flag "0" before the zone.
    std::vector<std::string> qb(Chart chart = Chart::First) const;
    // "-zl" and the place, for a chart whose date and time come from "-q".
    std::vector<std::string> zl() const;
};

// `person`'s moment and place, the moment judged first; the failures of
// `chart_moment` and `engine_place`.
[[nodiscard]] Result<ChartValues> chart_values(const models::BirthData& person, Wording wording = birth_data_wording);

} // namespace nimbrel_core::astrolog::chart_arguments
