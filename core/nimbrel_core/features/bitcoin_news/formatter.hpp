#pragma once

// The Bitcoin view's listings as the page shows them: the world-news
// view's shaping under this view's names.

#include <string>
#include <string_view>

#include "nimbrel_core/features/world_news/parser.hpp"

namespace nimbrel_core::features::bitcoin_news::formatter {

using world_news::parser::remove_sum_power_section;

// The natal listing with "Astrolog 7.80 chart" shortened to "Chart".
std::string format_genesis_chart(std::string_view output);

// The transit and aspect listings: the same heading change, then without
// their "Sum power:" summaries.
std::string format_exact_transits(std::string_view output);
std::string format_long_term_transits(std::string_view output);
std::string format_mundane_aspects(std::string_view output);

// `listing` with the clock time and zone of its "Transits at:" line (the
// text from the time to the closing parenthesis, "12:00am (ST Zone 5W)")
// replaced by `moment` (" 1:00am (ST Zone 4W)"); as it is without such a
// line. The engine names midnight of the date in the zone it was given,
// which is no clock time of a display zone whose midnight was skipped.
std::string with_transit_moment(std::string_view listing, std::string_view moment);

} // namespace nimbrel_core::features::bitcoin_news::formatter
