#pragma once

namespace nimbrel_app_lib {

// Starts the application: logger, window shell, command table, engine
// pre-warm and the event loop. Returns when the window closes.
int run();

} // namespace nimbrel_app_lib
