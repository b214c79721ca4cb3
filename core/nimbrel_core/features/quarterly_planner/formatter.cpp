/*
 * Builds the finished quarterly report from the text of the engine's listings. Both public
 * overloads make a title from the first month, let the header formatter join it with the name,
 * display zone and birth-time state, and pass the header and listings to one shared assembly step.
 * They differ only in whether a generation time is handed on. No state is kept between calls.
 */
#include "nimbrel_core/features/quarterly_planner/formatter.hpp"

#include <vector>

#include "nimbrel_core/astrolog/formatter.hpp"
#include "nimbrel_core/astrolog/header.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/regex.hpp"

namespace nimbrel_core::features::quarterly_planner::formatter {

namespace log = nimbrel_core::logging;

namespace {
constexpr std::string_view target = "nimbrel_core::features::quarterly_planner::formatter";

// "QUARTERLY PLANNER: 2025-11-01 - 2026-01-31": from the first day of the
// first month to the last day of the third.
std::string title(std::uint8_t start_month, std::uint16_t start_year) {
    // A quarter starting in November or December ends in the next year: 11 gives 13, which becomes
    // month 1 of `start_year` + 1.
    unsigned end_month = start_month + 2u;
    int end_year = start_year;
    if (end_month > 12) {
        end_month -= 12;
        ++end_year;
    }
    // Computed by hand so that a month out of range (callers validate
    // first) still gives a title rather than a calendar fault.
    const bool leap = (end_year % 4 == 0 && end_year % 100 != 0) || end_year % 400 == 0;
    // The leap rule is applied to the end year, not the start year: December 2027 gives month 14,
    // so February 2028, whose last day is the 29th.
    const unsigned last = end_month == 2                                                      ? (leap ? 29u : 28u)
                          : end_month == 4 || end_month == 6 || end_month == 9 || end_month == 11 ? 30u
                                                                                                  : 31u;
    return "QUARTERLY PLANNER: " + utils::format_date_for_display(start_year, start_month, 1) + " - " +
           utils::format_date_for_display(end_year, end_month, last);
}

std::string assemble(std::string_view output, const std::string& header) {
    std::string out = astrolog::formatter::format_planner_report(output, header, {});
    // Only sizes are logged here, not the report's text, which carries the person's name.
    log::debug(target, "Quarterly planner report: {} bytes from {} bytes of listings", out.size(), output.size());
    return out;
}

// The result points into the string held by `zone`, so that string must outlive it; both callers
// use it only within the header call. A missing zone stays missing.
std::optional<std::string_view> view(const std::optional<std::string>& zone) {
    return zone ? std::optional<std::string_view>(*zone) : std::nullopt;
}
} // namespace

std::string format_quarterly_planner_output(std::string_view output, std::string_view name, std::uint8_t start_month,
                                            std::uint16_t start_year, const std::optional<std::string>& display_zone,
                                            bool birth_time_known) {
    return assemble(output, astrolog::header::format_planner_header(title(start_month, start_year), name,
                                                                    birth_time_known, view(display_zone)));
}

// Repeats the overload above apart from `now`, so a change to the title or the header's arguments
// has to be made in both.
std::string format_quarterly_planner_output(std::string_view output, std::string_view name, std::uint8_t start_month,
                                            std::uint16_t start_year, const std::optional<std::string>& display_zone,
                                            bool birth_time_known, std::chrono::sys_seconds now) {
    return assemble(output, astrolog::header::format_planner_header(title(start_month, start_year), name,
                                                                    birth_time_known, view(display_zone), now));
}

} // namespace nimbrel_core::features::quarterly_planner::formatter
