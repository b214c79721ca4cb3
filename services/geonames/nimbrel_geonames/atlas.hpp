#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <istream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nimbrel_geonames/zones.hpp"

namespace nimbrel_geonames {

struct Place {
    std::int64_t geoname_id = 0;
    std::string name;
    std::string ascii_name;
    std::string admin1;
    std::string country; // ISO 3166-1 alpha-2
    // Kept as written in the atlas so replies carry the source's precision,
    // as the hosted service does.
    std::string lat_text;
    std::string lng_text;
    double lat = 0;
    double lng = 0;
    std::int64_t population = 0;
    std::size_t zone = 0; // index into Atlas::zones()
};

struct SearchResult {
    std::size_t total = 0;              // every match, before the row limit
    std::vector<const Place*> places;   // largest population first
};

// The bundled city table, loaded once and read concurrently afterwards.
class Atlas {
public:
    // Columns, tab-separated: geonameId, name, asciiName, admin1 code,
    // country code, latitude, longitude, population, IANA zone. Zone
    // offsets are read for `year` (by default the current one).
    [[nodiscard]] static std::expected<Atlas, std::string> load(const std::filesystem::path& path,
                                                                int year = current_year());
    [[nodiscard]] static std::expected<Atlas, std::string> read(std::istream& in, int year = current_year());

    // Places whose name or ASCII name equals `query` ignoring case, or, when
    // none does, whose name begins with it. A non-empty `countries` keeps
    // only places in those countries.
    SearchResult search(std::string_view query, std::span<const std::string> countries, std::size_t max_rows) const;

    // The place nearest to the point by great-circle distance; null only
    // for an empty atlas.
    const Place* nearest(double lat, double lng) const;

    const Zone& zone_of(const Place& place) const { return zones_[place.zone]; }
    std::span<const Place> places() const { return places_; }

    static int current_year();

private:
    struct Key {
        std::string folded;
        std::uint32_t place;
    };

    std::vector<Place> places_;
    std::vector<Zone> zones_;
    std::vector<Key> keys_;                     // sorted by folded name
    std::vector<std::array<double, 3>> points_; // unit vectors, parallel to places_
};

} // namespace nimbrel_geonames
