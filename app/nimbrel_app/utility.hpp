#pragma once

#include <string>
#include <string_view>

namespace nimbrel_app_lib {

// "Hello, {name}! Nimbrel setup is complete." with the name as given.
std::string greet(std::string_view name);
// "healthy": the bridge's probe.
std::string health_check();

} // namespace nimbrel_app_lib
