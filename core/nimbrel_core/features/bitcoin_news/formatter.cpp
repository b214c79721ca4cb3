#include "nimbrel_core/features/bitcoin_news/formatter.hpp"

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

} // namespace nimbrel_core::features::bitcoin_news::formatter
