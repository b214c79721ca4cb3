/*
 * Loads tab-separated city rows into memory and answers two queries on them: places by name and
 * the place nearest to a point. Reading appends to places_ and points_ in step, describes a zone
 * the first time its name appears, and finally builds keys_, the sorted name index that search()
 * relies on. The tables refer to each other by index, so they can grow and the atlas can be moved
 * during loading. Query results point into places_ and stay valid only as long as that vector
 * does.
 */
#include "nimbrel_geonames/atlas.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <unordered_map>

#include <date/date.h>

#include "nimbrel_geonames/text.hpp"

namespace nimbrel_geonames {

namespace {

constexpr std::size_t column_count = 9;

// Takes degrees. Latitude 0, longitude 0 gives (1, 0, 0); at latitude 90 the cosine is practically
// zero, so the result is about (0, 0, 1) whatever the longitude.
std::array<double, 3> unit_vector(double lat, double lng) {
    const double phi = lat * std::numbers::pi / 180;
    const double lambda = lng * std::numbers::pi / 180;
    return {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)};
}

// Returns the number of columns found, or column_count + 1 as soon as there is one too many. Empty
// columns count, so eight tabs make nine columns. The views point into the caller's line and die
// when it changes.
std::size_t split_tabs(std::string_view line, std::array<std::string_view, column_count>& out) {
    std::size_t n = 0;
    while (true) {
        const auto tab = line.find('\t');
        // Tested before the store, so a tenth column never writes past the array.
        if (n == column_count)
            return n + 1; // more columns than expected
        out[n++] = line.substr(0, tab);
        if (tab == std::string_view::npos)
            return n;
        line.remove_prefix(tab + 1);
    }
}

} // namespace

// The year is taken in UTC, not in the machine's local zone.
int Atlas::current_year() {
    const auto today = date::year_month_day(date::floor<date::days>(std::chrono::system_clock::now()));
    return static_cast<int>(today.year());
}

std::expected<Atlas, std::string> Atlas::load(const std::filesystem::path& path, int year) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected("cannot open " + path.string());
    auto atlas = read(in, year);
    if (!atlas)
        return std::unexpected(path.string() + ": " + atlas.error());
    return atlas;
}

std::expected<Atlas, std::string> Atlas::read(std::istream& in, int year) {
    Atlas atlas;
    std::unordered_map<std::string, std::size_t> zone_index;
    std::string line;
    std::size_t line_number = 0;
    while (std::getline(in, line)) {
        ++line_number;
        // The file is opened in binary mode, so a CRLF ending leaves its carriage return here.
        // Left in place it would become part of the zone name, the last column, and the zone
        // lookup would use the wrong name.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const auto where = "line " + std::to_string(line_number) + ": ";
        std::array<std::string_view, column_count> f;
        if (split_tabs(line, f) != column_count)
            return std::unexpected(where + "expected " + std::to_string(column_count) + " tab-separated columns");
        const auto id = parse_int(f[0]);
        const auto lat = parse_double(f[5]);
        const auto lng = parse_double(f[6]);
        const auto population = parse_int(f[7]);
        if (!id || f[1].empty())
            return std::unexpected(where + "bad geonameId or empty name");
        if (!lat || !lng || std::fabs(*lat) > 90 || std::fabs(*lng) > 180)
            return std::unexpected(where + "bad coordinates");
        if (!population || f[8].empty())
            return std::unexpected(where + "bad population or empty zone");

        // The size is taken before the insertion, so a new zone is mapped to the very slot that
        // push_back fills next. With two zones stored, a third name gets index 2, and later rows
        // naming it reuse that 2.
        auto [zone, added] = zone_index.try_emplace(std::string(f[8]), atlas.zones_.size());
        if (added)
            atlas.zones_.push_back(describe_zone(std::string(f[8]), year));

        atlas.places_.push_back(Place{*id, std::string(f[1]), std::string(f[2]), std::string(f[3]),
                                      upper_ascii(f[4]), std::string(f[5]), std::string(f[6]), *lat, *lng,
                                      *population, zone->second});
        atlas.points_.push_back(unit_vector(*lat, *lng));
    }
    // getline ends the loop at the end of the file and on a read error alike; only bad() tells a
    // truncated read from a complete one.
    if (in.bad())
        return std::unexpected("read error after line " + std::to_string(line_number));

    atlas.keys_.reserve(atlas.places_.size() * 2);
    for (std::uint32_t i = 0; i < atlas.places_.size(); ++i) {
        const Place& p = atlas.places_[i];
        std::string name = fold_case(p.name);
        std::string ascii = fold_case(p.ascii_name);
        // "São Paulo" with the ASCII name "Sao Paulo" gets two keys, while "Boston" under both
        // names gets one.
        if (!ascii.empty() && ascii != name)
            atlas.keys_.push_back(Key{std::move(ascii), i});
        atlas.keys_.push_back(Key{std::move(name), i});
    }
    // search() does a binary search with this same ordering, so the keys must be sorted before the
    // atlas is handed out.
    std::ranges::sort(atlas.keys_, {}, &Key::folded);
    return atlas;
}

