#pragma once

#include <string>

namespace nimbrel_app_lib::shared::utils::platform {

// The operating system the application runs on: "linux" here, "macos" on
// the Apple build.
std::string get_platform();

} // namespace nimbrel_app_lib::shared::utils::platform
