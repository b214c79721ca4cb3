#include "nimbrel_core/astrolog/header.hpp"

#include <chrono>

#include <date/date.h>

#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::astrolog::header {

std::string format_planner_header(std::string_view title, std::optional<std::string_view> name,
                                  bool birth_time_known, std::optional<std::string_view> display_zone) {
    return format_planner_header(title, name, birth_time_known, display_zone,
                                 std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
}

std::string format_planner_header(std::string_view title, std::optional<std::string_view> name,
                                  bool birth_time_known, std::optional<std::string_view> display_zone,
                                  std::chrono::sys_seconds now) {
    std::string out = "=== " + std::string(title) + " ===\n";
    if (name)
        out += "Chart for: " + std::string(*name) + "\n";
    out += std::string("Birth Time: ") + (birth_time_known ? "Known" : "Unknown") + "\n";

    const utils::Zone* zone = nullptr;
    std::string label;
    if (display_zone && !display_zone->empty()) {
        if (auto z = utils::find_zone(*display_zone)) {
            zone = *z;
            label = std::string(*display_zone);
        }
    }
    if (!zone) {
        std::string system = utils::system_zone_name().value_or("UTC");
        if (auto z = utils::find_zone(system)) {
            zone = *z;
            label = system;
        } else {
            zone = *utils::find_zone("UTC");
            label = "UTC";
        }
    }
    out += "Generated: " + date::format("%I:%M %p", zone->to_local(now)) + "\n";
    out += "Times shown for " + label + "\n";
    return out;
}

} // namespace nimbrel_core::astrolog::header
