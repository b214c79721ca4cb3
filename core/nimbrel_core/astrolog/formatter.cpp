/*
 * Rewrites the engine's text listings into readable report lines, with names written out, dates
 * shortened and unwanted lines dropped. Small functions each handle one token or one kind of line
 * and draw on shared abbreviation tables and compiled patterns; nothing but these constants is
 * kept between calls. The extractors scan a whole output and return no value when no line fits.
 * For the planners, the output is split into lines, each is kept, rewritten or dropped by
 * `filter_planner_lines`, and the result is joined below a header and optional sections.
 */
#include "nimbrel_core/astrolog/formatter.hpp"

#include <algorithm>
#include <charconv>
#include <memory>
#include <span>
#include <vector>

#include <date/date.h>

#include "nimbrel_core/astrolog/bodies.hpp"
#include "nimbrel_core/astrolog/house_system.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/line_scan.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::astrolog::formatter {

using utils::find_first;
using utils::Groups;
using utils::replace_text;
using utils::trim;

// `lookup` compares whole tokens with these keys, while `expand_planet_names` replaces each key
// where a colon follows it. Names without an entry, such as "Sun" and "Mars", pass through both
// unchanged.
const std::array<NamePair, 21> PLANET_NAMES = {{
    {"Merc", "Mercury"}, {"Venu", "Venus"},         {"Jupi", "Jupiter"},          {"Satu", "Saturn"},
    {"Uran", "Uranus"},  {"Nept", "Neptune"},       {"Plut", "Pluto"},            {"Chir", "Chiron"},
    {"Cere", "Ceres"},   {"Pall", "Pallas"},        {"Juno", "Juno"},             {"Vest", "Vesta"},
    {"Nort", "North Node"}, {"Sout", "South Node"}, {"Lili", "Lilith"},           {"Fort", "Part of Fortune"},
    {"Vert", "Vertex"},  {"East", "Ascendant"},     {"Asce", "Ascendant"},        {"MC", "Midheaven"},
    {"Midh", "Midheaven"},
}};

// The four-letter forms (a name's first four letters, "Sagi"; Leo has
// none), then the three-letter ones.
const std::array<NamePair, 23> SIGN_NAMES = [] {
    // Eleven names longer than three letters and twelve abbreviations fill the 23 places exactly;
    // a change to either source table must keep that sum.
    std::array<NamePair, 23> out{};
    std::size_t n = 0;
    for (auto name : bodies::sign_names)
        if (name.size() > 3)
            out[n++] = {name.substr(0, 4), name};
    for (std::size_t i = 0; i < bodies::sign_names.size(); ++i)
        out[n++] = {bodies::sign_abbreviations[i], bodies::sign_names[i]};
    return out;
}();

// The keys are the same eleven that `aspect_pattern` and `mirror_angle_aspect` list in their
// patterns, so a new aspect has to be added in all three places. Case matters: "Sex" and "SSx" are
// different aspects.
const std::array<NamePair, 11> ASPECT_NAMES = {{
    {"Con", "Conjunction"}, {"Opp", "Opposition"},   {"Squ", "Square"},       {"Tri", "Trine"},
    {"Sex", "Sextile"},     {"Inc", "Inconjunct"},   {"SSx", "Semi-Sextile"}, {"SSq", "Semi-Square"},
    {"Ses", "Sesquiquadrate"}, {"Qui", "Quintile"}, {"BiQ", "Biquintile"},
}};

