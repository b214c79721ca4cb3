#include "nimbrel_core/services/mercury_retrograde_service.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/excerpt.hpp"
#include "nimbrel_core/utils/files.hpp"
#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::services {

namespace log = nimbrel_core::logging;
namespace fs = std::filesystem;
using models::EventType;
using models::MundaneEvent;

namespace {

constexpr std::string_view target = "nimbrel_core::services::mercury_retrograde_service";

using Day = date::year_month_day;

// The first instant of the local `day` in `zone`. Where clocks skip
// midnight, the day begins at the change.
utils::Instant start_of_local_day(Day day, const utils::Zone* zone) {
    return zone->to_sys(date::local_days{day}, utils::Choose::Earliest);
}

std::optional<utils::Instant> read_instant(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    auto instant = utils::parse_rfc3339(*text);
    if (!instant)
        return std::nullopt;
    return *instant;
}

Day local_day_of(utils::Instant instant, const utils::Zone* zone) {
    return Day{std::chrono::floor<date::days>(zone->to_local(instant))};
}

// The period's span as instants: each side's own instant, or the bound of
// its stored date's local day when it has none.
struct Span {
    utils::Instant start, end;
};

std::optional<Span> span_of(const models::EventPeriod& period, const utils::Zone* zone) {
    auto start = read_instant(period.start_datetime_utc);
    if (!start) {
        auto day = utils::parse_iso_date(period.start_date);
        if (!day)
            return std::nullopt;
        start = start_of_local_day(*day, zone);
    }
    auto end = read_instant(period.end_datetime_utc);
    if (!end) {
        auto day = utils::parse_iso_date(period.end_date);
        if (!day)
            return std::nullopt;
        end = start_of_local_day(Day{date::sys_days{*day} + date::days{1}}, zone) - utils::Instant::duration{1};
    }
    return Span{*start, *end};
}

} // namespace

std::optional<LocalPeriodDays> local_period_days(const models::EventPeriod& period, const utils::Zone* zone) {
    auto side = [&](const std::optional<std::string>& instant, const std::string& stored) -> std::optional<Day> {
        if (auto t = read_instant(instant))
            return local_day_of(*t, zone);
        if (auto day = utils::parse_iso_date(stored))
            return *day;
        return std::nullopt;
    };
    auto first = side(period.start_datetime_utc, period.start_date);
    auto last = side(period.end_datetime_utc, period.end_date);
    if (!first || !last)
        return std::nullopt;
    return LocalPeriodDays{*first, *last};
}

bool period_touches_local_days(const models::EventPeriod& period, const utils::Zone* zone, Day first, Day last) {
    const auto span = span_of(period, zone);
    if (!span)
        return false;
    const utils::Instant from = start_of_local_day(first, zone);
    const utils::Instant until = start_of_local_day(Day{date::sys_days{last} + date::days{1}}, zone);
    return span->start < until && span->end >= from;
}

models::RetrogradeStatus retrograde_status_on(const std::vector<models::EventPeriod>& periods, Day day,
                                              const utils::Zone* zone) {
    for (const auto& period : periods) {
        if (!period_touches_local_days(period, zone, day, day))
            continue;
        // A period that touches the day has readable bounds, hence dates.
        if (auto days = local_period_days(period, zone))
            return models::RetrogradeStatus{true, utils::format_iso_date(days->first),
                                            utils::format_iso_date(days->last)};
    }
    return models::RetrogradeStatus{};
}

bool plausible_period_count(std::size_t periods) { return periods == 3 || periods == 4; }

StoredYear check_stored_year(const MundaneEvent& event) {
    if (!event.periods.empty() && !event.periods.front().start_datetime_utc)
        return StoredYear::MissingInstants;
    auto mark = event.metadata.find(std::string(edge_periods_key));
    if (mark == event.metadata.end() || mark->second != edge_periods_included)
        return StoredYear::MissingEdgePeriods;
    if (!plausible_period_count(event.periods.size()))
        return StoredYear::WrongPeriodCount;
    auto seconds = event.metadata.find(std::string(station_instants_key));
    if (seconds == event.metadata.end() || seconds->second != station_instants_seconds)
        return StoredYear::MinuteInstants;
    return StoredYear::Current;
}

