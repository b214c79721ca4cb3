// The astrology engine: reads a chart request from its command line (the
// switches of the classic text-mode chart programs), computes it with the
// Swiss Ephemeris and prints the requested listings on standard output.
// Bad input prints one line on standard error and exits with status 1.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>

extern "C" {
#include <swephexp.h>
}

#include "atlas.hpp"
#include "listings.hpp"
#include "options.hpp"
#include "search.hpp"
#include "text.hpp"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// The noreturn mark lets callers test a result, call this on failure and use the value straight
// after, with no else branch.
[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "Astrolog: %s\n", message.c_str());
    std::exit(1);
}

// The resources folder: the engine lives in resources/bin.
fs::path resources_dir() {
    // The error_code overload reports a failed link read through ec instead of throwing, and the
    // current folder then stands in for the resources folder.
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return fs::current_path(ec);
    // The first step up drops the program's name and the second drops bin:
    // /opt/resources/bin/engine gives /opt/resources.
    return exe.parent_path().parent_path();
}

// stdio rather than a stream: a stream brings up the whole locale
// machinery, which this short-lived process would pay for on every run.
std::string read_file(const fs::path& path) {
    // A file that cannot be opened gives the same empty text as an empty file, so the caller sees
    // no error here.
    std::string text;
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            text.append(buffer, n);
        std::fclose(in);
    }
    return text;
}

// The current moment as local clock time, for when no chart was given. Zones count hours west, so
// the zone is subtracted and daylight time added: with zone 5 and dst 1, 18:30 UTC becomes 14:30.
// Zone and place stay unset in the result and `resolve` fills them in.
GivenChart now_chart(const Request& r) {
    std::time_t t = std::time(nullptr);
    double local = static_cast<double>(t) - r.zone * 3600.0 + r.dst * 3600.0;
    std::time_t lt = static_cast<std::time_t>(local);
    std::tm tm{};
    // The shift to local time is already in lt, so it must be broken down as UTC; localtime would
    // add the machine's own zone on top.
    gmtime_r(&lt, &tm);
    GivenChart s;
    s.year = tm.tm_year + 1900;
    s.month = tm.tm_mon + 1;
    s.day = tm.tm_mday;
    // Seconds are dropped: 14:30:45 gives 14.5.
    s.hour = tm.tm_hour + tm.tm_min / 60.0;
    return s;
}

// Fills the gaps of `given` from the request and computes the chart. A failure ends the program,
// so callers need no check. It reads zone, place and chart options as they stand, so call it after
// the switches and the atlas have had their say.
Chart make_chart(const GivenChart& given, const Request& r) {
    auto chart = compute_chart(resolve(given, r), r.chart_options);
    if (!chart)
        die(chart.error());
    return *chart;
}

// The named delimiter is needed: the text itself holds a closing bracket followed by a quote,
// after "(v/c H:MM", which would end a plain raw string.
constexpr const char* usage = R"usage(Nimbrel's astrology engine, on the Swiss Ephemeris.

Charts (zones are hours west of UTC; "-" toggles a switch, "=" sets it, "_" clears it):
  -q M D Y TIME                 a chart in the default zone and place (-z, -z0, -zl)
  -qa M D Y TIME ZONE LON LAT   with zone and place; -qb adds a daylight flag before ZONE
  -qm M Y, -qy Y, -qd M D Y     the first of a month, of a year, a day
  -qa2, -qb2                    the second chart of a comparison
  -z ZONE, -z0 DST, -zl LON LAT, -zi NAME PLACE, -zN "CITY[, REGION or COUNTRY]"
Listings:
  -v positions (default)   -a aspects (-a0 without the summary)   -g grid   -w wheel
  -r2 compare two charts   -r nul nul second chart's planets in the first chart's houses
  -d, -dm, -dy   aspects, sign changes, stations and lunations within the day, month, year
  -td M D Y, -t M Y   exact transits to the chart within a day, a month
  -T M D Y   transits in orb at a date, ranked by power   -V M Y   a month's transit grid
Objects: -R [names] toggles objects (bare: the minor bodies and points, the South Node
  among them; on by default), -R0 names keeps only those;
  -RT, -RT0 the same for transiting bodies (the Sun, planets and North Node by default);
  -RA, -RA0 for aspects; -A N aspects in use; -c SYSTEM houses;
  -C all twelve house cusps as objects (off: the Ascendant and Midheaven only; _C forces
     them off, =C on); a cusp takes conjunctions only, an angle every aspect, and an
     aspect that repeats one to the opposite cusp is left out;
  -s sidereal zodiac; -b0 seconds in positions and search times; -YR0 A B sign (A) and direction (B) changes, 0 = shown.
Accepted for other programs' command lines, with no effect: -YQ N (pause every N lines;
  listings never pause), -Y8, _Y8, =Y8 (cut lines at 80 columns; listings are never cut).

Void of course: a search marks the Moon's last major aspect (conjunction, opposition,
square, trine, sextile) to the Sun or a planet (Mercury to Pluto) that is on, not to
Chiron, the asteroids, the nodes or Lilith, before the Moon leaves a sign with
"(v/c H:MM)", the time until the sign change. The mark is given even when the change
falls after the listed range.
An aspect to the nodes is named once, after the node that makes the lower-numbered
aspect (Con, Opp, Squ, Tri, Sex): "Con [Aqu] South Node", not "Opp (Leo) North Node".
)usage";

} // namespace