namespace {

// The compiled patterns, built once on first use (RE2 objects are safe to
// share between threads).
const RE2& planet_position() {
    // Expects signs already written out and set apart by blanks, as `expand_sign_names` leaves
    // them: "Mars: 12 Leo 30". A name has at most two capitalised words, so of "Part of Fortune"
    // only "Fortune" is captured.
    static const RE2 re(R"(([A-Z][a-z]+(?:\s+[A-Z][a-z]+)?)\s*:\s*(\d+)\s*([A-Z][a-z]+)\s*(\d+))");
    return re;
}
const RE2& house_cusp_pattern() {
    static const RE2 re(R"(House cusp\s+(\d+):\s+(\d+)([A-Z][a-z]{2})(\d+))");
    return re;
}
const RE2& aspect_pattern() {
    // The groups are the first body, its sign, the aspect, the second sign, the second body, the
    // orb's signed degrees, its minutes and the power. `extract_aspects` reads them by number, so
    // a new group must not shift them.
    static const RE2 re(
        R"(^\s*\d+:\s+([A-Za-z0-9\s]+?)\s+[\(\[]([A-Z][a-z]{2})[\)\]]\s+(Con|Opp|Squ|Tri|Sex|Inc|SSx|SSq|Ses|Qui|BiQ)\s+[\(\[]([A-Z][a-z]{2})[\)\]]\s+([A-Za-z0-9\s]+?)\s+-\s+orb:\s+([+-]?\d+):(\d+)'\s+-\s+power:\s+([\d.]+))");
    return re;
}
const RE2& voc_pattern() {
    static const RE2 re(R"(\(v/c\s+\d+:\d+\)\s*)");
    return re;
}
const RE2& date_pattern() {
    static const RE2 re(R"((\d{1,2})/\s*(\d{1,2})/(\d{4}))");
    return re;
}
const RE2& ingress_date_pattern() {
    static const RE2 re(R"((\d{1,2})/\s*(\d{1,2})/(\d{4}))");
    return re;
}
const RE2& natal_sign_pattern() {
    // In any of the engine's brackets: a natal cusp moving back along the
    // zodiac, as some do within the polar circles, is listed "[Cap]".
    static const RE2 re(R"(natal [(\[<][A-Z][a-z]{2}[)\]>]\s*)");
    return re;
}
const RE2& header_datetime_seconds_pattern() {
    // Nine groups: the seconds are the seventh, which puts am/pm and the zone at 8 and 9, one
    // further than in the pattern without seconds.
    static const RE2 re(
        R"(Astrolog.*?:\s*([A-Z][a-z]{2})\s+([A-Z][a-z]{2})\s+(\d+),\s+(\d{4})\s+(\d+):(\d+):(\d+)([ap]m)\s*\(.*?Zone\s+([^)]+)\))");
    return re;
}
const RE2& header_datetime_pattern() {
    static const RE2 re(
        R"(Astrolog.*?(?:chart for|:)\s+([A-Z][a-z]{2})\s+([A-Z][a-z]{2})\s+(\d+),\s+(\d{4})\s+(\d+):(\d+)([ap]m)\s*\(.*?Zone\s+([^)]+)\))");
    return re;
}

// "(\d+)Sign(\d+)" for each sign abbreviation, in table order.
const std::vector<std::unique_ptr<RE2>>& sign_token_patterns() {
    // Kept in the order of `SIGN_NAMES`, because `expand_sign_names` pairs pattern and name by
    // index. The pointers are there because an RE2 object cannot be copied.
    static const auto patterns = [] {
        std::vector<std::unique_ptr<RE2>> out;
        for (const auto& [abbrev, name] : SIGN_NAMES)
            out.push_back(std::make_unique<RE2>("(\\d+)" + std::string(abbrev) + "(\\d+)"));
        return out;
    }();
    return patterns;
}

// An exact, case-sensitive comparison in which the first hit wins. An empty result means that the
// token is not in the table; the callers then keep the token itself.
std::string_view lookup(std::span<const NamePair> table, std::string_view token) {
    for (const auto& [abbrev, name] : table)
        if (abbrev == token)
            return name;
    return {};
}

std::string strip_blanks(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ')
            out.push_back(c);
    return out;
}

// A date match ("12/ 5/2025") as "Dec 5", or the date without its blanks
// when it names no real day.
std::string abbreviated_date(const Groups& g) {
    return utils::format_date_to_abbreviated(strip_blanks(std::string(g[1]) + "/" + std::string(g[2]) + "/" +
                                                          std::string(g[3])));
}

// Holds for 1 to 31. The numbers 11, 12 and 13 have no case of their own and so take "th", as they
// should.
std::string ordinal_suffix(std::uint32_t n) {
    switch (n) {
    case 1:
    case 21:
    case 31: return "st";
    case 2:
    case 22: return "nd";
    case 3:
    case 23: return "rd";
    default: return "th";
    }
}

} // namespace

// Tries the cut forms, then a cut "Cusp", then the shared table; a token that none of them knows
// comes back as it is. "East Po" has to be listed in full here, since the shared table knows only
// "East" and gives it another name.
std::string expand_planet_abbreviation(std::string_view token) {
    // The aspect list cuts the first body's name to seven letters
    // ("Ascenda", "East Po", "Midheav").
    static constexpr std::array<NamePair, 13> fixed = {{
        {"Midh", "Midheaven"}, {"Nadi", "Nadir"},         {"Nadir", "Nadir"},        {"Asce", "Ascendant"},
        {"Ascenda", "Ascendant"}, {"Desc", "Descendant"}, {"Descend", "Descendant"}, {"Nort", "North Node"},
        {"North N", "North Node"}, {"Sout", "South Node"}, {"South N", "South Node"}, {"East Po", "East Point"},
        {"Midheav", "Midheaven"},
    }};
    if (auto name = lookup(fixed, token); !name.empty())
        return std::string(name);
    // "7th Cus" becomes "7th Cusp". A token that already has the whole word neither ends in "Cus"
    // nor has a blank after it, so it does not gain a second "p".
    if (token.ends_with("Cus") || token.find("Cus ") != std::string_view::npos)
        return replace_text(token, "Cus", "Cusp");
    if (auto name = lookup(PLANET_NAMES, token); !name.empty())
        return std::string(name);
    return std::string(token);
}