Result<std::uint32_t> extract_year_from_date(std::string_view date) {
    auto year = utils::parse_integer<std::uint32_t>(date.substr(0, date.find('-')));
    if (!year)
        return fail(NimbrelError::validation("Invalid year in date: " + utils::input_excerpt(date)));
    return *year;
}

Result<MundaneEvent> MercuryRetrogradeService::get_retrograde_periods_for_year(std::uint32_t year) const {
    log::info(target, "Getting Mercury retrograde periods for year: {}", year);
    return get_or_calculate_year(year);
}

Result<MundaneEvent> MercuryRetrogradeService::get_or_calculate_year(std::uint32_t year) const {
    auto stored = repository_.get_event(EventType::MercuryRetrograde, year);
    if (!stored) {
        log::error(target, "Failed to retrieve cached event for year {}: {}", year, stored.error().to_string());
        // The file is only a cache, but it may be evidence of a fault: it is
        // moved aside, never overwritten, and the year is computed afresh.
        // When it cannot be moved (a folder we may not write), the year is
        // still computed for this call; the save that follows will not write
        // over the file either, and says so in the log.
        const fs::path path = repository_.event_path(EventType::MercuryRetrograde, year);
        auto aside = utils::keep_aside(path);
        if (!aside) {
            std::error_code ec;
            if (fs::symlink_status(path, ec).type() != fs::file_type::not_found)
                log::error(target, "Could not keep the cached event file {} aside: {}; recalculating year {}",
                           path.string(), aside.error(), year);
            // Otherwise another request moved it away in the meantime.
        } else {
            log::warn(target, "Kept the cached event file {} aside as {}, recalculating year {}", path.string(),
                      aside->string(), year);
        }
        return calculate_and_store_year(year);
    }
    if (!*stored) {
        log::debug(target, "Cache miss for Mercury retrograde year {}", year);
        return calculate_and_store_year(year);
    }
    switch (check_stored_year(**stored)) {
    case StoredYear::MissingInstants:
        log::info(target, "Cache migration: old format detected for year {} (missing UTC datetimes), recalculating",
                  year);
        break;
    case StoredYear::MissingEdgePeriods:
        log::info(target, "Cache migration: year {} was stored without the periods that cross its edges, recalculating",
                  year);
        break;
    case StoredYear::WrongPeriodCount:
        log::warn(target, "The cached year {} holds {} retrograde periods, not three or four; recalculating", year,
                  (*stored)->periods.size());
        break;
    case StoredYear::MinuteInstants:
        log::info(target, "Cache migration: year {} was stored with its stations to the minute only, recalculating",
                  year);
        break;
    case StoredYear::Current:
        log::debug(target, "Cache hit for Mercury retrograde year {}", year);
        return std::move(**stored);
    }
    // The new file replaces the old one atomically; the deletion only makes
    // sure an outdated file is not served again should the save fail. The
    // repository logs a failed deletion, and the save that follows decides
    // the answer, so its result is not needed here.
    (void)repository_.delete_event(EventType::MercuryRetrograde, year);
    return calculate_and_store_year(year);
}

