#pragma once

// The personality report: the engine's natal listing for one person turned
// into the plain text that the personality page shows and the chat is given
// as context.

#include <string>
#include <string_view>

#include "nimbrel_core/models/birth_data.hpp"

namespace nimbrel_core::features::personality {

// The report of `output` (the engine's natal listing, line feeds with or
// without carriage returns) for `record`: a header with the person's local
// birth date and time, one line per body (the first line of each body only;
// the South Node never; the long-named minor objects only when
// `include_minor_objects`), the house cusps, the aspects, and the fixed
// instructions for the AI assistant. With an unknown birth time the
// Ascendant, the Midheaven, the cusps and the aspects to either angle are
// left out, since a noon chart cannot place them, a note says so, and the
// instructions ask for no Ascendant and no houses; the header then says the
// chart is cast at local noon instead of giving a clock time and names no
// house system, and the Moon's line says its place is the noon place.
// Never fails: lines it cannot read are skipped.
std::string format_natal_chart_view(std::string_view output, const models::BirthData& record,
                                    bool include_minor_objects);

} // namespace nimbrel_core::features::personality
