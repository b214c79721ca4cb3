#pragma once

// Which Mercury retrograde periods overlap a calendar year, computed with
// the engine once per year and kept as the year's event file. The files are
// only a cache: a file that is unreadable, of another year or outdated is
// computed again, and an unreadable one is kept aside first.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel_core/utils/timezone.hpp"

#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/error/error.hpp"
#include "nimbrel_core/models/mundane_events.hpp"
#include "nimbrel_core/repositories/event_repository.hpp"
#include "nimbrel_core/services/event_calculation.hpp"

namespace nimbrel_core::services {

// The `metadata` entry of a year computed with the periods that cross its
// edges. A stored year without it predates them and is computed again.
inline constexpr std::string_view edge_periods_key = "year_edge_periods";
inline constexpr std::string_view edge_periods_included = "included";

// The `metadata` entry of a year whose station instants carry the
// engine's seconds. A stored year without it holds only the minutes (which
// a clock whose offset has seconds can show a minute early) and is
// computed again.
inline constexpr std::string_view station_instants_key = "station_instants";
inline constexpr std::string_view station_instants_seconds = "seconds";

// Why a stored year must be computed again, if it must.
enum class StoredYear : std::uint8_t {
    Current,
    // The first period has no `start_datetime_utc`: the format before the
    // stations carried their instants.
    MissingInstants,
    // The mark of `edge_periods_key` is absent: the periods that cross New
    // Year may be missing.
    MissingEdgePeriods,
    // Not three or four periods: what a failed or cut-off run left behind,
    // never a real year.
    WrongPeriodCount,
    // The mark of `station_instants_key` is absent: the stations are
    // stored to the minute only.
    MinuteInstants,
};

// Every calendar year holds three or four retrograde periods, counting
// those that cross its edges; any other count is a failed calculation.
bool plausible_period_count(std::size_t periods);

// How `event`, as read from its file, stands. An empty list of periods is
// never the old format, but no complete year is empty.
StoredYear check_stored_year(const models::MundaneEvent& event);

// The year of a "YYYY-MM-DD" `date`: the text before the first "-" as an
// unsigned decimal number (a leading "+" allowed); month and day are not
// looked at, so "2025" alone gives 2025. Anything else is a
// `ValidationError` "Invalid year in date: {date}".
[[nodiscard]] Result<std::uint32_t> extract_year_from_date(std::string_view date);

// The first and last calendar days of a period in a zone.
struct LocalPeriodDays {
    date::year_month_day first;
    date::year_month_day last;

    bool operator==(const LocalPeriodDays&) const = default;
};

// The days `period` is shown with in `zone`: the local dates of its two
// instants, each side falling back to its stored date when its instant is
// absent (the older records) or does not read. None when a stored date that
// is needed does not read.
std::optional<LocalPeriodDays> local_period_days(const models::EventPeriod& period, const utils::Zone* zone);

// Whether `period`, from its start instant to its end instant, overlaps any
// part of the local days `first` to `last` (inclusive) in `zone`. A side
// without a readable instant stands for the whole of its stored date in the
// zone, so an older record keeps its stored days. False when the period
// does not read.
bool period_touches_local_days(const models::EventPeriod& period, const utils::Zone* zone,
                               date::year_month_day first, date::year_month_day last);

// Whether Mercury is retrograde at any time of the local `day` in `zone`,
// from the first of `periods` that overlaps it, with that period's local
// dates (see `local_period_days`).
models::RetrogradeStatus retrograde_status_on(const std::vector<models::EventPeriod>& periods, date::year_month_day day,
                                              const utils::Zone* zone);

class MercuryRetrogradeService {
public:
    // A service over the year files in `storage_dir` (created on the first
    // save) that computes missing years with runs under `runs`.
    MercuryRetrogradeService(std::filesystem::path storage_dir, astrolog::RunContext runs)
        : repository_(std::move(storage_dir)), calculation_(std::move(runs)) {}

    // The same from its two parts (tests give the calculation a short time
    // limit).
    MercuryRetrogradeService(repositories::EventRepository repository, EventCalculationService calculation)
        : repository_(std::move(repository)), calculation_(std::move(calculation)) {}

    // `get_or_calculate_year`, with the request in the log.
    [[nodiscard]] Result<models::MundaneEvent> get_retrograde_periods_for_year(std::uint32_t year) const;

    // The stored event of `year`, or a new one computed and stored when
    // there is no usable file: none, one in an older form (computed again
    // once), or one that cannot be read or holds another year (kept aside
    // as "<name>.corrupt-<time>", then computed again). The file is only a
    // cache: when a bad file cannot be moved aside or the new one cannot be
    // written (a read-only or full folder), the year computed for this call
    // is returned and the failure logged. Fails only with the calculation's
    // error; a failure never leaves a partial file.
    [[nodiscard]] Result<models::MundaneEvent> get_or_calculate_year(std::uint32_t year) const;

    // Computes `year` with the engine (every period that overlaps it, its
    // stations to the second, both marked in `metadata`) and replaces its
    // file. A run stopped at its time limit keeps the engine's `Timeout`,
    // so that a page can say so; any other failed run is an
    // `EventCalculationError` "Failed to calculate Mercury retrograde for
    // year {year}: {cause}". Neither stores anything. A save that fails is
    // logged and the computed year returned all the same.
    [[nodiscard]] Result<models::MundaneEvent> calculate_and_store_year(std::uint32_t year) const;

    // Whether Mercury is retrograde on the "YYYY-MM-DD" `date`, judged by
    // the stored dates of its year's periods (both stations' days
    // included), with the period's dates when it is.
    [[nodiscard]] Result<models::RetrogradeStatus> get_retrograde_status(std::string_view date) const;

    // The periods of every stored year that the local days `first` to
    // `last` in `zone` reach into, in year order, each once. A local day can
    // begin in the UTC year before its own or end in the one after, and a
    // period that touches only that part is filed under the neighbour year.
    // Fails as `get_or_calculate_year` does for any of those years.
    [[nodiscard]] Result<std::vector<models::EventPeriod>>
    get_periods_for_local_days(date::year_month_day first, date::year_month_day last, const utils::Zone* zone) const;

    // Whether Mercury is retrograde at any time of the local "YYYY-MM-DD"
    // `date` in the display zone (see `utils::display_zone`), with the
    // period's local dates when it is; the station days count. A date that
    // does not read is a `ValidationError`.
    [[nodiscard]] Result<models::RetrogradeStatus>
    get_retrograde_status(std::string_view date, const std::optional<std::string>& display_zone) const;

private:
    repositories::EventRepository repository_;
    EventCalculationService calculation_;
};

} // namespace nimbrel_core::services
