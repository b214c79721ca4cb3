#pragma once

// The step between the Mercury retrograde year command and the engine: the
// year's stations listed on the display zone's clock, paired into periods,
// as the report text.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel_core/astrolog/run_context.hpp"
#include "nimbrel_core/astrolog/listing_clock.hpp"
#include "nimbrel_core/error/error.hpp"
#include "nimbrel_core/models/mundane_events.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::features::mercury_retro_planner::service {

// The engine's search of the month `month`/`year` in the fixed zone
// `zone_argument` (hours west) with Mercury alone on: its sign changes and
// its stations ("Thu  5/ 1/1800  1:15pm Mercury <Ari> S/D").
astrolog::EngineCommand mercury_month_command(const astrolog::AstrologEngine& engine, unsigned month, int year,
                                              std::string_view zone_argument);

// The retrograde periods of the local year `year` in `zone`, read from
// `listing`, Mercury's lines on `zone`'s clock from December of the year
// before to January of the year after. Each station retrograde ("S/R") is
// paired with the station direct ("S/D") after it; a period is kept when it
// runs at some moment of the year, one that crosses New Year included
// whole. Each side's instant is its line's minute on `zone`'s clock (RFC
// 3339 in UTC, with the seconds of a local-mean-time offset), its date that
// minute's local date. A station direct that opens the listing and a station
// retrograde that closes it belong to periods outside the year and are left
// out. Anything else that does not pair (a station inside the year whose
// partner is missing, two stations of one kind in a row, a period of more
// than 40 days where Mercury's last about three weeks), and a year with
// other than three or four periods, is an `InvalidOutput` error naming it:
// a listing that lost lines is never reported as a shorter year.
[[nodiscard]] Result<std::vector<models::EventPeriod>>
read_year_periods(const astrolog::listing_clock::ClockListing& listing, int year, const utils::Zone* zone);

// The report of `year` (a year the ephemeris covers, else a
// `ValidationError` with the range message, before any run) with its dates
// and times in `display_timezone` (see `formatter::resolve_report_zone`).
// The months from December of the year before to January of the year after
// are listed on the zone's clock through the run plan, so that every time
// shown is the engine's own minute for that clock, local mean time and a
// change of offset inside the year included. A run that could not be carried
// out keeps its own error (stopped by the limits of `runs`, all the months
// within `time_limits::run`: the engine's time-out; a
// damaged installation); an engine that failed, or a listing
// `read_year_periods` refuses, is an `EventCalculationError` "Failed to
// calculate Mercury retrograde for year {year}: {cause}".
[[nodiscard]] Result<std::string>
get_formatted_retrograde_periods(const astrolog::RunContext& runs, std::uint32_t year,
                                 const std::optional<std::string>& display_timezone);

} // namespace nimbrel_core::features::mercury_retro_planner::service