std::string expand_sign_abbreviation(std::string_view token) {
    auto name = lookup(SIGN_NAMES, token);
    return std::string(name.empty() ? token : name);
}

std::string expand_aspect_abbreviation(std::string_view token) {
    auto name = lookup(ASPECT_NAMES, token);
    return std::string(name.empty() ? token : name);
}

// The colon is part of what is searched for: "Merc:" becomes "Mercury:", while a line that already
// says "Mercury:" does not contain "Merc:" and stays as it is.
std::string expand_planet_names(std::string_view text) {
    std::string out(text);
    for (const auto& [abbrev, name] : PLANET_NAMES) {
        out = replace_text(out, std::string(abbrev) + " :", std::string(name) + " :");
        out = replace_text(out, std::string(abbrev) + ":", std::string(name) + ":");
    }
    return out;
}

// Digits must touch the abbreviation on both sides: "12Sag34" becomes "12 Sagittarius 34". The
// blanks put in keep the remaining patterns from matching the same position again.
std::string expand_sign_names(std::string_view text) {
    std::string out(text);
    const auto& patterns = sign_token_patterns();
    for (std::size_t i = 0; i < SIGN_NAMES.size(); ++i) {
        const auto name = SIGN_NAMES[i].second;
        out = utils::replace_all(*patterns[i], out, [&](const Groups& g) {
            return std::string(g[1]) + " " + std::string(name) + " " + std::string(g[2]);
        });
    }
    return out;
}

// The result starts with a blank because the caller appends it directly to "AM" or "PM". Text that
// is not in the engine's form, such as a zone name, is passed on after that blank.
std::string format_timezone(std::string_view zone) {
    std::string_view t = trim(zone);
    // The engine writes its zone as hours and minutes west or east of UTC:
    // "5W", "3:30W", "5:45E".
    static const RE2 engine_zone(R"(^(\d{1,2})(?::(\d{2}))?([WE])$)");
    if (auto m = find_first(engine_zone, t)) {
        // Holds the size of the offset without its direction: "3:30W" gives 12600 seconds, which
        // are negated below because clocks west of UTC are behind it. In "5W" the minutes group is
        // empty, fails to parse and counts as 0.
        const std::chrono::seconds west = std::chrono::hours{utils::parse_integer<int>((*m)[1]).value_or(0)} +
                                          std::chrono::minutes{utils::parse_integer<int>((*m)[2]).value_or(0)};
        return " GMT" + utils::format_utc_offset((*m)[3] == "W" ? -west : west);
    }
    return " " + std::string(zone);
}

// The first line that fits either header pattern decides. "Fri Dec 5, 2025 8:30am" comes out as
// "Fri, Dec 5, 2025 at 8:30 AM" with the zone after it.
std::optional<std::string> extract_and_format_datetime(std::string_view output) {
    for (auto line : utils::split_lines(output)) {
        std::string_view weekday, month, day, year, hour, minute, ampm, zone;
        // The seconds, group 7, are left out, so both header forms give the same result. The
        // captured views point into the line and not into the match, so they stay valid after
        // these branches.
        if (auto m = find_first(header_datetime_seconds_pattern(), line)) {
            weekday = (*m)[1], month = (*m)[2], day = (*m)[3], year = (*m)[4];
            hour = (*m)[5], minute = (*m)[6], ampm = (*m)[8], zone = (*m)[9];
        } else if (auto m2 = find_first(header_datetime_pattern(), line)) {
            weekday = (*m2)[1], month = (*m2)[2], day = (*m2)[3], year = (*m2)[4];
            hour = (*m2)[5], minute = (*m2)[6], ampm = (*m2)[7], zone = (*m2)[8];
        } else {
            continue;
        }
        // Both patterns admit only "am" and "pm", so each character is a lower-case letter and the
        // plain shift to upper case holds.
        std::string upper(ampm);
        for (char& c : upper)
            c = static_cast<char>(c - 'a' + 'A');
        return std::string(weekday) + ", " + std::string(month) + " " + std::string(day) + ", " + std::string(year) +
               " at " + std::string(hour) + ":" + std::string(minute) + " " + upper + format_timezone(zone);
    }
    return std::nullopt;
}

