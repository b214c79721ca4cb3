#include "nimbrel_core/features/personality/formatter.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <set>

#include "nimbrel_core/astrolog/formatter.hpp"
#include "nimbrel_core/astrolog/header.hpp"
#include "nimbrel_core/astrolog/house_system.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::features::personality {

namespace {

constexpr std::string_view TARGET = "nimbrel_core::features::personality::formatter";

// What the assistant is asked to write; the chat sends the report as it is.
constexpr std::string_view AI_INSTRUCTIONS =
    "As an expert astrologer, interpret a natal chart using the data provided. Do not guess missing "
    "information and do not use generic horoscope language. Produce:\n"
    "\n"
    "A. Executive Summary (5\u20138 bullet points)\n"
    "B. Core Identity (Sun\u2013Moon\u2013Ascendant synthesis)\n"
    "C. Planet-by-Planet Interpretation\n"
    "D. Major Aspect Synthesis\n"
    "E. Strengths, Challenges, Growth Opportunities\n"
    "F. One coherent integrative paragraph tying the chart together\n";

// The same request for a chart cast at noon of an unknown birth time: it has
// no Ascendant and no houses, so the assistant is asked for neither.
constexpr std::string_view AI_INSTRUCTIONS_TIME_UNKNOWN =
    "As an expert astrologer, interpret a natal chart using the data provided. Do not guess missing "
    "information and do not use generic horoscope language. Produce:\n"
    "\n"
    "A. Executive Summary (5\u20138 bullet points)\n"
    "B. Core Identity (Sun\u2013Moon synthesis; no Ascendant: the birth time is unknown)\n"
    "C. Planet-by-Planet Interpretation (by sign and aspect; no houses)\n"
    "D. Major Aspect Synthesis\n"
    "E. Strengths, Challenges, Growth Opportunities\n"
    "F. One coherent integrative paragraph tying the chart together\n";

// Long names the engine uses for the objects that "minor objects" switches
// off. The four-letter forms are left to the engine's own restriction.
constexpr std::array<std::string_view, 9> MINOR_OBJECT_PREFIXES = {
    "Chiron", "Ceres", "Pallas", "Juno", "Vesta", "Node", "North Node", "South Node", "Lilith",
};

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    for (auto p : prefixes)
        if (text.starts_with(p))
            return true;
    return false;
}

// Whether a rewritten aspect line ("Saturn Sextile East Point (orb ...")
// has, on either side, a point that only a birth time gives.
bool names_a_birth_time_point(std::string_view aspect) {
    const auto orb = aspect.find(" (orb ");
    if (orb == std::string_view::npos)
        return false;
    const std::string_view bodies = aspect.substr(0, orb);
    for (const auto& [abbreviation, name] : astrolog::formatter::ASPECT_NAMES) {
        const std::string word = " " + std::string(name) + " ";
        if (auto at = bodies.find(word); at != std::string_view::npos)
            return astrolog::formatter::needs_birth_time(bodies.substr(0, at)) ||
                   astrolog::formatter::needs_birth_time(bodies.substr(at + word.size()));
    }
    return false;
}

std::string without_birth_time_aspects(std::string_view aspects) {
    std::string out;
    for (auto line : utils::split_lines(aspects)) {
        if (names_a_birth_time_point(line))
            continue;
        if (!out.empty())
            out.push_back('\n');
        out += line;
    }
    return out;
}

} // namespace

std::string format_natal_chart_view(std::string_view output, const models::BirthData& record,
                                    bool include_minor_objects) {
    namespace fmtr = astrolog::formatter;
    logging::info(TARGET, "Formatting natal chart view output");

    std::string out;
    out += "Natal Chart for " + utils::isolate_user_text(record.name) + "\n";
    // A noon chart stands in for an unknown time: its clock time is not the
    // birth's, and it has no houses to name a system for.
    if (record.time_unknown)
        out += "Born: " + utils::format_iso_date(record.date) + ", time unknown (chart cast at local noon)\n";
    else
        out += "Born: " + models::format_local_birth_moment(record) + "\n";
    out += "Location: " + utils::isolate_user_text(record.location.name) + "\n";
    const auto houses = record.time_unknown ? std::nullopt : astrolog::house_system::report_text(output);
    if (houses)
        out += "House System: " + *houses + "\n";
    else if (!record.time_unknown)
        logging::warn(TARGET, "The natal listing names no house system");
    out += "\n";

    // A body listed twice is written once, from its first line.
    std::set<std::string, std::less<>> written;
    for (auto line : utils::split_lines(output)) {
        std::string_view t = utils::trim(line);
        if (t.empty() || starts_with_any(t, {"Astrolog", "Body", "Sout"}))
            continue;
        // A noon chart stands in for an unknown time: its angles are not the person's.
        if (record.time_unknown && fmtr::needs_birth_time(t.substr(0, t.find(':'))))
            continue;
        if (!fmtr::is_planet_line(t))
            continue;
        auto colon = t.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view name = utils::trim(t.substr(0, colon));
        if (written.contains(name))
            continue;
        written.emplace(name);
        if (!include_minor_objects &&
            std::any_of(MINOR_OBJECT_PREFIXES.begin(), MINOR_OBJECT_PREFIXES.end(),
                        [&](std::string_view p) { return t.starts_with(p); }))
            continue;
        std::string position = fmtr::format_planet_position(t);
        if (!position.empty() && record.time_unknown && name.starts_with("Moon"))
            position += " " + std::string(astrolog::header::noon_moon_place_note);
        if (!position.empty())
            out += position + "\n";
    }

    if (!record.time_unknown) {
        if (auto cusps = fmtr::extract_house_cusps(output))
            out += "\nHouse Cusps:" + (houses ? " (House System: " + *houses + ")" : std::string()) + "\n" + *cusps +
                   "\n";
    }

    if (auto aspects = fmtr::extract_aspects(output)) {
        std::string kept = record.time_unknown ? without_birth_time_aspects(*aspects) : *aspects;
        if (!kept.empty())
            out += "\nAspects:\n" + kept + "\n";
    }

    if (record.time_unknown)
        out += "\nNote: Birth time unknown - house positions not calculated.\n";

    out += "\n---\n\n";
    out += record.time_unknown ? AI_INSTRUCTIONS_TIME_UNKNOWN : AI_INSTRUCTIONS;
    return std::string(utils::trim(out));
}

} // namespace nimbrel_core::features::personality
