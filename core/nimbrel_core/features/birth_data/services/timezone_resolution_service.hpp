/*
 * Declares the zone lookup for one place and the error it reports. The error gathers failures from
 * the place service and from location processing under one type: it takes their text at
 * construction, and `kind()` tells where they came from.
 */
#pragma once

#include <expected>
#include <string>

#include "nimbrel_core/features/birth_data/services/geonames_service.hpp"
#include "nimbrel_core/features/birth_data/services/location_processing_service.hpp"

namespace nimbrel_core::features::birth_data::services::timezone_resolution_service {

class [[nodiscard]] TimezoneResolutionError {
public:
    enum class Kind : std::uint8_t { GeoNamesApiError, LocationProcessingError, ResolutionFailed, InvalidTimezoneId, CoordinateExtractionFailed };

    // Not explicit, so either lower error converts by itself. This is the only constructor that
    // fills `geonames_`; the original error is kept beside its text so a caller can still tell its
    // cases apart.
    TimezoneResolutionError(geonames_service::GeoNamesError e) : kind_(Kind::GeoNamesApiError), text_(e.to_string()), geonames_(e) {}
    TimezoneResolutionError(location_processing_service::LocationProcessingError e)
        : kind_(Kind::LocationProcessingError), text_(e.to_string()) {}
    static TimezoneResolutionError resolution_failed(std::string m) { return {Kind::ResolutionFailed, std::move(m)}; }
    static TimezoneResolutionError invalid_timezone_id(std::string m) { return {Kind::InvalidTimezoneId, std::move(m)}; }
    static TimezoneResolutionError coordinate_extraction_failed(std::string m) {
        return {Kind::CoordinateExtractionFailed, std::move(m)};
    }

    Kind kind() const { return kind_; }
    // The place service's error of `GeoNamesApiError`.
    const std::optional<geonames_service::GeoNamesError>& geonames_error() const { return geonames_; }
    std::string to_string() const;

private:
    TimezoneResolutionError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
    // Empty for every kind but `GeoNamesApiError`, so test it before reading.
    std::optional<geonames_service::GeoNamesError> geonames_;
};

// The IANA zone of one place: its own when the service gave one, otherwise
// the zone at its coordinates.
class TimezoneResolutionService {
public:
    explicit TimezoneResolutionService(geonames_service::GeoNamesService& geonames) : geonames_service_(geonames) {}
    [[nodiscard]] std::expected<std::string, TimezoneResolutionError>
    resolve_timezone(const models::GeoNamesPlace& place);

private:
    // Held by reference and not owned: the service must outlive this object.
    geonames_service::GeoNamesService& geonames_service_;
};

} // namespace nimbrel_core::features::birth_data::services::timezone_resolution_service
