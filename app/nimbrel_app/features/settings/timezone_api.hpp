#pragma once

// Recognising and converting the engine-style zone texts ("DT Zone 5W")
// that older records carry instead of an IANA zone.

#include <optional>
#include <string>

namespace nimbrel_app_lib::features::settings::api {

// Whether `timezone` is an engine-style zone text. Never fails.
bool is_legacy_timezone_format(const std::string& timezone);

// The IANA identifier for `legacy_timezone`, or nothing (null for the
// page, not an error) when it has none. Never fails.
std::optional<std::string> convert_legacy_timezone(const std::string& legacy_timezone);

} // namespace nimbrel_app_lib::features::settings::api
