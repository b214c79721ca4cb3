#include "search.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

extern "C" {
#include <swephexp.h>
}

#include "listings.hpp"
#include "text.hpp"

namespace engine {

namespace {

constexpr double one_second = 1.0 / 86400.0;

// Bodies that move on their own (not the house-based points and cusps).
// The South Node is left out: its events are the North Node's, mirrored.
bool searchable(int o) { return o >= Sun && o <= Lilith && o != SouthNode; }

// Bodies whose aspects start a void-of-course Moon: the Sun and the
// planets. Chiron, the asteroids and the points are listed with their
// aspects, but the Moon is void of course only of the classical bodies and
// the outer planets, whatever else is on.
// NOTE: The application reads the same rule from its own statement of it,
// core/nimbrel_core/astrolog/bodies.hpp (`void_bodies`, `major_aspects`),
// since this program shares no code with it; change the two together.
bool starts_void(int o) { return o >= Sun && o <= Pluto && o != Moon; }

bool major(int a) { return a >= Con && a <= Sex; }

double wrap180(double d) {
    d = std::fmod(d, 360.0);
    if (d > 180)
        d -= 360;
    if (d <= -180)
        d += 360;
    return d;
}

// Finds t in [a, b] where f changes sign, to a few hundredths of a second,
// so that a time listed with seconds is truncated from the right one.
double bisect(const std::function<double(double)>& f, double a, double b) {
    double fa = f(a);
    for (int i = 0; i < 60 && b - a > one_second / 32; ++i) {
        double m = (a + b) / 2;
        double fm = f(m);
        if ((fa < 0) == (fm < 0)) {
            a = m;
            fa = fm;
        } else {
            b = m;
        }
    }
    return (a + b) / 2;
}

struct Sampler {
    bool sidereal;
    [[nodiscard]] std::expected<Body, std::string> operator()(int o, double jd) const {
        return body_at(o, jd, sidereal);
    }
};

// Local calendar date and clock time of `jd` in a zone (hours west).
void local_of(double jd, double zone, double dst, int& y, int& m, int& d, double& hour) {
    double local = jd - (zone - dst) / 24.0;
    swe_revjul(local, SE_GREG_CAL, &y, &m, &d, &hour);
}

std::string date_cells(int y, int m, int d) { return format("%2d/%2d/%d", m, d, y); }

std::string weekday_name(int y, int m, int d) { return weekday_of(y, m, d); }

struct Event {
    double jd;
    std::string text; // everything after the time
    int moon_aspect_body = 0; // the other body of a Moon aspect that can end a void
    bool moon_sign_change = false;
    std::string suffix;
};

// Positions and speeds of some bodies at even steps over a range. Between
// two samples a body's longitude follows the cubic that matches both
// positions and both speeds; over a day that is within a few thousandths
// of a degree even for the Moon, so events are bracketed and placed on the
// cubics, then set exactly with one Newton step on the ephemeris.
struct Track {
    double start, step;
    std::vector<int> objects;
    std::vector<std::vector<Body>> rows; // rows[k][i]: object i at start + k * step
};

// `sampled(o, jd)` says whether object `o` is needed at `jd`; a row leaves
// the others at their defaults (every object, when it is not given).
[[nodiscard]] std::expected<Track, std::string> track(const std::vector<int>& objects, double start, double end,
                                                      double step, const Sampler& at,
                                                      const std::function<bool(int, double)>& sampled = {}) {
    Track t{start, step, objects, {}};
    const auto count = static_cast<std::size_t>(std::ceil((end - start) / step - 1e-9)) + 1;
    t.rows.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const double jd = start + static_cast<double>(k) * step;
        std::vector<Body> row;
        row.reserve(objects.size());
        for (int o : objects) {
            if (sampled && !sampled(o, jd)) {
                row.emplace_back();
                continue;
            }
            auto b = at(o, jd);
            if (!b)
                return std::unexpected(b.error());
            row.push_back(*b);
        }
        t.rows.push_back(std::move(row));
    }
    return t;
}

// One body between two samples: its longitude change since the first
// sample at fraction u of the step, and its speed there (degrees a day).
struct Segment {
    double change, speed0, speed1, step;

