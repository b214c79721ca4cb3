#include "nimbrel_core/features/daily_planning/formatter.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <utility>
#include <vector>

#include <date/date.h>

#include "nimbrel_core/astrolog/formatter.hpp"
#include "nimbrel_core/astrolog/header.hpp"
#include "nimbrel_core/astrolog/house_system.hpp"
#include "nimbrel_core/astrolog/listing_clock.hpp"
#include "nimbrel_core/astrolog/motion.hpp"
#include "nimbrel_core/astrolog/voc_parser.hpp"
#include "nimbrel_core/astrolog/wheel_parser.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/line_scan.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::features::daily_planning::formatter {

namespace log = nimbrel_core::logging;
using astrolog::motion::BodyMotion;
using utils::trim;

namespace {
constexpr std::string_view target = "nimbrel_core::features::daily_planning::formatter";
constexpr std::string_view houses_heading = "TRANSITING PLANETS IN NATAL HOUSES";

// Asteroids, nodes and points the user can switch off as clutter; the short
// forms are the engine's column abbreviations.
constexpr std::array<std::string_view, 18> minor_objects = {
    "Chiron", "Chir",       "Ceres", "Cere",       "Pallas", "Pall",   "Juno",            "Vesta", "Vest",
    "Node",   "North Node", "Nort",  "South Node", "Sout",   "Lilith", "Lili", "Part of Fortune", "Fort",
};
// The house cusps other than the four angles; a transit to one is noise here.
constexpr std::array<std::string_view, 8> intermediate_houses = {"2nd", "3rd", "5th", "6th",
                                                                 "8th", "9th", "11th", "12th"};
// The bodies whose aspects matter to everyone. Mercury, Venus and the Moon
// move too fast for a day's collective weather and are left out.
constexpr std::array<std::string_view, 12> mundane_planets = {"Sun",    "Mars", "Jupiter", "Jupi",
                                                              "Saturn", "Satu", "Uranus",  "Uran",
                                                              "Neptune", "Nept", "Pluto",  "Plut"};
constexpr std::array<std::string_view, 11> aspect_abbreviations = {"Con", "Opp", "Squ", "Tri", "Sex", "Inc",
                                                                   "SSx", "SSq", "Ses", "Qui", "BiQ"};
constexpr std::array<std::string_view, 4> lunation_phrases = {"New Moon", "Full Moon", "(New Moon)", "(Full Moon)"};
// Stations and sign changes; "<--" is a body re-entering the previous sign
// in retrograde motion.
constexpr std::array<std::string_view, 4> station_markers = {"S/D", "S/R", "-->", "<--"};
bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& words) {
    return std::ranges::any_of(words, [&](std::string_view w) { return contains(text, w); });
}

bool is_engine_title(std::string_view line) { return line.starts_with("Astrolog") && contains(line, "chart for"); }

// The engine's "0:07W 51:30N" line under a chart title.
bool is_place_line(std::string_view line) {
    return contains(line, "W ") && contains(line, "N") && std::ranges::count(line, ':') >= 2;
}

// The bodies and aspect of "trans   Pluto (Aqu) Sex natal (Sag) Moon  - neg 0:01' ...".
struct TransitParts {
    std::string transiting; // "Pluto", "North N"
    std::string aspect;     // "Sex"
    std::string natal;      // "Moon", "North Node", "8th Cusp"
};

// After "trans" and blanks: the transiting body (which may hold blanks, "North
// N") up to the first blanks that a sign, the aspect, "natal" and the natal
// sign follow; the aspect; the rest of the line after the natal sign.
struct TransitFields {
    std::string_view transiting, aspect, rest;
};

// The fields after a body, read from the blanks at `q`: the aspect and the
// rest of the line. They do not depend on where the body began.
std::optional<std::pair<std::string_view, std::string_view>> fields_after_body(std::string_view line, std::size_t q) {
    utils::LineScan s(line, q);
    std::string_view aspect;
    if (!s.blanks() || s.bracketed_word().empty() || !s.blanks() || (aspect = s.word()).empty() || !s.blanks() ||
        !s.literal("natal") || !s.blanks() || s.bracketed_word().empty())
        return std::nullopt;
    return std::pair{aspect, s.rest()};
}

