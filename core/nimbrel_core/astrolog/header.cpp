/*
 * Builds the report header as one string, line by line; the overload without an instant reads the
 * clock and hands over to the other, which does all the formatting.
 */
#include "nimbrel_core/astrolog/header.hpp"

#include <chrono>

#include <date/date.h>

#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::astrolog::header {

std::string format_planner_header(std::string_view title, std::optional<std::string_view> name,
                                  bool birth_time_known, std::optional<std::string_view> display_zone) {
    // Floored because the overload called takes whole seconds, and a finer clock reading does not
    // convert implicitly.
    return format_planner_header(title, name, birth_time_known, display_zone,
                                 std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
}

std::string format_planner_header(std::string_view title, std::optional<std::string_view> name,
                                  bool birth_time_known, std::optional<std::string_view> display_zone,
                                  std::chrono::sys_seconds now) {
    std::string out = "=== " + std::string(title) + " ===\n";
    // Only an absent name drops this line; an empty one still prints the label.
    if (name)
        out += "Chart for: " + utils::isolate_user_text(*name) + "\n";
    out += std::string("Birth Time: ") + (birth_time_known ? "Known" : "Unknown") + "\n";

    // One zone gives both the clock time and its label, so they agree after a fallback too.
    const utils::Zone* zone = utils::display_zone(display_zone);
    // 21:05 local time prints as "09:05 PM", without the date.
    out += "Generated: " + date::format("%I:%M %p", zone->to_local(now)) + "\n";
    out += "Times shown for " + zone->name() + "\n";
    return out;
}

} // namespace nimbrel_core::astrolog::header