    Segment(const Body& b0, const Body& b1, double h)
        : change(wrap180(b1.longitude - b0.longitude)), speed0(b0.speed), speed1(b1.speed), step(h) {}

    double moved(double u) const {
        const double u2 = u * u, u3 = u2 * u;
        return (u3 - 2 * u2 + u) * step * speed0 + (3 * u2 - 2 * u3) * change + (u3 - u2) * step * speed1;
    }
    double rate(double u) const {
        const double u2 = u * u;
        return (3 * u2 - 4 * u + 1) * speed0 + (6 * u - 6 * u2) * change / step + (3 * u2 - 2 * u) * speed1;
    }
};

// A root of f on [a, b] where f changes sign, by bisection on the cubics.
template <class F>
double bisect_cubic(F f, double a, double b) {
    double fa = f(a);
    for (int i = 0; i < 48; ++i) {
        const double m = (a + b) / 2, fm = f(m);
        if ((fa < 0) == (fm < 0)) {
            a = m;
            fa = fm;
        } else {
            b = m;
        }
    }
    return (a + b) / 2;
}

// The fractions u in [0, 1] where f crosses zero, f' given as `rate`. Where
// the rate changes sign inside the step (a body turning), each side of the
// turn is searched, so a crossing and its return within one step are both
// found.
template <class F, class R>
void crossings(F f, R rate, std::vector<double>& out) {
    out.clear();
    auto solve = [&](double a, double fa, double b, double fb) {
        if ((fa < 0) != (fb < 0))
            out.push_back(bisect_cubic(f, a, b));
    };
    const double f0 = f(0.0), f1 = f(1.0), r0 = rate(0.0), r1 = rate(1.0);
    if ((r0 < 0) != (r1 < 0)) {
        const double m = bisect_cubic(rate, 0.0, 1.0), fm = f(m);
        solve(0.0, f0, m, fm);
        solve(m, fm, 1.0, f1);
    } else {
        solve(0.0, f0, 1.0, f1);
    }
}

// One Newton step on the ephemeris from `guess`, where `value` is the
// exact function and `slope` its rate; the guess stands when the slope is
// too flat for the step to be trusted.
double polish(double guess, double value, double slope) {
    if (std::fabs(slope) < 1e-9)
        return guess;
    const double step = -value / slope;
    return std::fabs(step) < 0.01 ? guess + step : guess;
}

std::string lunation(int a, int b, int asp) {
    if (!((a == Sun && b == Moon) || (a == Moon && b == Sun)))
        return "";
    if (asp == Con)
        return " (New Moon)";
    if (asp == Opp)
        return " (Full Moon)";
    if (asp == Squ)
        return " (Half Moon)";
    return "";
}

std::string season(int o, int sign) {
    if (o != Sun)
        return "";
    switch (sign) {
    case 1: return " (Vernal Equinox)";
    case 4: return " (Summer Solstice)";
    case 7: return " (Autumnal Equinox)";
    case 10: return " (Winter Solstice)";
    default: return "";
    }
}

// The targets of one aspect as a difference of longitudes.
std::vector<double> targets(int asp) {
    double a = aspect_angle(asp);
    if (a == 0 || a == 180)
        return {a};
    return {a, 360 - a};
}

} // namespace