bool is_planet_line(std::string_view line) {
    static constexpr std::array<std::string_view, 36> names = {
        "Sun",    "Moon",   "Mercury", "Merc", "Venus",      "Venu", "Mars",       "Jupiter", "Jupi",
        "Saturn", "Satu",   "Uranus",  "Uran", "Neptune",    "Nept", "Pluto",      "Plut",    "Chiron",
        "Chir",   "Ceres",  "Cere",    "Pallas", "Pall",     "Juno", "Vest",       "Vesta",   "North Node",
        "Nort",   "South Node", "Sout", "Lilith", "Lili",    "Asce", "Ascendant",  "Midh",    "Midheaven",
    };
    // After the name only blanks may stand before the colon. For "Mercury:" the entry "Merc" fails
    // at the "u" and the full name matches, so the order of the table does not matter.
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) {
        if (!line.starts_with(n))
            return false;
        const auto colon = line.find_first_not_of(' ', n.size());
        return colon != std::string_view::npos && line[colon] == ':';
    });
}

bool needs_birth_time(std::string_view name) {
    static constexpr std::array<std::string_view, 7> points = {"Ascendant", "Midheaven", "Descendant", "Nadir",
                                                               "Fortune",   "Vertex",    "East Point"};
    name = trim(name);
    // These need a test of their own: "MC" and "IC" are shorter than the limit below, and "Part of
    // Fortune" is no prefix of "Fortune".
    if (name == "MC" || name == "IC" || name == "Part of Fortune")
        return true;
    // Two letters would be ambiguous ("Ma", "Ne"); the engine's shortest cut is three.
    if (name.size() < 3)
        return false;
    // The point must start with the given name, not the other way round, so any cut of three
    // letters or more is recognised: "Asc" and "Ascenda" both fit "Ascendant".
    return std::any_of(points.begin(), points.end(), [&](std::string_view p) { return p.starts_with(name); });
}

// The Moon joins the points that need a birth time because it moves about 13 degrees a day, so an
// unknown hour leaves its position open by several degrees.
bool untimed_chart_omits(std::string_view name) {
    name = trim(name);
    return name == "Moon" || name == "Moo" || needs_birth_time(name);
}

// "Merc: 12Sag34 R" becomes "Mercury: 12° 34' Sagittarius (Retrograde)". Names and signs are
// written out first because the position pattern needs them apart, and the retrograde mark is read
// before the cuts below remove it.
std::string format_planet_position(std::string_view line) {
    std::string s = expand_sign_names(expand_planet_names(line));
    const bool retrograde = s.find(" R ") != std::string::npos || trim(s).ends_with(" R");
    if (auto at = s.find(" R "); at != std::string::npos) {
        s.resize(at);
    } else if (trim(s).ends_with(" R")) {
        s = std::string(trim(s));
        while (s.ends_with(" R"))
            s.resize(s.size() - 2);
    }
    // At most one cut is made. The order of this list decides which, not the place in the line: a
    // " +" is taken even when a " (" stands before it.
    for (std::string_view cut : {" +", " -", " [", " ("}) {
        if (auto at = s.find(cut); at != std::string::npos) {
            s.resize(at);
            break;
        }
    }
    // A line that holds no position is returned with its names expanded, but also without whatever
    // the cuts above took off.
    auto m = find_first(planet_position(), s);
    if (!m)
        return std::string(trim(s));
    const std::string_view name = trim((*m)[1]);
    std::string out = std::string(name) + ": " + std::string((*m)[2]) + "\u00B0 " + std::string((*m)[4]) + "' " +
                      std::string((*m)[3]);
    // The engine marks an angle "R" when the turning sky carries it back
    // along the zodiac, as it does the Ascendant for hours a day within the
    // polar circles; a point of the chart's frame has no motion of its own
    // to be retrograde in.
    if (retrograde && !needs_birth_time(name))
        out += " (Retrograde)";
    return out;
}

// "House cusp  1: 15Lib23" becomes "1st House: 15° 23' Libra". Other lines are passed over, and
// the result has no line end after its last entry.
std::optional<std::string> extract_house_cusps(std::string_view output) {
    std::string out;
    bool any = false;
    for (auto line : utils::split_lines(output)) {
        auto m = find_first(house_cusp_pattern(), line);
        if (!m)
            continue;
        std::uint32_t n = utils::parse_integer<std::uint32_t>((*m)[1]).value_or(0);
        if (any)
            out.push_back('\n');
        any = true;
        out += std::to_string(n) + ordinal_suffix(n) + " House: " + std::string((*m)[2]) + "\u00B0 " +
               std::string((*m)[4]) + "' " + expand_sign_abbreviation((*m)[3]);
    }
    return any ? std::optional(out) : std::nullopt;
}

