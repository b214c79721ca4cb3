#include "nimbrel_core/features/weekly_planner/parser.hpp"

#include "nimbrel_core/astrolog/listing_clock.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "nimbrel_core/astrolog/bodies.hpp"
#include "nimbrel_core/astrolog/formatter.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/line_scan.hpp"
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

using utils::is_blank;
using utils::is_digit;
using utils::is_word_char;
using utils::LineScan;

// A listing date and time ("12/14/2026  5:53am", " 1/ 8/2024  3:24pm"):
// month, day and year, hour, minute and half of the day as written.
struct DateTime {
    std::string_view month, day, year, hour, minute, half;
};

// The date and time at the cursor: "M/", blanks, "D/", blanks too when
// `blank_year` (the transit lines may have them before the year), "YYYY",
// blanks, "H:MM" and "am" or "pm"; any number of digits in each place.
std::optional<DateTime> date_time(LineScan& s, bool blank_year) {
    DateTime d;
    d.month = s.digits();
    if (d.month.empty() || !s.literal("/"))
        return std::nullopt;
    s.blanks(0);
    d.day = s.digits();
    if (d.day.empty() || !s.literal("/"))
        return std::nullopt;
    if (blank_year)
        s.blanks(0);
    d.year = s.digits();
    if (d.year.empty() || !s.blanks())
        return std::nullopt;
    d.hour = s.digits();
    if (d.hour.empty() || !s.literal(":"))
        return std::nullopt;
    d.minute = s.digits();
    if (d.minute.empty())
        return std::nullopt;
    const auto half = s.rest().substr(0, 2);
    if (half != "am" && half != "pm")
        return std::nullopt;
    s.literal(half);
    d.half = half;
    return d;
}

std::string time_text(const DateTime& d) { return str(d.hour) + ":" + str(d.minute) + str(d.half); }

// The first date in `line` that follows a word and blanks ("Mon  1/ 8/2024",
// as the engine starts a dated line with its weekday) and for which `rest`
// reads the line on from the end of the time; nothing when none does.
template <class Rest>
auto after_weekday_date(std::string_view line, Rest&& rest) -> decltype(rest(std::declval<LineScan&>(), DateTime{})) {
    for (std::size_t p = 1; p < line.size(); ++p) {
        if (!is_digit(line[p]) || !is_blank(line[p - 1]))
            continue;
        std::size_t word_end = p - 1;
        while (word_end > 0 && is_blank(line[word_end - 1]))
            --word_end;
        if (word_end == 0 || !is_word_char(line[word_end - 1]))
            continue;
        LineScan s(line, p);
        if (auto d = date_time(s, false))
            if (auto out = rest(s, *d))
                return out;
    }
    return std::nullopt;
}

// A body, its sign and the aspect after the cursor, each after blanks:
// "   Mars (Sco) Tri" and the like; the cursor ends after the aspect.
struct BodyAspect {
    std::string_view body, sign, aspect;
};
std::optional<BodyAspect> body_sign_aspect(LineScan& s) {
    BodyAspect b;
    if (!s.blanks() || (b.body = s.word()).empty() || !s.blanks() || (b.sign = s.bracketed_word()).empty() ||
        !s.blanks() || (b.aspect = s.word()).empty())
        return std::nullopt;
    return b;
}

// The rest of the line after blanks, when something follows them: the
// second body of an aspect line, which the engine writes last.
std::optional<std::string_view> last_field(LineScan& s) {
    if (!s.blanks() || s.done())
        return std::nullopt;
    return s.rest();
}

// The ranked listings number their lines ("  12: trans ...", " 3: Sun ...").
// Every rank in `line` (the digits before a colon), tried in order until
// `rest` reads the line on from after the colon.
template <class Rest>
auto after_rank(std::string_view line, Rest&& rest) -> decltype(rest(std::declval<LineScan&>(), std::string_view())) {
    for (auto colon = line.find(':'); colon != std::string_view::npos; colon = line.find(':', colon + 1)) {
        std::size_t begin = colon;
        while (begin > 0 && is_digit(line[begin - 1]))
            --begin;
        if (begin == colon)
            continue;
        LineScan s(line, colon + 1);
        if (auto out = rest(s, line.substr(begin, colon - begin)))
            return out;
    }
    return std::nullopt;
}

