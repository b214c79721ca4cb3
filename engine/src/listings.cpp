#include "listings.hpp"

#include <algorithm>
#include <cmath>

#include "text.hpp"

namespace engine {

namespace {

// How much each object weighs in an aspect's power.
double influence_of(int o) {
    switch (o) {
    case Sun: return 30;
    case Moon: return 25;
    case Ascendant: return 20;
    case Midheaven: return 15;
    case Uranus:
    case Neptune:
    case Pluto: return 8;
    case Chiron: return 6;
    case Lilith:
    case Fortune:
    case Vertex:
    case EastPoint: return 4;
    default:
        if (o >= Mercury && o <= Saturn)
            return 10;
        if (is_cusp(o))
            return 10;
        return 5; // the asteroids and the nodes
    }
}

// The widest orb an object allows, whatever the aspect: the nodes, Lilith
// and the East Point take part only in close aspects.
double max_orb(int o) {
    switch (o) {
    case NorthNode:
    case SouthNode:
    case Lilith:
    case EastPoint: return 2.0;
    default: return 360.0;
    }
}

// The luminaries widen every orb by a degree each.
double orb_addition(int o) { return o == Sun || o == Moon ? 1.0 : 0.0; }

double weight_of(int a) {
    switch (a) {
    case Con: return 1.0;
    case Opp: return 0.8;
    case Squ: return 0.8;
    case Tri: return 0.6;
    case Sex: return 0.6;
    case Inc: return 0.4;
    default: return 0.3;
    }
}

// The signs (1..12) an object rules and the one it is exalted in, 0 for
// none. Its detriment is the sign opposite each it rules and its fall the
// sign opposite its exaltation. Where two meet in one sign (Mercury both
// rules and is exalted in Virgo) the mark is the first of rule,
// exaltation, detriment, fall.
struct Dignity {
    std::array<int, 2> rules;
    int exalted;
};

const Dignity* dignity_of(int o) {
    static const std::array<Dignity, 21> table = {{
        {{5, 0}, 1},    // Sun: Leo, exalted in Aries
        {{4, 0}, 2},    // Moon: Cancer, Taurus
        {{3, 6}, 6},    // Mercury: Gemini and Virgo, Virgo
        {{2, 7}, 12},   // Venus: Taurus and Libra, Pisces
        {{1, 8}, 10},   // Mars: Aries and Scorpio, Capricorn
        {{9, 12}, 4},   // Jupiter: Sagittarius and Pisces, Cancer
        {{10, 11}, 7},  // Saturn: Capricorn and Aquarius, Libra
        {{11, 0}, 8},   // Uranus: Aquarius, Scorpio
        {{12, 0}, 4},   // Neptune: Pisces, Cancer
        {{8, 0}, 11},   // Pluto: Scorpio, Aquarius
        {{12, 0}, 4},   // Chiron: Pisces, Cancer
        {{6, 0}, 2},    // Ceres: Virgo, Taurus
        {{11, 0}, 10},  // Pallas: Aquarius, Capricorn
        {{7, 0}, 5},    // Juno: Libra, Leo
        {{8, 0}, 6},    // Vesta: Scorpio, Virgo
        {{11, 0}, 3},   // North Node: Aquarius, Gemini
        {{5, 0}, 9},    // South Node: Leo, Sagittarius
        {{8, 0}, 12},   // Lilith: Scorpio, Pisces
        {{12, 0}, 9},   // Fortune: Pisces, Sagittarius
        {{7, 0}, 12},   // Vertex: Libra, Pisces
        {{1, 0}, 10},   // East Point: Aries, Capricorn
    }};
    if (o >= Sun && o <= EastPoint)
        return &table[static_cast<std::size_t>(o - Sun)];
    return nullptr;
}

// The mark of an object in a sign, or in a house by the sign that house
// stands for in the natural zodiac (the 1st house Aries ... the 12th Pisces).
char dignity_mark(int o, int sign) {
    const Dignity* d = dignity_of(o);
    if (!d || sign == 0)
        return '-';
    const int opposite = (sign + 5) % 12 + 1;
    auto rules = [&](int s) { return d->rules[0] == s || d->rules[1] == s; };
    if (rules(sign))
        return 'R';
    if (d->exalted == sign)
        return 'X';
    if (rules(opposite))
        return 'd';
    if (d->exalted == opposite)
        return 'f';
    return '-';
}

// The aspect to the South Node that an aspect to the North Node also is
// (180 degrees less), or 0 when that angle is no aspect.
int south_node_aspect(int a) {
    switch (a) {
    case Con: return Opp;
    case Opp: return Con;
    case Squ: return Squ;
    case Tri: return Sex;
    case Sex: return Tri;
    case Inc: return SSx;
    case SSx: return Inc;
    case SSq: return Ses;
    case Ses: return SSq;
    default: return 0;
    }
}

double natal_power(int oa, int ob, int aspect, double orb, double allowed) {
    return (influence_of(oa) + influence_of(ob)) / 2.0 * weight_of(aspect) * (1.0 - std::fabs(orb) / allowed);
}

bool opposite_points(int a, int b) {
    auto pair = [&](int x, int y) { return (a == x && b == y) || (a == y && b == x); };
    return pair(NorthNode, SouthNode) || pair(Ascendant, Descendant) || pair(Midheaven, Nadir);
}

std::string ordinal(int n) {
    const char* suffix = (n % 10 == 1 && n != 11) ? "st" : (n % 10 == 2 && n != 12) ? "nd" : (n % 10 == 3 && n != 13) ? "rd" : "th";
    return format("%2d%s", n, suffix);
}

std::string signed_degrees_minutes(double value, const char* minute_mark) {
    double total = std::floor(std::fabs(value) * 60.0 + 1e-9);
    int d = static_cast<int>(total / 60.0);
    int m = static_cast<int>(total - d * 60.0);
    return format("%c%2d:%02d%s", value < 0 ? '-' : '+', d, m, minute_mark);
}

// Six columns with as many decimals as fit, truncated like the positions.
// "+0:39'", "-12:05'": an orb with its sign, minutes truncated.
std::string orb_text(double orb) {
    double total = std::floor(std::fabs(orb) * 60.0 + 1e-9);
    return format("%c%d:%02d'", orb < 0 ? '-' : '+', static_cast<int>(total / 60.0),
                  static_cast<int>(std::fmod(total, 60.0)));
}

std::string velocity_text(double v) {
    double a = std::fabs(v);
    int decimals = a < 10 ? 3 : a < 100 ? 2 : a < 1000 ? 1 : 0;
    double scale = std::pow(10.0, decimals);
    double cut = std::trunc(v * scale + (v < 0 ? -1e-9 : 1e-9)) / scale;
    if (decimals == 0)
        return format("%+.0f.", cut);
    return format("%+.*f", decimals, cut);
}

bool stationary(const Body& b) { return std::fabs(b.speed) < 1e-4; }

// The element, mode and hemisphere table of a positions list: seven lines
// that go to the right of the body columns from the fourteenth row on.
std::array<std::string, 7> element_table(const std::vector<std::pair<int, int>>& signs_and_houses,
                                         const std::vector<bool>& is_cusp_flags) {
    int grid[4][3] = {{0}};
    int above = 0, below = 0, east = 0, west = 0, first_half = 0;
    for (std::size_t i = 0; i < signs_and_houses.size(); ++i) {
        auto [sign, house] = signs_and_houses[i];
        grid[(sign - 1) % 4][(sign - 1) % 3]++;
        if (sign <= 6)
            ++first_half;
        // The cusps count by element and mode but not by hemisphere: they
        // sit on the house lines that make the hemispheres.
        if (is_cusp_flags[i])
            continue;
        (house >= 7 ? above : below)++;
        (house >= 10 || house <= 3 ? east : west)++;
    }
    int fire = grid[0][0] + grid[0][1] + grid[0][2];
    int air = grid[2][0] + grid[2][1] + grid[2][2];
    int total = static_cast<int>(signs_and_houses.size());
    std::array<std::string, 7> lines;
    lines[0] = format("     Car Fix Mut TOT   +:%2d", fire + air);
    const char* elements[] = {"Fir", "Ear", "Air", "Wat"};
    const char* right[] = {"-:", "M:", "N:", "A:"};
    int right_values[] = {total - fire - air, above, below, east};
    for (int e = 0; e < 4; ++e)
        lines[static_cast<std::size_t>(e + 1)] =
            format("  %s%3d%4d%4d%4d   %s%2d", elements[e], grid[e][0], grid[e][1], grid[e][2],
                   grid[e][0] + grid[e][1] + grid[e][2], right[e], right_values[e]);
    int car = grid[0][0] + grid[1][0] + grid[2][0] + grid[3][0];
    int fix = grid[0][1] + grid[1][1] + grid[2][1] + grid[3][1];
    int mut = grid[0][2] + grid[1][2] + grid[2][2] + grid[3][2];
    lines[5] = format("  TOT%3d%4d%4d%4d   D:%2d", car, fix, mut, total, west);
    lines[6] = std::string(23, ' ') + format("<:%2d", first_half);
    return lines;
}

// The 51 columns of one body in a positions list.
std::string body_columns(const Request& r, int o, const Body& b, int house) {
    int sign = sign_of(b.longitude);
    bool cusp = is_cusp(o);
    std::string line = object_name4(o) + ": " + position_text(b.longitude, r.seconds);
    line += b.speed < 0 ? " R" : "  ";
    line += " " + signed_degrees_minutes(b.latitude, "'");
    line += cusp ? std::string("    ") : format(" (%c)", dignity_mark(o, sign));
    line += " [" + ordinal(house) + " house]";
    line += cusp ? std::string("    ") : format(" [%c]", dignity_mark(o, house));
    line += " " + velocity_text(b.speed);
    return line;
}

// The rows of a positions list: the bodies of `planets` placed in the
// houses of `houses`, the twelve cusps beside the first rows and the
// element table beside the rows that follow.
std::string positions_rows(const Request& r, const Chart& houses, const Chart& planets) {
    std::string out = format("Body  Locat. Ret. Lati. Rul.      House  Rul. Veloc.    %s Houses\n",
                             std::string(house_system_name(houses.houses)).c_str());
    // A one-line title leaves a blank row under the column heads.
    const ChartInput& in = houses.input;
    if (in.name.empty() && in.place.empty())
        out += "\n";
    auto objects = listed_objects(r, planets);
    std::vector<std::pair<int, int>> placements;
    std::vector<bool> cusp_flags;
    std::vector<std::string> columns;
    for (int o : objects) {
        const Body& b = planets.objects[static_cast<std::size_t>(o)];
        int house = house_of(houses.cusps, b.longitude);
        columns.push_back(body_columns(r, o, b, house));
        placements.emplace_back(sign_of(b.longitude), house);
        cusp_flags.push_back(is_cusp(o));
    }
    const auto table = element_table(placements, cusp_flags);
    constexpr std::size_t table_row = 13;
    const std::size_t rows = std::max(columns.size(), table_row + table.size());
    for (std::size_t i = 0; i < rows; ++i) {
        std::string line = i < columns.size() ? columns[i] : std::string(51, ' ');
        if (i < 12)
            line += format("  -  House cusp %2d: %s", static_cast<int>(i + 1),
                           position_text(houses.cusps[i + 1], r.seconds).c_str());
        else if (i >= table_row && i < table_row + table.size())
            line += table[i - table_row];
        out += line + "\n";
    }
    return out;
}

std::string orb_cell_degrees(double orb) {
    double total = std::floor(std::fabs(orb) * 60.0 + 1e-9);
    return format("%c%2d", orb < 0 ? '-' : '+', static_cast<int>(total / 60.0));
}
std::string orb_cell_minutes(double orb) {
    double total = std::floor(std::fabs(orb) * 60.0 + 1e-9);
    return format("%02d'", static_cast<int>(std::fmod(total, 60.0)));
}

int whole_degree(double lon) { return static_cast<int>(std::floor(normalize(lon) - (sign_of(lon) - 1) * 30.0)); }

} // namespace

double influence(int o) { return influence_of(o); }
double aspect_weight(int a) { return weight_of(a); }

double allowed_orb(const Request& r, int oa, int ob, int aspect) {
    double limit = std::min(max_orb(oa), max_orb(ob));
    return std::min(r.orbs[static_cast<std::size_t>(aspect)], limit) + orb_addition(oa) + orb_addition(ob);
}

std::vector<int> listed_objects(const Request& r, const Chart& chart) {
    std::vector<int> list;
    for (int o = first_object; o <= last_object; ++o)
        if (!r.restricted[static_cast<std::size_t>(o)] && chart.objects[static_cast<std::size_t>(o)].computed)
            list.push_back(o);
    return list;
}

bool cusp_aspect_allowed(const Request& r, int o, int aspect) {
    if (!is_cusp(o))
        return true;
    const int house = house_of_cusp(o);
    const bool opposite_listed = !r.restricted[static_cast<std::size_t>(cusp_object((house + 5) % 12 + 1))];
    if (o != Ascendant && o != Midheaven && o != Descendant && o != Nadir)
        return aspect == Con || (aspect == Opp && !opposite_listed);
    if (!opposite_listed)
        return true;
    // An aspect to an angle is the complementary aspect to the opposite
    // angle (a trine to the Descendant is a sextile to the Ascendant); only
    // the one that comes first among the aspects is kept, and a square
    // only to the Ascendant and the Midheaven.
    const double complement = 180.0 - aspect_angle(aspect);
    if (complement == aspect_angle(aspect))
        return o == Ascendant || o == Midheaven;
    for (int a = 1; a < aspect; ++a)
        if (!r.aspect_restricted[static_cast<std::size_t>(a)] && aspect_angle(a) == complement)
            return false;
    return true;
}

std::string sign_in_motion(const Body& body) {
    std::string sign(sign_abbreviation(sign_of(body.longitude)));
    if (stationary(body))
        return "<" + sign + ">";
    return body.speed < 0 ? "[" + sign + "]" : "(" + sign + ")";
}

namespace {

// The closest aspect within orb between two positions. With `cusp_rules`
// off, an aspect the cusp rules leave out is found too, for a caller that
// names it as another aspect before it applies them.
std::optional<AspectHit> nearest_aspect(const Request& r, int oa, double a, int ob, double b, bool cusp_rules) {
    double separation = std::fabs(normalize(b - a));
    if (separation > 180)
        separation = 360 - separation;
    std::optional<AspectHit> best;
    for (int asp = 1; asp <= aspect_count; ++asp) {
        if (r.aspect_restricted[static_cast<std::size_t>(asp)] ||
            (cusp_rules && (!cusp_aspect_allowed(r, oa, asp) || !cusp_aspect_allowed(r, ob, asp))))
            continue;
        double allowed = allowed_orb(r, oa, ob, asp);
        double orb = separation - aspect_angle(asp);
        if (std::fabs(orb) > allowed)
            continue;
        if (best && std::fabs(best->orb) <= std::fabs(orb))
            continue;
        best = AspectHit{oa, ob, asp, orb, natal_power(oa, ob, asp, orb, allowed)};
    }
    return best;
}

} // namespace

std::optional<AspectHit> find_aspect_between(const Request& r, int oa, double a, int ob, double b) {
    // The South Node's aspects are the North Node's, mirrored.
    if (oa == SouthNode || ob == SouthNode)
        return std::nullopt;
    return nearest_aspect(r, oa, a, ob, b, true);
}

std::optional<NodeAspect> named_node_aspect(int aspect, bool north_on, bool south_on) {
    const int mirrored = south_node_aspect(aspect);
    if (south_on && mirrored && (!north_on || mirrored < aspect))
        return NodeAspect{SouthNode, mirrored};
    if (!north_on)
        return std::nullopt;
    return NodeAspect{NorthNode, aspect};
}

std::optional<AspectHit> named_node_hit(const Request& r, AspectHit hit, NodeSide side, bool north_on,
                                        bool south_on) {
    auto named = named_node_aspect(hit.aspect, north_on, south_on);
    if (!named)
        return std::nullopt;
    if (named->node == NorthNode)
        return hit;
    int& node = side == NodeSide::First ? hit.first : hit.second;
    const int other = side == NodeSide::First ? hit.second : hit.first;
    const double allowed = allowed_orb(r, other, SouthNode, named->aspect);
    if (std::fabs(hit.orb) > allowed)
        return north_on ? std::optional<AspectHit>(hit) : std::nullopt;
    node = SouthNode;
    hit.aspect = named->aspect;
    // The separation from the opposite point is 180 degrees less, so the
    // orb keeps its size and changes its sign.
    hit.orb = -hit.orb;
    hit.power = natal_power(hit.first, hit.second, hit.aspect, hit.orb, allowed);
    return hit;
}

std::vector<AspectHit> natal_aspects(const Request& r, const Chart& chart) {
    auto objects = listed_objects(r, chart);
    // The North Node's aspects stand for the South Node's as well, so the
    // North Node is paired whenever either node is on, and each of its
    // aspects is named after one node.
    const bool north_on = std::ranges::find(objects, NorthNode) != objects.end();
    const bool south_on = std::ranges::find(objects, SouthNode) != objects.end();
    if (south_on) {
        auto at = std::ranges::find(objects, SouthNode);
        if (north_on)
            objects.erase(at);
        else
            *at = NorthNode;
    }
    std::vector<AspectHit> hits;
    for (std::size_t i = 0; i < objects.size(); ++i)
        for (std::size_t j = i + 1; j < objects.size(); ++j) {
            int a = objects[i], b = objects[j];
            if (opposite_points(a, b))
                continue;
            const double la = chart.objects[static_cast<std::size_t>(a)].longitude;
            const double lb = chart.objects[static_cast<std::size_t>(b)].longitude;
            std::optional<AspectHit> hit;
            if (a == NorthNode || b == NorthNode) {
                // The cusp rules judge the aspect as it is named, to the
                // node it is named after: the North Node's opposition to
                // the Descendant, which repeats its conjunction with the
                // Ascendant, is also the South Node's conjunction with the
                // Descendant, which repeats nothing and is listed.
                hit = nearest_aspect(r, a, la, b, lb, false);
                if (hit)
                    hit = named_node_hit(r, *hit, a == NorthNode ? NodeSide::First : NodeSide::Second, north_on,
                                         south_on);
                if (hit && !cusp_aspect_allowed(r, a == NorthNode ? b : a, hit->aspect))
                    hit.reset();
            } else {
                hit = find_aspect_between(r, a, la, b, lb);
            }
            if (hit)
                hits.push_back(*hit);
        }
    std::stable_sort(hits.begin(), hits.end(), [](const AspectHit& x, const AspectHit& y) { return x.power > y.power; });
    return hits;
}

std::vector<AspectHit> comparison_aspects(const Request& r, const Chart& first, const Chart& second) {
    auto left = listed_objects(r, first);
    auto right = listed_objects(r, second);
    std::vector<AspectHit> hits;
    for (int a : left)
        for (int b : right)
            if (auto hit = find_aspect_between(r, a, first.objects[static_cast<std::size_t>(a)].longitude, b,
                                               second.objects[static_cast<std::size_t>(b)].longitude))
                hits.push_back(*hit);
    std::stable_sort(hits.begin(), hits.end(), [](const AspectHit& x, const AspectHit& y) { return x.power > y.power; });
    return hits;
}

std::string positions_listing(const Request& r, const Chart& chart) {
    return chart_title(chart.input) + "\n" + positions_rows(r, chart, chart);
}

std::string overlay_listing(const Request& r, const Chart& houses, const Chart& planets) {
    return chart_title(houses.input) + "\n" + comparison_title(planets.input) + "\n" + positions_rows(r, houses, planets);
}

std::string comparison_positions_listing(const Request& r, const Chart& first, const Chart& second) {
    auto stamp = [](const ChartInput& in) {
        return format("%2d/%d/%02d %s", in.month, in.day, ((in.year % 100) + 100) % 100, time_text(in.hour).c_str());
    };
    auto place = [](const ChartInput& in) { return coordinates_text(in.longitude, in.latitude); };
    std::string out = "      " + format("%15s", stamp(first.input).c_str()) + " " + stamp(second.input) + " \n";
    out += "      " + place(first.input) + "   " + place(second.input) + "  \n";
    out += "Body  Location Latit.  Location Latit.   Delta\n";
    for (int o : listed_objects(r, first)) {
        const Body& a = first.objects[static_cast<std::size_t>(o)];
        const Body& b = second.objects[static_cast<std::size_t>(o)];
        double delta = std::fabs(normalize(b.longitude - a.longitude));
        if (delta > 180)
            delta = 360 - delta;
        double total = std::floor(delta * 60.0 + 1e-9);
        out += object_name4(o) + ": " + position_text(a.longitude, r.seconds) + (a.speed < 0 ? "R" : " ") + " " +
               signed_degrees_minutes(a.latitude, "'") + " " + position_text(b.longitude, r.seconds) +
               (b.speed < 0 ? "R" : " ") + " " + signed_degrees_minutes(b.latitude, "'") + " " +
               format("%3d:%02d'", static_cast<int>(total / 60), static_cast<int>(std::fmod(total, 60.0))) + "\n";
    }
    return out;
}

std::string aspect_listing(const Request& r, const Chart& first, const Chart& second,
                           const std::vector<AspectHit>& hits, bool comparison) {
    std::string out;
    int index = 0;
    double sum = 0;
    std::array<int, aspect_count + 1> per_aspect{};
    std::array<int, object_count> per_object{};
    for (const auto& h : hits) {
        ++index;
        sum += h.power;
        per_aspect[static_cast<std::size_t>(h.aspect)]++;
        per_object[static_cast<std::size_t>(h.first)]++;
        per_object[static_cast<std::size_t>(h.second)]++;
        const Body& a = first.objects[static_cast<std::size_t>(h.first)];
        const Body& b = second.objects[static_cast<std::size_t>(h.second)];
        std::string second_name(object_name(h.second).substr(0, 10));
        out += format("%3d: %7s %s %s%s %s %-10s%s", index, object_name7(h.first).c_str(), sign_in_motion(a).c_str(),
                      std::string(aspect_abbreviation(h.aspect)).c_str(), comparison ? " with" : "",
                      sign_in_motion(b).c_str(), second_name.c_str(), comparison ? "- orb: " : " - orb: ");
        out += orb_text(h.orb) + format(" - power:%6.2f", h.power);
        if (!comparison && ((h.first == Sun && h.second == Moon) || (h.first == Moon && h.second == Sun))) {
            if (h.aspect == Con)
                out += " (New Moon)";
            else if (h.aspect == Opp)
                out += " (Full Moon)";
            else if (h.aspect == Squ)
                out += " (Half Moon)";
        }
        out += "\n";
    }
    if (r.aspect_summary) {
        out += format("\nSum power: %.2f - Average power: %.2f\n", sum,
                      hits.empty() ? 0.0 : sum / static_cast<double>(hits.size()));
        std::string line;
        for (int a = 1; a <= aspect_count; ++a) {
            if (r.aspect_restricted[static_cast<std::size_t>(a)])
                continue;
            if (!line.empty())
                line += "   ";
            line += format("%s:%3d", std::string(aspect_abbreviation(a)).c_str(), per_aspect[static_cast<std::size_t>(a)]);
        }
        out += line + "\n";
        line.clear();
        int on_line = 0;
        for (int o : listed_objects(r, first)) {
            if (on_line == 8) {
                out += line + "\n";
                line.clear();
                on_line = 0;
            }
            if (on_line)
                line += "   ";
            line += format("%s:%3d", object_name3(o).c_str(), per_object[static_cast<std::size_t>(o)]);
            ++on_line;
        }
        if (!line.empty())
            out += line + "\n";
    }
    return out;
}

std::string grid_listing(const Request& r, const Chart& chart) {
    auto objects = listed_objects(r, chart);
    std::string out;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (i)
            out += std::string("---") + [&] {
                std::string s;
                for (std::size_t k = 1; k < objects.size(); ++k)
                    s += "|---";
                return s;
            }() + "\n";
        std::array<std::string, 3> lines;
        for (std::size_t j = 0; j < objects.size(); ++j) {
            std::array<std::string, 3> cell = {"   ", "   ", "   "};
            const Body& a = chart.objects[static_cast<std::size_t>(objects[i])];
            const Body& b = chart.objects[static_cast<std::size_t>(objects[j])];
            if (i == j) {
                cell = {object_name3(objects[i]), format("%2d ", whole_degree(a.longitude)),
                        std::string(sign_abbreviation(sign_of(a.longitude)))};
            } else if (j < i) {
                if (!opposite_points(objects[i], objects[j]))
                    if (auto h = find_aspect_between(r, objects[j], b.longitude, objects[i], a.longitude))
                        cell = {std::string(aspect_abbreviation(h->aspect)), orb_cell_degrees(h->orb),
                                orb_cell_minutes(h->orb)};
            } else {
                double d = normalize(b.longitude - a.longitude);
                double mid = d <= 180 ? normalize(a.longitude + d / 2) : normalize(b.longitude + (360 - d) / 2);
                double within = mid - (sign_of(mid) - 1) * 30.0;
                int minutes = static_cast<int>(std::floor((within - std::floor(within)) * 60.0 + 1e-9));
                cell = {std::string(sign_abbreviation(sign_of(mid))), format("%2d ", whole_degree(mid)),
                        format("%02d'", minutes)};
            }
            for (int k = 0; k < 3; ++k)
                lines[static_cast<std::size_t>(k)] += (j ? "|" : "") + cell[static_cast<std::size_t>(k)];
        }
        for (const auto& l : lines)
            out += l + "\n";
    }
    return out;
}

