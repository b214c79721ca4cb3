#include "nimbrel_app/features/birth_data/api.hpp"

#include <chrono>

#include "nimbrel_core/features/birth_data/services/location_processing_service.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_app_lib::features::birth_data::api {

namespace log = nimbrel_core::logging;
namespace models = nimbrel_core::models;
using nimbrel_core::features::birth_data::services::location_processing_service::LocationProcessingService;

namespace {

constexpr std::string_view target = "nimbrel_app_lib::features::birth_data::api";

std::string debug_country(const std::optional<std::string>& c) {
    return c ? "Some(" + nimbrel_core::utils::debug_quote(*c) + ")" : "None";
}

} // namespace

std::string map_geonames_error_to_user_message(const geo::GeoNamesError& error, const std::string& site) {
    using K = geo::GeoNamesError::Kind;
    const std::string text = error.to_string();
    switch (error.kind()) {
    case K::Network: return "Failed to connect to location service. Please check your internet connection and try again.";
    case K::ApiError:
        return error.status() >= 500 && error.status() <= 599
                   ? "Location service is temporarily unavailable. Please try again later."
                   : "Location service error. Please try again.";
    case K::Parse: return "Failed to process location service response. Please try again.";
    case K::Auth:
        if (text.find("does not exist") != std::string::npos)
            return "Location service authentication failed. Please check GEONAMES_USERNAME configuration.";
        if (text.find("account not activated") != std::string::npos)
            return "GeoNames account not activated for web services. Please activate at " + site + "/manageaccount.";
        return "Location service authentication failed. Please check GEONAMES_USERNAME configuration and ensure the "
               "account is activated for web services at " +
               site + "/manageaccount.";
    case K::InvalidCoordinates: return "Invalid location coordinates. Please try a different search.";
    case K::Timeout: {
        // "Request timeout after N seconds": N is the number the user sees.
        std::string n = text.substr(std::string("Request timeout after ").size());
        n = n.substr(0, n.find(' '));
        return "Location lookup timed out after " + n + " seconds. Please try again.";
    }
    case K::RateLimit: return "Location service is busy. Please wait a moment and try again.";
    case K::Configuration:
        return "Location service configuration error: " + text.substr(std::string("Configuration error: ").size());
    }
    return {};
}

std::string map_timezone_error_to_user_message(const tzr::TimezoneResolutionError& error, const std::string& name,
                                               const std::string& site) {
    using K = tzr::TimezoneResolutionError::Kind;
    const std::string text = error.to_string();
    switch (error.kind()) {
    case K::GeoNamesApiError:
        return "Could not determine timezone for '" + name + "'. " +
               map_geonames_error_to_user_message(*error.geonames_error(), site);
    case K::LocationProcessingError:
        return "Could not determine timezone for '" + name + "'. Please try a different search.";
    case K::ResolutionFailed:
        return "Could not determine timezone for '" + name +
               "': " + text.substr(std::string("Timezone resolution failed: ").size());
    case K::InvalidTimezoneId:
        return "Invalid timezone '" + text.substr(std::string("Invalid timezone ID: ").size()) + "' for location '" +
               name + "'. Please try a different search.";
    case K::CoordinateExtractionFailed:
        return "Could not determine coordinates for '" + name + "'. Please try a different search.";
    }
    return {};
}

std::string map_utc_conversion_error_to_user_message(const utc::UTCConversionError& error) {
    if (error.kind() == utc::UTCConversionError::Kind::InvalidTimezone)
        return "Invalid timezone: " + error.to_string().substr(std::string("Invalid timezone ID: ").size()) +
               ". Please try a different location.";
    return error.to_string();
}

std::expected<std::pair<models::LocationResult, std::vector<std::string>>, std::string>
build_location_result(const models::GeoNamesPlace& place, const std::string& timezone_id, const std::string& local_date,
                      const std::string& local_time) {
    auto coords = LocationProcessingService::extract_coordinates(place);
    if (!coords)
        return std::unexpected("Coordinate extraction failed: " + coords.error().to_string());
    auto [city, region, country] = LocationProcessingService::extract_location_metadata(place);
    auto converted = utc::UTCConversionService::convert_to_utc(local_date, local_time, timezone_id);
    if (!converted)
        return std::unexpected(map_utc_conversion_error_to_user_message(converted.error()));
    models::LocationResult r;
    r.display_name = LocationProcessingService::build_display_name(place);
    r.city = city;
    r.region = region;
    r.country_code = country;
    r.latitude = coords->first;
    r.longitude = coords->second;
    r.timezone_id = timezone_id;
    r.utc_offset_seconds = converted->utc_offset_seconds;
    r.is_dst = converted->is_dst;
    r.timezone_abbr = converted->timezone_abbr;
    r.local_date = converted->local_date;
    r.local_time = converted->local_time;
    r.utc_date = converted->utc_date;
    r.utc_time = converted->utc_time;
    r.geoname_id = place.geoname_id;
    return std::pair{std::move(r), std::move(converted->warnings)};
}