// `unread_from`: no run of blanks from there on is followed by the fields,
// learnt from an earlier "trans" of the line; each run is read once.
std::optional<TransitFields> transit_fields(std::string_view line, std::size_t after_trans, std::size_t& unread_from) {
    utils::LineScan lead(line, after_trans);
    if (!lead.blanks())
        return std::nullopt;
    const std::size_t first = lead.at();
    // The body ends at the first run of blanks that the fields follow; a
    // later blank of a run reads on to the same place as the run's first.
    for (std::size_t q = first + 1; q < std::min(line.size(), unread_from); ++q)
        if (utils::is_blank(line[q]) && !utils::is_blank(line[q - 1]))
            if (const auto f = fields_after_body(line, q))
                return TransitFields{line.substr(first, q - first), f->first, f->second};
    unread_from = std::min(unread_from, first + 1);
    // A line with no body before the sign ("trans    (Sco) ...") still
    // reads when three blanks at least follow "trans", one taken for the body.
    if (first - after_trans >= 3)
        if (const auto f = fields_after_body(line, first - 1))
            return TransitFields{line.substr(first - 2, 1), f->first, f->second};
    return std::nullopt;
}

std::optional<TransitParts> transit_parts(std::string_view line) {
    std::size_t unread_from = std::string_view::npos;
    for (auto at = line.find("trans"); at != std::string_view::npos; at = line.find("trans", at + 1)) {
        const auto g = transit_fields(line, at + 5, unread_from);
        if (!g)
            continue;
        std::string_view natal = g->rest;
        if (auto dash = natal.find(" - "); dash != std::string_view::npos)
            natal = natal.substr(0, dash);
        return TransitParts{std::string(trim(g->transiting)), std::string(g->aspect), std::string(trim(natal))};
    }
    return std::nullopt;
}

// Whether a transit line's natal point is one a report for an unknown
// birth time leaves out (`astrolog::formatter::untimed_chart_omits`).
bool natal_point_untimed(std::string_view line) {
    auto parts = transit_parts(line);
    return parts && astrolog::formatter::untimed_chart_omits(parts->natal);
}

struct Motions {
    std::vector<BodyMotion> sky;   // the transiting bodies at the long-term listing's moment
    std::vector<BodyMotion> natal; // the birth chart
};

// " applying " or " separating " for a line carrying the engine's orb sign,
// from where the bodies are heading; " orb " when that cannot be told, since
// a guess would mislead more than the neutral word.
std::string_view trend_word(std::string_view line, const Motions& motions) {
    constexpr std::string_view unknown = " orb ";
    auto parts = transit_parts(line);
    if (!parts)
        return unknown;
    const auto angle = astrolog::motion::aspect_angle(parts->aspect);
    const auto* moving = astrolog::motion::find_body(motions.sky, parts->transiting);
    const auto* natal = astrolog::motion::find_body(motions.natal, parts->natal);
    if (!angle || !moving || !natal)
        return unknown;
    BodyMotion fixed = *natal;
    fixed.speed = 0; // the birth chart does not move
    // " pos " means the separation is wider than the aspect's angle.
    const int offset = contains(line, " pos ") ? 1 : -1;
    auto trend = astrolog::motion::aspect_trend(*moving, fixed, *angle, offset);
    // The places are read to the second: two that read alike are exact at
    // the listing's moment, and the moving body takes the aspect apart.
    if (!trend && moving->speed != 0 && astrolog::motion::reads_exact(*moving, fixed, *angle))
        trend = astrolog::motion::Trend::Separating;
    if (!trend)
        return unknown;
    return *trend == astrolog::motion::Trend::Applying ? " applying " : " separating ";
}

std::string rewrite_transit_line(std::string_view line, const Motions& motions) {
    std::string out = utils::replace_text(line, "trans ", "transiting ");
    if (contains(out, " neg ") || contains(out, " pos ")) {
        const auto word = trend_word(line, motions);
        out = utils::replace_text(out, " neg ", word);
        out = utils::replace_text(out, " pos ", word);
    }
    return reorder_transit_line(out);
}

