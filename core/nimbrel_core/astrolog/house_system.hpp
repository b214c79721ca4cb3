#pragma once

// Which house system made the cusps of an engine listing. Every report asks
// the engine for its default, Placidus. Within the polar circles, where the
// latitude is at least 90 degrees less the obliquity of the ecliptic (about
// 66 degrees 34 minutes either side of the equator), Placidus has no cusps:
// some of its house circles never meet the ecliptic there. The engine then
// does as the Swiss Ephemeris does, whose house routine fails there and
// gives Porphyry cusps instead (swetest: "House method Placidus failed,
// Porphyry calculated instead"), and names the system it used in two
// listings: the positions listing's column header ends "Porphyry Houses"
// and the house wheel's centre reads "Porphyry houses". The reports read it
// from there rather than reckon it from the place and date themselves.

#include <optional>
#include <string>
#include <string_view>

namespace nimbrel_core::astrolog::house_system {

// The system the reports ask the engine for.
inline constexpr std::string_view requested = "Placidus";

// The house system `listing` names ("Porphyry" from a line ending
// "Porphyry Houses" or a wheel's "Porphyry houses"), the first it names;
// nothing when it names none (a listing without positions or wheel).
std::optional<std::string> named_in(std::string_view listing);

// What a report says of the system that made `listing`'s cusps: "Placidus";
// where the engine could not use the system asked for, the one it used and
// why, "Porphyry (Placidus is undefined at this latitude)". Nothing when
// the listing names no system: a report then claims none.
std::optional<std::string> report_text(std::string_view listing);

} // namespace nimbrel_core::astrolog::house_system
