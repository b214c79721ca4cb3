/*
 * Turns the numbers of objects, aspects and signs into text, and command-line text back into
 * numbers. Fixed tables indexed by those numbers hold the names, so their order must match the
 * enums in the header; slot 0 is a filler that keeps the numbering from 1. The short object names
 * are cut from the full ones. The two find functions go through the tables in number order and
 * take the first entry that begins with the text, so a short start goes to the lowest number.
 */
#include "objects.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace engine {

namespace {

// Slot 0 keeps the Sun at index 1. `find_object` starts at first_object, so it does not give 0 for
// "Earth".
constexpr std::array<std::string_view, object_count> names = {
    "Earth",     "Sun",        "Moon",     "Mercury",    "Venus",    "Mars",     "Jupiter",    "Saturn",   "Uranus",
    "Neptune",   "Pluto",      "Chiron",   "Ceres",      "Pallas",   "Juno",     "Vesta",      "North Node",
    "South Node", "Lilith",    "Fortune",  "Vertex",     "East Point", "Ascendant", "2nd Cusp",  "3rd Cusp",
    "Nadir",     "5th Cusp",   "6th Cusp", "Descendant", "8th Cusp", "9th Cusp", "Midheaven",  "11th Cusp",
    "12th Cusp",
};

// Indexed by house minus one, unlike the other tables, which leave slot 0 unused.
constexpr std::array<std::string_view, 12> ordinals = {"1st", "2nd", "3rd", "4th",  "5th",  "6th",
                                                       "7th", "8th", "9th", "10th", "11th", "12th"};

constexpr std::array<std::string_view, aspect_count + 1> aspect_abbreviations = {
    "", "Con", "Opp", "Squ", "Tri", "Sex", "Inc", "SSx", "SSq", "Ses", "Qui", "BiQ"};
constexpr std::array<std::string_view, aspect_count + 1> aspect_names = {
    "",           "Conjunction", "Opposition",  "Square",         "Trine",    "Sextile",
    "Inconjunct", "Semisextile", "Semisquare",  "Sesquiquadrate", "Quintile", "Biquintile"};
// Ordered by aspect number, not by size: index 2 is the opposition at 180 and index 3 the square
// at 90.
constexpr std::array<double, aspect_count + 1> aspect_angles = {0,   0,    180,   90,  120, 60,
                                                               150, 30,   45,    135, 72,  144};

constexpr std::array<std::string_view, 13> sign_abbreviations = {"",    "Ari", "Tau", "Gem", "Can", "Leo", "Vir",
                                                                 "Lib", "Sco", "Sag", "Cap", "Aqu", "Pis"};
constexpr std::array<std::string_view, 13> sign_names = {"",      "Aries",   "Taurus",      "Gemini",    "Cancer",
                                                         "Leo",   "Virgo",   "Libra",       "Scorpio",   "Sagittarius",
                                                         "Capricorn", "Aquarius", "Pisces"};

// tolower needs a value in the unsigned char range, hence the casts. An empty prefix matches
// everything, so the find functions turn away empty text first.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

} // namespace

// A number outside the table gives an empty name, which the shortened forms below can cut without
// a check of their own.
std::string_view object_name(int o) { return o >= 0 && o < object_count ? names[static_cast<std::size_t>(o)] : ""; }

std::string object_name7(int o) { return std::string(object_name(o).substr(0, 7)); }

// The four angles keep their own names, such as "Nad" for 25; other cusps go by ordinal: 32 is
// house 11, "11th", cut to "11t".
std::string object_name3(int o) {
    if (is_cusp(o) && o != Ascendant && o != Midheaven && o != Descendant && o != Nadir)
        return std::string(ordinals[static_cast<std::size_t>(house_of_cusp(o) - 1)]).substr(0, 3);
    return std::string(object_name(o).substr(0, 3));
}

// Padded as well as cut, so that columns line up after "Sun".
std::string object_name4(int o) {
    std::string n(object_name(o).substr(0, 4));
    n.resize(4, ' ');
    return n;
}

std::optional<int> find_object(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    // Digits are settled here and do not fall through to the names. A number too large for an int
    // leaves n at 0, which is below first_object and so is refused.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int n = 0;
        std::from_chars(text.data(), text.data() + text.size(), n);
        if (n >= first_object && n <= last_object)
            return n;
        return std::nullopt;
    }
    // The two tests together ask for the whole ordinal in either case. This is what lets "4th"
    // find Nadir and "10th" the Midheaven, whose names hold no ordinal.
    for (int h = 1; h <= 12; ++h)
        if (starts_with_ignoring_case(ordinals[static_cast<std::size_t>(h - 1)], text) &&
            text.size() >= ordinals[static_cast<std::size_t>(h - 1)].size())
            return cusp_object(h);
    // The lowest number wins: "M" is the Moon, "Ju" Jupiter, and Juno needs "Jun".
    for (int o = first_object; o <= last_object; ++o)
        if (starts_with_ignoring_case(names[static_cast<std::size_t>(o)], text))
            return o;
    if (starts_with_ignoring_case("MC", text))
        return Midheaven;
    if (starts_with_ignoring_case("IC", text))
        return Nadir;
    return std::nullopt;
}

// No range check in these lookups: the number must be a valid index, 0 to 11 for aspects and 0 to
// 12 for signs.
std::string_view aspect_abbreviation(int a) { return aspect_abbreviations[static_cast<std::size_t>(a)]; }
std::string_view aspect_name(int a) { return aspect_names[static_cast<std::size_t>(a)]; }
double aspect_angle(int a) { return aspect_angles[static_cast<std::size_t>(a)]; }

std::optional<int> find_aspect(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    // Abbreviation and name are tried together for one aspect before the next: "Se" gives Sextile
    // (5), "Ses" Sesquiquadrate (9).
    for (int a = 1; a <= aspect_count; ++a)
        if (starts_with_ignoring_case(aspect_abbreviations[static_cast<std::size_t>(a)], text) ||
            starts_with_ignoring_case(aspect_names[static_cast<std::size_t>(a)], text))
            return a;
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int n = 0;
        std::from_chars(text.data(), text.data() + text.size(), n);
        if (n >= 1 && n <= aspect_count)
            return n;
    }
    return std::nullopt;
}

std::string_view sign_abbreviation(int sign) { return sign_abbreviations[static_cast<std::size_t>(sign)]; }
std::string_view sign_name(int sign) { return sign_names[static_cast<std::size_t>(sign)]; }

} // namespace engine