// The orb of a ranked long-term line ("... - neg 1:01' - power: 174.20"),
// from the first part of the line that reads as one.
std::optional<double> long_term_orb(std::string_view line) {
    for (auto part : utils::split(line, '-')) {
        part = trim(part);
        if (!(part.starts_with("pos ") || part.starts_with("neg ")) || !contains(part, "'"))
            continue;
        auto value = part.substr(4);
        while (value.ends_with('\''))
            value.remove_suffix(1);
        value = trim(value);
        const auto colon = value.find(':');
        if (colon == std::string_view::npos)
            continue;
        auto degrees = utils::parse_float(value.substr(0, colon));
        auto minutes = utils::parse_float(value.substr(colon + 1));
        if (!degrees || !minutes)
            continue;
        return *degrees + *minutes / 60.0;
    }
    return std::nullopt;
}

enum class Section { None, Header, InSky, ExactTransits, LongTermTransits, TransitingPlanets };

std::optional<Section> section_heading(std::string_view trimmed) {
    if (trimmed.starts_with("=== DAILY PLANNER:"))
        return Section::Header;
    if (trimmed == "ALERTS:")
        return Section::InSky;
    if (trimmed == "EXACT TRANSITS:")
        return Section::ExactTransits;
    if (trimmed == "LONG-TERM TRANSITS:")
        return Section::LongTermTransits;
    if (trimmed == houses_heading)
        return Section::TransitingPlanets;
    return std::nullopt;
}

struct Sections {
    std::vector<std::string> in_sky;    // as read
    std::vector<std::string> exact;     // rewritten for the report
    std::vector<std::string> long_term; // as read, the wide orbs left out
};

Sections read_sections(std::string_view listing, const ReportRequest& request, const Motions& motions) {
    Sections out;
    Section section = Section::None;
    for (auto raw : utils::split_lines(listing)) {
        // A transit to the natal Descendant or Nadir is read as the one to
        // the Ascendant or the Midheaven that it is.
        const std::string mirrored = astrolog::formatter::mirror_angle_aspect(raw);
        const std::string_view line = mirrored;
        const auto trimmed = trim(line);
        if (trimmed.empty())
            continue;
        if (auto next = section_heading(trimmed)) {
            section = *next;
            continue;
        }
        switch (section) {
        case Section::InSky:
            if (!is_engine_title(trimmed) && !is_place_line(trimmed))
                out.in_sky.emplace_back(line);
            break;
        case Section::ExactTransits:
            if (is_engine_title(trimmed)) {
                out.exact.push_back("For " + utils::isolate_user_text(request.name));
                break;
            }
            if (is_place_line(trimmed) || contains(trimmed, "Desc") || contains(trimmed, "Nadi"))
                break;
            if (!request.include_minor_objects && contains_any(trimmed, minor_objects))
                break;
            if (std::ranges::any_of(intermediate_houses, [&](std::string_view w) {
                    return contains(trimmed, std::string(w) + " Cusp") || contains(trimmed, std::string(w) + " Cus");
                }))
                break;
            if (!request.birth_time_known && natal_point_untimed(trimmed))
                break;
            // The engine pads a one-digit month (" 3/15/2025"); the weekday
            // that replaces the date starts the line.
            out.exact.push_back(std::string(utils::trim_start(
                rewrite_transit_line(astrolog::formatter::format_transit_line_with_day_of_week(line), motions))));
            break;
        case Section::LongTermTransits: {
            if (is_engine_title(trimmed)) {
                out.long_term.push_back("For " + utils::isolate_user_text(request.name));
                break;
            }
            if (is_place_line(trimmed))
                break;
            if (trimmed.starts_with("Transits at:") || trimmed.starts_with("Sum power:") ||
                trimmed.starts_with("Con:") || trimmed.starts_with("Jup:"))
                break;
            if (!request.include_minor_objects && contains_any(trimmed, minor_objects))
                break;
            if (!request.birth_time_known && natal_point_untimed(trimmed))
                break;
            if (auto orb = long_term_orb(trimmed); orb && *orb > 2.0) {
                log::debug(target, "Skipping long-term transit with orb > 2:00: {} (orb: {})", trimmed,
                           utils::display_f64(*orb));
                break;
            }
            out.long_term.emplace_back(line);
            break;
        }
        case Section::None:
        case Section::Header:
        case Section::TransitingPlanets:
            break;
        }
    }
    return out;
}