SearchResult Atlas::search(std::string_view query, std::span<const std::string> countries,
                           std::size_t max_rows) const {
    const std::string key = fold_case(query);
    SearchResult result;
    if (key.empty())
        return result;

    std::vector<std::string> wanted_countries;
    for (const auto& c : countries)
        wanted_countries.push_back(upper_ascii(c));
    const auto in_country = [&](std::uint32_t i) {
        return wanted_countries.empty() || std::ranges::find(wanted_countries, places_[i].country) !=
                                               wanted_countries.end();
    };

    // Keys equal to the query sort first, directly followed by the longer ones that begin with it.
    // Both loops can therefore start here and stop at the first mismatch.
    const auto first = std::ranges::lower_bound(keys_, key, {}, &Key::folded);
    std::vector<std::uint32_t> hits;
    for (auto it = first; it != keys_.end() && it->folded == key; ++it)
        if (in_country(it->place))
            hits.push_back(it->place);
    // The country filter has already been applied, so prefixes are also tried when the exact name
    // exists only in other countries.
    if (hits.empty())
        for (auto it = first; it != keys_.end() && it->folded.starts_with(key); ++it)
            if (in_country(it->place))
                hits.push_back(it->place);

    // A place is listed under both its names; report it once.
    std::ranges::sort(hits);
    hits.erase(std::ranges::unique(hits).begin(), hits.end());
    // Equal populations fall back to the id, which keeps the order the same from call to call.
    std::ranges::sort(hits, [&](std::uint32_t a, std::uint32_t b) {
        const Place& pa = places_[a];
        const Place& pb = places_[b];
        if (pa.population != pb.population)
            return pa.population > pb.population;
        return pa.geoname_id < pb.geoname_id;
    });

    // Counted before the cut: three matches with max_rows 2 report a total of 3 and return two
    // places.
    result.total = hits.size();
    hits.resize(std::min(hits.size(), max_rows));
    for (auto i : hits)
        result.places.push_back(&places_[i]);
    return result;
}

const Place* Atlas::nearest(double lat, double lng) const {
    // The nearest point on the sphere has the largest dot product with the
    // query's unit vector: no trigonometry per row, and no special cases at
    // the antimeridian or the poles.
    const auto q = unit_vector(lat, lng);
    const Place* best = nullptr;
    // Dot products of unit vectors lie between -1 and 1, so the first place beats -2 even when it
    // is diametrically opposite. On a tie the earlier row stays.
    double best_dot = -2;
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const auto& p = points_[i];
        const double dot = p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
        if (dot > best_dot) {
            best_dot = dot;
            best = &places_[i];
        }
    }
    return best;
}

} // namespace nimbrel_geonames
