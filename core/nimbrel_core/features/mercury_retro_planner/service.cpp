#include "nimbrel_core/features/mercury_retro_planner/service.hpp"

#include <algorithm>

#include "nimbrel_core/features/mercury_retro_planner/formatter.hpp"
#include "nimbrel_core/features/mercury_retro_planner/parser.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::features::mercury_retro_planner::service {

namespace log = nimbrel_core::logging;
using models::EventPeriod;

namespace {

constexpr std::string_view target = "nimbrel_core::features::mercury_retro_planner::service";

std::string debug_optional(const std::optional<std::string>& text) {
    return text ? "Some(" + utils::debug_quote(*text) + ")" : "None";
}

// The calendar year of a displayed date, or none when it does not read.
std::optional<int> display_year(const std::string& date) {
    auto day = utils::parse_iso_date(date);
    if (!day)
        return std::nullopt;
    return static_cast<int>(day->year());
}

bool same_period(const EventPeriod& a, const EventPeriod& b) {
    return a.start_date == b.start_date && a.start_datetime_utc == b.start_datetime_utc;
}

// The periods of `neighbour` that touch `year` in `zone` and are not among
// `periods` already.
std::vector<EventPeriod> reaching_into(const std::vector<EventPeriod>& neighbour, const std::vector<EventPeriod>& periods,
                                       int year, const formatter::ReportZone& zone) {
    std::vector<EventPeriod> found;
    for (const auto& period : neighbour) {
        auto [start, end] = formatter::get_display_dates(period, zone.name);
        auto first = display_year(start);
        auto last = display_year(end);
        if (!first || !last || *first > year || *last < year)
            continue;
        if (std::ranges::any_of(periods, [&](const EventPeriod& p) { return same_period(p, period); }))
            continue;
        found.push_back(period);
    }
    return found;
}

} // namespace

Result<std::string> get_formatted_retrograde_periods(const services::MercuryRetrogradeService& year_service,
                                                     std::uint32_t year,
                                                     const std::optional<std::string>& display_timezone) {
    log::info(target, "Getting formatted Mercury retrograde periods for year: {}, timezone: {}", year,
              debug_optional(display_timezone));
    if (auto valid = parser::validate_year(year); !valid)
        return fail(NimbrelError::validation(valid.error()));

    const auto event = TRY(year_service.get_retrograde_periods_for_year(year));
    std::vector<EventPeriod> periods = event.periods;

    const formatter::ReportZone zone = formatter::resolve_report_zone(display_timezone);
    const int y = static_cast<int>(year);
    auto offset_at = [&](int at_year) {
        return zone.zone->offset_at(date::sys_days{date::year{at_year} / 1 / 1});
    };
    auto first_start = [&] {
        return periods.empty() ? std::nullopt : display_year(formatter::get_display_dates(periods.front(), zone.name).first);
    };
    auto last_end = [&] {
        return periods.empty() ? std::nullopt : display_year(formatter::get_display_dates(periods.back(), zone.name).second);
    };

    // East of UTC the local year begins on 31 December, UTC: a period of the
    // previous year may end in those hours, unless the year's first period
    // already began in the previous year (periods do not overlap).
    if (offset_at(y) > std::chrono::seconds::zero() && !(first_start() && *first_start() < y)) {
        log::debug(target, "Reading {} for periods that reach into {} in {}", year - 1, year, zone.name);
        const auto previous = TRY(year_service.get_retrograde_periods_for_year(year - 1));
        auto extra = reaching_into(previous.periods, periods, y, zone);
        periods.insert(periods.begin(), extra.begin(), extra.end());
    }
    // West of UTC the local year ends on 1 January, UTC.
    if (offset_at(y + 1) < std::chrono::seconds::zero() && !(last_end() && *last_end() > y)) {
        log::debug(target, "Reading {} for periods that reach into {} in {}", year + 1, year, zone.name);
        const auto next = TRY(year_service.get_retrograde_periods_for_year(year + 1));
        auto extra = reaching_into(next.periods, periods, y, zone);
        periods.insert(periods.end(), extra.begin(), extra.end());
    }

    log::info(target, "Successfully retrieved {} Mercury retrograde periods for year {}", event.periods.size(), year);
    return formatter::format_mercury_retrograde_year(year, periods, display_timezone);
}

} // namespace nimbrel_core::features::mercury_retro_planner::service