// Restates an aspect to the Descendant or Nadir as one to the opposite angle, the Ascendant or
// Midheaven. The two lie 180 degrees apart, so the aspect turns into its supplement: a trine of
// 120 becomes a sextile of 60. The quintiles have no supplement in the table, so their lines stay
// unchanged. Only an angle named after the aspect is matched, not one in first place.
std::string mirror_angle_aspect(std::string_view line) {
    static const RE2 re(
        R"(\b(Con|Opp|Squ|Tri|Sex|Inc|SSx|SSq|Ses|Qui|BiQ)(\s+(?:natal\s+)?)([(\[<])([A-Z][a-z]{2})([)\]>])(\s+)(Descendant|Descend|Desc|Nadir|Nadi)\b( *))");
    static constexpr std::array<NamePair, 9> mirrors = {{
        {"Con", "Opp"}, {"Opp", "Con"}, {"Squ", "Squ"}, {"Sex", "Tri"}, {"Tri", "Sex"},
        {"Inc", "SSx"}, {"SSx", "Inc"}, {"SSq", "Ses"}, {"Ses", "SSq"},
    }};
    // Nearly every line names neither angle; only those that do are matched.
    if (!line.contains("Desc") && !line.contains("Nadi"))
        return std::string(line);
    auto m = find_first(re, line);
    if (!m)
        return std::string(line);
    const auto& g = *m;
    const auto aspect = lookup(mirrors, g[1]);
    const auto sign = bodies::sign_index(g[4]);
    if (aspect.empty() || !sign)
        return std::string(line);
    // Six signs on is the opposite sign, and the remainder wraps past the end of the table: index
    // 7 gives 13 and so 1.
    const std::string_view opposite = bodies::sign_abbreviations[static_cast<std::size_t>(*sign + 6) % 12];
    const std::string_view angle = g[7].starts_with("D") ? "Ascendant" : "Midheaven";
    // The longer name takes blanks from the padding after it so that the
    // listing's later columns stay where they were.
    const auto start = static_cast<std::size_t>(g[0].data() - line.data());
    std::string rest(line.substr(start + g[0].size()));
    const std::size_t width = g[7].size() + g[8].size();
    // "Descend" with four blanks after it is 11 wide, so "Ascendant" with its 9 letters leaves two
    // blanks. Where the room is too small, one blank still parts the name from the next column;
    // with no padding, or at the end of the line, none is added.
    const std::string pad = g[8].empty() || rest.empty() ? ""
                            : width > angle.size()       ? std::string(width - angle.size(), ' ')
                                                         : " ";
    // The orb's sign turns over with the aspect: 122 degrees is 2 over a trine, and the 58 left to
    // the opposite angle are 2 short of a sextile.
    if (auto orb = rest.find("orb:"); orb != std::string::npos) {
        const auto at = rest.find_first_not_of(' ', orb + 4);
        if (at != std::string::npos && (rest[at] == '+' || rest[at] == '-'))
            rest[at] = rest[at] == '+' ? '-' : '+';
    } else {
        // Listings without "orb:" may give the sign as a word. A word that is missing has the
        // position `npos`, the largest value, so the comparison picks the one present; with
        // neither, both are equal and nothing changes. Old and new words are equally long, which
        // keeps the columns.
        const auto pos = rest.find(" pos "), neg = rest.find(" neg ");
        if (pos < neg)
            rest.replace(pos, 5, " neg ");
        else if (neg < pos)
            rest.replace(neg, 5, " pos ");
    }
    return std::string(line.substr(0, start)) + std::string(aspect) + std::string(g[2]) + std::string(g[3]) +
           std::string(opposite) + std::string(g[5]) + std::string(g[6]) + std::string(angle) + pad + rest;
}

// Mirroring comes first, so an aspect to the Descendant can be kept as one to the Ascendant. What
// still names a Descendant or Nadir afterwards, such as a quintile, is dropped.
std::optional<std::string> extract_aspects(std::string_view output) {
    std::string out;
    bool any = false;
    for (auto raw : utils::split_lines(output)) {
        const std::string line = mirror_angle_aspect(raw);
        auto m = find_first(aspect_pattern(), line);
        if (!m)
            continue;
        std::string a = expand_planet_abbreviation(trim((*m)[1]));
        std::string b = expand_planet_abbreviation(trim((*m)[5]));
        // Looks for the full words, so it has to run on the expanded names: "Sout" or "7th Cus"
        // would slip through.
        auto excluded = [](const std::string& body) {
            for (std::string_view word : {"Cusp", "Descendant", "Nadir", "South Node"})
                if (body.find(word) != std::string::npos)
                    return true;
            return false;
        };
        if (excluded(a) || excluded(b))
            continue;
        if (any)
            out.push_back('\n');
        any = true;
        out += a + " " + expand_aspect_abbreviation((*m)[3]) + " " + b + " (orb " + std::string((*m)[6]) + "\u00B0" +
               std::string((*m)[7]) + "', power " + std::string((*m)[8]) + ")";
    }
    return any ? std::optional(out) : std::nullopt;
}