// "3/5/2025" for "2025-03-05", the form the engine's listings date lines in.
std::string target_date(std::string_view date) {
    const auto parts = utils::split(date, '-');
    if (parts.size() != 3) {
        log::warn(target, "Invalid date format (expected YYYY-MM-DD): {}", date);
        return std::string(date);
    }
    if (!utils::parse_integer<std::int32_t>(parts[0])) {
        log::warn(target, "Invalid year in date: {}", date);
        return std::string(date);
    }
    const auto month = utils::parse_integer<std::uint32_t>(parts[1]);
    if (!month || *month < 1 || *month > 12) {
        log::warn(target, "Invalid month in date: {}", date);
        return std::string(date);
    }
    const auto day = utils::parse_integer<std::uint32_t>(parts[2]);
    if (!day || *day < 1 || *day > 31) {
        log::warn(target, "Invalid day in date: {}", date);
        return std::string(date);
    }
    return fmt::format("{}/{}/{}", *month, *day, parts[0]);
}

using Keyed = std::vector<std::pair<std::int64_t, std::string>>;

void append_sorted(std::string& out, Keyed entries) {
    std::ranges::stable_sort(entries, {}, &Keyed::value_type::first);
    for (const auto& [key, line] : entries)
        out += line + "\n";
}

// The Moon's void-of-course starts and sign changes of the day.
// `around` holds the Moon's lines of the days around the listed ones.
Keyed alert_lines(const std::vector<std::string>& in_sky, const MoonAround& around,
                  const astrolog::listing_clock::LineInstants& own, std::string_view day, const utils::Zone* zone) {
    using namespace astrolog::voc_parser;
    std::string joined(around.text);
    for (const auto& line : in_sky)
        joined += (joined.empty() || joined.back() == '\n' ? "" : "\n") + line;
    astrolog::listing_clock::LineInstants instants = own;
    instants.add(around.instants);
    const auto events = astrolog::listing_clock::moon_events(joined, instants);
    Keyed out;
    const std::int64_t day_start = parse_datetime(day, "12:00am");
    for (const auto& period : detect_voc_periods(events)) {
        const std::int64_t start = parse_datetime(period.start.date, period.start.time);
        const std::int64_t end = parse_datetime(period.end.date, period.end.time);
        // A period that began the day before and is still running at
        // midnight belongs to this day too: the Moon is void when it starts.
        const bool carried = period.start.date != day && day_start != 0 && start != 0 && start < day_start &&
                             end > day_start;
        if (period.start.date != day && !carried)
            continue;
        // The lines are already on the display zone's clock.
        const auto minutes = astrolog::listing_clock::voc_minutes(period, zone);
        const std::string duration = minutes ? fmt::format("{}:{:02}", *minutes / 60, *minutes % 60) : "?";
        std::string line = std::string("Moon Void of Course ") + (carried ? "since " : "") +
                           extract_day_of_week(period.start.date) + " " + period.start.time + " to " + period.end.time;
        // A period that runs past midnight names the day it ends on.
        if (period.end.date != day)
            line += " " + extract_day_of_week(period.end.date);
        line += " (duration " + duration + ")";
        out.emplace_back(carried ? day_start : start, std::move(line));
    }
    for (const auto& event : events) {
        const auto* change = std::get_if<SignChange>(&event.kind);
        if (!change || event.date != day)
            continue;
        out.emplace_back(parse_datetime(event.date, event.time), extract_day_of_week(event.date) + "  " + event.time +
                                                                     "    Moon (" + change->from_sign + ") --> " +
                                                                     change->to_sign);
    }
    return out;
}

// Appends the long-term section's lines; whether any was a transit.
bool append_long_term(std::string& out, const std::vector<std::string>& lines, const Motions& motions) {
    static constexpr std::array<std::string_view, 5> slow_planets = {"Jupi", "Satu", "Uran", "Nept", "Plut"};
    bool any = false;
    for (const auto& raw : lines) {
        std::string_view line = trim(raw);
        // Only the slow planets shape a period long enough to call long-term.
        const auto at = line.find("trans");
        const auto mover = at == std::string_view::npos ? std::string_view() : utils::trim_start(line.substr(at + 5));
        const bool slow = at != std::string_view::npos &&
                          std::ranges::any_of(slow_planets, [&](std::string_view p) { return mover.starts_with(p); });
        if (!slow && !line.empty() && !line.starts_with("For "))
            continue;
        if (contains(line, "Cusp") || contains(line, "Descendant") || contains(line, "Nadir"))
            continue;
        // The engine's rank ("  1: trans ...") means nothing once lines are filtered.
        if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            const auto rank = trim(line.substr(0, colon));
            if (!rank.empty() && rank.find_first_not_of("0123456789") == std::string_view::npos)
                line = utils::trim_start(line.substr(colon + 1));
        }
        const std::string rewritten = rewrite_transit_line(line, motions);
        any = any || !rewritten.starts_with("For ");
        out += rewritten + "\n";
    }
    return any;
}

