#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nimbrel_core/logging/log.hpp"

// Parsers warn about every bad line; fuzzing feeds little else, so the
// library's lines are silenced once.
inline std::string_view fuzz_input(const std::uint8_t* data, std::size_t size) {
    static const bool silenced = [] {
        nimbrel_core::logging::init("nimbrel_core=off");
        return true;
    }();
    (void)silenced;
    return {reinterpret_cast<const char*>(data), size};
}
