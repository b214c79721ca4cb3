#pragma once

#include <string_view>

namespace nimbrel_app_lib {

// Starts the application as version `version`: logger, window shell,
// command table, engine pre-warm and the event loop. Returns when the
// window closes.
int run(std::string_view version);

} // namespace nimbrel_app_lib