std::expected<std::string, std::string> search_listing(const Request& r, const Chart& chart) {
    const ChartInput& in = chart.input;
    const Sampler at{chart.sidereal};
    double start = julian_day(in.year, in.month, in.day, 0.0, in.zone, in.dst);
    double days = 1;
    if (r.search == Request::Search::Month) {
        start = julian_day(in.year, in.month, 1, 0.0, in.zone, in.dst);
        days = swe_julday(in.month == 12 ? in.year + 1 : in.year, in.month == 12 ? 1 : in.month + 1, 1, 0, SE_GREG_CAL) -
               swe_julday(in.year, in.month, 1, 0, SE_GREG_CAL);
    } else if (r.search == Request::Search::Year) {
        start = julian_day(in.year, 1, 1, 0.0, in.zone, in.dst);
        days = swe_julday(in.year + 1, 1, 1, 0, SE_GREG_CAL) - swe_julday(in.year, 1, 1, 0, SE_GREG_CAL);
    }
    const double end = start + days;

    std::vector<int> objects;
    const bool north_on = !r.restricted[NorthNode], south_on = !r.restricted[SouthNode];
    for (int o = first_object; o <= last_object; ++o)
        if ((searchable(o) && !r.restricted[static_cast<std::size_t>(o)]) || (o == NorthNode && south_on))
            objects.push_back(o);
    const bool moon_on = std::find(objects.begin(), objects.end(), static_cast<int>(Moon)) != objects.end();
    // The Moon's void needs its next sign change and any later aspect, which
    // can lie beyond the listed range, so the search runs past both ends.
    const double margin = moon_on ? 3.0 : 0.0;
    const double step = 1.0;
    // The days beyond the listed range are searched only for what marks
    // a void inside it: the Moon's sign changes and its major aspects to
    // the bodies that can end one. Nothing else there is ever printed.
    // The steps next to the range are searched in full, since a root
    // found near a step's end can be set just across it.
    auto margin_only = [&](double t0, double t1) { return t1 < start - 0.5 || t0 > end + 0.5; };
    auto tr = track(objects, start - margin, end + margin, step, at, [&](int o, double jd) {
        return o == Moon || starts_void(o) || !(margin_only(jd - step, jd) && margin_only(jd, jd + step));
    });
    if (!tr)
        return std::unexpected(tr.error());

    std::vector<Event> events;
    const std::size_t n = objects.size();
    std::vector<double> roots;
    std::vector<Segment> segments;
    for (std::size_t k = 0; k + 1 < tr->rows.size(); ++k) {
        const double t0 = tr->start + static_cast<double>(k) * step, t1 = t0 + step;
        const auto& r0 = tr->rows[k];
        const auto& r1 = tr->rows[k + 1];
        const bool margin_step = margin_only(t0, t1);
        segments.clear();
        for (std::size_t i = 0; i < n; ++i)
            segments.emplace_back(r0[i], r1[i], step);
        for (std::size_t i = 0; i < n; ++i) {
            const int a = objects[i];
            if (margin_step && a > Moon)
                continue;
            const Segment& sa = segments[i];
            auto rate_a = [&](double u) { return sa.rate(u); };
            // Sign changes: the start of the body's sign (crossed going
            // back) and the start of the next (crossed going on).
            // The North Node tracked only for the South Node's aspects.
            const bool listed = a != NorthNode || north_on;
            if (r.report_sign_changes && listed && (!margin_step || a == Moon)) {
                const double low = std::floor(r0[i].longitude / 30.0) * 30.0;
                for (double boundary : {low, low + 30.0}) {
                    const double g0 = wrap180(r0[i].longitude - boundary);
                    crossings([&](double u) { return g0 + sa.moved(u); }, rate_a, roots);
                    for (double u : roots) {
                        const double guess = t0 + u * step;
                        auto exact = at(a, guess);
                        if (!exact)
                            return std::unexpected(exact.error());
                        const double when = polish(guess, wrap180(exact->longitude - boundary), exact->speed);
                        const bool forward = sa.rate(u) > 0;
                        Body before = *exact;
                        before.longitude = normalize(boundary + (forward ? -0.5 : 0.5));
                        const int entered = sign_of(normalize(boundary + (forward ? 0.5 : -0.5)));
                        std::string text = format("%7s %s %s %s", object_name7(a).c_str(), sign_in_motion(before).c_str(),
                                                  forward ? "-->" : "<--", std::string(sign_name(entered)).c_str());
                        text += season(a, entered);
                        events.push_back({when, text, 0, a == Moon, ""});
                    }
                }
            }
            // Stations, bracketed by the turn of the cubic and set on the
            // ephemeris's own speeds.
            if (!margin_step && a != Sun && a != Moon && a != NorthNode && a != Lilith && r.report_direction_changes &&
                (r0[i].speed < 0) != (r1[i].speed < 0)) {
                auto speed = [&](double jd) { return at(a, jd).value_or(Body{}).speed; };
                const double guess = t0 + bisect_cubic(rate_a, 0.0, 1.0) * step;
                double lo = std::max(t0, guess - 0.05), hi = std::min(t1, guess + 0.05);
                if ((speed(lo) < 0) == (speed(hi) < 0)) {
                    lo = t0;
                    hi = t1;
                }
                const double when = bisect(speed, lo, hi);
                auto b = at(a, when);
                if (!b)
                    return std::unexpected(b.error());
                b->speed = 0;
                events.push_back({when,
                                  format("%7s %s %s", object_name7(a).c_str(), sign_in_motion(*b).c_str(),
                                         r1[i].speed < 0 ? "S/R" : "S/D"),
                                  0, false, ""});
            }
            // Exact aspects with every later body.
            for (std::size_t j = i + 1; j < n; ++j) {
                const int b = objects[j];
                if (margin_step && !(a == Moon ? starts_void(b) : b == Moon && starts_void(a)))
                    continue;
                const Segment& sb = segments[j];
                const double d0 = normalize(r0[j].longitude - r0[i].longitude);
                for (int asp = 1; asp <= aspect_count; ++asp) {
                    if (r.aspect_restricted[static_cast<std::size_t>(asp)] || (margin_step && !major(asp)))
                        continue;
                    for (double target : targets(asp)) {
                        const double g0 = wrap180(d0 - target);
                        // No two bodies close in on each other by 45
                        // degrees within a day.
                        if (std::fabs(g0) > 45)
                            continue;
                        crossings([&](double u) { return g0 + sb.moved(u) - sa.moved(u); },
                                  [&](double u) { return sb.rate(u) - sa.rate(u); }, roots);
                        for (double u : roots) {
                            const double guess = t0 + u * step;
                            auto ba = at(a, guess), bb = at(b, guess);
                            if (!ba || !bb)
                                return std::unexpected(!ba ? ba.error() : bb.error());
                            const double when =
                                polish(guess, wrap180(normalize(bb->longitude - ba->longitude) - target),
                                       bb->speed - ba->speed);
                            int shown_a = a, shown_b = b, shown_asp = asp;
                            if (a == NorthNode || b == NorthNode) {
                                auto named = named_node_aspect(asp, north_on, south_on);
                                if (!named)
                                    continue;
                                if (named->node == SouthNode) {
                                    Body& node = a == NorthNode ? *ba : *bb;
                                    node.longitude = normalize(node.longitude + 180.0);
                                    (a == NorthNode ? shown_a : shown_b) = SouthNode;
                                    shown_asp = named->aspect;
                                }
                            }
                            std::string text =
                                format("%7s %s %s %s %s", object_name7(shown_a).c_str(), sign_in_motion(*ba).c_str(),
                                       std::string(aspect_abbreviation(shown_asp)).c_str(),
                                       sign_in_motion(*bb).c_str(), std::string(object_name(shown_b)).c_str()) +
                                lunation(a, b, asp);
                            int other = a == Moon ? b : b == Moon ? a : 0;
                            events.push_back(
                                {when, text, (other && starts_void(other) && major(asp)) ? other : 0, false, ""});
                        }
                    }
                }
            }
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& x, const Event& y) { return x.jd < y.jd; });

    // The Moon's last aspect before each of its sign changes starts its void.
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (!events[i].moon_sign_change)
            continue;
        for (std::size_t j = i; j-- > 0;) {
            if (events[j].moon_sign_change)
                break;
            if (events[j].moon_aspect_body) {
                double hours = (events[i].jd - events[j].jd) * 24.0;
                long long minutes = static_cast<long long>(std::floor(hours * 60.0));
                events[j].suffix = format(" (v/c %lld:%02lld)", minutes / 60, minutes % 60);
                break;
            }
        }
    }

    std::string out;
    for (const auto& e : events) {
        if (e.jd < start || e.jd >= end)
            continue;
        int y, m, d;
        double hour;
        local_of(e.jd, in.zone, in.dst, y, m, d, hour);
        out += weekday_name(y, m, d) + " " + date_cells(y, m, d) + " " + time_text(hour, r.seconds) + " " + e.text +
               e.suffix + "\n";
    }
    return out;
}

