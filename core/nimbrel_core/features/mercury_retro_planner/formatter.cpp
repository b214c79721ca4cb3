#include "nimbrel_core/features/mercury_retro_planner/formatter.hpp"

#include <fmt/format.h>

#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/features/mercury_retro_planner/parser.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::features::mercury_retro_planner::formatter {

namespace log = nimbrel_core::logging;

namespace {

constexpr std::string_view target = "nimbrel_core::features::mercury_retro_planner::formatter";

int year_of(const date::year_month_day& date) { return static_cast<int>(date.year()); }

} // namespace

ReportZone resolve_report_zone(const std::optional<std::string>& display_timezone) {
    const utils::Zone* zone = utils::display_zone(display_timezone);
    if (display_timezone && !display_timezone->empty() && zone->name() != *display_timezone)
        log::warn(target, "Unknown display timezone {}, showing the dates in {}", *display_timezone, zone->name());
    return {zone->name(), zone};
}

namespace {

// The UTC instant "2024-04-01T22:14:00Z" (trailing "Z"s dropped, seconds
// required), or none when it does not read.
std::optional<date::sys_seconds> parse_instant(std::string_view instant) {
    while (instant.ends_with('Z'))
        instant.remove_suffix(1);
    const auto t = instant.find('T');
    if (t == std::string_view::npos)
        return std::nullopt;
    auto day = utils::parse_iso_date(instant.substr(0, t));
    auto time = utils::parse_time_hms(instant.substr(t + 1));
    if (!day || !time)
        return std::nullopt;
    return date::sys_days{*day} + std::chrono::hours{time->hour} + std::chrono::minutes{time->minute} +
           std::chrono::seconds{time->second};
}

// " at 9:38pm": the clock time of a station's `instant` in the report's
// zone, so that a reader (and the home card) knows the moment and not only
// the day. Empty when the station has no instant. The instants carry the
// engine's seconds, so truncating once on this clock gives the minute the
// engine would list there; an instant kept only to its UT minute could read
// a minute early where the offset has seconds (local mean time).
std::string station_time(const std::optional<std::string>& instant, const ReportZone& zone) {
    const auto utc = instant ? parse_instant(*instant) : std::nullopt;
    if (!utc)
        return {};
    const auto local = zone.zone->to_local(*utc);
    const date::hh_mm_ss clock{std::chrono::floor<std::chrono::minutes>(local - std::chrono::floor<date::days>(local))};
    return " at " + astrolog::cli_utils::format_time_12h(static_cast<std::uint32_t>(clock.hours().count()),
                                                         static_cast<std::uint32_t>(clock.minutes().count()));
}

} // namespace

std::optional<std::string> convert_utc_datetime_to_local_date(std::string_view instant, std::string_view zone_name) {
    const auto utc = parse_instant(instant);
    if (!utc)
        return std::nullopt;
    auto zone = utils::find_zone(zone_name);
    if (!zone)
        return std::nullopt;
    const auto local = (*zone)->to_local(*utc);
    return utils::format_iso_date(date::year_month_day{std::chrono::floor<date::days>(local)});
}

std::pair<std::string, std::string> get_display_dates(const models::EventPeriod& period, std::string_view zone_name) {
    auto side = [&](const std::optional<std::string>& instant, const std::string& stored) {
        if (instant)
            if (auto local = convert_utc_datetime_to_local_date(*instant, zone_name))
                return *local;
        return stored;
    };
    return {side(period.start_datetime_utc, period.start_date), side(period.end_datetime_utc, period.end_date)};
}

std::string format_mercury_retrograde_year(std::uint32_t year, const std::vector<models::EventPeriod>& periods,
                                           const std::optional<std::string>& display_timezone) {
    const ReportZone zone = resolve_report_zone(display_timezone);
    std::string out = fmt::format("=== MERCURY RETROGRADE PERIODS: {} ===\n", year);
    out += "Displayed for the " + zone.name + " timezone.\n\n";

    struct Shown {
        std::string start, end, start_time, end_time;
    };
    std::vector<Shown> shown;
    for (const auto& period : periods) {
        auto [start, end] = get_display_dates(period, zone.name);
        // A period that in this zone ends before the year begins, or begins
        // after it ends, belongs to the neighbouring year's report only.
        auto first = utils::parse_iso_date(start);
        auto last = utils::parse_iso_date(end);
        if (first && last && (year_of(*last) < static_cast<std::int64_t>(year) ||
                              year_of(*first) > static_cast<std::int64_t>(year)))
            continue;
        shown.push_back({std::move(start), std::move(end), station_time(period.start_datetime_utc, zone),
                         station_time(period.end_datetime_utc, zone)});
    }
    if (shown.empty())
        return out + "No Mercury retrograde periods found for this year.\n";

    std::int64_t total = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const std::size_t number = i + 1;
        auto first = utils::parse_iso_date(shown[i].start);
        if (!first) {
            out += fmt::format("Period {}: Invalid start date\n\n", number);
            continue;
        }
        auto last = utils::parse_iso_date(shown[i].end);
        if (!last) {
            out += fmt::format("Period {}: Invalid end date\n\n", number);
            continue;
        }
        const std::string s = parser::format_display_date(*first);
        const std::string e = parser::format_display_date(*last);
        const std::int64_t days = parser::calculate_duration(shown[i].start, shown[i].end).value_or(0);
        total += days;
        out += fmt::format("Period {}: {} - {}\n", number, s, e);
        out += fmt::format("  Duration: {} days\n", days);
        out += fmt::format("  Station Retrograde: {}{}\n", s, shown[i].start_time);
        out += fmt::format("  Station Direct: {}{}\n", e, shown[i].end_time);
        // On lines of their own: the page pairs the two station lines and
        // reads each date up to the end of its line.
        if (year_of(*first) < static_cast<std::int64_t>(year))
            out += fmt::format("  Began in the previous year ({}).\n", year_of(*first));
        if (year_of(*last) > static_cast<std::int64_t>(year))
            out += fmt::format("  Continues into the next year ({}).\n", year_of(*last));
        out += "\n";
    }
    out += fmt::format("Total: {} retrograde period{} ({} days total)\n", shown.size(), shown.size() == 1 ? "" : "s",
                       total);
    return out;
}

} // namespace nimbrel_core::features::mercury_retro_planner::formatter