std::string comparison_grid_listing(const Request& r, const Chart& first, const Chart& second) {
    auto rows = listed_objects(r, first);
    auto columns = listed_objects(r, second);
    std::string separator = "---";
    for (std::size_t k = 0; k < columns.size(); ++k)
        separator += "|---";
    std::string names = " 2>", degrees = "1  ", signs = "V  ";
    for (int o : columns) {
        const Body& b = second.objects[static_cast<std::size_t>(o)];
        names += "|" + object_name3(o);
        degrees += "|" + format("%2d ", whole_degree(b.longitude));
        signs += "|" + std::string(sign_abbreviation(sign_of(b.longitude)));
    }
    std::string out = names + "\n" + degrees + "\n" + signs + "\n";
    for (int o : rows) {
        out += separator + "\n";
        const Body& a = first.objects[static_cast<std::size_t>(o)];
        std::array<std::string, 3> lines = {object_name3(o), format("%2d ", whole_degree(a.longitude)),
                                            std::string(sign_abbreviation(sign_of(a.longitude)))};
        for (int c : columns) {
            const Body& b = second.objects[static_cast<std::size_t>(c)];
            std::array<std::string, 3> cell = {"   ", "   ", "   "};
            if (auto h = find_aspect_between(r, o, a.longitude, c, b.longitude))
                cell = {std::string(aspect_abbreviation(h->aspect)), orb_cell_degrees(h->orb), orb_cell_minutes(h->orb)};
            for (int k = 0; k < 3; ++k)
                lines[static_cast<std::size_t>(k)] += "|" + cell[static_cast<std::size_t>(k)];
        }
        for (const auto& l : lines)
            out += l + "\n";
    }
    return out;
}

