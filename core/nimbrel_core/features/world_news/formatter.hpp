#pragma once

// The world-news view's texts: the engine listings as the page shows them
// and the AI prompt that goes with them.

#include <string>
#include <string_view>

#include <date/date.h>

namespace nimbrel_core::features::world_news::formatter {

// The chart listing with the engine's "Astrolog 7.80 chart" heading
// shortened to "Chart" wherever it occurs; nothing else changes.
std::string format_planetary_positions(std::string_view output);

// The aspect list with the same heading change, without its "Sum power:"
// summaries and without the aspects to points of a place
// (`leave_out_place_points`).
std::string format_mundane_aspects(std::string_view output);

// The aspect list `aspects` without the lines that name an angle, the
// Vertex, the East Point or Fortune on either side, the lines that stay
// numbered again from 1 in the same column width. A chart of the world's
// day is cast at noon at some place; those points belong to that place (at
// Greenwich noon the Sun is always on the Midheaven), not to the world.
// Other lines are kept as they are.
std::string leave_out_place_points(std::string_view aspects);

// The aspect list `aspects` ("-a") with each aspect line marked " (applying)"
// or " (separating)" right after its orb ("- orb: -0:01' (applying) -
// power: 7.98"), decided from the bodies' places and daily speeds in
// `positions`, the "-v" listing of the same moment. The orb's sign only says
// whether the angle is narrower or wider than exact, so it cannot say that
// by itself. A line whose bodies or aspect cannot be read, or whose bodies
// do not move relative to each other, stays as it is.
std::string mark_aspect_motion(std::string_view aspects, std::string_view positions);

// Whether `date` ("%Y-%m-%d") is a calendar date later than `today`; a text
// that is no calendar date is not.
bool is_future_date(std::string_view date, date::year_month_day today);

// The prompt for `date`: a news search correlated with the aspects when the
// date is `today` or earlier (or no calendar date), plainly imaginary
// example events when it is later. Only the search form names the date.
std::string generate_ai_prompt(std::string_view date, date::year_month_day today);

// As above with the machine's local date as today.
std::string generate_ai_prompt(std::string_view date);

} // namespace nimbrel_core::features::world_news::formatter
