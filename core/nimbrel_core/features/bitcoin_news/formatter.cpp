#include "nimbrel_core/features/bitcoin_news/formatter.hpp"

#include <algorithm>

#include "nimbrel_core/features/world_news/formatter.hpp"
#include "nimbrel_core/features/world_news/parser.hpp"

namespace nimbrel_core::features::bitcoin_news::formatter {

std::string format_genesis_chart(std::string_view output) {
    return world_news::formatter::format_planetary_positions(output);
}

namespace {
// The transits go to the genesis chart, whose angles are its own: only the
// clean-up of the listing, no point left out.
std::string format_transits(std::string_view output) {
    return world_news::parser::remove_sum_power_section(world_news::formatter::format_planetary_positions(output));
}
} // namespace

std::string format_exact_transits(std::string_view output) { return format_transits(output); }

std::string format_long_term_transits(std::string_view output) { return format_transits(output); }

std::string format_mundane_aspects(std::string_view output) {
    return world_news::formatter::format_mundane_aspects(output);
}

std::string with_transit_moment(std::string_view listing, std::string_view moment) {
    constexpr std::string_view heading = "Transits at: ";
    std::size_t at = listing.starts_with(heading) ? 0 : listing.find(std::string("\n") + std::string(heading));
    if (at == std::string_view::npos)
        return std::string(listing);
    if (listing[at] == '\n')
        ++at;
    const std::size_t end_of_line = std::min(listing.find('\n', at), listing.size());
    const std::string_view line = listing.substr(at, end_of_line - at);
    // "Transits at: Sun Mar  8, 2026 12:00am (ST Zone 5W)": the time is the
    // word before the zone's parenthesis.
    const std::size_t open = line.rfind(" (");
    const std::size_t close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::string(listing);
    const std::size_t time = line.rfind(' ', open - 1);
    if (time == std::string_view::npos || time < heading.size())
        return std::string(listing);
    std::string out(listing.substr(0, at + time));
    out += ' ';
    out += moment;
    out += listing.substr(at + close + 1);
    return out;
}

} // namespace nimbrel_core::features::bitcoin_news::formatter