std::string_view full_planet_name(std::string_view name) {
    static constexpr std::pair<std::string_view, std::string_view> names[] = {
        {"Sun", "Sun"},     {"Moo", "Moon"},   {"Mer", "Mercury"}, {"Ven", "Venus"},   {"Mar", "Mars"},
        {"Jup", "Jupiter"}, {"Sat", "Saturn"}, {"Ura", "Uranus"},  {"Nep", "Neptune"}, {"Plu", "Pluto"},
    };
    for (const auto& [abbreviation, full] : names)
        if (abbreviation == name)
            return full;
    return name;
}

// A new section heading such as "MUNDANE ASPECTS:".
bool is_heading(std::string_view trimmed) {
    return !trimmed.empty() && trimmed.ends_with(':') && std::ranges::all_of(trimmed, [](char c) {
               return (c >= 'A' && c <= 'Z') || c == ':' || c == ' ' || c == '\t';
           });
}

// The bi-wheel text after the houses heading, or nothing when there is none.
std::optional<std::string> bi_wheel_text(std::string_view listing) {
    const auto lines = utils::split_lines(listing);
    auto it = std::ranges::find_if(lines, [](std::string_view l) { return trim(l) == houses_heading; });
    if (it == lines.end())
        return std::nullopt;
    std::string text;
    bool content = false;
    for (auto line = it + 1; line != lines.end() && !is_heading(trim(*line)); ++line) {
        if (line != it + 1)
            text += "\n";
        text += std::string(*line);
        content = content || !trim(*line).empty();
    }
    if (!content)
        return std::nullopt;
    return text;
}

// The houses are the natal chart's as the bi-wheel draws them; its centre
// names their system, as does the natal positions listing.
void append_natal_houses(std::string& out, std::string_view wheel, std::string_view natal_positions) {
    auto system = astrolog::house_system::report_text(wheel);
    if (!system)
        system = astrolog::house_system::report_text(natal_positions);
    out += std::string(houses_heading) + ":";
    if (system)
        out += " (House System: " + *system + ")";
    else
        log::warn(target, "Neither the bi-wheel nor the natal positions name a house system");
    out += "\n";
    auto planets = astrolog::wheel_parser::parse_wheel_chart(wheel);
    if (!planets) {
        log::error(target, "Failed to parse wheel chart: {}", planets.error().to_string());
        out += "ERROR: PLANETS IN HOUSES CAN'T BE DISPLAYED\n";
        return;
    }
    auto sorted = std::move(*planets);
    std::ranges::stable_sort(sorted, {}, [](const auto& p) { return planet_order(p.name); });
    std::string lines;
    for (const auto& p : sorted) {
        lines += (lines.empty() ? "" : "\n");
        lines += std::string(full_planet_name(p.name)) + " transiting " + house_ordinal(p.house) + " house";
        if (p.retrograde)
            lines += " (retrograde)";
    }
    out += lines + "\n";
}

