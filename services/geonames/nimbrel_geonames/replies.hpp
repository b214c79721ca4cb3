#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "nimbrel_geonames/atlas.hpp"

namespace nimbrel_geonames {

// GeoNames reports faults as HTTP 200 with a status object; clients key
// on these codes.
enum class Fault {
    missing_username = 10,
    invalid_coordinates = 14,
    no_result = 15,
};

// {"status": {"message": ..., "value": code}}
std::string fault_json(Fault fault);

// {"totalResultsCount": N, "geonames": [...]} in searchJSON's style=full shape.
std::string search_json(const Atlas& atlas, const SearchResult& result);

// timezoneJSON's reply for the zone of `place`, echoing the asked-for point.
std::string timezone_json(const Atlas& atlas, const Place& place, double lat, double lng,
                          std::chrono::system_clock::time_point now);

} // namespace nimbrel_geonames