// A run of the characters of `set` at the cursor, at least one.
std::string_view run_of(LineScan& s, std::string_view set) {
    const auto rest = s.rest();
    const auto n = std::min(rest.find_first_not_of(set), rest.size());
    if (n == 0)
        return {};
    s.literal(rest.substr(0, n));
    return rest.substr(0, n);
}

double number_or_zero(std::string_view text) {
    auto v = utils::parse_float(text);
    return v ? *v : 0.0;
}

// "natal (Cap) " after the cursor's blanks: the natal sign.
std::string_view natal_sign(LineScan& s) {
    if (!s.blanks() || !s.literal("natal") || !s.blanks())
        return {};
    return s.bracketed_word();
}

// "12/14/2026  5:53am trans   Venus (Sco) Sex natal [Cap] Uranus": the
// first date in the line that starts a transit.
struct TimedTransit {
    DateTime when;
    BodyAspect transit;
    std::string_view natal_sign, natal;
};
std::optional<TimedTransit> read_timed_transit(std::string_view line) {
    for (auto slash = line.find('/'); slash != std::string_view::npos; slash = line.find('/', slash + 1)) {
        std::size_t begin = slash;
        while (begin > 0 && is_digit(line[begin - 1]))
            --begin;
        if (begin == slash)
            continue;
        LineScan s(line, begin);
        TimedTransit t;
        auto when = date_time(s, true);
        if (!when || !s.blanks() || !s.literal("trans"))
            continue;
        auto transit = body_sign_aspect(s);
        if (!transit || (t.natal_sign = natal_sign(s)).empty())
            continue;
        auto natal = last_field(s);
        if (!natal)
            continue;
        t.when = *when;
        t.transit = *transit;
        t.natal = *natal;
        return t;
    }
    return std::nullopt;
}

// "   1: trans Neptune (Pis) Squ natal (Sag) Sun       - pos 3:02' - power: 167.52".
// The natal point may hold blanks ("North Node"): it runs to the first
// blanks that the orb and power follow.
struct RankedTransit {
    std::string_view rank;
    BodyAspect transit;
    std::string_view natal_sign, natal, side, orb, power;
};
std::optional<RankedTransit> read_ranked_transit(std::string_view line) {
    // Whether the orb and power follow the blanks at a place does not depend
    // on the rank before it: the places from `unread_from` on were tried for
    // an earlier rank of the line, and are not tried again.
    std::size_t unread_from = std::string_view::npos;
    return after_rank(line, [&](LineScan& s, std::string_view rank) -> std::optional<RankedTransit> {
        RankedTransit t;
        t.rank = rank;
        if (!s.blanks() || !s.literal("trans"))
            return std::nullopt;
        auto transit = body_sign_aspect(s);
        if (!transit || (t.natal_sign = natal_sign(s)).empty() || !s.blanks())
            return std::nullopt;
        t.transit = *transit;
        const std::size_t natal = s.at();
        for (std::size_t q = natal + 1; q < std::min(line.size(), unread_from); ++q) {
            if (!is_blank(line[q]) || is_blank(line[q - 1]))
                continue;
            LineScan tail(line, q);
            if (!tail.blanks() || !tail.literal("-") || !tail.blanks())
                continue;
            t.side = tail.rest().substr(0, 3);
            if ((t.side != "pos" && t.side != "neg") || !tail.literal(t.side) || !tail.blanks())
                continue;
            t.orb = run_of(tail, "0123456789:");
            if (t.orb.empty() || !tail.literal("'") || !tail.blanks() || !tail.literal("-") || !tail.blanks() ||
                !tail.literal("power:") || !tail.blanks())
                continue;
            t.power = run_of(tail, "0123456789.");
            if (t.power.empty())
                continue;
            t.natal = line.substr(natal, q - natal);
            return t;
        }
        unread_from = std::min(unread_from, natal + 1);
        return std::nullopt;
    });
}

