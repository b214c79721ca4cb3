// The chart-system catalogues of the settings module (declared in api.hpp):
// fixed rows built afresh on every call.

#include "nimbrel_app/features/settings/api.hpp"
#include "nimbrel_core/logging/log.hpp"

namespace nimbrel_app_lib::features::settings::api {

namespace log = nimbrel_core::logging;

namespace {
// Passed to each log call below, so the lines of all three commands appear under the module's
// name.
constexpr std::string_view target = "nimbrel_app_lib::features::settings::api";
}

// The row order is the order the caller receives; nothing sorts it afterwards.
std::vector<HouseSystemInfo> get_available_house_systems() {
    log::info(target, "Starting command: get_available_house_systems");
    log::info(target, "Getting available house systems");
    // Each row fills name, code, description and is_default by position, so reordering the fields
    // of HouseSystemInfo would silently swap the texts. Exactly one row carries true. The code
    // need not be the name in lower case: "Whole Sign" has the code "whole".
    return {
        {"Placidus", "placidus", "Most popular house system, based on time divisions", true},
        {"Koch", "koch", "Similar to Placidus but with different mathematical approach", false},
        {"Equal", "equal", "Each house is exactly 30 degrees", false},
        {"Whole Sign", "whole", "Ancient system where each sign is one house", false},
        {"Campanus", "campanus", "Based on prime vertical divisions", false},
        {"Regiomontanus", "regiomontanus", "Medieval house system based on equatorial divisions", false},
        {"Topocentric", "topocentric", "Modern system accounting for Earth's rotation", false},
    };
}

// Zodiac systems reuse the house-system row type, so both lists serialize with the same four keys.
std::vector<HouseSystemInfo> get_available_zodiac_systems() {
    log::info(target, "Starting command: get_available_zodiac_systems");
    log::info(target, "Getting available zodiac systems");
    return {
        {"Tropical", "tropical", "Based on seasons, most common in Western astrology", true},
        {"Sidereal", "sidereal", "Based on fixed stars, used in Vedic astrology", false},
    };
}

// Takes the values from the model instead of listing them here, so a change to
// AspectOrbs::defaults() reaches this command unaided.
nimbrel_core::models::AspectOrbs get_default_aspect_orbs() {
    log::info(target, "Starting command: get_default_aspect_orbs");
    log::info(target, "Getting default aspect orbs");
    return nimbrel_core::models::AspectOrbs::defaults();
}

} // namespace nimbrel_app_lib::features::settings::api
