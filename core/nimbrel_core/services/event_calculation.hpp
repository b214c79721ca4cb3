#pragma once

// The Mercury retrograde periods of one calendar year: one engine run lists
// Mercury's events over the year in UTC, and a line parser pairs each
// station retrograde ("S/R") with the station direct ("S/D") after it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/error/error.hpp"
#include "nimbrel_core/models/mundane_events.hpp"

namespace nimbrel_core::services {

// A station's date ("YYYY-MM-DD") and, when its line had a time, the UTC
// instant ("YYYY-MM-DDTHH:MM:00Z").
using StationReading = std::pair<std::string, std::optional<std::string>>;

class EventCalculationService {
public:
    explicit EventCalculationService(astrolog::AstrologEngine engine) : engine_(std::move(engine)) {}

    // The engine command of the year's listing, in UTC.
    astrolog::EngineCommand build_mercury_year_command(std::uint32_t year) const;

    // Runs the engine over `year` on the calling thread under a 30-second
    // limit and parses its listing. A run past the limit is stopped and
    // gives `Timeout`; a start failure or a failure status gives
    // `ExecutionFailed`. An empty listing gives no periods.
    Result<std::vector<models::EventPeriod>> calculate_mercury_retrograde_periods(std::uint32_t year) const;

    // The periods of `output`, in listing order. A station retrograde left
    // without its station direct at the end of the year, and a station
    // direct without one before it, belong to periods that cross the year's
    // edge and are dropped with a warning. Never fails.
    static Result<std::vector<models::EventPeriod>> parse_mercury_stations(std::string_view output,
                                                                          std::uint32_t year);

    // The date of `year` on one listing line ("4/ 1/2024" split or whole
    // "4/1/2024") and its am/pm time, or none when the line has no date of
    // that year.
    static std::optional<StationReading> extract_date_and_time_from_line(std::string_view line, std::uint32_t year);

private:
    astrolog::AstrologEngine engine_;
};

} // namespace nimbrel_core::services