Keyed mundane_lines(const std::vector<std::string>& in_sky, std::string_view day, bool include_minor_objects) {
    Keyed out;
    for (const auto& raw : in_sky) {
        const std::string_view line = trim(raw);
        const bool lunation = contains_any(line, lunation_phrases);
        // The Moon's own aspects are too brief for the collective picture.
        if (contains(line, "Moon") && !lunation)
            continue;
        if (!include_minor_objects && contains_any(line, minor_objects)) {
            log::debug(target, "Skipping mundane aspect with minor object: {}", line);
            continue;
        }
        const bool marker = contains_any(line, station_markers);
        // Bodies and aspects are looked for after the time: the weekday
        // "Sun" in front of every Sunday line is not the Sun.
        std::string_view bodies = line;
        if (const auto at = astrolog::voc_parser::find_listed_time(line))
            bodies = line.substr(line.find(*at) + at->size());
        if (!(lunation || marker ||
              (contains_any(bodies, mundane_planets) && contains_any(bodies, aspect_abbreviations)))) {
            log::debug(target, "Line not included in mundane aspects (failed filter): {}", line);
            continue;
        }
        log::debug(target, "Line passed mundane aspects filter: {}", line);
        const auto date = astrolog::voc_parser::find_listed_date(line);
        if (!date) {
            log::debug(target, "Could not extract date from line: {}", line);
            continue;
        }
        const std::string line_date = fmt::format("{}/{}/{}", date->month, date->day, date->year);
        log::debug(target, "Extracted date: {} (target: {})", line_date, day);
        // Stations and sign changes colour the days around them as well.
        if (line_date != day && !marker)
            continue;
        const auto time = astrolog::voc_parser::find_listed_time(line);
        if (!time) {
            log::debug(target, "Could not extract time from line: {}", line);
            continue;
        }
        const std::string_view clock = *time;
        std::string text(trim(line.substr(line.find(clock) + clock.size())));
        text = astrolog::formatter::expand_planet_names(text);
        text = astrolog::formatter::expand_sign_names(text);
        text = astrolog::formatter::expand_station_events(text);
        // The void-of-course marker belongs to the alerts, not to the sky's aspects.
        text = astrolog::formatter::remove_voc_pattern(text);
        const std::string weekday = extract_day_of_week(line_date);
        std::string entry = line_date == day ? weekday + "  " + std::string(clock) + "    " + text
                                             : weekday + " " + line_date + "  " + std::string(clock) + "    " + text;
        log::debug(target, "Adding to mundane aspects: {}", line);
        out.emplace_back(parse_datetime(line_date, clock), std::move(entry));
    }
    return out;
}

std::string format_view(const DailyPlanningListings& listings, const ReportRequest& request,
                        const std::string& header) {
    const Motions motions{astrolog::motion::parse_body_motions(listings.sky_positions),
                          astrolog::motion::parse_body_motions(listings.natal_positions)};
    const Sections sections = read_sections(listings.listing, request, motions);
    std::string out = header + "\n";

    out += "ALERTS:\nFor everyone\n";
    const std::size_t alerts_start = out.size();
    const std::string day = target_date(request.date);
    append_sorted(out, alert_lines(sections.in_sky, listings.moon_around, listings.instants, day,
                                   utils::display_zone(request.display_zone)));
    // A failed look-up is said as such: silence would read as "not retrograde".
    const auto& mercury = request.mercury.status;
    if (!mercury)
        out += "Mercury retrograde status unavailable\n";
    else if (mercury->is_retrograde && mercury->period_start && mercury->period_end)
        out += "Mercury retrograde " + format_iso_date_to_readable(*mercury->period_start) + " until " +
               format_iso_date_to_readable(*mercury->period_end) + "\n";
    if (mercury && !mercury->is_retrograde && out.size() == alerts_start)
        out += "(none)\n";

    out += "\nEXACT TRANSITS:\n";
    for (const auto& entry : sections.exact)
        out += entry + "\n";
    if (std::ranges::all_of(sections.exact, [](const std::string& e) { return e.starts_with("For "); }))
        out += "(none)\n";
    if (!request.birth_time_known)
        out += std::string(astrolog::header::natal_moon_untimed_note) + "\n";
    out += "\n";

    out += "LONG-TERM TRANSITS:\n";
    if (!append_long_term(out, sections.long_term, motions))
        out += "(none)\n";
    out += "\n";

    // Without a birth time the houses come from an assumed chart.
    if (request.birth_time_known)
        if (auto wheel = bi_wheel_text(listings.listing))
            append_natal_houses(out, *wheel, listings.natal_positions);

    out += "\nMUNDANE ASPECTS:\nFor everyone\n";
    const std::size_t mundane_start = out.size();
    append_sorted(out, mundane_lines(sections.in_sky, day, request.include_minor_objects));
    if (out.size() == mundane_start)
        out += "(minor only)\n";

    out.resize(utils::trim_end(out).size());
    return out;
}

std::string title(const ReportRequest& request) {
    return "DAILY PLANNER: " + utils::format_date_string_for_display(request.date);
}

std::optional<std::string_view> zone(const ReportRequest& request) {
    return request.display_zone ? std::optional<std::string_view>(*request.display_zone) : std::nullopt;
}
} // namespace

std::string format_daily_planning_view(const DailyPlanningListings& listings, const ReportRequest& request) {
    return format_view(listings, request,
                       astrolog::header::format_planner_header(title(request), request.name, request.birth_time_known,
                                                               zone(request)));
}

