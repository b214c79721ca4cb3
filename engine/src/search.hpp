#pragma once

#include <expected>
#include <string>

#include "chart.hpp"
#include "options.hpp"

namespace engine {

// -d, -dm, -dy: every exact aspect between the bodies that are on, sign
// change, station and lunation within the chart's local day, month or
// year, in time order, with "(v/c H:MM)" on the Moon's last aspect before
// it leaves a sign.
[[nodiscard]] std::expected<std::string, std::string> search_listing(const Request& r, const Chart& chart);

// -t, -td, -T, -V: transits of the bodies that are on to the natal chart.
[[nodiscard]] std::expected<std::string, std::string> transit_listing(const Request& r, const Chart& natal);

} // namespace engine
