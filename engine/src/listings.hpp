#pragma once

#include <string>
#include <vector>

#include "chart.hpp"
#include "options.hpp"

namespace engine {

// One aspect between two objects (of one chart, or of two charts).
struct AspectHit {
    int first = 0, second = 0; // objects
    int aspect = 0;
    double orb = 0.0; // separation minus the aspect's angle: negative is tighter than exact
    double power = 0.0;
};

// The objects a listing shows, in listing order: the bodies by number,
// then the cusps that are on (the Ascendant and Midheaven, all twelve with
// -C).
std::vector<int> listed_objects(const Request& r, const Chart& chart);

// Whether `aspect` to object `o` is listed. A cusp takes only conjunctions,
// an angle every aspect; where the opposite cusp is listed too, an aspect
// that repeats one to it is left out.
bool cusp_aspect_allowed(const Request& r, int o, int aspect);

// How much an object and an aspect weigh in an aspect's power, and the
// widest orb allowed between two objects for an aspect.
double influence(int o);
double aspect_weight(int a);
double allowed_orb(const Request& r, int oa, int ob, int aspect);

// The aspect between positions `a` and `b` of objects `oa` and `ob`, if
// any is within orb. The South Node takes none: its aspects are the North
// Node's, named by `named_node_aspect`.
std::optional<AspectHit> find_aspect_between(const Request& r, int oa, double a, int ob, double b);

// An aspect to the North Node is one to the South Node as well, which
// stands opposite: a conjunction to one is an opposition to the other, a
// trine a sextile, a square a square. Every listing names it once, after
// the node that makes the lower-numbered aspect ("Con [Aqu] South Node"
// rather than "Opp (Leo) North Node"), the North Node on a tie. `aspect` is
// the aspect to the North Node, `north_on` and `south_on` say which nodes
// the listing shows. Gives the node and the aspect to name, or nothing when
// the node it falls to is off (an aspect with no mirror, a quintile, is
// the North Node's alone).
struct NodeAspect {
    int node = NorthNode;
    int aspect = 0;
};
std::optional<NodeAspect> named_node_aspect(int aspect, bool north_on, bool south_on);

// Which object of an aspect is the node (a chart's pairs carry it on
// either side; a transit's natal object is the second).
enum class NodeSide { First, Second };

// `hit`, an aspect with the North Node on side `side`, as the listings
// name it: where `named_node_aspect` gives the South Node, the node, the
// aspect and the orb's sign (the separation from the opposite point) are
// the South Node's and the power is that of the aspect named. Nothing when
// the node it falls to is off; an aspect the South Node's own orb does not
// allow stays the North Node's.
std::optional<AspectHit> named_node_hit(const Request& r, AspectHit hit, NodeSide side, bool north_on,
                                        bool south_on);

std::vector<AspectHit> natal_aspects(const Request& r, const Chart& chart);
std::vector<AspectHit> comparison_aspects(const Request& r, const Chart& first, const Chart& second);

// "(Gem)" direct, "[Gem]" retrograde, "<Gem>" stationary.
std::string sign_in_motion(const Body& body);

// The listings; each returns whole lines ending in a line feed.
std::string positions_listing(const Request& r, const Chart& chart);
std::string overlay_listing(const Request& r, const Chart& houses, const Chart& planets);
std::string comparison_positions_listing(const Request& r, const Chart& first, const Chart& second);
std::string aspect_listing(const Request& r, const Chart& first, const Chart& second,
                           const std::vector<AspectHit>& hits, bool comparison);
std::string grid_listing(const Request& r, const Chart& chart);
std::string comparison_grid_listing(const Request& r, const Chart& first, const Chart& second);
std::string wheel_listing(const Request& r, const Chart& houses, const Chart& planets);

} // namespace engine
