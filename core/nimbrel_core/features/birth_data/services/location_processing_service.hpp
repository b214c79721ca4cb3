#pragma once

// Turning raw places of the place service into what birth place resolution
// needs: coordinates, names, zone checks, ranking and ambiguity.

#include <expected>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "nimbrel_core/models/location_lookup.hpp"

namespace nimbrel_core::features::birth_data::services::location_processing_service {

class [[nodiscard]] LocationProcessingError {
public:
    enum class Kind : std::uint8_t { InvalidCoordinateFormat, MissingRequiredField, InvalidTimezoneId, CoordinateParsingFailed };

    static LocationProcessingError invalid_coordinate_format(std::string field, std::string value) {
        return {Kind::InvalidCoordinateFormat, std::move(field), std::move(value)};
    }
    static LocationProcessingError missing_required_field(std::string m) { return {Kind::MissingRequiredField, std::move(m), {}}; }
    static LocationProcessingError invalid_timezone_id(std::string m) { return {Kind::InvalidTimezoneId, std::move(m), {}}; }
    static LocationProcessingError coordinate_parsing_failed(std::string m) {
        return {Kind::CoordinateParsingFailed, std::move(m), {}};
    }

    Kind kind() const { return kind_; }
    std::string to_string() const;

private:
    LocationProcessingError(Kind kind, std::string a, std::string b) : kind_(kind), a_(std::move(a)), b_(std::move(b)) {}
    Kind kind_;
    std::string a_, b_;
};

class LocationProcessingService {
public:
    using Place = models::GeoNamesPlace;

    [[nodiscard]] static std::expected<std::pair<double, double>, LocationProcessingError>
    extract_coordinates(const Place& place);
    // (city, region when it differs from the city, country code or "").
    static std::tuple<std::string, std::optional<std::string>, std::string> extract_location_metadata(const Place& place);
    // "Springfield, Illinois, United States".
    static std::string build_display_name(const Place& place);
    [[nodiscard]] static std::expected<std::string, LocationProcessingError>
    validate_timezone_id(std::string_view zone);
    static std::optional<std::string> extract_timezone_id(const Place& place);
    // Exact name matches first, then larger populations (a stable sort).
    static std::vector<Place> rank_results(std::vector<Place> places, std::string_view query);
    // The candidates and whether the user must choose among them.
    static std::pair<std::vector<Place>, bool> detect_ambiguity(const std::vector<Place>& ranked);
};

} // namespace nimbrel_core::features::birth_data::services::location_processing_service
