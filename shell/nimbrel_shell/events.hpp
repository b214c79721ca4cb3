#pragma once

#include <string_view>

namespace nimbrel_shell {

// Event names may hold only letters, digits, "-", "/", ":" and "_".
constexpr bool valid_event_name(std::string_view name) {
    if (name.empty())
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '/' || c == ':' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace nimbrel_shell
