#pragma once

// The birth data commands: placing a typed birth place through the place
// service, and through the engine's own atlas.

#include <optional>
#include <string>
#include <utility>
#include <vector>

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

std::expected<std::pair<nimbrel_core::models::LocationResult, std::vector<std::string>>, std::string>
build_location_result(const nimbrel_core::models::GeoNamesPlace& place, const std::string& timezone_id,
                      const std::string& local_date, const std::string& local_time);

std::string map_geonames_error_to_user_message(const geo::GeoNamesError& error, const std::string& site_host);
std::string map_timezone_error_to_user_message(const tzr::TimezoneResolutionError& error,
                                               const std::string& location_name, const std::string& site_host);
std::string map_utc_conversion_error_to_user_message(const utc::UTCConversionError& error);

} // namespace nimbrel_app_lib::features::birth_data::api