std::string wheel_listing(const Request& r, const Chart& houses, const Chart& planets) {
    // The twelve cells around the frame: a band of rows on top (houses 11,
    // 10, 9, 8 from left to right), two bands on each side (12 and 1 on the
    // left, 7 and 6 on the right) and one at the bottom (2, 3, 4, 5).
    std::array<std::vector<std::string>, 13> cells;
    std::vector<std::pair<double, int>> placed;
    // The angles are the frame's own cusps, so only bodies fill the cells.
    for (int o : listed_objects(r, planets))
        if (!is_cusp(o))
            placed.emplace_back(planets.objects[static_cast<std::size_t>(o)].longitude, o);
    std::sort(placed.begin(), placed.end());
    for (auto [lon, o] : placed) {
        const Body& b = planets.objects[static_cast<std::size_t>(o)];
        int h = house_of(houses.cusps, lon);
        cells[static_cast<std::size_t>(h)].push_back(" " + object_name3(o) + " " + position_text(lon) +
                                                     (b.speed < 0 ? "R" : " ") + " ");
    }
    auto band = [&](std::initializer_list<int> hs) {
        std::size_t n = 4;
        for (int h : hs)
            n = std::max(n, cells[static_cast<std::size_t>(h)].size());
        return n;
    };
    auto cell_line = [&](int h, std::size_t row) {
        const auto& c = cells[static_cast<std::size_t>(h)];
        return row < c.size() ? c[row] : std::string(14, ' ');
    };
    auto cusp = [&](int h) { return position_text(houses.cusps[static_cast<std::size_t>(h)]); };
    auto left_tag = [&](int h) { return "<" + std::to_string(h) + ">" + cusp(h); };
    auto right_tag = [&](int h) { return cusp(h) + "<" + std::to_string(h) + ">"; };
    auto center = [](const std::string& s, std::size_t width) {
        if (s.size() >= width)
            return s.substr(0, width);
        std::size_t left = (width - s.size()) / 2;
        return std::string(left, ' ') + s + std::string(width - s.size() - left, ' ');
    };

    // Places `text` into `line` from column `at`.
    auto place = [](std::string& line, std::size_t at, const std::string& text) {
        line.replace(at, text.size(), text);
    };
    std::string out;
    // Top and bottom borders carry the cusps at the column boundaries (15,
    // 30, 45), each position centred on its boundary.
    std::string top = "+" + std::string(59, '-') + "+";
    for (auto [h, boundary] : {std::pair{11, 15}, std::pair{10, 30}, std::pair{9, 45}}) {
        std::string tag = "<" + std::to_string(h) + ">";
        place(top, static_cast<std::size_t>(boundary - 3) - tag.size(), tag + cusp(h));
    }
    out += top + "\n";
    std::size_t top_rows = band({11, 10, 9, 8});
    for (std::size_t row = 0; row < top_rows; ++row)
        out += "|" + cell_line(11, row) + "|" + cell_line(10, row) + "|" + cell_line(9, row) + "|" + cell_line(8, row) + "|\n";

    const Chart& c = houses;
    const ChartInput& in = c.input;
    double ut = in.hour + in.zone - in.dst;
    ut = std::fmod(ut + 48.0, 24.0);
    std::vector<std::string> middle = {
        "",
        "Astrolog 7.80 chart",
        date_text(in, false) + " " + time_text(in.hour),
        zone_text(in.zone, in.dst) + ", " + coordinates_text(in.longitude, in.latitude),
        format("UT: %d:%02d, Sid.T: %2d:%02d", static_cast<int>(ut), static_cast<int>(std::fmod(ut * 60.0 + 1e-7, 60.0)),
               static_cast<int>(c.sidereal_time), static_cast<int>(std::fmod(c.sidereal_time * 60.0, 60.0))),
        std::string(house_system_name(c.houses)) + " houses",
        std::string(c.sidereal ? "Sidereal" : "Tropical") + ", Geocentric",
        format("Julian Day: %.5f", c.jd_ut),
        "",
    };
    std::size_t upper = band({12, 7}), lower = band({1, 6});
    std::size_t center_rows = upper + 1 + lower;
    while (middle.size() < center_rows)
        middle.insert(middle.end() - 1, "");

    // A side line: the left cusp, the middle (a rule or centred text) and
    // the right cusp.
    auto side = [&](int left, const std::string& middle_text, bool rule, int right) {
        std::string line = std::string(61, '-');
        place(line, 0, left_tag(left));
        line[15] = '|';
        line[45] = '|';
        place(line, 16, rule ? std::string(29, '-') : center(middle_text, 29));
        std::string r_tag = right_tag(right);
        place(line, 61 - r_tag.size(), r_tag);
        return line + "\n";
    };
    out += side(12, "", true, 8);
    std::size_t m = 0;
    for (std::size_t row = 0; row < upper; ++row, ++m)
        out += "|" + cell_line(12, row) + "|" + center(middle[m], 29) + "|" + cell_line(7, row) + "|\n";
    out += side(1, middle[m++], false, 7);
    for (std::size_t row = 0; row < lower; ++row, ++m)
        out += "|" + cell_line(1, row) + "|" + center(middle[m], 29) + "|" + cell_line(6, row) + "|\n";
    out += side(2, "", true, 6);
    std::size_t bottom_rows = band({2, 3, 4, 5});
    for (std::size_t row = 0; row < bottom_rows; ++row)
        out += "|" + cell_line(2, row) + "|" + cell_line(3, row) + "|" + cell_line(4, row) + "|" + cell_line(5, row) + "|\n";
    std::string bottom = "+" + std::string(59, '-') + "+";
    for (auto [h, boundary] : {std::pair{3, 15}, std::pair{4, 30}, std::pair{5, 45}})
        place(bottom, static_cast<std::size_t>(boundary - 3), right_tag(h));
    out += bottom + "\n";
    return out;
}

} // namespace engine