int main(int argc, char** argv) {
    // Help is recognised as the sole argument, and before the settings are read, so a broken
    // settings file cannot block it.
    if (argc == 2 && (std::string_view(argv[1]) == "-H" || std::string_view(argv[1]) == "--help")) {
        std::fputs(usage, stdout);
        return 0;
    }
    const fs::path resources = resources_dir();
    std::string ephemeris;
    // An empty variable counts as unset and falls back to the folder in the resources.
    if (const char* env = std::getenv("SE_EPHE_PATH"); env && *env)
        ephemeris = env;
    else
        ephemeris = (resources / "ephemeris").string();
    swe_set_ephe_path(ephemeris.data());

    // Defaults, settings file and command line are applied to one request in that order, so later
    // words build on earlier ones. A toggle in both places cancels out: -s in the settings and -s
    // again on the command line leave the zodiac as it was.
    Request request = default_request();
    const fs::path settings = resources / "config" / "astrolog.as";
    if (fs::exists(settings)) {
        if (auto ok = apply_switches(request, settings_words(read_file(settings))); !ok)
            die("In settings file " + settings.string() + ": " + ok.error());
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    if (auto ok = apply_switches(request, args); !ok)
        die(ok.error());

    // Needed before the atlas lookup, because the zone of a place depends on the date and hour.
    const GivenChart given1 = request.chart1.value_or(now_chart(request));
    if (request.atlas_query) {
        // The result has two layers: the outer one carries an error, the inner one is empty when
        // no city matches. Each is tested before the place is used.
        auto place = find_place(resources / "atlas" / "cities.tsv", *request.atlas_query);
        if (!place)
            die(place.error());
        if (!*place) {
            // Said on standard output, where the application looks for it.
            std::fputs("City doesn't match anything in atlas.\n", stdout);
            return 1;
        }
        const Place& p = **place;
        auto zone = zone_at(p.zone, given1.year, given1.month, given1.day, given1.hour);
        if (!zone)
            die(zone.error());
        // These replace the request's defaults, whatever -z, -z0 or -zl set. A chart with its own
        // zone and place (-qa, -qb) still keeps them, since `resolve` prefers the chart's values.
        request.zone = zone->first;
        request.dst = zone->second;
        request.longitude = p.longitude;
        request.latitude = p.latitude;
        request.name.clear();
        request.place = place_label(p);
    }
    Chart first = make_chart(given1, request);
    std::string out;

    // Transits and searches print alone and end the run, so -v, -a, -g and -w have no effect
    // beside them. With both asked for, the transits win.
    if (request.transits != Request::Transits::None || request.search != Request::Search::None) {
        auto listing = request.transits != Request::Transits::None ? transit_listing(request, first)
                                                                   : search_listing(request, first);
        if (!listing)
            die(listing.error());
        std::fwrite(listing->data(), 1, listing->size(), stdout);
        swe_close();
        return 0;
    }

    // A comparison needs both a second chart and -r2 or -r; with one of them missing, the first
    // chart is listed alone.
    const bool two = request.chart2.has_value() && request.relation != Relation::None;
    if (two) {
        Chart second = make_chart(*request.chart2, request);
        const std::string titles = chart_title(first.input) + "\n" + comparison_title(second.input) + "\n";
        // The first chart gives the houses and the second the planets. The listing switches are
        // not consulted on this path.
        if (request.relation == Relation::Overlay) {
            out += overlay_listing(request, first, second);
        } else {
            // Tells whether something is already in `out`. A later listing is then set off by
            // blank lines; an aspect list or grid that comes first gets the titles instead.
            bool any = false;
            if (request.positions) {
                out += comparison_positions_listing(request, first, second);
                any = true;
            }
            if (request.aspect_list) {
                out += (any ? "\n\n" : titles + "\n") +
                       aspect_listing(request, first, second, comparison_aspects(request, first, second), true);
                any = true;
            }
            if (request.grid) {
                out += (any ? "\n\n" : titles + "\n") + comparison_grid_listing(request, first, second);
                any = true;
            }
            if (request.wheel) {
                out += (any ? "\n\n" : "") + wheel_listing(request, first, second);
                any = true;
            }
            // With no listing switch, the positions are the default.
            if (!any)
                out += comparison_positions_listing(request, first, second);
        }
    } else {
        bool any = false;
        const std::string title = chart_title(first.input) + "\n";
        if (request.positions) {
            out += positions_listing(request, first);
            any = true;
        }
        if (request.aspect_list) {
            // One chart stands on both sides here, and the final false marks the hits as natal
            // rather than as a comparison.
            out += (any ? "\n\n" : title + "\n") +
                   aspect_listing(request, first, first, natal_aspects(request, first), false);
            any = true;
        }
        if (request.grid) {
            out += (any ? "\n\n" : title + "\n") + grid_listing(request, first);
            any = true;
        }
        if (request.wheel) {
            out += (any ? "\n\n" : "") + wheel_listing(request, first, first);
            any = true;
        }
        if (!any)
            out += positions_listing(request, first);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    swe_close();
    return 0;
}