// The marks are replaced wherever they stand. No inserted text contains a later mark, so one step
// cannot disturb the next.
std::string expand_station_events(std::string_view line) {
    std::string out = replace_text(line, "S/R", "Station turns Retrograde");
    out = replace_text(out, "S/D", "Station turns Direct");
    out = replace_text(out, "-->", "enters");
    return replace_text(out, "<--", "retrogrades into");
}

// Trailing blanks go as well, since a note at the end of the line leaves behind the blank that
// stood before it.
std::string remove_voc_pattern(std::string_view line) {
    std::string out = utils::replace_all(voc_pattern(), line, [](const Groups&) { return std::string(); });
    return std::string(utils::trim_end(out));
}

// The first 16 characters are the row's label and keep their blanks; after them each blank stands
// for an empty place in the grid and becomes a dot. The count starts at the untrimmed line, so any
// indent is part of the 16.
std::string replace_blanks_with_dots_in_grid(std::string_view line) {
    if (!trim(line).starts_with("T.") || line.size() <= 16)
        return std::string(line);
    std::string out(line.substr(0, 16));
    for (char c : line.substr(16))
        out.push_back(c == ' ' ? '.' : c);
    return out;
}

// Replaces the date by its weekday: "12/14/2026  5:53am trans ..." becomes "Mon  5:53am trans
// ...", with the line's indent kept.
std::string format_transit_line_with_day_of_week(std::string_view line) {
    // "12/14/2026  5:53am trans ...", the date padded (" 3/ 5/2025"); the
    // line is read once and left as it is when it is of another shape.
    utils::LineScan s(line);
    s.blanks(0);
    const std::string_view indent = line.substr(0, s.at());
    const auto month_text = s.one_or_two_digits_before('/');
    if (month_text.empty() || !s.literal("/"))
        return std::string(line);
    s.blanks(0);
    const auto day_text = s.one_or_two_digits_before('/');
    if (day_text.empty() || !s.literal("/"))
        return std::string(line);
    const auto year_text = s.digits_exactly(4);
    if (year_text.empty() || !s.blanks())
        return std::string(line);
    const std::size_t clock_begin = s.at();
    if (!s.clock12())
        return std::string(line);
    const std::string_view clock = line.substr(clock_begin, s.at() - clock_begin);
    if (!s.blanks())
        return std::string(line);
    const std::string_view transit = s.rest();
    utils::LineScan t(transit);
    if (!t.literal("trans") || !t.blanks())
        return std::string(line);
    auto month = utils::parse_integer<std::uint32_t>(month_text), day = utils::parse_integer<std::uint32_t>(day_text);
    auto year = utils::parse_integer<std::int32_t>(year_text);
    if (!month || !day || !year || *month < 1 || *month > 12 || *day < 1 || *day > 31)
        return std::string(line);
    date::year_month_day ymd{date::year{*year}, date::month{*month}, date::day{*day}};
    // Refuses days that the range test above lets through but the month does not have, such as
    // 2/30.
    if (!ymd.ok())
        return std::string(line);
    static constexpr std::array<std::string_view, 7> weekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    // `c_encoding` counts from Sunday as 0, which is the order of the table.
    auto weekday = date::weekday{date::sys_days{ymd}}.c_encoding();
    return std::string(indent) + std::string(weekdays[weekday]) + "  " + std::string(clock) + " " +
           std::string(transit);
}

