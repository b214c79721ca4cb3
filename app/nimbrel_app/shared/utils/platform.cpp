/*
 * Answers the get_platform command with a name fixed at compile time; a build for neither Apple
 * nor Windows reports "linux".
 */
#include "nimbrel_app/shared/utils/platform.hpp"

#include "nimbrel_core/logging/log.hpp"

namespace nimbrel_app_lib::shared::utils::platform {

std::string get_platform() {
    nimbrel_core::logging::info("nimbrel_app_lib::shared::utils::platform", "Starting command: get_platform");
#if defined(__APPLE__)
    return "macos";
#elif defined(_WIN32)
    return "windows";
#else
    return "linux";
#endif
}

} // namespace nimbrel_app_lib::shared::utils::platform
