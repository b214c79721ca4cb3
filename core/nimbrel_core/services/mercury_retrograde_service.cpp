#include "nimbrel_core/services/mercury_retrograde_service.hpp"

#include <string>

#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/files.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::services {

namespace log = nimbrel_core::logging;
namespace fs = std::filesystem;
using models::EventType;
using models::MundaneEvent;

namespace {

constexpr std::string_view target = "nimbrel_core::services::mercury_retrograde_service";

} // namespace

StoredYear check_stored_year(const MundaneEvent& event) {
    if (!event.periods.empty() && !event.periods.front().start_datetime_utc)
        return StoredYear::MissingInstants;
    auto mark = event.metadata.find(std::string(edge_periods_key));
    if (mark == event.metadata.end() || mark->second != edge_periods_included)
        return StoredYear::MissingEdgePeriods;
    return StoredYear::Current;
}

Result<std::uint32_t> extract_year_from_date(std::string_view date) {
    auto year = utils::parse_integer<std::uint32_t>(date.substr(0, date.find('-')));
    if (!year)
        return fail(NimbrelError::validation("Invalid year in date: " + std::string(date)));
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
        // When it cannot be moved (a folder we may not write), the year
        // fails with the reason the file was unusable.
        const fs::path path = repository_.event_path(EventType::MercuryRetrograde, year);
        auto aside = utils::keep_aside(path);
        if (!aside) {
            std::error_code ec;
            if (fs::symlink_status(path, ec).type() != fs::file_type::not_found) {
                log::error(target, "Could not keep the cached event file {} aside: {}", path.string(), aside.error());
                return fail(stored.error());
            }
            // Another request moved it away in the meantime.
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
    case StoredYear::Current:
        log::debug(target, "Cache hit for Mercury retrograde year {}", year);
        return std::move(**stored);
    }
    // The new file replaces the old one atomically; the deletion only makes
    // sure an outdated file is not served again should the save fail.
    (void)repository_.delete_event(EventType::MercuryRetrograde, year);
    return calculate_and_store_year(year);
}

Result<MundaneEvent> MercuryRetrogradeService::calculate_and_store_year(std::uint32_t year) const {
    log::info(target, "Calculating Mercury retrograde for year {}", year);
    auto periods = calculation_.calculate_mercury_retrograde_periods(year);
    if (!periods) {
        const std::string cause = periods.error().to_string();
        log::error(target, "Failed to calculate Mercury retrograde periods for year {}: {}", year, cause);
        return fail(NimbrelError::event_calculation("Failed to calculate Mercury retrograde for year " +
                                                    std::to_string(year) + ": " + cause));
    }
    log::debug(target, "Calculated {} periods for Mercury retrograde in year {}", periods->size(), year);

    MundaneEvent event;
    event.event_type = EventType::MercuryRetrograde;
    event.year = year;
    event.periods = std::move(*periods);
    event.calculated_at = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    event.metadata.emplace(edge_periods_key, edge_periods_included);

    if (auto saved = repository_.save_event(event); !saved) {
        log::error(target, "Failed to save Mercury retrograde for year {}: {}", year, saved.error().to_string());
        return fail(saved.error());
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

} // namespace nimbrel_core::services