// " 1: Sun (Ari) Con (Ari) Mercury   - orb: +0:36' - power: 18.48": the
// bodies, the aspect, the signed orb and the power.
struct RankedAspect {
    std::string_view rank, first, aspect, second, orb, power;
};
// A sign or any other text between the engine's brackets.
bool bracketed_text(LineScan& s) {
    LineScan t = s;
    if (!t.one_of("[(<"))
        return false;
    const auto rest = t.rest();
    const auto close = rest.find_first_of("])>");
    if (close == 0 || close == std::string_view::npos)
        return false;
    t.literal(rest.substr(0, close + 1));
    s = t;
    return true;
}
std::optional<RankedAspect> read_ranked_aspect(std::string_view line) {
    return after_rank(line, [&](LineScan& s, std::string_view rank) -> std::optional<RankedAspect> {
        RankedAspect a;
        a.rank = rank;
        if (!s.blanks() || (a.first = s.word()).empty() || !s.blanks() || !bracketed_text(s) || !s.blanks() ||
            (a.aspect = s.word()).empty() || !s.blanks() || !bracketed_text(s) || !s.blanks() ||
            (a.second = s.word()).empty() || !s.blanks() || !s.literal("-") || !s.blanks() || !s.literal("orb:") ||
            !s.blanks())
            return std::nullopt;
        // The orb, with its seconds where the listing has them ("+0:36'07\"").
        const std::size_t orb = s.at();
        s.one_of("+-");
        if (run_of(s, "0123456789:").empty())
            return std::nullopt;
        a.orb = line.substr(orb, s.at() - orb);
        s.literal("'");
        s.digits();
        s.literal("\"");
        if (!s.blanks() || !s.literal("-") || !s.blanks() || !s.literal("power:") || !s.blanks())
            return std::nullopt;
        a.power = run_of(s, "0123456789.");
        if (a.power.empty())
            return std::nullopt;
        return a;
    });
}

// The house of a position line ("[ 1st house]"), where it names one.
std::optional<std::uint32_t> house_of(std::string_view line) {
    for (auto open = line.find('['); open != std::string_view::npos; open = line.find('[', open + 1)) {
        LineScan s(line, open + 1);
        s.blanks(0);
        const auto number = s.digits();
        if (number.empty())
            continue;
        const auto suffix = s.rest().substr(0, 2);
        if (suffix != "st" && suffix != "nd" && suffix != "rd" && suffix != "th")
            continue;
        s.literal(suffix);
        if (!s.blanks() || !s.literal("house"))
            continue;
        s.blanks(0);
        if (s.literal("]"))
            return utils::parse_integer<std::uint32_t>(number);
    }
    return std::nullopt;
}

