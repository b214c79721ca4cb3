#pragma once

// Engine listings on the display zone's clock. Each engine run lists its
// dates and times in one fixed offset (its "-z" argument); a dated line is
// moved to the offset the display zone really had at that instant, so that
// the times after a daylight-saving change read as the zone's clock does.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <date/date.h>

#include "nimbrel_core/astrolog/voc_parser.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::astrolog::listing_clock {

// The zone the report's times are read in: the named one, or the machine's
// when none is named or the name is unknown (as the runs' zone arguments).
const utils::Zone* zone_for(const std::optional<std::string>& name);

// The offset east of UTC that an engine zone argument (hours west: "-2",
// "5.5") stands for; nothing when it does not read.
std::optional<std::chrono::seconds> offset_of_zone_argument(std::string_view hours_west);

// The instant of a local minute in `zone`, read in the offset before any
// change at that minute: a minute the clocks passed twice is its first
// pass, and a skipped midnight is the moment of the change.
date::sys_seconds instant_in(const utils::Zone* zone, date::local_seconds local);

// The instant the local day `day` of `zone` begins.
date::sys_seconds day_start(const utils::Zone* zone, date::local_days day);

// For a day longer than 24 hours (clocks set back), which one listing in
// `run_offset` cannot cover: the other offset the day has (at its start or
// at its end, whichever differs from `run_offset`); nothing otherwise.
std::optional<std::chrono::seconds> second_offset_of_day(const utils::Zone* zone, date::local_days day,
                                                         std::chrono::seconds run_offset);

// `listing` with every line that begins with a listing date and time
// ("Wed 10/29/2025  6:20pm ...", "10/26/2025  1:27am trans ...") moved from
// the fixed `run_offset` (east of UTC) to `zone`'s own offset at that
// instant, the weekday too. With `only_day`, the dated lines that fall on
// another local day are left out. Other lines are kept as they are.
std::string to_zone_clock(std::string_view listing, std::chrono::seconds run_offset, const utils::Zone* zone,
                          std::optional<date::year_month_day> only_day = std::nullopt);

// As `to_zone_clock`, keeping only the dated lines whose instant lies in
// [from, to); without `keep_undated`, the undated lines are left out too.
std::string to_zone_clock_between(std::string_view listing, std::chrono::seconds run_offset,
                                  const utils::Zone* zone, date::sys_seconds from, date::sys_seconds to,
                                  bool keep_undated = true);

// Two listings of one day, each in its fixed offset (east of UTC), joined on
// `zone`'s clock: the first's undated lines, then every dated line of
// either once, in the order of their instants; with `only_day`, the lines
// of that local day only.
std::string join_day_listings(std::string_view first, std::chrono::seconds first_offset, std::string_view second,
                              std::chrono::seconds second_offset, const utils::Zone* zone,
                              std::optional<date::year_month_day> only_day = std::nullopt);

// The minutes from local `start` to local `end` ("M/D/YYYY" or
// "YYYY-MM-DD" dates, "3:24pm" times) in `zone`, a clock change between
// them counted; nothing when a date does not read.
std::optional<std::int64_t> minutes_between(std::string_view start_date, std::string_view start_time,
                                            std::string_view end_date, std::string_view end_time,
                                            const utils::Zone* zone);

// The length in minutes that a void-of-course period's shown start and end
// make. Every report gives a period this length, whatever the engine's
// marker says (it counts from the exact instants, so it can be a minute
// short of the times shown), so that a reader can check it from the two
// times. With `zone` the times are read on its clock, a clock change between
// them counted; without one as plain calendar values. Nothing when a date
// does not read.
std::optional<std::int64_t> voc_minutes(const voc_parser::VocPeriod& period, const utils::Zone* zone);
// The same for a period shown from `start` to `end`, each taken to its
// minute as the reports print it.
std::int64_t voc_minutes(date::sys_seconds start, date::sys_seconds end);

} // namespace nimbrel_core::astrolog::listing_clock
