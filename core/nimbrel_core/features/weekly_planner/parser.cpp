#include "nimbrel_core/features/weekly_planner/parser.hpp"

#include "nimbrel_core/astrolog/listing_clock.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>

#include "nimbrel_core/astrolog/bodies.hpp"
#include "nimbrel_core/astrolog/formatter.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::features::weekly_planner::parser {

namespace log = nimbrel_core::logging;
using namespace data_structures;
using formatter::data_structures::LunarPhase;

namespace {
constexpr std::string_view parsers_target = "nimbrel_core::features::weekly_planner::parser::parsers";
constexpr std::string_view target = "nimbrel_core::features::weekly_planner::parser";

std::string_view line_of(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

template <class F>
void for_each_line(std::string_view text, F&& f) {
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const auto next = text.find('\n', pos);
        const auto end = next == std::string_view::npos ? text.size() : next;
        f(line_of(text.substr(pos, end - pos)));
        if (next == std::string_view::npos)
            break;
        pos = next + 1;
    }
}

std::string str(std::string_view v) { return std::string(v); }

std::string time_text(const utils::Groups& g, int hour) {
    return str(g[hour]) + ":" + str(g[hour + 1]) + str(g[hour + 2]);
}

double number_or_zero(std::string_view text) {
    auto v = utils::parse_float(text);
    return v ? *v : 0.0;
}

// A quarter is an exact square, so the two bodies stand at the same degree
// of signs three apart: the Moon three signs ahead of the Sun (90°) is the
// first quarter, nine ahead (270°) the last. One sign either way is allowed
// for a position printed on a sign's edge.
std::optional<std::string> quarter_from_signs(std::string_view line) {
    static const RE2 re(R"(Sun\s+[\(\[<](\w+)[\)\]>]\s+Squ\s+[\(\[<](\w+)[\)\]>]\s+Moon)");
    auto g = utils::find_first(re, line);
    if (!g)
        return std::nullopt;
    auto sun = astrolog::bodies::sign_index((*g)[1]);
    auto moon = astrolog::bodies::sign_index((*g)[2]);
    if (!sun || !moon)
        return std::nullopt;
    const int ahead = ((*moon - *sun) % 12 + 12) % 12;
    if (ahead >= 2 && ahead <= 4)
        return "First Quarter";
    if (ahead >= 8 && ahead <= 10)
        return "Last Quarter";
    return std::nullopt;
}
} // namespace

namespace patterns {
// A sign in any of the engine's three brackets.
#define NIMBREL_SIGN R"([\(\[<](\w+)[\)\]>])"
const RE2& datetime() {
    static const RE2 re(R"((\w+)\s+(\d+)/\s*(\d+)/(\d+)\s+(\d+):(\d+)(am|pm))");
    return re;
}
const RE2& mundane_aspect() {
    static const RE2 re(R"((\w+)\s+(\d+)/\s*(\d+)/(\d+)\s+(\d+):(\d+)(am|pm)\s+(\w+)\s+)" NIMBREL_SIGN
                        R"(\s+(\w+)\s+)" NIMBREL_SIGN R"(\s+(.+))");
    return re;
}
const RE2& personal_transit() {
    static const RE2 re(R"((\d+)/\s*(\d+)/\s*(\d+)\s+(\d+):(\d+)(am|pm)\s+trans\s+(\w+)\s+)" NIMBREL_SIGN
                        R"(\s+(\w+)\s+natal\s+)" NIMBREL_SIGN R"(\s+(.+))");
    return re;
}
const RE2& long_term_transit() {
    static const RE2 re(R"(\s*(\d+):\s+trans\s+(\w+)\s+)" NIMBREL_SIGN R"(\s+(\w+)\s+natal\s+)" NIMBREL_SIGN
                        R"(\s+(.+?)\s+-\s+(pos|neg)\s+([\d:]+)'\s+-\s+power:\s+([\d.]+))");
    return re;
}
const RE2& aspect_list() {
    static const RE2 re(
        R"((\d+):\s+(\w+)\s+[\[\(<][^\]\)>]+[\]\)>]\s+(\w+)\s+[\[\(<][^\]\)>]+[\]\)>]\s+(\w+)\s+-\s+orb:\s+([+-]?[\d:]+)'?\d*"?\s+-\s+power:\s+([\d.]+))");
    return re;
}
#undef NIMBREL_SIGN
} // namespace patterns

