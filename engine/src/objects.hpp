#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Objects by the engine's numbering: 1 Sun ... 10 Pluto, the minor bodies
// and points, then the twelve house cusps (22 Ascendant ... 33 12th cusp).
enum Object : int {
    Sun = 1, Moon, Mercury, Venus, Mars, Jupiter, Saturn, Uranus, Neptune, Pluto,
    Chiron, Ceres, Pallas, Juno, Vesta, NorthNode, SouthNode, Lilith, Fortune, Vertex, EastPoint,
    Ascendant, Cusp2, Cusp3, Nadir, Cusp5, Cusp6, Descendant, Cusp8, Cusp9, Midheaven, Cusp11, Cusp12,
};
constexpr int first_object = Sun;
constexpr int last_object = Cusp12;
constexpr int object_count = last_object + 1;

constexpr bool is_cusp(int o) { return o >= Ascendant && o <= Cusp12; }
constexpr int cusp_object(int house) { return Ascendant + house - 1; }
constexpr int house_of_cusp(int o) { return o - Ascendant + 1; }
// The two angles that are listed as bodies unless cusps are objects.
constexpr bool is_angle(int o) { return o == Ascendant || o == Midheaven; }

// "Mercury", "North Node", "2nd Cusp", "Nadir".
std::string_view object_name(int o);
// The name as the aspect lists print it, cut to seven characters.
std::string object_name7(int o);
// The three-letter form of grids and wheels: "Sun", "Moo", "Nor", "Asc", "2nd".
std::string object_name3(int o);
// The four-letter form of position lists: "Sun ", "Moon", "Merc", "Nort".
std::string object_name4(int o);

// The object a command-line name stands for: a full name or any start of
// one ("Moo", "Mer", "Asc"), a cusp ordinal ("2nd", "4th", "10th"), or a
// number ("3" for Mercury).
std::optional<int> find_object(std::string_view text);

enum Aspect : int { Con = 1, Opp, Squ, Tri, Sex, Inc, SSx, SSq, Ses, Qui, BiQ };
constexpr int aspect_count = 11;

std::string_view aspect_abbreviation(int a); // "Con"
std::string_view aspect_name(int a);         // "Conjunction"
double aspect_angle(int a);
std::optional<int> find_aspect(std::string_view text);

// Signs 1 Aries ... 12 Pisces.
std::string_view sign_abbreviation(int sign); // "Ari"
std::string_view sign_name(int sign);         // "Aries"

} // namespace engine
