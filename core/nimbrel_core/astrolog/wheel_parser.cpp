/*
 * Turns the text of a wheel chart into a list of planets, each with the natal house it stands in.
 * The lines are gone through twice: first the cusps are collected into a map keyed by house
 * number, then the planet entries are found and placed, which needs all twelve cusps. The small
 * readers take a line and a start position and report where their match ends, so that the caller
 * can go on from there. What they return are views into the input text, valid only as long as it
 * is; the finished planets own copies.
 */
#include "nimbrel_core/astrolog/wheel_parser.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <span>

#include "nimbrel_core/astrolog/bodies.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/line_scan.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::astrolog::wheel_parser {

namespace {

constexpr std::string_view log_target = "nimbrel_core::astrolog::wheel_parser";

// Only membership counts here: an entry with another name is dropped with a warning, and a heading
// line that contains one of these is still searched for planets.
constexpr std::array<std::string_view, 10> planet_names = {"Sun", "Moo", "Mer", "Ven", "Mar",
                                                           "Jup", "Sat", "Ura", "Nep", "Plu"};
constexpr std::array<std::string_view, 5> header_texts = {"Astrolog", "UT:", "ST Zone", "Sid.T:", "Julian Day"};

using utils::is_digit;
using utils::is_lower;
using utils::is_upper;

// A three-letter name ("Leo", "Sun") at `at`.
bool three_letters_at(std::string_view line, std::size_t at) { return !utils::LineScan(line, at).capitalized3().empty(); }

// A place as the wheel prints it ("26Leo08", "4Sco54") at `at`: one or two
// digits of degrees, the sign and two digits of minutes.
struct Place {
    std::string_view degrees, sign, minutes;
    // Index just past the last minute digit, where a caller looks for a house tag or the
    // retrograde mark.
    std::size_t end = 0;
};
std::optional<Place> place_at(std::string_view line, std::size_t at) {
    std::size_t n = 0;
    // The letters must follow the digits directly, so "26Leo08" matches with n = 2 and "4Sco54"
    // with n = 1.
    if (at + 1 < line.size() && is_digit(line[at]) && is_digit(line[at + 1]) && three_letters_at(line, at + 2))
        n = 2;
    else if (at < line.size() && is_digit(line[at]) && three_letters_at(line, at + 1))
        n = 1;
    // The length is tested before the minute digits are indexed. For "26Leo08" at 0 the end is 0 +
    // 2 + 5 = 7.
    if (n == 0 || at + n + 5 > line.size() || !is_digit(line[at + n + 3]) || !is_digit(line[at + n + 4]))
        return std::nullopt;
    return Place{line.substr(at, n), line.substr(at + n, 3), line.substr(at + n + 3, 2), at + n + 5};
}

// A cusp's house tag ("<12>") at `at`: its number and the position after it.
std::optional<std::pair<std::string_view, std::size_t>> house_tag_at(std::string_view line, std::size_t at) {
    utils::LineScan s(line, at);
    if (!s.literal("<"))
        return std::nullopt;
    const auto house = s.one_or_two_digits_before('>');
    if (house.empty() || !s.literal(">"))
        return std::nullopt;
    return std::pair{house, s.at()};
}

// The cusps of one line of the wheel: "<1> 26Leo08" on the left of the
// frame, "26Leo08<1>" on the right; each found left to right, one after
// the other's end.
template <class Store>
void cusps_of(std::string_view line, Store&& store) {
    // Left of the frame the tag comes first. After a match the search goes on behind the place; a
    // '<' that starts no cusp is stepped over.
    for (auto at = line.find('<'); at != std::string_view::npos;) {
        const auto tag = house_tag_at(line, at);
        if (tag) {
            utils::LineScan s(line, tag->second);
            s.blanks(0);
            if (const auto place = place_at(line, s.at())) {
                store(tag->first, *place);
                at = line.find('<', place->end);
                continue;
            }
        }
        at = line.find('<', at + 1);
    }
    // Right of the frame the place comes first and its tag must begin where the place ends. Going
    // from the left meets "26Leo08" at its 2 before its 6, so both degree digits are taken.
    for (std::size_t at = 0; at < line.size();) {
        if (const auto place = is_digit(line[at]) ? place_at(line, at) : std::nullopt)
            if (const auto tag = house_tag_at(line, place->end)) {
                store(tag->first, *place);
                at = tag->second;
                continue;
            }
        ++at;
    }
}

// A planet and its place ("Sun 24Gem13", "Mar  7Can30R"), the first from
// `from`: name, place, whether it is retrograde and where it ends.
struct PlanetEntry {
    std::string_view name;
    Place place;
    bool retrograde = false;
    std::size_t end = 0;
};
// Accepts any capitalized three-letter word followed by blanks and a place; whether it names a
// planet is left to the caller. In "Mar  7Can30R" the place ends at 11, the R there sets
// `retrograde`, and `end` becomes 12.
std::optional<PlanetEntry> planet_entry_from(std::string_view line, std::size_t from) {
    for (std::size_t at = from; at + 3 < line.size(); ++at) {
        if (!three_letters_at(line, at))
            continue;
        utils::LineScan s(line, at + 3);
        if (!s.blanks())
            continue;
        const auto place = place_at(line, s.at());
        if (!place)
            continue;
        const bool retrograde = place->end < line.size() && line[place->end] == 'R';
        return PlanetEntry{line.substr(at, 3), *place, retrograde, place->end + (retrograde ? 1 : 0)};
    }
    return std::nullopt;
}

double number(std::string_view digits) {
    double v = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return v;
}

// Degrees on the whole circle: "24Gem13" gives 24 + 60 + 13/60, about 84.22. An unknown sign gives
// nothing.
std::optional<double> longitude(std::string_view degrees, std::string_view sign, std::string_view minutes) {
    auto offset = sign_to_longitude_offset(sign);
    if (!offset)
        return std::nullopt;
    return (number(degrees) + *offset) + number(minutes) / 60.0;
}

bool contains_any(std::string_view line, std::span<const std::string_view> words) {
    for (auto w : words)
        if (line.find(w) != std::string_view::npos)
            return true;
    return false;
}

// A later cusp for the same house replaces the earlier one. A number outside 1 to 12 or an unknown
// sign stores nothing, so the keys stay within 1 to 12.
void store_cusp(std::map<int, double>& cusps, std::string_view house, std::string_view degrees, std::string_view sign,
                std::string_view minutes) {
    std::uint8_t h = 0;
    auto r = std::from_chars(house.data(), house.data() + house.size(), h);
    if (r.ec != std::errc() || h < 1 || h > 12)
        return;
    if (auto lon = longitude(degrees, sign, minutes))
        cusps[h] = *lon;
}

} // namespace