// Dates are shortened and the natal sign removed first, so that " Con " stands directly before the
// cusp and "Con natal (Leo) 5th Cusp" reads "enters 5th house".
std::string format_house_ingress_line(std::string_view line) {
    std::string out = utils::replace_all(ingress_date_pattern(), line, abbreviated_date);
    out = utils::replace_all(natal_sign_pattern(), out, [](const Groups&) { return std::string(); });
    for (auto [from, to] : {std::pair{" Con ", " enters "}, std::pair{"Ascendant", "1st house"},
                            std::pair{"Descendant", "7th house"}, std::pair{"Midheaven", "10th house"},
                            std::pair{"Nadir", "4th house"}, std::pair{" Cusp", " house"}})
        out = replace_text(out, from, to);
    static const RE2 retrograde(R"(trans\s+.+?\s+\[[A-Z][a-z]{2}\]\s+Con\s)");
    static const RE2 entered(R"( enters (\d+)(?:st|nd|rd|th) house)");
    // Tested on the original line, because `out` no longer contains "Con". Square brackets mark a
    // body moving backwards: crossing the 5th cusp that way leads into the 4th house, and crossing
    // the 1st into the 12th.
    if (find_first(retrograde, line))
        out = utils::replace_all(entered, out, [](const Groups& g) {
            const auto n = utils::parse_integer<std::uint32_t>(g[1]).value_or(1);
            const auto before = n <= 1 ? 12 : n - 1;
            return " enters " + std::to_string(before) + ordinal_suffix(before) + " house";
        });
    return out;
}

std::string format_moon_phase_line(std::string_view line) {
    return utils::replace_all(date_pattern(), line, abbreviated_date);
}