models::ResolveBirthLocationResponse resolve_birth_location(geo::GeoNamesService& service, const std::string& city_in,
                                                           const std::optional<std::string>& country_in,
                                                           const std::string& local_date,
                                                           const std::string& local_time) {
    using Response = models::ResolveBirthLocationResponse;
    log::info(target, "Starting command: resolve_birth_location");
    log::debug(target, "Resolving location: city='{}', country={}, date='{}', time='{}'", city_in,
               debug_country(country_in), local_date, local_time);
    const auto started = std::chrono::steady_clock::now();
    auto ms = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    };
    const std::string& site = service.settings().site_host;

    const std::string city(nimbrel_core::utils::trim(city_in));
    if (city.empty()) {
        log::error(target, "Empty city name provided");
        return Response::failure("City name is required.");
    }
    if (auto d = utc::UTCConversionService::parse_date(local_date); !d) {
        log::error(target, "Invalid date format: {}", d.error().to_string());
        return Response::failure(d.error().to_string());
    }
    if (auto t = utc::UTCConversionService::parse_time(local_time); !t) {
        log::error(target, "Invalid time format: {}", t.error().to_string());
        return Response::failure(t.error().to_string());
    }
    std::optional<std::string> country;
    if (country_in) {
        std::string code(nimbrel_core::utils::trim(*country_in));
        for (char& c : code)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (code.size() == 2 && std::isalpha(static_cast<unsigned char>(code[0])) &&
            std::isalpha(static_cast<unsigned char>(code[1])))
            country = code;
    }
    log::debug(target, "Input validation passed. Normalized country: {}", debug_country(country));
    log::debug(target, "Searching GeoNames for: '{}' in {}", city, debug_country(country));

    auto places = service.fetch_geonames_search(city, country ? std::optional<std::string_view>(*country) : std::nullopt);
    if (!places) {
        log::error(target, "GeoNames search failed after {}ms: {} (city='{}', country={})", ms(),
                   places.error().to_string(), city, debug_country(country));
        return Response::failure(map_geonames_error_to_user_message(places.error(), site));
    }
    if (places->empty()) {
        log::info(target, "No locations found for '{}' in {}", city, debug_country(country));
        return Response::failure("No locations found for '" + city +
                                 "'. Please check the spelling and try again. If the place is small, try a nearby "
                                 "larger city.");
    }
    log::debug(target, "Found {} GeoNames results", places->size());
    auto ranked = LocationProcessingService::rank_results(std::move(*places), city);
    auto [candidates, ambiguous] = LocationProcessingService::detect_ambiguity(ranked);
    log::debug(target, "Ambiguity detection: {} candidates, ambiguous: {}", candidates.size(), ambiguous);

    tzr::TimezoneResolutionService zones(service);
    std::vector<std::pair<models::GeoNamesPlace, std::string>> resolved;
    for (const auto& place : candidates) {
        log::debug(target, "Resolving timezone for: {} (ID: {})", place.name, place.geoname_id);
        auto zone = zones.resolve_timezone(place);
        if (!zone) {
            log::error(target, "Timezone resolution failed after {}ms for {} (ID: {}): {}", ms(), place.name,
                       place.geoname_id, zone.error().to_string());
            return Response::failure(map_timezone_error_to_user_message(zone.error(), place.name, site));
        }
        log::debug(target, "Resolved timezone: {}", *zone);
        resolved.emplace_back(place, *zone);
    }

    if (!ambiguous) {
        log::debug(target, "Handling single result");
        auto built = build_location_result(resolved[0].first, resolved[0].second, local_date, local_time);
        if (!built) {
            log::error(target, "Failed to build location result: {}", built.error());
            return Response::failure("Failed to process location data. Error: " + built.error());
        }
        const auto& r = built->first;
        log::info(target, "Successfully resolved location: {} (total: {}ms)", r.display_name, ms());
        log::debug(target, "Location result: lat={}, lng={}, tz={}, utc={}T{}", nimbrel_core::utils::display_f64(r.latitude),
                   nimbrel_core::utils::display_f64(r.longitude), r.timezone_id, r.utc_date, r.utc_time);
        if (ms() > 2000)
            log::warn(target, "Slow location resolution: {}ms for city='{}', country={}", ms(), city,
                      debug_country(country_in));
        Response response;
        response.result = r;
        response.warnings = built->second;
        return response;
    }

    log::debug(target, "Handling ambiguous results - building {} candidates", resolved.size());
    std::vector<models::LocationResult> results;
    for (const auto& [place, zone] : resolved) {
        auto built = build_location_result(place, zone, local_date, local_time);
        if (!built) {
            log::error(target, "Failed to build location result for {}: {}", place.name, built.error());
            return Response::failure("Failed to process location data for '" + place.name + "'. Error: " + built.error());
        }
        log::debug(target, "Built candidate result for: {}", built->first.display_name);
        results.push_back(std::move(built->first));
    }
    log::info(target, "Returning {} candidates for user selection (total: {}ms)", results.size(), ms());
    if (ms() > 2000)
        log::warn(target, "Slow ambiguous location resolution: {}ms for city='{}', country={}", ms(), city,
                  debug_country(country_in));
    Response response;
    response.candidates = std::move(results);
    response.warnings = {"Multiple locations match your search. Please select one."};
    return response;
}

} // namespace nimbrel_app_lib::features::birth_data::api
