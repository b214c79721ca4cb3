#pragma once

// The birth data commands: placing a typed birth place through the place
// service, and through the engine's own atlas.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nimbrel_core/astrolog/engine.hpp"
#include "nimbrel_core/features/birth_data/services/geonames_service.hpp"
#include "nimbrel_core/features/birth_data/services/timezone_resolution_service.hpp"
#include "nimbrel_core/features/birth_data/services/utc_conversion_service.hpp"
#include "nimbrel_core/models/location_lookup.hpp"
#include "nimbrel_core/models/storage.hpp"

namespace nimbrel_app_lib::features::birth_data::api {

namespace geo = nimbrel_core::features::birth_data::services::geonames_service;
namespace tzr = nimbrel_core::features::birth_data::services::timezone_resolution_service;
namespace utc = nimbrel_core::features::birth_data::services::utc_conversion_service;

// Never fails as a command: every problem comes back in the response's
// `error` as a sentence for the user.
nimbrel_core::models::ResolveBirthLocationResponse resolve_birth_location(geo::GeoNamesService& service,
                                                                         const std::string& city,
                                                                         const std::optional<std::string>& country,
                                                                         const std::string& local_date,
                                                                         const std::string& local_time);

[[nodiscard]] std::expected<std::pair<nimbrel_core::models::LocationResult, std::vector<std::string>>, std::string>
build_location_result(const nimbrel_core::models::GeoNamesPlace& place, const std::string& timezone_id,
                      const std::string& local_date, const std::string& local_time);

std::string map_geonames_error_to_user_message(const geo::GeoNamesError& error, const std::string& site_host);
std::string map_timezone_error_to_user_message(const tzr::TimezoneResolutionError& error,
                                               const std::string& location_name, const std::string& site_host);
std::string map_utc_conversion_error_to_user_message(const utc::UTCConversionError& error);

// Places a birth with the engine's own atlas: tries "{city}, {country}",
// "{city}" and a third form in turn, and converts the local moment to UTC
// with the zone text the engine printed. `make_engine` is asked once, after
// the arguments passed their checks.
using EngineFactory = std::function<nimbrel_core::Result<nimbrel_core::astrolog::AstrologEngine>()>;
[[nodiscard]] std::expected<nimbrel_core::models::AtlasLookupResult, std::string>
lookup_location_coordinates(const EngineFactory& make_engine, const std::string& city, const std::string& country,
                            const std::string& date, const std::string& time);

// One atlas run for `query`: nullopt when the engine found nothing (the
// caller tries its next query), else the parsed chart or the message that
// ends the look-up.
[[nodiscard]] std::expected<std::optional<nimbrel_core::models::AtlasLookupResult>, std::string>
lookup_atlas_location(const nimbrel_core::astrolog::AstrologEngine& engine, const std::string& query,
                      const std::string& month, const std::string& day, const std::string& year,
                      const std::string& time12, const std::string& date, const std::string& time);

// The place and zone from the chart header of an atlas run, with the local
// moment converted to UTC.
[[nodiscard]] std::expected<nimbrel_core::models::AtlasLookupResult, std::string>
parse_astrolog_chart_output(std::string_view output, const std::string& local_date, const std::string& local_time);

// An engine coordinate ("71:03W", "71:03'37W", "42:21'N") as signed
// degrees, east and north positive.
[[nodiscard]] std::expected<double, std::string> parse_astrolog_coordinate(std::string_view text);

} // namespace nimbrel_app_lib::features::birth_data::api