namespace helpers {
std::string format_date(std::string_view month, std::string_view day, std::string_view year) {
    return utils::format_date_for_display(utils::parse_integer<std::int32_t>(year).value_or(0),
                                          utils::parse_integer<std::uint32_t>(month).value_or(0),
                                          utils::parse_integer<std::uint32_t>(day).value_or(0));
}

double parse_orb_to_degrees(std::string_view orb) {
    while (!orb.empty() && orb.front() == '+')
        orb.remove_prefix(1);
    while (!orb.empty() && orb.front() == '-')
        orb.remove_prefix(1);
    auto parts = utils::split(orb, ':');
    if (parts.size() != 2)
        return 0;
    return number_or_zero(parts[0]) + number_or_zero(parts[1]) / 60.0;
}
} // namespace helpers

namespace body_filter {
bool is_included_body(std::string_view name, bool include_angles) {
    static constexpr std::array<std::string_view, 17> bodies = {
        "Sun",  "Moon", "Mercury", "Merc", "Venus",  "Venu",  "Mars", "Jupiter", "Jupi",
        "Saturn", "Satu", "Uranus", "Uran", "Neptune", "Nept", "Pluto", "Plut"};
    static constexpr std::array<std::string_view, 5> angles = {"Ascendant", "Asce", "Midheaven", "Midh", "MC"};
    for (auto b : bodies)
        if (b == name)
            return true;
    if (include_angles)
        for (auto a : angles)
            if (a == name)
                return true;
    return false;
}
} // namespace body_filter

