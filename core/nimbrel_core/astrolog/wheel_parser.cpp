#include "nimbrel_core/astrolog/wheel_parser.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <span>

#include "nimbrel_core/astrolog/bodies.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::astrolog::wheel_parser {

namespace {

constexpr std::string_view log_target = "nimbrel_core::astrolog::wheel_parser";

constexpr std::array<std::string_view, 10> planet_names = {"Sun", "Moo", "Mer", "Ven", "Mar",
                                                           "Jup", "Sat", "Ura", "Nep", "Plu"};
constexpr std::array<std::string_view, 5> header_texts = {"Astrolog", "UT:", "ST Zone", "Sid.T:", "Julian Day"};

const RE2& left_cusp() {
    static const RE2 re(R"(<(\d{1,2})>\s*(\d{1,2})([A-Z][a-z]{2})(\d{2}))");
    return re;
}
const RE2& right_cusp() {
    static const RE2 re(R"((\d{1,2})([A-Z][a-z]{2})(\d{2})<(\d{1,2})>)");
    return re;
}
const RE2& planet_entry() {
    static const RE2 re(R"(([A-Z][a-z]{2})\s+(\d{1,2})([A-Z][a-z]{2})(\d{2})(R?))");
    return re;
}
const RE2& position_pattern() {
    static const RE2 re(R"(^(\d{1,2})([A-Z][a-z]{2})(\d{2})$)");
    return re;
}

double number(std::string_view digits) {
    double v = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return v;
}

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
    for (auto line : lines) {
        for (const auto& m : utils::find_all(left_cusp(), line))
            store_cusp(cusps, m[1], m[2], m[3], m[4]);
        for (const auto& m : utils::find_all(right_cusp(), line))
            store_cusp(cusps, m[4], m[1], m[2], m[3]);
    }
    if (cusps.size() < 12)
        return fail(NimbrelError::parse("Expected 12 house cusp longitudes, found " + std::to_string(cusps.size())));

    std::vector<TransitingPlanet> planets;
    for (auto line : lines) {
        if (line.find('<') != std::string_view::npos && line.find('>') != std::string_view::npos)
            continue;
        if (contains_any(line, header_texts) && !contains_any(line, planet_names))
            continue;
        for (const auto& m : utils::find_all(planet_entry(), line)) {
            std::string_view name = m[1];
            if (std::find(planet_names.begin(), planet_names.end(), name) == planet_names.end()) {
                logging::warn(log_target, "Unrecognized planet abbreviation: {}", name);
                continue;
            }
            std::string position = std::string(m[2]) + std::string(m[3]) + std::string(m[4]);
            auto p = utils::match_whole(position_pattern(), position);
            auto lon = p ? longitude((*p)[1], (*p)[2], (*p)[3]) : std::nullopt;
            if (!lon) {
                logging::warn(log_target, "Could not parse zodiac position: {}", position);
                continue;
            }
            std::uint8_t house = 0;
            for (int h = 1; h <= 12 && house == 0; ++h) {
                double c = cusps[h];
                double n = cusps[h == 12 ? 1 : h + 1];
                double span = std::fmod((n - c) + 360.0, 360.0);
                double distance = std::fmod((*lon - c) + 360.0, 360.0);
                if (span > 0.001 && distance < span)
                    house = static_cast<std::uint8_t>(h);
            }
            if (house == 0) {
                logging::warn(log_target, "Could not determine house for planet {} at {}", name, position);
                continue;
            }
            planets.push_back({std::string(name), std::move(position), house, m[5] == "R"});
        }
    }
    return planets;
}

} // namespace nimbrel_core::astrolog::wheel_parser