namespace {

double transit_influence(int o) {
    switch (o) {
    case Sun: return 2.5;
    case Moon: return 1.0;
    case Mercury: return 2.0;
    case Venus: return 2.25;
    case Mars: return 5.0;
    case Jupiter: return 7.5;
    case Saturn: return 8.75;
    case Uranus: return 10.0;
    case Neptune: return 11.25;
    case Pluto: return 12.5;
    case NorthNode: return 7.5;
    default: return 3.0;
    }
}

// The natal objects transits are sought to. The South Node's transits are
// sought as the North Node's and named after one node, so the North Node
// stands for both whenever either is on.
std::vector<int> natal_targets(const Request& r) {
    std::vector<int> list;
    for (int o = first_object; o <= last_object; ++o) {
        if (o == SouthNode)
            continue;
        if (!r.restricted[static_cast<std::size_t>(o)] || (o == NorthNode && !r.restricted[SouthNode]))
            list.push_back(o);
    }
    return list;
}

std::vector<int> transiting(const Request& r) {
    std::vector<int> list;
    for (int o = first_object; o <= last_object; ++o)
        if (searchable(o) && !r.transit_restricted[static_cast<std::size_t>(o)])
            list.push_back(o);
    return list;
}

} // namespace

std::expected<std::string, std::string> transit_listing(const Request& r, const Chart& natal) {
    const Sampler at{natal.sidereal};
    const ChartInput& in = natal.input;
    // The transit dates are local to the default zone of the run.
    const double zone = r.zone, dst = r.dst;
    const auto targets_list = natal_targets(r);
    const bool north_on = !r.restricted[NorthNode], south_on = !r.restricted[SouthNode];
    const auto movers = transiting(r);
    std::string out = chart_title(in) + "\n\n";

    if (r.transits == Request::Transits::Ranked) {
        double jd = julian_day(r.transit_year, r.transit_month, r.transit_day, 0.0, zone, dst);
        ChartInput when_in;
        when_in.year = r.transit_year;
        when_in.month = r.transit_month;
        when_in.day = r.transit_day;
        when_in.hour = 0;
        when_in.zone = zone;
        when_in.dst = dst;
        out += "Transits at: " + date_text(when_in) + " " + time_text(0.0) + " (" + zone_text(zone, dst) + ")\n";
        std::vector<AspectHit> hits;
        std::map<int, Body> now;
        for (int t : movers) {
            auto b = at(t, jd);
            if (!b)
                return std::unexpected(b.error());
            now[t] = *b;
            for (int o : targets_list) {
                const Body& nb = natal.objects[static_cast<std::size_t>(o)];
                auto h = find_aspect_between(r, t, b->longitude, o, nb.longitude);
                if (h && o == NorthNode)
                    h = named_node_hit(r, *h, NodeSide::Second, north_on, south_on);
                if (h) {
                    // Slow movers weigh most in a transit.
                    h->power = transit_influence(t) * influence(o) * aspect_weight(h->aspect) *
                               (1.0 - std::fabs(h->orb) / allowed_orb(r, t, o, h->aspect));
                    hits.push_back(*h);
                }
            }
        }
        std::stable_sort(hits.begin(), hits.end(), [](const AspectHit& x, const AspectHit& y) { return x.power > y.power; });
        double sum = 0;
        std::array<int, aspect_count + 1> per_aspect{};
        std::array<int, object_count> per_object{};
        int index = 0;
        for (const auto& h : hits) {
            sum += h.power;
            per_aspect[static_cast<std::size_t>(h.aspect)]++;
            per_object[static_cast<std::size_t>(h.first)]++;
            per_object[static_cast<std::size_t>(h.second)]++;
            double total = std::floor(std::fabs(h.orb) * 60.0 + 1e-9);
            out += format("%3d: trans %7s %s %s natal %s %-10s - %s %d:%02d' - power: %5.2f\n", ++index,
                          object_name7(h.first).c_str(), sign_in_motion(now[h.first]).c_str(),
                          std::string(aspect_abbreviation(h.aspect)).c_str(),
                          sign_in_motion(natal.objects[static_cast<std::size_t>(h.second)]).c_str(),
                          std::string(object_name(h.second).substr(0, 10)).c_str(), h.orb < 0 ? "neg" : "pos",
                          static_cast<int>(total / 60), static_cast<int>(std::fmod(total, 60.0)), h.power);
        }
        out += format("\nSum power: %.2f - Average power: %.2f\n", sum, hits.empty() ? 0.0 : sum / static_cast<double>(hits.size()));
        std::string line;
        for (int a = 1; a <= aspect_count; ++a) {
            if (r.aspect_restricted[static_cast<std::size_t>(a)])
                continue;
            line += (line.empty() ? "" : "   ") + format("%s:%3d", std::string(aspect_abbreviation(a)).c_str(),
                                                        per_aspect[static_cast<std::size_t>(a)]);
        }
        out += line + "\n";
        line.clear();
        int on_line = 0;
        for (int o : listed_objects(r, natal)) {
            if (on_line == 8) {
                out += line + "\n";
                line.clear();
                on_line = 0;
            }
            line += (on_line ? "   " : "") + format("%s:%3d", object_name3(o).c_str(), per_object[static_cast<std::size_t>(o)]);
            ++on_line;
        }
        if (!line.empty())
            out += line + "\n";
        return out;
    }

    const bool day_only = r.transits == Request::Transits::Day;
    double start = julian_day(r.transit_year, r.transit_month, day_only ? r.transit_day : 1, 0.0, zone, dst);
    int next_month = r.transit_month == 12 ? 1 : r.transit_month + 1;
    int next_year = r.transit_month == 12 ? r.transit_year + 1 : r.transit_year;
    double end = day_only ? start + 1 : julian_day(next_year, next_month, 1, 0.0, zone, dst);

    if (r.transits == Request::Transits::Grid) {
        static const char* month_names[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
        int days = static_cast<int>(std::lround(end - start));
        std::string head = format("%.3s %d", month_names[r.transit_month - 1], r.transit_year);
        head.resize(16, ' ');
        std::string numbers(16, ' ');
        for (int d = 1; d <= days; ++d) {
            head += weekday_of(r.transit_year, r.transit_month, d).substr(0, 2);
            numbers += format("%02d", d);
        }
        out += head + "\n" + numbers + "\n";
        const int samples = days * 2 + 1;
        std::map<int, std::vector<Body>> paths;
        for (int t : movers) {
            auto& path = paths[t];
            for (int k = 0; k < samples; ++k) {
                auto b = at(t, start + k * 0.5);
                if (!b)
                    return std::unexpected(b.error());
                path.push_back(*b);
            }
        }
        // One row per natal object, transiting body and aspect that comes
        // within orb during the month; each column is half a day and its
        // digit how close the aspect is (9 nearly exact).
        for (int o : targets_list) {
            // The grid has a row per object and aspect; the nodes' rows are
            // the North Node's.
            if (o == NorthNode && !north_on)
                continue;
            const Body& nb = natal.objects[static_cast<std::size_t>(o)];
            for (int t : movers) {
                for (int asp = 1; asp <= aspect_count; ++asp) {
                    if (r.aspect_restricted[static_cast<std::size_t>(asp)])
                        continue;
                    std::string cells;
                    bool any = false;
                    for (const auto& b : paths[t]) {
                        auto h = find_aspect_between(r, t, b.longitude, o, nb.longitude);
                        if (h && h->aspect == asp) {
                            double closeness = 1.0 - std::fabs(h->orb) / allowed_orb(r, t, o, asp);
                            int digit = std::clamp(static_cast<int>(std::floor(10.0 * closeness)), 0, 9);
                            cells.push_back(static_cast<char>('0' + digit));
                            any = true;
                        } else {
                            cells.push_back(' ');
                        }
                    }
                    if (!any)
                        continue;
                    // A bar marks an aspect that comes into orb during the month.
                    if (cells[0] == ' ')
                        cells[0] = '|';
                    out += "T." + object_name3(t) + " " + std::string(aspect_abbreviation(asp)) + " N." +
                           object_name3(o) + " " + cells + "\n";
                }
            }
        }
        return out;
    }

    // -t, -td: the exact hits within the range.
    struct Hit {
        double jd;
        std::string text;
    };
    std::vector<Hit> hits;
    const double step = 1.0;
    auto tr = track(movers, start, end, step, at);
    if (!tr)
        return std::unexpected(tr.error());
    std::vector<double> roots;
    for (std::size_t k = 0; k + 1 < tr->rows.size(); ++k) {
        const double t0 = tr->start + static_cast<double>(k) * step;
        for (std::size_t i = 0; i < movers.size(); ++i) {
            const int t = movers[i];
            const Segment seg(tr->rows[k][i], tr->rows[k + 1][i], step);
            for (int o : targets_list) {
                const Body& nb = natal.objects[static_cast<std::size_t>(o)];
                for (int asp = 1; asp <= aspect_count; ++asp) {
                    if (r.aspect_restricted[static_cast<std::size_t>(asp)] || !cusp_aspect_allowed(r, o, asp))
                        continue;
                    for (double target : targets(asp)) {
                        const double g0 = wrap180(normalize(nb.longitude - tr->rows[k][i].longitude) - target);
                        if (std::fabs(g0) > 45)
                            continue;
                        crossings([&](double u) { return g0 - seg.moved(u); }, [&](double u) { return -seg.rate(u); },
                                  roots);
                        for (double u : roots) {
                            const double guess = t0 + u * step;
                            auto tb = at(t, guess);
                            if (!tb)
                                return std::unexpected(tb.error());
                            const double when = polish(
                                guess, wrap180(normalize(nb.longitude - tb->longitude) - target), -tb->speed);
                            if (when < start || when >= end)
                                continue;
                            int shown = o, shown_asp = asp;
                            if (o == NorthNode) {
                                auto named = named_node_aspect(asp, north_on, south_on);
                                if (!named)
                                    continue;
                                shown = named->node;
                                shown_asp = named->aspect;
                            }
                            hits.push_back({when, format("trans %7s %s %s natal %s %s", object_name7(t).c_str(),
                                                         sign_in_motion(*tb).c_str(),
                                                         std::string(aspect_abbreviation(shown_asp)).c_str(),
                                                         sign_in_motion(natal.objects[static_cast<std::size_t>(shown)]).c_str(),
                                                         std::string(object_name(shown)).c_str())});
                        }
                    }
                }
            }
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) { return x.jd < y.jd; });
    for (const auto& h : hits) {
        int y, m, d;
        double hour;
        local_of(h.jd, zone, dst, y, m, d, hour);
        out += date_cells(y, m, d) + " " + time_text(hour) + " " + h.text + "\n";
    }
    return out;
}

} // namespace engine
