#pragma once

// The replies of the place service (GeoNames' searchJSON and timezoneJSON).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nimbrel_core/json/codec.hpp"

namespace nimbrel_core::models {

struct GeoNamesTimezone {
    std::string time_zone_id;
    bool operator==(const GeoNamesTimezone&) const = default;
};

struct GeoNamesPlace {
    std::uint64_t geoname_id = 0;
    std::string name;
    std::string lat; // decimal text, as the service sends it
    std::string lng;
    std::optional<std::string> country_code;
    std::optional<std::string> country_name;
    std::optional<std::string> admin_name1;
    // The region's code: what tells two regions apart where a service sends
    // no names (the local stand-in has codes only).
    std::optional<std::string> admin_code1;
    std::optional<std::uint64_t> population;
    std::optional<GeoNamesTimezone> timezone;
    bool operator==(const GeoNamesPlace&) const = default;
};

struct GeoNamesSearchResponse {
    std::optional<std::vector<GeoNamesPlace>> geonames;
};

struct GeoNamesTimezoneResponse {
    std::string timezone_id;
};

// One fully resolved birth place.
struct LocationResult {
    std::string display_name;
    std::string city;
    std::optional<std::string> region;
    std::string country_code;
    double latitude = 0.0;
    double longitude = 0.0;
    std::string timezone_id;
    std::int32_t utc_offset_seconds = 0;
    bool is_dst = false;
    std::string timezone_abbr;
    std::string local_date;
    std::string local_time;
    std::string utc_date;
    std::string utc_time;
    std::uint64_t geoname_id = 0;
    // Set when the birth came before the zone kept a clock of its own and
    // was converted with the place's own local mean time rather than the
    // zone's principal city's: the sentence saying so (the abbreviation
    // stays "LMT"). Absent when the zone's clock was used.
    std::optional<std::string> mean_time_warning;
    bool operator==(const LocationResult&) const = default;
};

// The answer of birth place resolution: exactly one of `result`,
// `candidates` and `error` holds a value.
struct ResolveBirthLocationResponse {
    std::optional<LocationResult> result;
    std::optional<std::vector<LocationResult>> candidates;
    std::vector<std::string> warnings;
    std::optional<std::string> error;

    static ResolveBirthLocationResponse failure(std::string message) {
        ResolveBirthLocationResponse r;
        r.error = std::move(message);
        return r;
    }
};

} // namespace nimbrel_core::models

namespace nimbrel_core::json {

template <>
struct Codec<models::GeoNamesTimezone> : RecordCodec<models::GeoNamesTimezone> {
    using T = models::GeoNamesTimezone;
    static constexpr std::string_view name = "GeoNamesTimezone";
    static constexpr auto fields = std::tuple{field("timeZoneId", &T::time_zone_id)};
};

template <>
struct Codec<models::GeoNamesPlace> : RecordCodec<models::GeoNamesPlace> {
    using T = models::GeoNamesPlace;
    static constexpr std::string_view name = "GeoNamesPlace";
    static constexpr auto fields = std::tuple{
        field("geonameId", &T::geoname_id),     field("name", &T::name),
        field("lat", &T::lat),                  field("lng", &T::lng),
        field("countryCode", &T::country_code), field("countryName", &T::country_name),
        field("adminName1", &T::admin_name1),   field("adminCode1", &T::admin_code1),
        field("population", &T::population),    field("timezone", &T::timezone),
    };
};

template <>
struct Codec<models::GeoNamesSearchResponse> : RecordCodec<models::GeoNamesSearchResponse> {
    using T = models::GeoNamesSearchResponse;
    static constexpr std::string_view name = "GeoNamesSearchResponse";
    static constexpr auto fields = std::tuple{field("geonames", &T::geonames)};
};

template <>
struct Codec<models::GeoNamesTimezoneResponse> : RecordCodec<models::GeoNamesTimezoneResponse> {
    using T = models::GeoNamesTimezoneResponse;
    static constexpr std::string_view name = "GeoNamesTimezoneResponse";
    static constexpr auto fields = std::tuple{field("timezoneId", &T::timezone_id)};
};

template <>
struct Codec<models::LocationResult> : RecordCodec<models::LocationResult> {
    using T = models::LocationResult;
    static constexpr std::string_view name = "LocationResult";
    static constexpr auto fields = std::tuple{
        field("display_name", &T::display_name), field("city", &T::city),
        field("region", &T::region),             field("country_code", &T::country_code),
        field("latitude", &T::latitude),         field("longitude", &T::longitude),
        field("timezone_id", &T::timezone_id),   field("utc_offset_seconds", &T::utc_offset_seconds),
        field("is_dst", &T::is_dst),             field("timezone_abbr", &T::timezone_abbr),
        field("local_date", &T::local_date),     field("local_time", &T::local_time),
        field("utc_date", &T::utc_date),         field("utc_time", &T::utc_time),
        field("geoname_id", &T::geoname_id),     field("mean_time_warning", &T::mean_time_warning),
    };
};

template <>
struct Codec<models::ResolveBirthLocationResponse> : RecordCodec<models::ResolveBirthLocationResponse> {
    using T = models::ResolveBirthLocationResponse;
    static constexpr std::string_view name = "ResolveBirthLocationResponse";
    static constexpr auto fields = std::tuple{
        field("result", &T::result),
        field("candidates", &T::candidates),
        field("warnings", &T::warnings),
        field("error", &T::error),
    };
};

} // namespace nimbrel_core::json
