#pragma once

// Engine listings on the display zone's clock. Each engine run lists its
// dates and times in one fixed offset (its "-z" argument); a dated line is
// moved to the offset the display zone really had at that instant, so that
// the times after a daylight-saving change read as the zone's clock does.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <utility>
#include <vector>
#include <string>
#include <string_view>

#include <date/date.h>

#include "nimbrel_core/astrolog/voc_parser.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::astrolog::listing_clock {

// The offset east of UTC that an engine zone argument (hours west: "-2",
// "5.5") stands for; nothing when it does not read.
std::optional<std::chrono::seconds> offset_of_zone_argument(std::string_view hours_west);

// The instant of a local minute in `zone`, read in the offset before any
// change at that minute: a minute the clocks passed twice is its first
// pass, and a skipped midnight is the moment of the change.
date::sys_seconds instant_in(const utils::Zone* zone, date::local_seconds local);

// The instant the local day `day` of `zone` begins.
date::sys_seconds day_start(const utils::Zone* zone, date::local_days day);

// The fixed offset (east of UTC) whose midnight of `day` is the instant the
// day begins in `zone`: the zone's offset then, or, where the clocks skipped
// midnight, the offset before the skip (Havana's -5:00 on 8 March 2026,
// whose day begins at 1:00am in -4:00). The engine takes a date's ranked
// transits ("-T") at midnight in the zone it is given.
std::chrono::seconds midnight_offset(const utils::Zone* zone, date::local_days day);

// The instants of the dated lines of listings on the display clock, by each
// line's text (without its line feed). A line's wall time alone cannot say
// which pass of a repeated hour it is on; its instant can.
class LineInstants {
public:
    void add(std::string line, date::sys_seconds instant);
    void add(const LineInstants& other);
    // The instant of `line` (its line feed and trailing blanks ignored);
    // nothing for a line these listings did not date.
    std::optional<date::sys_seconds> of(std::string_view line) const;
    bool empty() const { return lines_.empty(); }

private:
    std::vector<std::pair<std::string, date::sys_seconds>> lines_;
};

// A listing on the display clock and the instant of each of its dated lines.
struct ClockListing {
    std::string text;
    LineInstants instants;
};

// One engine listing and the fixed offset (east of UTC) its run listed in.
struct RunListing {
    std::string_view text;
    std::chrono::seconds offset;
};

// The instants [from, to) whose dated lines a report keeps.
struct Window {
    date::sys_seconds from;
    date::sys_seconds to;
};

// The local day `day` of `zone` as its instants.
Window day_window(const utils::Zone* zone, date::local_days day);

// Whether the lines without a listing date stay.
enum class Undated : bool { Drop = false, Keep = true };

// Engine listings on `zone`'s clock: every line that begins with a listing
// date and time ("Wed 10/29/2025  6:20pm ...", "10/26/2025  1:27am trans
// ...") moved from its run's fixed offset to `zone`'s own offset at that
// instant, the weekday too; with `window`, only the dated lines whose
// instant lies in it. One listing keeps its lines in their order, its
// undated ones as `undated` says. Several listings of one stretch (a day
// the clocks go back, listed in both offsets) are joined: the first's
// undated lines as `undated` says, then every dated line of any of them
// once, in the order of their instants. A line that several listings give
// at instants less than a minute apart (runs whose offsets differ by
// seconds, as local mean time and standard time do) is one event, shown
// once from the listing made in the zone's offset then (to the whole
// minute) at the minute and instant that listing gave; within a minute of
// the change, where none is, at the latest of them.
std::string to_display_clock(std::initializer_list<RunListing> listings, const utils::Zone* zone,
                             std::optional<Window> window = std::nullopt, Undated undated = Undated::Keep);
// The same with the instant of every dated line kept.
ClockListing on_display_clock(std::span<const RunListing> listings, const utils::Zone* zone,
                              std::optional<Window> window, Undated undated);

// The Moon's events of a listing on the display clock, each with its
// instant where `instants` knows its line.
std::vector<voc_parser::MoonEvent> moon_events(std::string_view text, const LineInstants& instants);

// The minutes from local `start` to local `end` ("M/D/YYYY" or
// "YYYY-MM-DD" dates, "3:24pm" times) in `zone`, a clock change between
// them counted; nothing when a date does not read.
std::optional<std::int64_t> minutes_between(std::string_view start_date, std::string_view start_time,
                                            std::string_view end_date, std::string_view end_time,
                                            const utils::Zone* zone);

// The length in minutes of a void-of-course period: the difference of its
// two instants, each taken to its minute as the reports print it. Every
// report gives a period this length, whatever the engine's marker says (it
// counts from the exact instants, so it can be a minute short of the times
// shown), so that a reader can check it from the two times. A period read
// from text without instants falls back to its shown times: with `zone` read
// on its clock, a clock change between them counted; without one as plain
// calendar values. Nothing when a date does not read.
std::optional<std::int64_t> voc_minutes(const voc_parser::VocPeriod& period, const utils::Zone* zone);
// The same for a period shown from `start` to `end`, each taken to its
// minute as the reports print it.
std::int64_t voc_minutes(date::sys_seconds start, date::sys_seconds end);

} // namespace nimbrel_core::astrolog::listing_clock