namespace parsers {
using body_filter::is_included_body;
using helpers::format_date;

std::vector<MundaneAspect> parse_mundane_daily_aspects(std::string_view output) {
    std::vector<MundaneAspect> out;
    for_each_line(output, [&](std::string_view line) {
        auto g = utils::find_first(patterns::mundane_aspect(), line);
        if (!g)
            return;
        const auto& m = *g;
        // The Moon's aspects belong to its void-of-course periods instead.
        if (!is_included_body(m[8], false) || !is_included_body(m[12], false) || m[8] == "Moon" || m[12] == "Moon")
            return;
        out.push_back({format_date(m[2], m[3], m[4]), time_text(m, 5), str(m[8]), str(m[9]), str(m[10]), str(m[11]),
                       str(m[12])});
    });
    return out;
}

std::vector<PersonalTransit> parse_personal_transits_td(std::string_view output) {
    log::info(parsers_target, "Parsing personal transits from -td output ({} bytes)", output.size());
    std::vector<PersonalTransit> out;
    for_each_line(output, [&](std::string_view raw) {
        // A transit to the natal Descendant or Nadir is one to the Ascendant
        // or the Midheaven, which the report does read.
        const auto line = astrolog::formatter::mirror_angle_aspect(raw);
        auto g = utils::find_first(patterns::personal_transit(), line);
        if (!g)
            return;
        const auto& m = *g;
        if (!is_included_body(m[7], false) || !is_included_body(m[11], true))
            return;
        out.push_back({format_date(m[1], m[2], m[3]), time_text(m, 4), str(m[7]), str(m[8]), str(m[9]), str(m[10]),
                       str(m[11])});
    });
    log::info(parsers_target, "Parsed {} personal transits from -td output", out.size());
    return out;
}

std::vector<LongTermTransit> parse_long_term_transits(std::string_view output) {
    static constexpr std::array<std::string_view, 10> slow = {"Jupiter", "Jupi",    "Saturn", "Satu",  "Uranus",
                                                              "Uran",    "Neptune", "Nept",   "Pluto", "Plut"};
    std::vector<LongTermTransit> out;
    for_each_line(output, [&](std::string_view raw) {
        const auto line = astrolog::formatter::mirror_angle_aspect(raw);
        auto g = utils::find_first(patterns::long_term_transit(), line);
        if (!g)
            return;
        const auto& m = *g;
        const auto natal = utils::trim(m[6]);
        if (std::find(slow.begin(), slow.end(), m[2]) == slow.end() || !is_included_body(natal, true))
            return;
        LongTermTransit t;
        t.transiting_planet = str(m[2]);
        t.transiting_sign = str(m[3]);
        t.aspect = str(m[4]);
        t.natal_sign = str(m[5]);
        t.natal_planet = str(natal);
        t.orb = str(m[8]);
        t.orb_degrees = helpers::parse_orb_to_degrees(m[8]);
        t.power = number_or_zero(m[9]);
        t.rank = utils::parse_integer<std::uint32_t>(m[1]).value_or(0);
        t.orb_sign = m[7] == "pos" ? 1 : -1;
        out.push_back(std::move(t));
    });
    return out;
}

std::vector<PlanetaryPosition> parse_planetary_positions(std::string_view output) {
    // A position line starts with its body; anywhere else a "name: place"
    // run is a cusp column or a title's clock.
    static const RE2 position(R"(^(\w+)\s*:\s*(\d+)([A-Za-z]{3})(\d+)\s)");
    static const RE2 house(R"(\[\s*(\d+)(?:st|nd|rd|th)\s+house\s*\])");
    std::vector<PlanetaryPosition> out;
    for_each_line(output, [&](std::string_view line) {
        auto g = utils::find_first(position, line);
        if (!g || !is_included_body((*g)[1], false))
            return;
        const auto& m = *g;
        PlanetaryPosition p;
        p.planet = str(m[1]);
        p.sign = str(m[3]);
        p.degree = utils::parse_integer<std::uint32_t>(m[2]).value_or(0);
        p.minute = utils::parse_integer<std::uint32_t>(m[4]).value_or(0);
        p.degree_in_sign = number_or_zero(m[2]) + number_or_zero(m[4]) / 60.0;
        if (auto h = utils::find_first(house, line))
            p.house = utils::parse_integer<std::uint32_t>((*h)[1]);
        out.push_back(std::move(p));
    });
    return out;
}

std::vector<AspectListEntry> parse_aspect_list(std::string_view output) {
    std::vector<AspectListEntry> out;
    for_each_line(output, [&](std::string_view line) {
        auto g = utils::find_first(patterns::aspect_list(), line);
        if (!g)
            return;
        const auto& m = *g;
        if (!is_included_body(m[2], false) || !is_included_body(m[4], false))
            return;
        AspectListEntry e;
        e.planet1 = str(m[2]);
        e.aspect = str(m[3]);
        e.planet2 = str(m[4]);
        e.orb = str(m[5]);
        e.orb_degrees = helpers::parse_orb_to_degrees(m[5]);
        e.power = number_or_zero(m[6]);
        e.rank = utils::parse_integer<std::uint32_t>(m[1]).value_or(0);
        out.push_back(std::move(e));
    });
    return out;
}

std::vector<BodyMotion> parse_body_motions(std::string_view output) { return astrolog::motion::parse_body_motions(output); }

std::string aspect_trend(const AspectListEntry& entry, const std::vector<BodyMotion>& motions,
                         const std::vector<BodyMotion>& before, const std::vector<BodyMotion>& after) {
    namespace motion = astrolog::motion;
    const auto angle = motion::aspect_angle(entry.aspect);
    const auto* a = motion::find_body(motions, entry.planet1);
    const auto* b = motion::find_body(motions, entry.planet2);
    if (!angle || !a || !b)
        return "Unknown";
    // Which side of exact the aspect lies on comes from the engine's orb
    // sign, worked from its unrounded places: near exactness the listed
    // places, cut to the minute, can put it on the wrong side (an orb of
    // "+0:00" from two places that read exactly 90° apart).
    std::optional<int> side;
    if (entry.orb.starts_with('+'))
        side = 1;
    else if (entry.orb.starts_with('-'))
        side = -1;
    auto trend = motion::aspect_trend(*a, *b, *angle, side);
    // Equal listed speeds differ by less than the listing's last digit
    // (0.001° a day), too little to tell the heading by; the pair's
    // separation a day either side, to the second, tells it (two days move
    // it by more than the two seconds its readings may be off once the
    // speeds differ by 0.0003° a day).
    if (!trend) {
        const auto* a0 = motion::find_body(before, entry.planet1);
        const auto* b0 = motion::find_body(before, entry.planet2);
        const auto* a1 = motion::find_body(after, entry.planet1);
        const auto* b1 = motion::find_body(after, entry.planet2);
        if (!a0 || !b0 || !a1 || !b1)
            return "Unknown";
        const double d0 = std::remainder(b0->longitude - a0->longitude, 360.0);
        const double d1 = std::remainder(b1->longitude - a1->longitude, 360.0);
        // The pair as one body standing still and one moving by the change,
        // at the separation of the moment between.
        const BodyMotion still{a->planet, 0.0, 0.0};
        const BodyMotion moving{b->planet, std::remainder((d0 + d1) / 2, 360.0), (d1 - d0) / 2};
        trend = motion::aspect_trend(still, moving, *angle, side);
        if (!trend)
            return "Unknown";
    }
    return *trend == motion::Trend::Applying ? "Applying" : "Separating";
}

std::vector<LunarPhase> parse_lunar_phases(std::string_view output, std::string_view start_date,
                                           std::string_view end_date) {
    const auto start = utils::parse_iso_date(start_date);
    const auto end = utils::parse_iso_date(end_date);
    const bool filter = start && end;
    log::info(parsers_target, "Parsing lunar phases from output ({} bytes)", output.size());
    log::info(parsers_target, "Date range filter: {} to {}", start_date, end_date);
    std::vector<LunarPhase> out;
    for_each_line(output, [&](std::string_view raw) {
        const auto line = utils::trim(raw);
        if (line.find("Moon") == std::string_view::npos || line.find("Sun") == std::string_view::npos)
            return;
        std::string phase;
        if (line.find("(Full Moon)") != std::string_view::npos)
            phase = "Full Moon";
        else if (line.find("(New Moon)") != std::string_view::npos)
            phase = "New Moon";
        else if (line.find("(Half Moon)") != std::string_view::npos) {
            auto quarter = quarter_from_signs(line);
            if (!quarter) {
                log::warn(parsers_target, "Skipping a quarter Moon whose signs do not tell which: {}", line);
                return;
            }
            phase = *quarter;
        } else
            return;
        auto g = utils::find_first(patterns::datetime(), line);
        if (!g)
            return;
        const auto& m = *g;
        const auto month = utils::trim(m[2]), day = utils::trim(m[3]), year = utils::trim(m[4]);
        LunarPhase p{format_date(month, day, year), str(utils::trim(m[5])) + ":" + str(m[6]) + str(m[7]), phase};
        if (filter) {
            auto at = utils::parse_iso_date(fmt::format("{}-{}-{}", year, month, day));
            if (at && (date::sys_days{*at} < date::sys_days{*start} || date::sys_days{*at} > date::sys_days{*end})) {
                log::debug(parsers_target, "Skipping lunar phase outside date range: {}", p.date);
                return;
            }
        }
        log::debug(parsers_target, "Parsed lunar phase: {} {} - {}", p.date, p.time, p.phase);
        out.push_back(std::move(p));
    });
    log::info(parsers_target, "Parsed {} lunar phases within date range", out.size());
    return out;
}
} // namespace parsers

std::vector<astrolog::voc_parser::VocPeriod> parse_and_detect_voc_periods(const std::vector<std::string>& outputs) {
    return parse_and_detect_voc_periods(outputs, {});
}

std::vector<astrolog::voc_parser::VocPeriod>
parse_and_detect_voc_periods(const std::vector<std::string>& outputs,
                             const astrolog::listing_clock::LineInstants& instants) {
    std::string joined;
    for (std::size_t i = 0; i < outputs.size(); ++i)
        joined += (i ? "\n" : "") + outputs[i];
    log::info(target, "Parsing Moon events from {} daily outputs", outputs.size());
    const auto events = astrolog::listing_clock::moon_events(joined, instants);
    log::info(target, "Parsed {} Moon events from daily outputs", events.size());
    auto periods = astrolog::voc_parser::detect_voc_periods(events);
    log::info(target, "Detected {} VOC periods", periods.size());
    return periods;
}

} // namespace nimbrel_core::features::weekly_planner::parser
