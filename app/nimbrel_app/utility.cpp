/*
 * Holds two small commands that log their call and return a fixed form of text: a greeting built
 * around the given name, and a constant reply showing that calls get through.
 */
#include "nimbrel_app/utility.hpp"

#include "nimbrel_core/logging/log.hpp"

namespace nimbrel_app_lib {

namespace log = nimbrel_core::logging;
constexpr std::string_view target = "nimbrel_app_lib";

std::string greet(std::string_view name) {
    log::info(target, "Starting command: greet");
    log::info(target, "Greet command called with name: {}", name);
    return "Hello, " + std::string(name) + "! Nimbrel setup is complete.";
}

std::string health_check() {
    log::info(target, "Starting command: health_check");
    log::info(target, "Health check called - IPC connection working");
    return "healthy";
}

} // namespace nimbrel_app_lib
