#pragma once

// The Mercury retrograde periods of one calendar year: one engine run lists
// Mercury's events over the year in UTC, and a line parser pairs each
// station retrograde ("S/R") with the station direct ("S/D") after it. A
// period that crosses New Year has its other station in the neighbouring
// year's listing, which is run only when the year's own listing shows such
// a half period.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nimbrel_core/astrolog/run_context.hpp"
#include "nimbrel_core/error/error.hpp"
#include "nimbrel_core/models/mundane_events.hpp"

namespace nimbrel_core::services {

// A station's date ("YYYY-MM-DD") and, when its line had a time, the UTC
// instant ("YYYY-MM-DDTHH:MM:SSZ", the seconds zero when the line had none).
using StationReading = std::pair<std::string, std::optional<std::string>>;

// The Mercury stations of one year's listing, as far as the year shows them.
struct YearStations {
    // A station direct that comes before any other Mercury station: the end
    // of a period that began in the previous year.
    std::optional<StationReading> opening_direct;
    // The periods whose two stations both fall in the year, in listing order.
    std::vector<models::EventPeriod> periods;
    // A station retrograde still waiting for its station direct when the
    // listing ends: the start of a period that ends in the next year.
    std::optional<StationReading> closing_retrograde;

    bool operator==(const YearStations&) const = default;
};

class EventCalculationService {
public:
    // A service whose every run is made under `runs` (the year listing
    // takes the engine well under a second; tests shorten the limit).
    explicit EventCalculationService(astrolog::RunContext runs) : runs_(std::move(runs)) {}

    // The engine command of the year's listing, in UTC, its times with
    // seconds: a display clock whose offset has seconds (local mean time)
    // needs them to show a station's minute right.
    astrolog::EngineCommand build_mercury_year_command(std::uint32_t year) const;

    // Every retrograde period that overlaps `year`, in order, a period that
    // crosses New Year included whole: one that began in December of the
    // year before opens the list, one that ends in January of the next year
    // closes it. Runs the engine over `year` on the calling thread, and over
    // the previous or the next year only when the year's listing opens with
    // an unpaired station direct or ends with an unpaired station
    // retrograde. Each run is stopped after the time limit and gives
    // `Timeout`; a start failure or a failure status gives `ExecutionFailed`;
    // a neighbour year whose listing lacks the other station of a crossing
    // period, or periods whose lengths or gaps show a lost station (a
    // period of more than 40 days, more than 110 days between two), give
    // `InvalidOutput`, so that no period is silently lost. An empty listing
    // gives no periods.
    [[nodiscard]] Result<std::vector<models::EventPeriod>>
    calculate_mercury_retrograde_periods(std::uint32_t year) const;

    // One engine run over `year`: its stations as `read_mercury_stations`
    // reads them. Failures as above.
    [[nodiscard]] Result<YearStations> calculate_mercury_year_stations(std::uint32_t year) const;

    // The periods of `output`, in listing order. A station retrograde left
    // without its station direct at the end of the year, and a station
    // direct without one before it, belong to periods that cross the year's
    // edge and are dropped with a warning. Never fails.
    [[nodiscard]] static Result<std::vector<models::EventPeriod>> parse_mercury_stations(std::string_view output,
                                                                                         std::uint32_t year);

    // The stations of `output` for `year`: the complete periods, and an
    // opening station direct and a closing station retrograde kept apart
    // for pairing with the neighbouring years. Only the first station line
    // can open and only the last can close: a station direct later in the
    // listing without a station retrograde before it, and a station
    // retrograde followed by a station line that did not read, are dropped
    // with a warning.
    static YearStations read_mercury_stations(std::string_view output, std::uint32_t year);

    // The date of `year` on one listing line ("4/ 1/2024" split or whole
    // "4/1/2024") and its am/pm time, or none when the line has no date of
    // that year.
    static std::optional<StationReading> extract_date_and_time_from_line(std::string_view line, std::uint32_t year);

private:
    astrolog::RunContext runs_;
};

} // namespace nimbrel_core::services
