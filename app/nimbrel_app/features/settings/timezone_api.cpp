/*
 * Offers the core migration service's time zone recognition and conversion as two logged commands
 * that pass the text through unchanged and keep no state.
 */
#include "nimbrel_app/features/settings/timezone_api.hpp"

#include "nimbrel_core/features/settings/services/migration_service.hpp"
#include "nimbrel_core/logging/log.hpp"

namespace nimbrel_app_lib::features::settings::api {

namespace log = nimbrel_core::logging;
namespace legacy = nimbrel_core::features::settings::services::migration_service;

namespace {
constexpr std::string_view settings_target = "nimbrel_app_lib::features::settings::api";
} // namespace

// The decision is wholly the service's; the text is neither trimmed nor normalised here.
bool is_legacy_timezone_format(const std::string& timezone) {
    log::info(settings_target, "Starting command: is_legacy_timezone_format");
    log::info(settings_target, "Checking if timezone '{}' is in legacy format", timezone);
    return legacy::is_legacy_timezone_format(timezone);
}

std::optional<std::string> convert_legacy_timezone(const std::string& legacy_timezone) {
    log::info(settings_target, "Starting command: convert_legacy_timezone");
    log::info(settings_target, "Converting legacy timezone: '{}'", legacy_timezone);
    auto converted = legacy::convert_legacy_timezone(legacy_timezone);
    // A missing result is an ordinary outcome, logged at info level and returned as it is. The
    // description is built only in the other branch, because it needs the converted zone.
    if (!converted)
        log::info(settings_target, "Could not convert legacy timezone: '{}'", legacy_timezone);
    else
        log::info(settings_target, "{}", legacy::get_conversion_description(legacy_timezone, *converted));
    return converted;
}

} // namespace nimbrel_app_lib::features::settings::api