// Full month names count anywhere in the line, three-letter ones only as separate words. Otherwise
// "Mar" would be found in "Mars" and "Jun" in "Juno". "May" has three letters and so falls under
// the stricter rule in both of its entries.
bool is_month_header_line(std::string_view line) {
    static constexpr std::array<std::string_view, 24> months = {
        "January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
        "November", "December", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (auto m : months) {
        if (m.size() == 3) {
            if (line == m)
                return true;
            if (line.starts_with(m) && line.size() > 3 && utils::space_at(line, 3))
                return true;
            if (line.ends_with(m) && utils::space_before(line, line.size() - 3))
                return true;
            if (line.find(" " + std::string(m) + " ") != std::string_view::npos)
                return true;
        } else if (line.find(m) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

bool is_date_row_line(std::string_view line) {
    // Intensity rows are full of digits too and would pass the tests below; `filter_planner_lines`
    // has its own rule for them.
    if (line.starts_with("T."))
        return false;
    std::string_view t = trim(line);
    if (t.empty())
        return false;
    for (std::string_view marker : {"SaSu", "MoTu", "WeThFr"})
        if (t.find(marker) != std::string_view::npos)
            return true;
    if (t.size() > 20 && std::count_if(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }) > 20)
        return true;
    auto words = utils::split_whitespace(line);
    if (words.size() >= 3) {
        auto numbers = std::count_if(words.begin(), words.end(), [](std::string_view w) { return utils::parse_integer<std::uint32_t>(w).has_value(); });
        // Seven words in ten must be numbers: three of four (0.75) pass, two of three (0.67) do
        // not.
        return static_cast<float>(numbers) / static_cast<float>(words.size()) >= 0.7f;
    }
    return false;
}

namespace {
constexpr std::string_view planner_target = "nimbrel_core::astrolog::formatter";

bool has(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// Compares with the length of the first UTF-8 sequence, so a lone symbol of several bytes also
// counts as one character.
bool one_character(std::string_view text) {
    return !text.empty() && utils::utf8_sequence_length(text, 0) == text.size();
}
} // namespace

// Each line goes through the rules from the top, and the first that fits decides; a line that fits
// none is dropped. The order therefore matters, as when the date rows are tested before the blank
// and grid lines.
std::vector<std::string> filter_planner_lines(const std::vector<std::string>& lines) {
    namespace log = nimbrel_core::logging;
    std::vector<std::string> out;
    // Until the first line with content, a line naming a place belongs to
    // the engine's chart banner.
    bool content_seen = false;
    // Set by a section title, cleared by a kept line: blank lines between a
    // title and its first kept line only stretch the report.
    bool after_header = false;
    // The house ingresses cross the natal cusps; the natal chart's
    // positions listing among the runs names the system that made them.
    std::optional<std::string> houses;
    // A pass of its own, so the house system is known at the title wherever the positions listing
    // stands in the output. The first line that yields a name ends the search.
    for (const auto& line : lines)
        if ((houses = house_system::report_text(line)))
            break;
    for (const auto& line : lines) {
        const std::string_view t = trim(line);
        log::debug(planner_target, "Processing line: {}", line);
        if (t.starts_with("Astrolog")) {
            log::debug(planner_target, "Skipping Astrolog header line: {}", line);
            continue;
        }
        if (!content_seen) {
            // A loose test for single capital letters that could also fit lines of the report,
            // which is why it applies only until `content_seen` is set.
            if (has(t, ":") && (has(t, "W") || has(t, "E")) && (has(t, "N") || has(t, "S"))) {
                log::debug(planner_target, "Skipping coordinate line: {}", line);
                continue;
            }
            // Any line with text ends the banner, even if a later rule drops that line.
            content_seen = !t.empty();
        }
        if (is_month_header_line(t) || is_date_row_line(line)) {
            out.push_back(line);
            after_header = false;
            continue;
        }
        if (t.empty()) {
            if (after_header) {
                log::debug(planner_target, "Skipping blank line after section header");
                continue;
            }
            out.emplace_back();
            continue;
        }
        if (one_character(t))
            continue;
        if (t.starts_with("T.")) {
            // The row's digits are the daily intensities 0 to 9; only a row
            // that reaches 8 or 9 on some day is worth a line.
            if (has(t, "8") || has(t, "9")) {
                log::debug(planner_target, "Keeping high-intensity transit: {}", line);
                out.push_back(replace_blanks_with_dots_in_grid(line));
                after_header = false;
            } else {
                log::debug(planner_target, "Filtering low-intensity transit: {}", line);
            }
            continue;
        }
        // Meeting a cusp or an angle in conjunction is what changes the house, so other aspects
        // and transits to natal planets do not qualify here.
        if (has(t, "trans") && has(t, "Con") && has(t, "natal") &&
            (has(t, "Cusp") || has(t, "Ascendant") || has(t, "Midheaven") || has(t, "Descendant") ||
             has(t, "Nadir"))) {
            log::debug(planner_target, "Keeping house ingress (before format): {}", line);
            // The engine pads a one-digit month (" 3/ 3/2026"); the
            // shortened date starts the line.
            auto formatted = std::string(utils::trim_start(format_house_ingress_line(line)));
            log::debug(planner_target, "Keeping house ingress (after format): {}", formatted);
            out.push_back(std::move(formatted));
            after_header = false;
            continue;
        }
        if (t == "HOUSE INGRESSES") {
            log::debug(planner_target, "Keeping HOUSE INGRESSES header");
            if (houses)
                out.push_back("HOUSE INGRESSES (House System: " + *houses + ")");
            else
                out.emplace_back("HOUSE INGRESSES");
            after_header = true;
            continue;
        }
        if (t == "MOON PHASES" || t == "TRANSITS") {
            log::debug(planner_target, "Keeping {} header", t);
            out.push_back(line);
            after_header = true;
            continue;
        }
        // Only new and full moons carry these marks; lines of other phases go on to the end of the
        // loop and are dropped.
        if (has(t, "Sun") && has(t, "Moon") && (has(t, "(New Moon)") || has(t, "(Full Moon)"))) {
            log::debug(planner_target, "Keeping Moon phase (before format): {}", line);
            auto formatted = format_moon_phase_line(remove_voc_pattern(line));
            log::debug(planner_target, "Keeping Moon phase (after format): {}", formatted);
            out.push_back(std::move(formatted));
            after_header = false;
            continue;
        }
        log::debug(planner_target, "Line not matched by any rule, skipping: {}", line);
    }
    return out;
}

// Puts the header, an empty line, the sections and then the filtered output in that order. Header
// and sections bypass the filter, so their text appears exactly as given.
std::string format_planner_report(std::string_view output, std::string_view header,
                                  const std::vector<std::string>& sections) {
    std::vector<std::string> report;
    for (auto line : utils::split_lines(header))
        report.emplace_back(line);
    report.emplace_back();
    // Each section ends with its own line end; with the empty line after it
    // two empty lines part it from what follows.
    for (const auto& section : sections) {
        report.push_back(section);
        report.emplace_back();
    }
    std::vector<std::string> lines;
    for (auto line : utils::split_lines(output))
        lines.emplace_back(line);
    // The loop keeps the returned list alive until it ends, so its strings can be moved out
    // instead of copied.
    for (auto& line : filter_planner_lines(lines))
        report.push_back(std::move(line));
    std::string out;
    // The line break goes before each line but the first, so the report does not gain one at its
    // end.
    for (std::size_t i = 0; i < report.size(); ++i)
        out += (i ? "\n" : "") + report[i];
    return out;
}

std::string format_travel_planner_output(std::string_view output, std::string_view header,
                                         const std::optional<std::string>& mercury_section,
                                         const std::optional<std::string>& voc_section) {
    std::vector<std::string> sections;
    // Mercury's section comes before the other whenever both are given. An absent one adds
    // nothing, not even its empty line.
    for (const auto* section : {&mercury_section, &voc_section})
        if (*section)
            sections.push_back(**section);
    return format_planner_report(output, header, sections);
}

} // namespace nimbrel_core::astrolog::formatter