std::string format_daily_planning_view(const DailyPlanningListings& listings, const ReportRequest& request,
                                       std::chrono::sys_seconds now) {
    return format_view(listings, request,
                       astrolog::header::format_planner_header(title(request), request.name, request.birth_time_known,
                                                               zone(request), now));
}

std::string format_iso_date_to_readable(std::string_view date) {
    const auto parts = utils::split(date, '-');
    if (parts.size() != 3)
        return std::string(date);
    const auto month = utils::parse_integer<std::uint32_t>(parts[1]);
    if (!month || *month < 1 || *month > 12)
        return std::string(date);
    const auto day = utils::parse_integer<std::uint32_t>(parts[2]).value_or(0);
    return fmt::format("{} {}, {}", utils::month_names[*month - 1], day, parts[0]);
}

std::int64_t parse_datetime(std::string_view date, std::string_view time) {
    const auto parts = utils::split(date, '/');
    if (parts.size() != 3) {
        log::warn(target, "Invalid date format: {}", date);
        return 0;
    }
    const auto month = utils::parse_integer<std::uint32_t>(parts[0]);
    if (!month) {
        log::warn(target, "Invalid month in date: {}", date);
        return 0;
    }
    const auto day = utils::parse_integer<std::uint32_t>(parts[1]);
    if (!day) {
        log::warn(target, "Invalid day in date: {}", date);
        return 0;
    }
    const auto year = utils::parse_integer<std::int32_t>(parts[2]);
    if (!year) {
        log::warn(target, "Invalid year in date: {}", date);
        return 0;
    }
    std::string clock = utils::to_lower(time);
    const bool pm = clock.ends_with("pm");
    if (!pm && !clock.ends_with("am")) {
        log::warn(target, "Invalid time format (missing am/pm): {}", time);
        return 0;
    }
    clock.resize(clock.size() - 2);
    const auto hm = utils::split(clock, ':');
    if (hm.size() != 2) {
        log::warn(target, "Invalid time format: {}", time);
        return 0;
    }
    auto hour = utils::parse_integer<std::uint32_t>(hm[0]);
    if (!hour) {
        log::warn(target, "Invalid hour in time: {}", time);
        return 0;
    }
    const auto minute = utils::parse_integer<std::uint32_t>(hm[1]);
    if (!minute) {
        log::warn(target, "Invalid minute in time: {}", time);
        return 0;
    }
    if (pm && *hour != 12)
        *hour += 12;
    else if (!pm && *hour == 12)
        *hour = 0;
    const bool year_fits = *year >= -32767 && *year <= 32767;
    const date::year_month_day ymd{date::year{year_fits ? *year : 0}, date::month{*month}, date::day{*day}};
    if (!year_fits || *month > 12 || *day > 31 || !ymd.ok()) {
        log::warn(target, "Invalid date values: {}/{}/{}", *month, *day, *year);
        return 0;
    }
    if (*minute >= 60 || *hour >= 24) {
        log::warn(target, "Invalid time values: {}:{}", *hour, *minute);
        return 0;
    }
    const std::int64_t days = date::sys_days{ymd}.time_since_epoch().count();
    return days * 86400 + std::int64_t(*hour) * 3600 + std::int64_t(*minute) * 60;
}

int planet_order(std::string_view name) {
    static constexpr std::pair<std::string_view, int> ranks[] = {
        {"Sun", 0},     {"Moo", 1},     {"Moon", 1},   {"Mer", 2},     {"Mercury", 2}, {"Ven", 3},    {"Venus", 3},
        {"Mar", 4},     {"Mars", 4},    {"Jup", 5},    {"Jupiter", 5}, {"Sat", 6},     {"Saturn", 6}, {"Ura", 7},
        {"Uranus", 7},  {"Nep", 8},     {"Neptune", 8}, {"Plu", 9},    {"Pluto", 9},
    };
    for (const auto& [body, rank] : ranks)
        if (body == name)
            return rank;
    return 99;
}

