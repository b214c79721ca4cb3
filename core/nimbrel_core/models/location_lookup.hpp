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
        field("adminName1", &T::admin_name1),   field("population", &T::population),
        field("timezone", &T::timezone),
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

} // namespace nimbrel_core::json
