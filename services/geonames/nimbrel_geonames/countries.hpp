#pragma once

#include <optional>
#include <string_view>

namespace nimbrel_geonames {

// The English short name of an ISO 3166-1 alpha-2 country code, in the
// forms GeoNames uses ("United States", "DR Congo"), plus Kosovo's XK.
// The code is matched case-insensitively.
std::optional<std::string_view> country_name(std::string_view code);

} // namespace nimbrel_geonames
