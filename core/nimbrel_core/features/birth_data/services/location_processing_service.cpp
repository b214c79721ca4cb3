/*
 * Turns a raw place into coordinates, names and a zone, and puts a list of places in order for a
 * search. The methods work from their arguments alone and share no state. Two of them belong
 * together: `rank_results` puts the best match first, and `detect_ambiguity` weighs the next few
 * against that first entry, so it needs a list already ranked. Checks that can fail hand back a
 * `LocationProcessingError` in a `std::expected` instead of throwing it.
 */
#include "nimbrel_core/features/birth_data/services/location_processing_service.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "nimbrel_core/utils/excerpt.hpp"
#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::features::birth_data::services::location_processing_service {

std::string LocationProcessingError::to_string() const {
    switch (kind_) {
    case Kind::InvalidCoordinateFormat: return "Invalid coordinate format: " + a_ + " = '" + utils::input_excerpt(b_) + "'";
    case Kind::MissingRequiredField: return "Missing required field: " + a_;
    case Kind::InvalidTimezoneId: return "Invalid timezone ID: " + utils::input_excerpt(a_);
    case Kind::CoordinateParsingFailed: return "Coordinate parsing failed: " + a_;
    }
    return {};
}

namespace {

// An empty string counts as absent, so `build_display_name` adds no bare ", " for it.
bool present(const std::optional<std::string>& s) { return s && !s->empty(); }

} // namespace

std::expected<std::pair<double, double>, LocationProcessingError>
LocationProcessingService::extract_coordinates(const Place& place) {
    auto lat = nimbrel_core::utils::parse_float(place.lat);
    if (!lat)
        return std::unexpected(LocationProcessingError::invalid_coordinate_format("latitude", place.lat));
    auto lng = nimbrel_core::utils::parse_float(place.lng);
    if (!lng)
        return std::unexpected(LocationProcessingError::invalid_coordinate_format("longitude", place.lng));
    // Written as a negated `<=` so that NaN, which fails every such comparison, is refused too; a
    // plain `> 90` would let it through. Exactly 90 and -90 pass.
    if (!(std::fabs(*lat) <= 90))
        return std::unexpected(LocationProcessingError::coordinate_parsing_failed(
            "Latitude " + utils::display_f64(*lat) + " is out of valid range (-90 to 90)"));
    if (!(std::fabs(*lng) <= 180))
        return std::unexpected(LocationProcessingError::coordinate_parsing_failed(
            "Longitude " + utils::display_f64(*lng) + " is out of valid range (-180 to 180)"));
    return std::pair{*lat, *lng};
}

std::tuple<std::string, std::optional<std::string>, std::string>
LocationProcessingService::extract_location_metadata(const Place& place) {
    std::optional<std::string> region;
    if (present(place.admin_name1) && *place.admin_name1 != place.name)
        region = place.admin_name1;
    return {place.name, region, place.country_code.value_or("")};
}

std::string LocationProcessingService::build_display_name(const Place& place) {
    std::string name = place.name;
    if (present(place.admin_name1) && *place.admin_name1 != place.name)
        name += ", " + *place.admin_name1;
    if (present(place.country_name))
        name += ", " + *place.country_name;
    return name;
}

std::expected<std::string, LocationProcessingError> LocationProcessingService::validate_timezone_id(std::string_view zone) {
    if (!utils::find_zone(zone))
        return std::unexpected(LocationProcessingError::invalid_timezone_id(std::string(zone)));
    return std::string(zone);
}

std::optional<std::string> LocationProcessingService::extract_timezone_id(const Place& place) {
    if (place.timezone)
        return place.timezone->time_zone_id;
    return std::nullopt;
}

std::vector<LocationProcessingService::Place> LocationProcessingService::rank_results(std::vector<Place> places,
                                                                                    std::string_view query) {
    const std::string q = utils::to_lower(query);
    // An exact match wins whatever its size: for "paris", a Paris of 25,000 people comes before a
    // Parish of two million.
    std::stable_sort(places.begin(), places.end(), [&](const Place& a, const Place& b) {
        bool ea = utils::to_lower(a.name) == q, eb = utils::to_lower(b.name) == q;
        if (ea != eb)
            return ea;
        // An unknown population sorts as 0; equal ones keep the order they came in.
        return a.population.value_or(0) > b.population.value_or(0);
    });
    return places;
}

std::pair<std::vector<LocationProcessingService::Place>, bool>
LocationProcessingService::detect_ambiguity(const std::vector<Place>& ranked) {
    if (ranked.empty())
        return {{}, false};
    if (ranked.size() == 1)
        return {{ranked.front()}, false};
    const Place& top = ranked.front();
    // Only the second to fifth places are looked at, each against the top one and not against one
    // another.
    for (std::size_t i = 1; i < ranked.size() && i < 5; ++i) {
        const Place& p = ranked[i];
        // The optionals are compared whole: a code missing on one side only makes another country,
        // while two missing codes count as the same.
        bool other_country = p.country_code != top.country_code;
        bool other_region = false;
        // Regions are told apart by code where the service sends codes, by name otherwise.
        const bool coded = present(p.admin_code1) && present(top.admin_code1);
        const bool same_region = coded ? p.admin_code1 == top.admin_code1 : p.admin_name1 == top.admin_name1;
        if (!same_region && top.population && p.population && *top.population != 0 &&
            *p.population != 0) {
            double a = static_cast<double>(*top.population), b = static_cast<double>(*p.population);
            // Smaller over larger, because the top place may be an exact match with fewer people
            // than its rival. 60,000 against 100,000 gives 0.6 and is ambiguous; 50,000 gives 0.5
            // and is not.
            other_region = std::min(a, b) / std::max(a, b) > 0.5;
        }
        // One rival is enough, and the whole head of the list goes back, up to five places, not
        // just the rival.
        if (other_country || other_region)
            return {std::vector<Place>(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(5, ranked.size()))),
                    true};
    }
    return {{top}, false};
}

} // namespace nimbrel_core::features::birth_data::services::location_processing_service