std::optional<double> sign_to_longitude_offset(std::string_view sign) {
    const auto index = bodies::sign_index(sign);
    return index ? std::optional(30.0 * *index) : std::nullopt;
}

Result<std::vector<TransitingPlanet>> parse_wheel_chart(std::string_view text) {
    if (utils::trim(text).empty())
        return std::vector<TransitingPlanet>{};
    auto lines = utils::split_lines(text);

    std::map<int, double> cusps;
    for (auto line : lines)
        cusps_of(line, [&](std::string_view house, const Place& p) {
            store_cusp(cusps, house, p.degrees, p.sign, p.minutes);
        });
    // With keys limited to 1 to 12, a size of twelve means that no house is missing, so the
    // lookups by `cusps[h]` below find existing entries and insert none.
    if (cusps.size() < 12)
        return fail(NimbrelError::parse("Expected 12 house cusp longitudes, found " + std::to_string(cusps.size())));

    std::vector<TransitingPlanet> planets;
    for (auto line : lines) {
        // A line with both brackets counts as a cusp line and is not searched for planets.
        if (line.find('<') != std::string_view::npos && line.find('>') != std::string_view::npos)
            continue;
        if (contains_any(line, header_texts) && !contains_any(line, planet_names))
            continue;
        // The step expression moves on to the end of the last entry, so each `continue` below
        // skips just that entry and the loop still advances.
        for (auto entry = planet_entry_from(line, 0); entry; entry = planet_entry_from(line, entry->end)) {
            const auto& m = *entry;
            std::string_view name = m.name;
            if (std::find(planet_names.begin(), planet_names.end(), name) == planet_names.end()) {
                logging::warn(log_target, "Unrecognized planet abbreviation: {}", name);
                continue;
            }
            std::string position = std::string(m.place.degrees) + std::string(m.place.sign) + std::string(m.place.minutes);
            auto lon = longitude(m.place.degrees, m.place.sign, m.place.minutes);
            if (!lon) {
                logging::warn(log_target, "Could not parse zodiac position: {}", position);
                continue;
            }
            std::uint8_t house = 0;
            // Houses form a ring, house 12 ending at cusp 1; 0 means not yet found, and the first
            // match ends the loop.
            for (int h = 1; h <= 12 && house == 0; ++h) {
                double c = cusps[h];
                double n = cusps[h == 12 ? 1 : h + 1];
                // Adding 360 before `fmod` keeps the result from going negative where a house
                // crosses 0 Aries. With cusps at 350 and 20 the span is 30, and a planet at 5 has
                // distance 15, so it is inside. A planet exactly on a cusp has distance 0 and
                // belongs to the house that starts there; a house of almost no width is passed
                // over.
                double span = std::fmod((n - c) + 360.0, 360.0);
                double distance = std::fmod((*lon - c) + 360.0, 360.0);
                if (span > 0.001 && distance < span)
                    house = static_cast<std::uint8_t>(h);
            }
            if (house == 0) {
                logging::warn(log_target, "Could not determine house for planet {} at {}", name, position);
                continue;
            }
            planets.push_back({std::string(name), std::move(position), house, m.retrograde});
        }
    }
    return planets;
}

} // namespace nimbrel_core::astrolog::wheel_parser
