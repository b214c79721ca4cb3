#pragma once

// One calendar month of the Moon's void-of-course periods from one engine
// run of the month's listing.

#include <cstdint>
#include <optional>
#include <string>

#include "nimbrel_core/astrolog/run_context.hpp"
#include "nimbrel_core/error/error.hpp"
#include "nimbrel_core/models/voc_alert.hpp"

namespace nimbrel_core::features::moon_voc_planner {

class MoonVocPlannerService {
public:
    // The periods of `month` of `year` (each absent one is the machine's
    // current one) for `display_timezone` (an IANA name; absent, empty or
    // unknown means the machine's zone). Runs the engine once on the calling
    // thread under `runs`, within `time_limits::run` in all. Every period whose start falls in the
    // listing is kept, one that ends in the next month included, ascending by
    // start. Each `start` and `end` is written in the display zone's own
    // offset at that instant, so times after a daylight-time change inside
    // the month read as the clock on the wall does. An engine that cannot
    // run or ends with a failure status, a listed value that does not read
    // and a year outside the calendar are errors; an empty listing is an
    // empty month.
    [[nodiscard]] static Result<models::VOCAlertResponse> get_monthly_moon_voc_planner(const astrolog::RunContext& runs,
                                                                         std::optional<std::string> display_timezone,
                                                                         std::optional<std::uint32_t> month,
                                                                         std::optional<std::int32_t> year);
};

} // namespace nimbrel_core::features::moon_voc_planner
