#pragma once

// The bodies, aspects and signs as the engine's listings name them, and the
// rule of the void-of-course Moon that every reader of a listing shares: the
// Moon is void from its last major aspect to the Sun or a planet before it
// leaves a sign until it enters the next. Chiron, the asteroids, the nodes,
// Lilith and the Part of Fortune are listed with their aspects when they are
// on, but they neither start nor end a void.
//
// NOTE: The engine states the same rule on its own (`starts_void` and
// `major` in engine/src/search.cpp), since it is a separate program that
// shares no code with core. The two must agree: the engine marks "(v/c"
// where this rule says a void starts.

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace nimbrel_core::astrolog::bodies {

// The bodies whose major aspects to the Moon can start a void: the Sun and
// the planets, in the engine's order.
inline constexpr std::array<std::string_view, 9> void_bodies = {
    "Sun", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune", "Pluto",
};

// The minor objects the searches list when they are on, each with the short
// form the listings' columns use ("Chir", "Nort"); none starts a void.
inline constexpr std::array<std::string_view, 17> minor_objects = {
    "Chiron", "Chir", "Ceres", "Cere", "Pallas", "Pall", "Juno", "Vesta", "Vest",
    "North Node", "Nort", "South Node", "Sout", "Lilith", "Lili", "Part of Fortune", "Fort",
};

// The aspects that can start a void, as the listings abbreviate them.
inline constexpr std::array<std::string_view, 5> major_aspects = {"Con", "Opp", "Squ", "Tri", "Sex"};

// The bodies of the Moon month search in the engine's order (the Sun, the
// Moon, then the planets): the Moon and the bodies that start its voids.
inline constexpr auto moon_month_bodies = [] {
    std::array<std::string_view, void_bodies.size() + 1> out{};
    out[0] = void_bodies[0];
    out[1] = "Moon";
    std::ranges::copy(void_bodies.begin() + 1, void_bodies.end(), out.begin() + 2);
    return out;
}();

// Whether `body` (a full name, "Mercury") is one whose aspects can start a void.
constexpr bool starts_void(std::string_view body) { return std::ranges::find(void_bodies, body) != void_bodies.end(); }

// Whether `aspect` (an abbreviation, "Squ") is one of the five major aspects.
constexpr bool is_major_aspect(std::string_view aspect) {
    return std::ranges::find(major_aspects, aspect) != major_aspects.end();
}

// Whether the listing's event "`a` `aspect` `b`" ("Moon", "Tri", "Jupiter";
// the Moon on either side, as "Sun Opp Moon") is a Moon aspect that can
// start a void. Names are full names, the aspect its abbreviation.
constexpr bool can_start_void(std::string_view a, std::string_view aspect, std::string_view b) {
    const bool with_moon = a == "Moon" ? starts_void(b) : b == "Moon" && starts_void(a);
    return with_moon && is_major_aspect(aspect);
}

// The zodiac in order from Aries, full names.
inline constexpr std::array<std::string_view, 12> sign_names = {
    "Aries", "Taurus", "Gemini", "Cancer", "Leo", "Virgo",
    "Libra", "Scorpio", "Sagittarius", "Capricorn", "Aquarius", "Pisces",
};

// The same in the listings' three-letter forms ("Ari" ... "Pis"), which are
// the names' first three letters.
inline constexpr auto sign_abbreviations = [] {
    std::array<std::string_view, sign_names.size()> out{};
    for (std::size_t i = 0; i < sign_names.size(); ++i)
        out[i] = sign_names[i].substr(0, 3);
    return out;
}();

// The zodiac index (Aries 0 ... Pisces 11) of a three-letter sign ("Sag"),
// or nothing for any other text ("Sagittarius", "sag").
constexpr std::optional<int> sign_index(std::string_view abbreviation) {
    for (std::size_t i = 0; i < sign_abbreviations.size(); ++i)
        if (sign_abbreviations[i] == abbreviation)
            return static_cast<int>(i);
    return std::nullopt;
}

// The zodiac index of a full sign name ("Sagittarius"), or nothing for any
// other text ("Sag"; "Leo" is both forms).
constexpr std::optional<int> sign_name_index(std::string_view name) {
    for (std::size_t i = 0; i < sign_names.size(); ++i)
        if (sign_names[i] == name)
            return static_cast<int>(i);
    return std::nullopt;
}

} // namespace nimbrel_core::astrolog::bodies
