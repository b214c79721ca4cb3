#pragma once

// The current-moment text: the chart's date and time and the Sun's place.

#include <string>
#include <string_view>

namespace nimbrel_core::features::home {

// "Wednesday, ... at 3:07 PM ...\n\nSun at Cancer 12° 34'" from the engine's
// listing `output`: the date line when the header is found, the first Sun
// line ("Sun at SIGN D° M'", or the line as written when it has another
// shape), trimmed. Never fails.
std::string format_home_view(std::string_view output);

} // namespace nimbrel_core::features::home
