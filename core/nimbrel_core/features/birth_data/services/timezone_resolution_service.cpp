/*
 * Finds the zone of a place in two steps, the cheaper first: the ID the place already carries,
 * then a lookup by its coordinates through the place service. Either way the ID must pass
 * `validate_timezone_id` before it is returned, so a caller gets only zones that
 * `utils::find_zone` knows.
 */
#include "nimbrel_core/features/birth_data/services/timezone_resolution_service.hpp"

#include "nimbrel_core/logging/log.hpp"

namespace nimbrel_core::features::birth_data::services::timezone_resolution_service {

using location_processing_service::LocationProcessingService;
constexpr std::string_view target = "nimbrel_core::features::birth_data::services::timezone_resolution_service";

std::string TimezoneResolutionError::to_string() const {
    switch (kind_) {
    case Kind::GeoNamesApiError: return "GeoNames API error: " + text_;
    case Kind::LocationProcessingError: return "Location processing error: " + text_;
    case Kind::ResolutionFailed: return "Timezone resolution failed: " + text_;
    case Kind::InvalidTimezoneId: return "Invalid timezone ID: " + text_;
    case Kind::CoordinateExtractionFailed: return "Coordinate extraction failed: " + text_;
    }
    return {};
}

std::expected<std::string, TimezoneResolutionError>
TimezoneResolutionService::resolve_timezone(const models::GeoNamesPlace& place) {
    if (auto zone = LocationProcessingService::extract_timezone_id(place)) {
        auto valid = LocationProcessingService::validate_timezone_id(*zone);
        // An ID that is present but unknown ends the search here; the coordinate lookup serves
        // only places that carry no ID.
        if (!valid)
            return std::unexpected(TimezoneResolutionError(valid.error()));
        nimbrel_core::logging::debug(target, "Timezone extracted from place data: {}", *valid);
        return *valid;
    }
    nimbrel_core::logging::debug(target, "No timezone in place data, falling back to coordinate lookup for place: {}",
                                 place.name);
    auto coords = LocationProcessingService::extract_coordinates(place);
    // The error is rewrapped by name, since the converting constructor would give it the kind
    // `LocationProcessingError` and callers could not tell bad coordinates from a bad zone ID.
    if (!coords)
        return std::unexpected(TimezoneResolutionError::coordinate_extraction_failed(coords.error().to_string()));
    auto zone = geonames_service_.fetch_timezone_by_coords(coords->first, coords->second);
    if (!zone)
        return std::unexpected(TimezoneResolutionError(zone.error()));
    // The service's answer gets the same check as the place's own ID.
    auto valid = LocationProcessingService::validate_timezone_id(*zone);
    if (!valid)
        return std::unexpected(TimezoneResolutionError(valid.error()));
    nimbrel_core::logging::debug(target, "Timezone resolved via coordinate lookup: {}", *valid);
    return *valid;
}

} // namespace nimbrel_core::features::birth_data::services::timezone_resolution_service
