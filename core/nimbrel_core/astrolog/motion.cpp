#include "nimbrel_core/astrolog/motion.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "nimbrel_core/astrolog/bodies.hpp"
#include "nimbrel_core/utils/line_scan.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::astrolog::motion {

std::optional<ListedPosition> read_position(std::string_view line) {
    using utils::is_blank;
    utils::LineScan s(line);
    ListedPosition p;
    p.body = s.word();
    if (p.body.empty())
        return std::nullopt;
    s.blanks(0);
    if (!s.literal(":"))
        return std::nullopt;
    s.blanks(0);
    p.degrees = s.digits();
    const auto rest = s.rest();
    if (p.degrees.empty() || rest.size() < 3 || !std::ranges::all_of(rest.substr(0, 3), [](char c) {
            return utils::is_upper(c) || utils::is_lower(c);
        }))
        return std::nullopt;
    p.sign = rest.substr(0, 3);
    s.literal(p.sign);
    p.minutes = s.digits();
    if (p.minutes.empty())
        return std::nullopt;
    if (s.literal("'") && (p.seconds = s.digits()).empty())
        return std::nullopt;
    if (!is_blank(s.peek()) || s.done())
        return std::nullopt;
    return p;
}

namespace {
// The daily speed after the house column ("[ 1st house] [-] +1.544"): the
// first closing bracket that blanks and a signed number follow, the number
// ending the line or followed by a blank.
std::optional<std::string_view> listed_speed(std::string_view line) {
    for (auto close = line.find(']'); close != std::string_view::npos; close = line.find(']', close + 1)) {
        utils::LineScan s(line, close + 1);
        const std::size_t begin = (s.blanks(), s.at());
        if (begin == close + 1 || !s.one_of("+-") || s.digits().empty())
            continue;
        if (s.peek() == '.' && utils::is_digit(s.peek(1))) {
            s.literal(".");
            s.digits();
        }
        if (s.done() || utils::is_blank(s.peek()))
            return line.substr(begin, s.at() - begin);
    }
    return std::nullopt;
}
} // namespace

std::vector<BodyMotion> parse_body_motions(std::string_view listing) {
    // "Merc: 13Sag33   - 0:08' (d) [ 1st house] [-] +1.544  -  House cusp  3: ...",
    // with seconds ("13Sag33'07") when the listing was asked for them.
    std::vector<BodyMotion> out;
    for (auto line : utils::split_lines(listing)) {
        auto place = read_position(line);
        if (!place)
            continue;
        auto rate = listed_speed(line);
        auto sign = bodies::sign_index(place->sign);
        auto degrees = utils::parse_integer<int>(place->degrees);
        auto minutes = utils::parse_integer<int>(place->minutes);
        if (!rate || !sign || !degrees || !minutes)
            continue;
        auto value = utils::parse_float(*rate);
        if (!value || !std::isfinite(*value))
            continue;
        const int seconds = place->seconds.empty() ? 0 : utils::parse_integer<int>(place->seconds).value_or(0);
        out.push_back({std::string(place->body), *sign * 30.0 + *degrees + *minutes / 60.0 + seconds / 3600.0, *value});
    }
    return out;
}

const BodyMotion* find_body(const std::vector<BodyMotion>& motions, std::string_view name) {
    name = utils::trim(name);
    const std::string_view key = name.substr(0, std::min<std::size_t>(4, name.size()));
    for (const auto& m : motions)
        if (m.planet == name || m.planet == key)
            return &m;
    return nullptr;
}

std::optional<double> aspect_angle(std::string_view abbreviation) {
    static constexpr std::pair<std::string_view, double> angles[] = {
        {"Con", 0},   {"Opp", 180}, {"Squ", 90},  {"Tri", 120}, {"Sex", 60},  {"Inc", 150},
        {"SSx", 30},  {"SSq", 45},  {"Ses", 135}, {"Qui", 72},  {"BQn", 144}, {"BiQ", 144},
    };
    for (const auto& [name, value] : angles)
        if (name == abbreviation)
            return value;
    return std::nullopt;
}

bool reads_exact(const BodyMotion& first, const BodyMotion& second, double angle) {
    const double d = std::remainder(second.longitude - first.longitude, 360.0);
    return (angle == 0 && d == 0) || (angle == 180 && std::abs(d) == 180);
}

std::optional<Trend> aspect_trend(const BodyMotion& first, const BodyMotion& second, double angle,
                                  std::optional<int> offset_sign) {
    const double d = std::remainder(second.longitude - first.longitude, 360.0); // -180..180
    const double separation = std::abs(d);
    // Two places that read alike (a conjunction) or exactly opposite give
    // no side of exact to move from.
    if (reads_exact(first, second, angle))
        return std::nullopt;
    // How fast the separation grows: the second body gaining on the first
    // widens it when it is ahead and narrows it when it is behind.
    const double widening = (d >= 0 ? 1.0 : -1.0) * (second.speed - first.speed);
    if (widening == 0)
        return std::nullopt;
    const int offset = offset_sign ? *offset_sign : (separation > angle ? 1 : -1);
    // The orb narrows when the separation moves toward the aspect's angle.
    return offset * widening < 0 ? Trend::Applying : Trend::Separating;
}

} // namespace nimbrel_core::astrolog::motion
