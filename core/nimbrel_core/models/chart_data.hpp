#pragma once

#include <array>
#include <string>
#include <string_view>

#include "nimbrel_core/json/codec.hpp"

namespace nimbrel_core::models {

enum class HouseSystem : std::uint8_t { Placidus, Koch, Equal, Whole, Campanus, Regiomontanus, Topocentric };
enum class ZodiacSystem : std::uint8_t { Tropical, Sidereal };

// One orb in degrees per aspect. No range is imposed: zero, negative and
// huge orbs are carried as given.
struct AspectOrbs {
    double conjunction = 8.0;
    double opposition = 8.0;
    double square = 6.0;
    double trine = 6.0;
    double sextile = 4.0;
    double inconjunct = 3.0;
    double semisextile = 3.0;
    double semisquare = 2.0;
    double sesquiquadrate = 2.0;
    double quintile = 2.0;
    double biquintile = 2.0;

    // The default orbs, shared by the default configuration and the
    // default-orbs catalogue.
    static AspectOrbs defaults() { return {}; }

    bool operator==(const AspectOrbs&) const = default;
};

// The chart settings that travel with a chart request. Every producer
// states all six fields; there is no default.
struct ChartOptions {
    HouseSystem house_system = HouseSystem::Placidus;
    ZodiacSystem zodiac_system = ZodiacSystem::Tropical;
    AspectOrbs aspect_orbs;
    bool include_aspects = false;
    bool include_midpoints = false;
    bool include_minor_objects = false;

    bool operator==(const ChartOptions&) const = default;
};

std::string_view to_string(HouseSystem h);
std::string_view to_string(ZodiacSystem z);

// The diagnostic forms for log lines:
// "AspectOrbs { conjunction: 8.0, ... }", "ChartOptions { house_system: Placidus, ... }".
std::string debug_string(const AspectOrbs& orbs);
std::string debug_string(const ChartOptions& options);

} // namespace nimbrel_core::models

namespace nimbrel_core::json {

template <>
struct Codec<models::HouseSystem> : EnumCodec<models::HouseSystem> {
    static constexpr std::array<std::string_view, 7> names = {"Placidus", "Koch",          "Equal",      "Whole",
                                                              "Campanus", "Regiomontanus", "Topocentric"};
};

template <>
struct Codec<models::ZodiacSystem> : EnumCodec<models::ZodiacSystem> {
    static constexpr std::array<std::string_view, 2> names = {"Tropical", "Sidereal"};
};

template <>
struct Codec<models::AspectOrbs> : RecordCodec<models::AspectOrbs> {
    using T = models::AspectOrbs;
    static constexpr std::string_view name = "AspectOrbs";
    static constexpr auto fields = std::tuple{
        field("conjunction", &T::conjunction),
        field("opposition", &T::opposition),
        field("square", &T::square),
        field("trine", &T::trine),
        field("sextile", &T::sextile),
        field("inconjunct", &T::inconjunct),
        field("semisextile", &T::semisextile),
        field("semisquare", &T::semisquare),
        field("sesquiquadrate", &T::sesquiquadrate),
        field("quintile", &T::quintile),
        field("biquintile", &T::biquintile),
    };
};

template <>
struct Codec<models::ChartOptions> : RecordCodec<models::ChartOptions> {
    using T = models::ChartOptions;
    static constexpr std::string_view name = "ChartOptions";
    static constexpr auto fields = std::tuple{
        field("house_system", &T::house_system),
        field("zodiac_system", &T::zodiac_system),
        field("aspect_orbs", &T::aspect_orbs),
        field("include_aspects", &T::include_aspects),
        field("include_midpoints", &T::include_midpoints),
        field("include_minor_objects", &T::include_minor_objects),
    };
};

} // namespace nimbrel_core::json
