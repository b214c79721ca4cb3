#pragma once

// The engine's vocabulary and the line recognisers and rewriters shared by
// the reports. The engine writes bodies, signs and aspects as abbreviations
// ("Merc", "Ari", "Squ") and positions as packed tokens ("15Ari23"); reports
// are read by people and by an AI assistant, so lines are expanded first.
// Every function is pure and may run on any thread.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nimbrel_core::astrolog::formatter {

using NamePair = std::pair<std::string_view, std::string_view>;

// Ordered abbreviation tables; lookups take the first pair that matches.
extern const std::array<NamePair, 21> PLANET_NAMES;
extern const std::array<NamePair, 23> SIGN_NAMES;
extern const std::array<NamePair, 11> ASPECT_NAMES;

// The full name of one body token ("Merc" gives "Mercury", "2nd Cus" gives
// "2nd Cusp"); unknown tokens pass through.
std::string expand_planet_abbreviation(std::string_view token);
// The full name of one sign token ("Sag" and "Sagi" give "Sagittarius").
std::string expand_sign_abbreviation(std::string_view token);
// The full name of one aspect token ("BiQ" gives "Biquintile").
std::string expand_aspect_abbreviation(std::string_view token);
// Body abbreviations directly before a colon (at most one blank between)
// expanded anywhere in `text`.
std::string expand_planet_names(std::string_view text);
// Packed positions expanded anywhere in `text`: "22Sag45" gives "22 Sagittarius 45".
std::string expand_sign_names(std::string_view text);

// "Mon, Dec 14, 2026 at 9:05 PM GMT+5" from the first chart header line of
// an engine listing; nothing when no line is one.
std::optional<std::string> extract_and_format_datetime(std::string_view output);
// The offset an engine zone text stands for, after a blank: " GMT-5" for
// "5W", " GMT-3:30" for "3:30W", " GMT+5:45" for "5:45E"; any other text
// after a blank as it is.
std::string format_timezone(std::string_view zone);
// Whether `line` is a position line: a body name at its start, then at most
// blanks before a colon ("Sun : 12Can34", "Mercury: ..."). The chart's date
// line under a named title ("Sun Feb 13, 1983  9:10pm ...") starts with a
// weekday that can be a body's name and holds colons too, but is no position.
bool is_planet_line(std::string_view line);
// Whether `name` is a chart point that only a birth time gives: one of the
// four angles (Ascendant, Midheaven, Descendant, Nadir) or a point the
// engine reckons from them (Fortune, Vertex, East Point). Any form the engine
// or a report writes counts: the full name, a cut of it of three letters or
// more ("Asc", "Midh", "East Po"), "MC", "IC" and "Part of Fortune"; blanks
// around it are ignored. A chart for an unknown time is cast at an assumed
// local noon, so these points are not the person's and reports leave them out.
bool needs_birth_time(std::string_view name);
// Whether a transit to the natal point `name` is left out of a report for a
// person whose birth time is unknown: a point that only a birth time gives
// (`needs_birth_time`), or the Moon, which the assumed noon chart can put up
// to 7° from its real place, so a transit to it would be timed hours off.
bool untimed_chart_omits(std::string_view name);
// "Mercury: 14° 05' Scorpio (Retrograde)" from an engine position line; the
// trimmed, cut line when it cannot be read. An angle, or a point reckoned
// from the angles (`needs_birth_time`), is never called retrograde, though
// the engine marks one "R" while it moves back along the zodiac.
std::string format_planet_position(std::string_view line);
// "1st House: 15° 23' Aries" for each cusp line, joined by line feeds.
std::optional<std::string> extract_house_cusps(std::string_view output);
// "Sun Conjunction Mercury (orb +2°15', power 12.34)" for each aspect-list
// line, aspects to the Descendant and the Nadir given as their mirror
// aspects to the Ascendant and the Midheaven, aspects to cusps, the South
// Node and the angles' unmirrorable aspects left out.
std::optional<std::string> extract_aspects(std::string_view output);
// An engine line whose aspect goes to the Descendant or the Nadir rewritten
// as the same aspect seen from the opposite angle: "Sun (Can) Con (Leo)
// Nadir - orb: +4:36'" gives "Sun (Can) Opp (Aqu) Midheaven - orb: -4:36'".
// With the cusps on, the engine names an angle's aspect after whichever end
// of its axis gives the lower aspect, so a report that reads only the
// Ascendant and the Midheaven would lose half of them. A conjunction becomes
// an opposition, a sextile a trine, an inconjunct a semi-sextile, a
// semi-square a sesquiquadrate (and back), a square stays a square; the
// angle's sign becomes the opposite one; the orb keeps its size and power
// but flips its sign ("+"/"-", "pos"/"neg"), since an angle wider than one
// aspect is narrower than its mirror. Lines of any listing work (aspect
// lists, "natal (Lib) Descendant" transits); a line without those angles,
// or with an aspect that has no mirror among the engine's (quintiles), comes
// back unchanged.
std::string mirror_angle_aspect(std::string_view line);
// "S/R", "S/D", "-->" and "<--" (a sign re-entered in retrograde motion) in words.
std::string expand_station_events(std::string_view line);
// The line without its "(v/c H:MM)" markers and trailing white space.
std::string remove_voc_pattern(std::string_view line);
// Blanks after the first 16 characters of a transit grid row ("T." first) made dots.
std::string replace_blanks_with_dots_in_grid(std::string_view line);
// A dated transit line with its date replaced by the weekday ("Fri  9:41pm trans ...").
std::string format_transit_line_with_day_of_week(std::string_view line);
// A house ingress line in words: "Dec 5  3:21am  Mars (Cap) enters 5th house".
// A retrograde body ("[Sgn]") crossing a cusp backs into the house before
// it: "Mercury [Sco] Con natal (Sco) 2nd Cusp" enters the 1st house, the
// 1st cusp (the Ascendant) leads back into the 12th.
std::string format_house_ingress_line(std::string_view line);
// A lunation line with its dates shortened to "Dec 5".
std::string format_moon_phase_line(std::string_view line);
// Whether `line` is a month heading of a transit grid.
bool is_month_header_line(std::string_view line);
// Whether `line` is a row of day numbers or weekday letters of a grid.
bool is_date_row_line(std::string_view line);

// The planner listings (transit grid, house ingresses, lunations) reduced
// to what the quarterly and travel reports show: engine banners, place
// lines, weak grid rows and blank lines after a section title dropped, the
// kept lines rewritten in plain words.
std::vector<std::string> filter_planner_lines(const std::vector<std::string>& lines);

// A month planner's report: the lines of `header` (the planner header), an
// empty line, each section of `sections` (each ends with its own line end)
// followed by an empty line, then `output`'s listings through
// `filter_planner_lines`.
std::string format_planner_report(std::string_view output, std::string_view header,
                                  const std::vector<std::string>& sections);

// The travel report: `header`, the Mercury and void-of-course sections when
// present, then the filtered listings.
std::string format_travel_planner_output(std::string_view output, std::string_view header,
                                         const std::optional<std::string>& mercury_section,
                                         const std::optional<std::string>& voc_section);

} // namespace nimbrel_core::astrolog::formatter