Result<MundaneEvent> MercuryRetrogradeService::calculate_and_store_year(std::uint32_t year) const {
    log::info(target, "Calculating Mercury retrograde for year {}", year);
    auto periods = calculation_.calculate_mercury_retrograde_periods(year);
    if (!periods) {
        const std::string cause = periods.error().to_string();
        log::error(target, "Failed to calculate Mercury retrograde periods for year {}: {}", year, cause);
        if (const auto* run = periods.error().astrolog_error(); run && run->kind() == AstrologError::Kind::Timeout)
            return fail(periods.error());
        return fail(NimbrelError::event_calculation("Failed to calculate Mercury retrograde for year " +
                                                    std::to_string(year) + ": " + cause));
    }
    log::debug(target, "Calculated {} periods for Mercury retrograde in year {}", periods->size(), year);
    // Only a complete year is cached: a run that listed too few stations
    // would otherwise be served as the year's answer from then on.
    if (!plausible_period_count(periods->size())) {
        const std::string cause = fmt::format("{} retrograde periods found, where every year has three or four",
                                              periods->size());
        log::error(target, "Failed to calculate Mercury retrograde periods for year {}: {}", year, cause);
        return fail(NimbrelError::event_calculation("Failed to calculate Mercury retrograde for year " +
                                                    std::to_string(year) + ": " + cause));
    }

    MundaneEvent event;
    event.event_type = EventType::MercuryRetrograde;
    event.year = year;
    event.periods = std::move(*periods);
    event.calculated_at = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    event.metadata.emplace(edge_periods_key, edge_periods_included);
    event.metadata.emplace(station_instants_key, station_instants_seconds);

    // A cache that cannot be written must not cost the caller the year: the
    // next request computes it again.
    if (auto saved = repository_.save_event(event); !saved) {
        log::error(target, "Failed to save Mercury retrograde for year {}: {}; using the year computed for this request",
                   year, saved.error().to_string());
        return event;
    }
    log::info(target, "Successfully calculated and stored Mercury retrograde for year {} with {} periods", year,
              event.periods.size());
    return event;
}

Result<models::RetrogradeStatus> MercuryRetrogradeService::get_retrograde_status(std::string_view date) const {
    log::info(target, "Getting Mercury retrograde status for date: {}", date);
    const std::uint32_t year = TRY(extract_year_from_date(date));
    const MundaneEvent event = TRY(get_or_calculate_year(year));
    if (const auto* period = event.find_period_for_date(date)) {
        log::info(target, "Mercury is retrograde on {} (period: {} to {})", date, period->start_date, period->end_date);
        return models::RetrogradeStatus{true, period->start_date, period->end_date};
    }
    log::info(target, "Mercury is not retrograde on {}", date);
    return models::RetrogradeStatus{};
}

Result<std::vector<models::EventPeriod>>
MercuryRetrogradeService::get_periods_for_local_days(Day first, Day last, const utils::Zone* zone) const {
    const auto utc_year = [](utils::Instant t) {
        return static_cast<int>(Day{std::chrono::floor<date::days>(t)}.year());
    };
    const int from = utc_year(start_of_local_day(first, zone));
    const int until =
        utc_year(start_of_local_day(Day{date::sys_days{last} + date::days{1}}, zone) - utils::Instant::duration{1});
    std::vector<models::EventPeriod> periods;
    for (int year = std::max(from, 0); year <= until; ++year) {
        const MundaneEvent event = TRY(get_or_calculate_year(static_cast<std::uint32_t>(year)));
        // A period that crosses New Year is stored in both years' files.
        for (const auto& period : event.periods)
            if (std::ranges::find(periods, period) == periods.end())
                periods.push_back(period);
    }
    return periods;
}

Result<models::RetrogradeStatus>
MercuryRetrogradeService::get_retrograde_status(std::string_view date,
                                                const std::optional<std::string>& display_zone) const {
    log::info(target, "Getting Mercury retrograde status for date: {} in zone {}", date,
              display_zone.value_or("(system)"));
    // A date whose year is no number fails with the year's own message.
    TRY(extract_year_from_date(date));
    const auto day = utils::parse_iso_date(date);
    if (!day)
        return fail(NimbrelError::validation("Invalid date: " + utils::input_excerpt(date)));
    const utils::Zone* zone = utils::display_zone(display_zone);
    const auto periods = TRY(get_periods_for_local_days(*day, *day, zone));
    auto status = retrograde_status_on(periods, *day, zone);
    if (status.is_retrograde)
        log::info(target, "Mercury is retrograde on {} in {} (period: {} to {})", date, zone->name(),
                  *status.period_start, *status.period_end);
    else
        log::info(target, "Mercury is not retrograde on {} in {}", date, zone->name());
    return status;
}

} // namespace nimbrel_core::services
