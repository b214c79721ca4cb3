#pragma once

// The engine runs of one day of the daily planner, on the display zone's
// clock: the sky of the day before, the day and the day after, the
// person's exact transits of the day, the ranked transits in force, and the
// two position listings that tell applying from separating.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nimbrel_core/astrolog/run_context.hpp"
#include "nimbrel_core/astrolog/listing_clock.hpp"
#include "nimbrel_core/error/error.hpp"
#include "nimbrel_core/models/birth_data.hpp"

namespace nimbrel_core::features::daily_planning::runs {

// `listing` is the joined text the report reads: the planner's headings
// with the three days' sky and the exact transits of the day as lived in the
// display zone (every dated line moved to the zone's offset at its instant,
// `instants` holding each one's instant), then the ranked transits at the
// day's first instant. The two "-v" listings (the sky at that instant, the
// natal chart) only decide the transits' motion.
struct DayListings {
    std::string listing;
    std::string sky_positions;
    std::string natal_positions;
    astrolog::listing_clock::LineInstants instants = {};
};

// The day's listings, each run its own process without a shell under
// `runs`, all ended at `deadline`; any run that fails fails the whole day (a partial day
// would read as a quiet one). Fails with a validation error, before any
// run, on a date that is not a real "YYYY-MM-DD" calendar day, on a day
// the display zone's clocks skipped (`utils::check_day_existed`) and on
// unusable UTC birth fields.
[[nodiscard]] Result<DayListings> day_listings(const astrolog::RunContext& runs, const models::BirthData& person,
                                 std::string_view date, const std::optional<std::string>& display_zone,
                                 astrolog::IncludeMinorObjects include_minor_objects,
                                 std::chrono::steady_clock::time_point deadline);

// As above within `budget` from now (tests use a short one).
[[nodiscard]] Result<DayListings> day_listings(const astrolog::RunContext& runs, const models::BirthData& person,
                                 std::string_view date, const std::optional<std::string>& display_zone,
                                 astrolog::IncludeMinorObjects include_minor_objects,
                                 std::chrono::milliseconds budget = astrolog::time_limits::daily_script);

} // namespace nimbrel_core::features::daily_planning::runs