// A quarter is an exact square, so the two bodies stand at the same degree
// of signs three apart: the Moon three signs ahead of the Sun (90°) is the
// first quarter, nine ahead (270°) the last. One sign either way is allowed
// for a position printed on a sign's edge.
std::optional<std::string> quarter_from_signs(std::string_view line) {
    // "Sun (Sag) Squ (Pis) Moon"
    std::string_view sun_sign, moon_sign;
    for (auto at = line.find("Sun"); at != std::string_view::npos && moon_sign.empty(); at = line.find("Sun", at + 1)) {
        LineScan s(line, at + 3);
        if (!s.blanks() || (sun_sign = s.bracketed_word()).empty() || !s.blanks() || !s.literal("Squ") ||
            !s.blanks())
            continue;
        const auto second = s.bracketed_word();
        if (!second.empty() && s.blanks() && s.literal("Moon"))
            moon_sign = second;
    }
    if (moon_sign.empty())
        return std::nullopt;
    auto sun = astrolog::bodies::sign_index(sun_sign);
    auto moon = astrolog::bodies::sign_index(moon_sign);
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
    // "Mon  1/ 8/2024  3:24pm     Sun (Cap) Squ (Ari) Mars"
    struct Fields {
        DateTime when;
        BodyAspect first;
        std::string_view second_sign, second;
    };
    for_each_line(output, [&](std::string_view line) {
        auto m = after_weekday_date(line, [](LineScan& s, const DateTime& when) -> std::optional<Fields> {
            Fields f{when, {}, {}, {}};
            auto first = body_sign_aspect(s);
            if (!first || !s.blanks() || (f.second_sign = s.bracketed_word()).empty())
                return std::nullopt;
            f.first = *first;
            auto second = last_field(s);
            if (!second)
                return std::nullopt;
            f.second = *second;
            return f;
        });
        if (!m)
            return;
        // The Moon's aspects belong to its void-of-course periods instead.
        if (!is_included_body(m->first.body, false) || !is_included_body(m->second, false) ||
            m->first.body == "Moon" || m->second == "Moon")
            return;
        out.push_back({format_date(m->when.month, m->when.day, m->when.year), time_text(m->when), str(m->first.body),
                       str(m->first.sign), str(m->first.aspect), str(m->second_sign), str(m->second)});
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
        auto m = read_timed_transit(line);
        if (!m || !is_included_body(m->transit.body, false) || !is_included_body(m->natal, true))
            return;
        out.push_back({format_date(m->when.month, m->when.day, m->when.year), time_text(m->when),
                       str(m->transit.body), str(m->transit.sign), str(m->transit.aspect), str(m->natal_sign),
                       str(m->natal)});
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
        auto m = read_ranked_transit(line);
        if (!m)
            return;
        const auto natal = utils::trim(m->natal);
        if (std::find(slow.begin(), slow.end(), m->transit.body) == slow.end() || !is_included_body(natal, true))
            return;
        LongTermTransit t;
        t.transiting_planet = str(m->transit.body);
        t.transiting_sign = str(m->transit.sign);
        t.aspect = str(m->transit.aspect);
        t.natal_sign = str(m->natal_sign);
        t.natal_planet = str(natal);
        t.orb = str(m->orb);
        t.orb_degrees = helpers::parse_orb_to_degrees(m->orb);
        t.power = number_or_zero(m->power);
        t.rank = utils::parse_integer<std::uint32_t>(m->rank).value_or(0);
        t.orb_sign = m->side == "pos" ? 1 : -1;
        out.push_back(std::move(t));
    });
    return out;
}

std::vector<PlanetaryPosition> parse_planetary_positions(std::string_view output) {
    // A position line starts with its body; anywhere else a "name: place"
    // run is a cusp column or a title's clock.
    std::vector<PlanetaryPosition> out;
    for_each_line(output, [&](std::string_view line) {
        const auto place = astrolog::motion::read_position(line);
        // Only a place in whole minutes reads as a position here.
        if (!place || !place->seconds.empty() || !is_included_body(place->body, false))
            return;
        PlanetaryPosition p;
        p.planet = str(place->body);
        p.sign = str(place->sign);
        p.degree = utils::parse_integer<std::uint32_t>(place->degrees).value_or(0);
        p.minute = utils::parse_integer<std::uint32_t>(place->minutes).value_or(0);
        p.degree_in_sign = number_or_zero(place->degrees) + number_or_zero(place->minutes) / 60.0;
        p.house = house_of(line);
        out.push_back(std::move(p));
    });
    return out;
}

std::vector<AspectListEntry> parse_aspect_list(std::string_view output) {
    std::vector<AspectListEntry> out;
    for_each_line(output, [&](std::string_view line) {
        auto m = read_ranked_aspect(line);
        if (!m || !is_included_body(m->first, false) || !is_included_body(m->second, false))
            return;
        AspectListEntry e;
        e.planet1 = str(m->first);
        e.aspect = str(m->aspect);
        e.planet2 = str(m->second);
        e.orb = str(m->orb);
        e.orb_degrees = helpers::parse_orb_to_degrees(m->orb);
        e.power = number_or_zero(m->power);
        e.rank = utils::parse_integer<std::uint32_t>(m->rank).value_or(0);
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
        auto m = after_weekday_date(line, [](LineScan&, const DateTime& d) { return std::optional<DateTime>(d); });
        if (!m)
            return;
        const auto month = m->month, day = m->day, year = m->year;
        LunarPhase p{format_date(month, day, year), time_text(*m), phase};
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
