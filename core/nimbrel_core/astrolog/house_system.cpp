#include "nimbrel_core/astrolog/house_system.hpp"

#include <re2/re2.h>

#include "nimbrel_core/utils/regex.hpp"

namespace nimbrel_core::astrolog::house_system {

std::optional<std::string> named_in(std::string_view listing) {
    // The engine's house systems by the names its listings print.
    static const RE2 named(R"(\b(Placidus|Koch|Equal|Campanus|Meridian|Regiomontanus|Porphyry|Morinus|)"
                           R"(Topocentric|Alcabitius|Whole) [Hh]ouses\b)");
    if (auto m = utils::find_first(named, listing))
        return std::string((*m)[1]);
    return std::nullopt;
}

std::optional<std::string> report_text(std::string_view listing) {
    auto used = named_in(listing);
    if (!used)
        return std::nullopt;
    // The engine leaves the system asked for only where its cusps cannot be
    // drawn, which for Placidus is within the polar circles.
    if (*used != requested)
        *used += " (" + std::string(requested) + " is undefined at this latitude)";
    return used;
}

} // namespace nimbrel_core::astrolog::house_system
