/*
 * Turns the month's Mercury and void-of-course periods into text blocks and wraps the finished
 * listing in a report with a planner header. The two section functions work on their own; their
 * results come back as optional arguments of the report function, which passes them on to the
 * shared astrolog formatter. The report has one overload that reads the clock and one that is
 * given the time, and the first calls the second.
 */
#include "nimbrel_core/features/travel_planner/formatter.hpp"

#include <array>

#include <fmt/format.h>

#include "nimbrel_core/astrolog/formatter.hpp"
#include "nimbrel_core/astrolog/header.hpp"
#include "nimbrel_core/features/travel_planner/parser.hpp"
#include "nimbrel_core/services/mercury_retrograde_service.hpp"
#include "nimbrel_core/utils/date_utils.hpp"

namespace nimbrel_core::features::travel_planner::formatter {

namespace {
// "November 9, 2025"; a date that does not read is shown as stored.
std::string long_date(std::string_view text) {
    // Months count from 1 and the name array from 0, hence the subtraction below: month 11 reads
    // index 10, "November".
    const auto ymd = utils::parse_iso_date(text);
    if (!ymd)
        return std::string(text);
    return fmt::format("{} {}, {:04}", utils::month_names[unsigned(ymd->month()) - 1], unsigned(ymd->day()),
                       int(ymd->year()));
}

constexpr std::string_view voc_title = "MOON VOID OF COURSE PERIODS";
} // namespace

std::string format_mercury_retro_for_month(const std::vector<const models::EventPeriod*>& periods,
                                           const utils::Zone* zone) {
    std::string out;
    for (const auto* period : periods) {
        // The stored dates are the fallback and are replaced together, both or neither, when the
        // local days can be worked out in the zone. Either way long_date does the wording.
        std::string start = period->start_date, end = period->end_date;
        if (auto days = services::local_period_days(*period, zone)) {
            start = utils::format_iso_date(days->first);
            end = utils::format_iso_date(days->last);
        }
        out += "Mercury Retrograde: " + long_date(start) + " - " + long_date(end) + "\n";
    }
    return out;
}

std::string format_voc_for_month(const std::vector<models::VOCPeriod>& periods) {
    // The underline takes its length from the title, 27 characters, so the two stay matched if the
    // title changes. An empty list still gives these two lines.
    std::string out = std::string(voc_title) + "\n" + std::string(voc_title.size(), '=') + "\n";
    for (const auto& period : periods)
        out += period.format_date_range() + " (" + models::format_voc_duration(period.duration) + ")\n";
    return out;
}

std::string format_travel_planner_output(std::string_view output, std::string_view name, std::uint8_t month,
                                         std::uint16_t year, const std::optional<std::string>& display_zone,
                                         bool birth_time_known, const std::optional<std::string>& mercury_section,
                                         const std::optional<std::string>& voc_section) {
    // The clock may tick finer than a second, and such a reading does not convert implicitly to
    // sys_seconds, so it is rounded down first.
    return format_travel_planner_output(output, name, month, year, display_zone, birth_time_known, mercury_section,
                                        voc_section,
                                        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
}

std::string format_travel_planner_output(std::string_view output, std::string_view name, std::uint8_t month,
                                         std::uint16_t year, const std::optional<std::string>& display_zone,
                                         bool birth_time_known, const std::optional<std::string>& mercury_section,
                                         const std::optional<std::string>& voc_section, std::chrono::sys_seconds now) {
    // The title spans the whole calendar month: month 2 of 2024 gives "TRAVEL PLANNER: 2024-02-01
    // - 2024-02-29".
    const auto [first, last] = parser::calculate_month_boundaries(month, year);
    const std::string title = "TRAVEL PLANNER: " + utils::format_iso_date(first) + " - " + utils::format_iso_date(last);
    // The optional string is rewrapped as an optional view without copying the text; the view
    // points into display_zone, which outlives the call.
    const std::string header = astrolog::header::format_planner_header(
        title, name, birth_time_known,
        display_zone ? std::optional<std::string_view>(*display_zone) : std::nullopt, now);
    return astrolog::formatter::format_travel_planner_output(output, header, mercury_section, voc_section);
}

} // namespace nimbrel_core::features::travel_planner::formatter