std::string reorder_transit_line(std::string_view line) {
    // "...transiting Pluto (Aqu) Sex natal (Sag) Moon ...": the first
    // "transiting" that the fields follow.
    auto non_blanks = [](utils::LineScan& s) {
        const auto rest = s.rest();
        std::size_t n = 0;
        while (n < rest.size() && !utils::is_blank(rest[n]))
            ++n;
        s.literal(rest.substr(0, n));
        return rest.substr(0, n);
    };
    auto bracketed = [](utils::LineScan& s) {
        const auto rest = s.rest();
        return s.bracketed_word().empty() ? std::string_view() : rest.substr(0, s.rest().data() - rest.data());
    };
    std::optional<std::array<std::string_view, 9>> g;
    for (auto at = line.find("transiting"); at != std::string_view::npos && !g;
         at = line.find("transiting", at + 1)) {
        utils::LineScan s(line, at + 10);
        std::array<std::string_view, 9> m;
        if (!s.blanks())
            continue;
        m[1] = line.substr(0, s.at());
        if ((m[2] = non_blanks(s)).empty() || !s.blanks() || (m[3] = bracketed(s)).empty() || !s.blanks() ||
            (m[4] = non_blanks(s)).empty() || !s.blanks() || !s.literal("natal") || !s.blanks() ||
            (m[6] = bracketed(s)).empty() || !s.blanks())
            continue;
        m[5] = "natal";
        const auto rest = s.rest();
        for (std::string_view name : {"North Node", "South Node", "East Point", "Part of Fortune"})
            if (rest.starts_with(name)) {
                m[7] = name;
                break;
            }
        if (m[7].empty())
            m[7] = non_blanks(s);
        else
            s.literal(m[7]);
        if (m[7].empty())
            continue;
        m[8] = s.rest();
        g = m;
    }
    if (!g)
        return std::string(line);
    auto round = [](std::string_view sign) {
        std::string out(sign);
        // The report writes every sign in round brackets, the retrograde
        // and stationary ones too.
        std::ranges::replace(out, '[', '(');
        std::ranges::replace(out, ']', ')');
        std::ranges::replace(out, '<', '(');
        std::ranges::replace(out, '>', ')');
        return out;
    };
    const auto& m = *g;
    return std::string(m[1]) + round(m[3]) + " " + std::string(m[2]) + " " + std::string(m[4]) + " " +
           std::string(m[5]) + " " + std::string(m[7]) + " " + round(m[6]) + std::string(m[8]);
}

std::string extract_day_of_week(std::string_view date) {
    const auto parts = utils::split(date, '/');
    if (parts.size() != 3) {
        log::warn(target, "Invalid date format for day extraction (expected MM/DD/YYYY): {}", date);
        return "";
    }
    const auto month = utils::parse_integer<std::uint32_t>(parts[0]);
    if (!month) {
        log::warn(target, "Invalid month (not a number) in date: {}", date);
        return "";
    }
    if (*month < 1 || *month > 12) {
        log::warn(target, "Month out of range (1-12) in date: {} (month={})", date, *month);
        return "";
    }
    const auto day = utils::parse_integer<std::uint32_t>(parts[1]);
    if (!day) {
        log::warn(target, "Invalid day (not a number) in date: {}", date);
        return "";
    }
    if (*day < 1 || *day > 31) {
        log::warn(target, "Day out of range (1-31) in date: {} (day={})", date, *day);
        return "";
    }
    const auto year = utils::parse_integer<std::int32_t>(parts[2]);
    if (!year) {
        log::warn(target, "Invalid year (not a number) in date: {}", date);
        return "";
    }
    if (*year < 1 || *year > 9999) {
        log::warn(target, "Year out of reasonable range (1-9999) in date: {} (year={})", date, *year);
        return "";
    }
    const date::year_month_day ymd{date::year{*year}, date::month{*month}, date::day{*day}};
    if (!ymd.ok()) {
        log::warn(target, "Invalid date combination: {}/{}/{} (month/day/year)", *month, *day, *year);
        return "";
    }
    static constexpr std::array<std::string_view, 7> names = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    return std::string(names[date::weekday{date::sys_days{ymd}}.c_encoding()]);
}

std::string house_ordinal(unsigned house) {
    const unsigned last_two = house % 100;
    std::string_view suffix = "th";
    if (last_two < 11 || last_two > 13) {
        switch (house % 10) {
        case 1: suffix = "st"; break;
        case 2: suffix = "nd"; break;
        case 3: suffix = "rd"; break;
        default: break;
        }
    }
    return fmt::format("{}{}", house, suffix);
}

} // namespace nimbrel_core::features::daily_planning::formatter
