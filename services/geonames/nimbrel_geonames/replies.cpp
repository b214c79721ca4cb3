#include "nimbrel_geonames/replies.hpp"

#include <nlohmann/json.hpp>

#include "nimbrel_geonames/countries.hpp"

namespace nimbrel_geonames {

namespace {

// Field order follows the hosted service, which makes replies easy to
// compare by eye.
using Json = nlohmann::ordered_json;

std::string_view message_of(Fault fault) {
    switch (fault) {
    case Fault::missing_username:
        return "Please add a username to each call in order for geonames to be able to identify the calling "
               "application and count the credits usage.";
    case Fault::invalid_coordinates: return "invalid lat/lng";
    case Fault::no_result: return "no timezone information found for lat/lng";
    }
    return "error";
}

// Whole hours go out as integers (-5, not -5.0), as the hosted service
// writes them; the rest as decimals (5.5, 5.75).
Json hours(std::chrono::seconds offset) {
    if (offset.count() % 3600 == 0)
        return offset.count() / 3600;
    return static_cast<double>(offset.count()) / 3600.0;
}

std::string country_name_or_code(const Place& place) {
    auto name = country_name(place.country);
    return std::string(name ? *name : std::string_view(place.country));
}

std::string dump(const Json& json) {
    // The atlas is UTF-8, but a stray byte must not turn a reply into an
    // exception; it becomes U+FFFD instead.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

std::string fault_json(Fault fault) {
    Json status = {{"message", message_of(fault)}, {"value", static_cast<int>(fault)}};
    return dump(Json{{"status", std::move(status)}});
}

std::string search_json(const Atlas& atlas, const SearchResult& result) {
    Json places = Json::array();
    for (const Place* p : result.places) {
        const Zone& zone = atlas.zone_of(*p);
        Json timezone = {{"timeZoneId", zone.name}};
        if (zone.offsets) {
            timezone["gmtOffset"] = hours(zone.offsets->standard);
            timezone["dstOffset"] = hours(zone.offsets->daylight);
        }
        places.push_back(Json{
            {"geonameId", p->geoname_id},
            {"name", p->name},
            {"toponymName", p->name},
            {"asciiName", p->ascii_name},
            {"lat", p->lat_text},
            {"lng", p->lng_text},
            {"countryCode", p->country},
            {"countryName", country_name_or_code(*p)},
            // The atlas has region codes only, and a code is no name to show
            // ("Kraków, 77, Poland"): the reply names no region, as the hosted
            // service does for a place it has no region name for.
            {"adminCode1", p->admin1},
            {"population", p->population},
            {"fcl", "P"},
            {"fclName", "city, village,..."},
            {"timezone", std::move(timezone)},
        });
    }
    return dump(Json{{"totalResultsCount", result.total}, {"geonames", std::move(places)}});
}

std::string timezone_json(const Atlas& atlas, const Place& place, double lat, double lng,
                          std::chrono::system_clock::time_point now) {
    const Zone& zone = atlas.zone_of(place);
    Json reply = {
        {"timezoneId", zone.name},
        {"countryCode", place.country},
        {"countryName", country_name_or_code(place)},
        {"lat", lat},
        {"lng", lng},
    };
    if (zone.offsets) {
        reply["gmtOffset"] = hours(zone.offsets->standard);
        reply["dstOffset"] = hours(zone.offsets->daylight);
        reply["rawOffset"] = hours(zone.offsets->standard);
    }
    if (auto time = local_time_text(zone, now))
        reply["time"] = *time;
    return dump(reply);
}

} // namespace nimbrel_geonames
